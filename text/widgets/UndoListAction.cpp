/*
 * Builds the drop-down panel that undoes or redoes several steps at once. The list reports how
 * many steps are selected, which updates the label, and how many are chosen, which fires the
 * action and then changes the view. The steps come from the view by message when the panel is
 * built.
 */
#include "text/widgets/UndoListAction.h"

#include "app/ApplicationTheme.h"
#include "text/widgets/TextEdit.h"
#include "text/widgets/UndoList.h"
#include "text/widgets/UndoListModel.h"

#include <QLabel>
#include <QSharedPointer>
#include <QVBoxLayout>

namespace {

constexpr int kUndoModelMessage = 20169;

} // namespace

UndoListAction::UndoListAction(TextEdit* view, bool redo) : QWidgetAction(view), redo_(redo), view_(view)
{
}

void UndoListAction::updateLabel(QLabel* label, int steps) const
{
    // Nothing chosen, nothing to count: the label stays empty.
    if (steps <= 0) {
        label->clear();
        return;
    }
    const QString text = redo_ ? tr("Redo %1 Actions") : tr("Undo %1 Actions");
    label->setText(text.arg(steps));
}

QWidget* UndoListAction::createWidget(QWidget* parent)
{
    auto* container = new QWidget(parent);
    auto* list = new UndoList(container);
    auto* label = new QLabel(container);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ApplicationTheme* theme = ApplicationTheme::instance();
    const double scale = theme ? theme->scaleFactor(container->screen()) : 1.0;
    label->setMinimumHeight(static_cast<int>(16 * scale));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list);
    layout->addWidget(label);

    // Slots run in connection order, so triggered goes out before the view undoes or redoes
    // anything.
    connect(list, &UndoList::undo, this, [this](int steps) { emit triggered(steps != 0); });
    connect(list, &UndoList::undo, view_, [this](int steps) {
        if (redo_)
            view_->redo(steps);
        else
            view_->undo(steps);
    });
    // Connected before the model is set: setModel selects the top row, and that signal gives the
    // label its first text, for 1 step.
    connect(list, &UndoList::select, label, [this, label](int steps) { updateLabel(label, steps); });

    const auto steps = view_->send(kUndoModelMessage, redo_).value<QSharedPointer<QAbstractItemModel>>();
    // Without steps the list gets no model and the label stays empty. The new model has no parent
    // here; setModel makes the list its owner.
    if (steps)
        list->setModel(new UndoListModel(steps));
    container->setEnabled(redo_ ? view_->canRedo() : view_->canUndo());
    return container;
}
