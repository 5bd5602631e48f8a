#pragma once

#include <QPushButton>

// A flat two-state icon button for on/off options: off shows the icon's normal
// rendering, on its disabled-mode rendering. Rebuilt after a theme change from
// the property "iconFile".
class SwitchButton : public QPushButton {
    Q_OBJECT

public:
    explicit SwitchButton(const QString& iconName, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void buildIcon(const QString& name);
};
