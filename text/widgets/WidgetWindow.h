#pragma once

#include "text/layout/Window.h"

#include <QPointer>

class QFont;
class QWidget;

// The editor core's Window on a real widget: geometry, repaint requests, the
// pointer shape and the placing of pop-ups on screen. Holds the widget without
// owning it; a window whose widget is gone does nothing. GUI thread only.
class WidgetWindow : public Window {
public:
    explicit WidgetWindow(QWidget* widget = nullptr);
    ~WidgetWindow() override;

    QWidget* widget() const;
    void setWidget(QWidget* widget);

    Rectangle positionRectangle() const override;
    // Repaints the rectangle truncated to whole pixels.
    void invalidateRectangle(double left, double top, double right, double bottom) override;
    void update() override;
    // Same as setCursor: the editor core's cursor codes.
    void setPointerShape(int kind) override;

    virtual void setFont(const QFont& font);
    // Sets the Qt cursor for the code only when the code changes.
    void setCursor(int code);
    int cursorCode() const { return cursorCode_; }
    // Places the widget at a rectangle given in the relative window's
    // coordinates, moved so that it stays on its screen.
    void setPositionRelative(Rectangle rectangle, const WidgetWindow& relative);
    // The available area of the screen holding the point, relative to this
    // window's global origin.
    Rectangle monitorRect(double x, double y) const;

private:
    QPointer<QWidget> widget_;
    int cursorCode_ = 0;
};
