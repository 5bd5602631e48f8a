/*
 * Creates one filter field with its count label up front, then hands that same field to the
 * container built for the menu.
 */
#include "widgets/FilterEditAction.h"

#include "widgets/FilterEdit.h"

#include <QHBoxLayout>
#include <QLabel>

FilterEditAction::FilterEditAction(QObject* parent)
    : QWidgetAction(parent)
{
    countLabel_ = new QLabel();
    countLabel_->setObjectName(QStringLiteral("CountLabel"));
    filterEdit_ = new FilterEdit();
    filterEdit_->addSeparator(true);
    filterEdit_->addWidget(countLabel_, true);
}

FilterEditAction::~FilterEditAction()
{
    // Until a container has taken the field, the action is its only owner.
    if (!adopted_)
        delete filterEdit_;
}

QWidget* FilterEditAction::createWidget(QWidget* parent)
{
    auto* container = new QWidget(parent);
    auto* layout = new QHBoxLayout(container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout belongs to container, so this makes container the field's parent and owner; the
    // destructor must then not delete it.
    layout->addWidget(filterEdit_);
    adopted_ = true;
    return container;
}
