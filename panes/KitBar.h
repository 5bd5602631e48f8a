#pragma once

#include "kit/KitSwitcher.h"

#include <QList>

class QAction;
class QButtonGroup;
class QToolButton;

// The main window's switcher between its kit windows: one checkable button
// per kit, at most one checked; checking one (by the user or the window)
// announces its stack index. Made through KitHooks for every main window.
// GUI thread only.
class KitBar : public KitSwitcher {
    Q_OBJECT

public:
    explicit KitBar(QWidget* parent);

    void addKit(int index, const QString& kind, const QString& iconName) override;
    void setCurrentKit(int index) override;
    QToolButton* buttonOf(int index) const;

private:
    struct Entry {
        int index;
        QString kit;
        QToolButton* button;
    };
    QList<Entry> entries_;
    QAction* spacer_ = nullptr;
    QButtonGroup* buttons_ = nullptr;
};
