#pragma once

#include "dialogs/WidgetAction.h"

// The "Group:" label and the group combo box ("GroupCombo") of the quick
// commands dialog's tool bar.
class GroupWidgetAction : public WidgetAction {
    Q_OBJECT

public:
    using WidgetAction::WidgetAction;

protected:
    QList<QWidget*> createWidgets(QWidget* parent) override;
};
