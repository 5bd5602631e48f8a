#pragma once

#include <QToolButton>

class Menu;

// A QToolButton whose drop-down menu is visible to scripts.
class ToolButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(Menu* menu READ menu WRITE setMenu)

public:
    explicit ToolButton(QWidget* parent = nullptr);

    // The button's menu when it is a Menu, else null.
    Menu* menu() const;
    void setMenu(Menu* menu);
};
