#pragma once

#include <QWidgetAction>

// A menu item that only shows a text (a section title such as "Quick" or
// "Groups"), as plain text in a label.
class LabelAction : public QWidgetAction {
    Q_OBJECT

public:
    LabelAction(const QString& text, Qt::Alignment alignment, QObject* parent);
};
