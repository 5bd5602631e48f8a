#pragma once

#include "text/layout/Surface.h"

#include <QByteArray>
#include <QColor>
#include <QFont>

#include <cstdint>
#include <memory>

class ViewStyle;

// The call tip of one editor: a few lines of text below or above a document
// position, one highlighted span, and up and down arrow cells whose clicks the
// editor core reports. The editor core owns it and drives it with its call-tip
// messages; the platform layer makes the tip window and hands it over as a
// Window, which the tip owns until it is cancelled. Painting and measuring go
// through a surface the caller binds, so nothing here touches a widget.
// GUI thread only.
class CallTip {
public:
    using Rectangle = Surface::Rectangle;
    using Point = Surface::Point;

    enum ClickPlace : int32_t { ClickNone = 0, ClickUp = 1, ClickDown = 2 };

    CallTip();
    ~CallTip();
    CallTip(const CallTip&) = delete;
    CallTip& operator=(const CallTip&) = delete;

    // Lays the text out on the measuring surface (bound by the caller to the
    // parent window) and answers the tip window's rectangle, placed so that
    // the text after the last arrow lines up with point.x.
    Rectangle start(Surface& measure, int64_t position, Point point, int32_t textHeight, const QByteArray& text,
                    const QFont& font);
    // Ends the tip and drops its window.
    void cancel();
    // Stores the span (an end before the start is raised to it) and repaints
    // the window when the span changed.
    void setHighlight(int32_t start, int32_t end);
    void setTabSize(int32_t pixels) { tabSize_ = pixels; }
    void setAbove(bool above) { above_ = above; }
    void setViewStyle(const ViewStyle* viewStyle) { viewStyle_ = viewStyle; }
    void setPopup(std::unique_ptr<Window> popup);
    Window* popup() const { return popup_.get(); }

    // Paints the tip on a surface bound to its window.
    void paint(Surface& surface);
    // Records which arrow, if any, the point hits (bounds inclusive).
    void mouseClick(Point point);

    bool isActive() const { return active_; }
    int64_t startPosition() const { return startPosition_; }
    void setStartPosition(int64_t position) { startPosition_ = position; }
    const QByteArray& text() const { return text_; }
    int32_t startHighlight() const { return startHighlight_; }
    int32_t endHighlight() const { return endHighlight_; }
    int32_t clickPlace() const { return clickPlace_; }
    int32_t offsetMain() const { return offsetMain_; }
    int32_t lineHeight() const { return lineHeight_; }
    int32_t tabSize() const { return tabSize_; }
    bool above() const { return above_; }
    const QFont& font() const { return font_; }
    Rectangle rectUp() const { return rectUp_; }
    Rectangle rectDown() const { return rectDown_; }

    static constexpr int32_t insetX = 5;
    static constexpr int32_t widthArrow = 14;
    static constexpr int32_t borderHeight = 2;
    static constexpr int32_t verticalOffset = 1;

private:
    QColor textForeground() const;
    QColor textBackground() const;
    QColor highlightForeground() const;
    Rectangle clientRectangle() const;
    int32_t paintContents(Surface& surface, bool draw);
    void drawChunk(Surface& surface, int64_t from, int64_t to, int32_t& x, int32_t baseline, Rectangle line,
                   bool highlight, bool draw);

    int32_t startHighlight_ = 0;
    int32_t endHighlight_ = 0;
    QByteArray text_;
    QFont font_;
    Rectangle rectUp_;
    Rectangle rectDown_;
    int32_t lineHeight_ = 1;
    int32_t offsetMain_ = 0;
    int32_t tabSize_ = 0;
    bool above_ = false;
    std::unique_ptr<Window> popup_;
    bool active_ = false;
    int64_t startPosition_ = 0;
    QColor shadeColour_{0, 0, 0};
    QColor lightColour_{192, 192, 192};
    int32_t clickPlace_ = ClickNone;
    const ViewStyle* viewStyle_ = nullptr;
};
