#pragma once

#include <QByteArray>

#include <cstdint>

// The call tip of one editor: its text, its highlighted span and whether it
// shows. The completion layer drives it; the painting side draws it.
class CallTipState {
public:
    CallTipState();
    virtual ~CallTipState();

    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }
    const QByteArray& text() const { return text_; }
    void setText(const QByteArray& text) { text_ = text; }
    void setHighlight(int64_t start, int64_t end)
    {
        highlightStart_ = start;
        highlightEnd_ = end;
    }
    int64_t highlightStart() const { return highlightStart_; }
    int64_t highlightEnd() const { return highlightEnd_; }
    // Clears the active flag; the owner destroys the window.
    virtual void cancel() { active_ = false; }

private:
    QByteArray text_;
    int64_t highlightStart_ = 0;
    int64_t highlightEnd_ = 0;
    bool active_ = false;
};
