/*
 * Wraps the subclass's widgets in one container; the layout reparents them to it, so they go when
 * it does.
 */
#include "dialogs/WidgetAction.h"

#include <QHBoxLayout>
#include <QWidget>

QWidget* WidgetAction::createWidget(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : createWidgets(parent))
        layout->addWidget(widget);
    return row;
}
