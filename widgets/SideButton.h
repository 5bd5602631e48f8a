#pragma once

#include <QPushButton>

// A flat button that sits inside a LineEdit: never takes the focus and shows
// the arrow pointer. When it carries the property "iconFile" it fetches its
// icon again after a theme change.
class SideButton : public QPushButton {
    Q_OBJECT

public:
    explicit SideButton(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
