#pragma once

#include "text/layout/LayoutPosition.h"

#include <cstdint>
#include <functional>

// The scroll position of one editor view and the scroll request that its
// outermost ViewUpdateGuard carries out. The vertical value is the top display
// line, the horizontal one a pixel offset. One per editor; GUI thread only.
// The widget side derives from it to drive the real scroll bars.
//
// A request is written between the guard's first entry and its outermost
// exit: the flags of all requests are ORed, the record keeps the data of the
// last request of each kind. The view that owns the state binds the two
// hooks (what to remember on entry, how to carry a request out), since only
// it knows the geometry.
class ScrollState {
public:
    // Request flags, tested in this order at the outermost exit (one action),
    // then the top-line anchoring.
    enum Request : int32_t {
        LineVisible = 1,
        KeepTopText = 2,
        LineAtLocation = 4,
        RevealLine = 8,
        PositionVisible = 0x10,
        RangeAnchorFirst = 0x20,
        RangeCaretFirst = 0x40,
        NoFollowEnd = 0x80,
        ScrollToEnd = 0x100,
        FollowEndIfAtEnd = 0x200,
    };

    ScrollState();
    virtual ~ScrollState();

    int64_t topLine() const { return topLine_; }
    void setTopLine(int64_t line) { topLine_ = line < 0 ? 0 : line; }
    int64_t horizontalValue() const { return horizontal_; }
    void setHorizontalValue(int64_t x) { horizontal_ = x < 0 ? 0 : x; }

    // A position kept in step with the document's modifications (the editor moves it).
    int64_t rememberedPosition() const { return remembered_; }
    void setRememberedPosition(int64_t position) { remembered_ = position; }
    // Whether the vertical bar stood at its maximum at the first entry.
    bool wasAtEnd() const { return wasAtEnd_; }
    void setWasAtEnd(bool atEnd) { wasAtEnd_ = atEnd; }

    // The top line asked for by the scroll-bar preview; -1 for none.
    int64_t pendingTopLine() const { return pendingTopLine_; }
    void setPendingTopLine(int64_t line) { pendingTopLine_ = line; }

    int32_t requestFlags() const { return requestFlags_; }
    int32_t updateDepth() const { return updateDepth_; }
    // Drops the pending request so that the outermost exit does nothing.
    void clearRequest() { requestFlags_ = 0; }

    // The request record.
    int64_t requestLine() const { return requestLine_; }
    int32_t requestSubLine() const { return requestSubLine_; }
    uint8_t screenLocation() const { return location_; }
    void requestLineAt(int64_t line, int32_t subLine, uint8_t location)
    {
        requestLine_ = line;
        requestSubLine_ = subLine;
        location_ = location;
    }
    void requestLine(int64_t line) { visibleLine_ = line; }
    int64_t visibleLineRequest() const { return visibleLine_; }
    const LayoutPosition& requestCaret() const { return caret_; }
    const LayoutPosition& requestAnchor() const { return anchor_; }
    void requestRange(const LayoutPosition& anchor, const LayoutPosition& caret)
    {
        anchor_ = anchor;
        caret_ = caret;
    }
    const LayoutPosition& requestPosition() const { return position_; }
    void requestPosition(const LayoutPosition& position) { position_ = position; }

    // Whether the horizontal range follows the content's width (off while wrapping).
    bool tracksContentWidth() const { return tracksWidth_; }
    void setTracksContentWidth(bool on) { tracksWidth_ = on; }
    int64_t scrollableWidth() const { return scrollableWidth_; }
    void setScrollableWidth(int64_t width) { scrollableWidth_ = width; }

    using Hook = std::function<void(ScrollState&)>;
    void setEntryHook(Hook hook) { entryHook_ = std::move(hook); }
    void setCarrier(Hook hook) { carrier_ = std::move(hook); }
    bool hasCarrier() const { return static_cast<bool>(carrier_); }

    // Recomputes the scroll bars' ranges; true when either changed.
    virtual bool updateScrollBars();

private:
    friend class ViewUpdateGuard;

    void entered();
    // The outermost guard's close: carries out and clears the request.
    virtual void carryOutRequest();

    int64_t topLine_ = 0;
    int64_t horizontal_ = 0;
    int64_t remembered_ = 0;
    int64_t pendingTopLine_ = -1;
    int32_t requestFlags_ = 0;
    int32_t updateDepth_ = 0;
    bool wasAtEnd_ = false;
    int64_t requestLine_ = 0;
    int32_t requestSubLine_ = 0;
    uint8_t location_ = 0;
    int64_t visibleLine_ = 0;
    LayoutPosition caret_;
    LayoutPosition anchor_;
    LayoutPosition position_;
    bool tracksWidth_ = true;
    int64_t scrollableWidth_ = 0;
    Hook entryHook_;
    Hook carrier_;
};
