#pragma once

#include <QString>
#include <QToolBar>

// The vertical bar of kit buttons beside a main window's kit stack. The side
// panes' layer makes it (through KitHooks); it names itself "KitBar".
class KitSwitcher : public QToolBar {
    Q_OBJECT

public:
    using QToolBar::QToolBar;

    // A checkable button for a stack index.
    virtual void addKit(int index, const QString& kind, const QString& iconName) = 0;
    virtual void setCurrentKit(int index) = 0;

Q_SIGNALS:
    // The user chose the button of that stack index.
    void kitActivated(int index);
};
