#pragma once

#include <cstdint>

// The scroll position of one editor view and the scroll request that its
// outermost ViewUpdateGuard carries out. The vertical value is the top display
// line, the horizontal one a pixel offset. One per editor; GUI thread only.
// The widget side derives from it to drive the real scroll bars.
class ScrollState {
public:
    ScrollState();
    virtual ~ScrollState();

    int64_t topLine() const { return topLine_; }
    void setTopLine(int64_t line) { topLine_ = line < 0 ? 0 : line; }
    int64_t horizontalValue() const { return horizontal_; }
    void setHorizontalValue(int64_t x) { horizontal_ = x < 0 ? 0 : x; }

    // A position kept in step with the document's modifications (the editor moves it).
    int64_t rememberedPosition() const { return remembered_; }
    void setRememberedPosition(int64_t position) { remembered_ = position; }

    // The top line asked for by the scroll-bar preview; -1 for none.
    int64_t pendingTopLine() const { return pendingTopLine_; }
    void setPendingTopLine(int64_t line) { pendingTopLine_ = line; }

    int32_t requestFlags() const { return requestFlags_; }
    int32_t updateDepth() const { return updateDepth_; }

    // Recomputes the scroll bars' ranges; true when either changed.
    virtual bool updateScrollBars();

private:
    friend class ViewUpdateGuard;

    // The outermost guard's close: carries out and clears the request.
    virtual void carryOutRequest();

    int64_t topLine_ = 0;
    int64_t horizontal_ = 0;
    int64_t remembered_ = 0;
    int64_t pendingTopLine_ = -1;
    int32_t requestFlags_ = 0;
    int32_t updateDepth_ = 0;
};
