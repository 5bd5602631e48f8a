#pragma once

#include <QList>
#include <QWidgetAction>

// A tool-bar or menu action that shows a row of widgets: subclasses supply
// the widgets, this base lays them out left to right without spacing.
class WidgetAction : public QWidgetAction {
    Q_OBJECT

public:
    using QWidgetAction::QWidgetAction;

protected:
    QWidget* createWidget(QWidget* parent) override;
    // The row's widgets, children of the parent, left to right.
    virtual QList<QWidget*> createWidgets(QWidget* parent) = 0;
};
