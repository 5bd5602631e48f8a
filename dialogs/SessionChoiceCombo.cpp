/*
 * Calls the shared model's load() just before the base class opens the pop-up or handles a key or
 * wheel event; only the first call reads anything.
 */
#include "dialogs/SessionChoiceCombo.h"

#include "dialogs/SessionChoiceModel.h"

#include <QEvent>
#include <QListView>

SessionChoiceCombo::SessionChoiceCombo(SessionChoiceModel* model, QWidget* parent)
    : QComboBox(parent)
    , model_(model)
{
    // Set before the model, so that no row makes the box measure them all.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(1);
    setModel(model);
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setUniformItemSizes(true);
}

void SessionChoiceCombo::showPopup()
{
    model_->load();
    QComboBox::showPopup();
}

bool SessionChoiceCombo::event(QEvent* event)
{
    // Loaded first, so that this very key or wheel step already moves through the whole list.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel)
        model_->load();
    return QComboBox::event(event);
}
