#pragma once

#include "text/layout/LayoutPosition.h"
#include "text/layout/ScrollAxis.h"

#include <cstdint>
#include <memory>

class ScrollHost;
struct ScrollRequest;

// The scroll position of one editor view and the scroll request that its
// outermost ViewUpdateGuard carries out. The vertical value is the top display
// line, the horizontal one a pixel offset; both live in the two bar models,
// which the widget layer mirrors on its real bars. One per editor core, which
// binds itself as the host; GUI thread only.
//
// A guard opened with non-zero flags replaces the pending request's flags;
// the data of the request (target line, range, line and location) is written
// by the editor inside such a guard. The outermost exit sizes the bars once,
// carries out one action and then the anchoring of the top line.
class ScrollState {
public:
    enum Request : int32_t {
        ShowTargetLine = 0x001,
        KeepTop = 0x002,
        PlaceLine = 0x004,
        RevealTargetLine = 0x008,
        ShowPosition = 0x010,
        ShowRangeFromAnchor = 0x020,
        ShowRange = 0x040,
        CentreOnScroll = 0x080,
        ScrollToEnd = 0x100,
        FollowEnd = 0x200,
        // The names the editor core was first written against.
        LineVisible = ShowTargetLine,
        KeepTopText = KeepTop,
        LineAtLocation = PlaceLine,
        RevealLine = RevealTargetLine,
        PositionVisible = ShowPosition,
        RangeAnchorFirst = ShowRangeFromAnchor,
        RangeCaretFirst = ShowRange,
        NoFollowEnd = CentreOnScroll,
        FollowEndIfAtEnd = FollowEnd,
    };

    ScrollState();
    virtual ~ScrollState();
    ScrollState(const ScrollState&) = delete;
    ScrollState& operator=(const ScrollState&) = delete;

    // The host is borrowed, or owned when handed over.
    void setHost(ScrollHost* host);
    void setOwnedHost(std::unique_ptr<ScrollHost> host);
    ScrollHost* host() const { return host_; }

    ScrollAxis& verticalBar() { return vertical_; }
    ScrollAxis& horizontalBar() { return horizontal_; }
    const ScrollAxis& verticalBar() const { return vertical_; }
    const ScrollAxis& horizontalBar() const { return horizontal_; }

    // ---- Values -----------------------------------------------------------------
    int64_t topLine() const { return vertical_.value(); }
    int64_t horizontalValue() const { return horizontal_.value(); }
    int64_t verticalMaximum() const { return vertical_.maximum(); }
    int64_t horizontalMaximum() const { return horizontal_.maximum(); }
    int64_t verticalPageStep() const;
    int64_t horizontalPageStep() const { return horizontal_.pageStep(); }
    bool isAtEnd() const { return !vertical_.isPresent() || vertical_.value() == vertical_.maximum(); }
    // Geometry of the host's text area: at least one line; the width as a double.
    int64_t linesOnScreen() const;
    double textWidth() const;

    // ---- Moving the view --------------------------------------------------------
    void setTopLine(int64_t displayLine);
    void scrollVerticallyBy(int64_t delta);
    void scrollTopTo(bool toEnd, int64_t position);
    // Widens the content first when x lies beyond the bar, so that x is reached.
    void scrollHorizontallyTo(int64_t x);
    void scrollHorizontallyByColumns(int64_t columns);
    void setHorizontalValue(int64_t x) { scrollHorizontallyTo(x); }

    // ---- Bars -------------------------------------------------------------------
    virtual bool updateScrollBars();
    bool updateHorizontalScrollBar();
    bool updateVerticalScrollBar();
    bool setContentWidth(int64_t width);
    int64_t horizontalSlopPixels() const;
    int64_t lineCountWithComposition() const;

    // ---- Content width ----------------------------------------------------------
    int64_t contentWidth() const { return contentWidth_; }
    int64_t scrollableWidth() const { return contentWidth_; }
    void setScrollableWidth(int64_t width) { contentWidth_ = width; }
    // Off while lines are wrapped; switching clears the stop mark.
    bool tracksContentWidth() const { return growWidth_; }
    void setTracksContentWidth(bool on);
    bool growWidthStopped() const { return growWidthStopped_; }
    // A painted line's end: unknown stops growing, a wider one widens the content.
    void notePaintedLineEnd(bool endKnown, double endX);

    // ---- Anchor kept on the text at the top -------------------------------------
    int64_t topAnchor() const { return topAnchor_; }
    int64_t rememberedPosition() const { return topAnchor_; }
    void setRememberedPosition(int64_t position) { topAnchor_ = position; }
    void followEdit(int64_t position, int64_t inserted, int64_t deleted);
    bool wasAtEnd() const { return atEndOnEntry_; }

    // ---- Request ----------------------------------------------------------------
    int32_t requestFlags() const;
    int32_t updateDepth() const { return nesting_; }
    // Drops the pending request so that the outermost exit does nothing.
    void clearRequest();

    int32_t endMode() const { return endMode_; }
    void setEndMode(int32_t mode) { endMode_ = static_cast<uint8_t>(mode); }
    int64_t line() const { return line_; }
    int32_t lineKind() const { return lineKind_; }
    // lineKind 1: the line is a display line; any other value: a document line.
    void setLine(int64_t line, int32_t lineKind)
    {
        line_ = line;
        lineKind_ = lineKind;
    }
    uint8_t screenLocation() const { return location_; }
    void setScreenLocation(int32_t location) { location_ = static_cast<uint8_t>(location); }
    bool minimalScroll() const { return minimalScroll_; }
    void setMinimalScroll(bool minimal) { minimalScroll_ = minimal; }
    uint32_t horizontalSlop() const { return horizontalSlop_; }
    uint32_t verticalSlop() const { return verticalSlop_; }

    // Request data as the editor core writes it inside a guard.
    void requestLineAt(int64_t displayLine, int32_t subLine, uint8_t location);
    int64_t requestLine() const { return line_; }
    int32_t requestSubLine() const { return 0; }
    void requestLine(int64_t docLine);
    int64_t visibleLineRequest() const;
    void requestRange(const LayoutPosition& anchor, const LayoutPosition& caret);
    void requestPosition(const LayoutPosition& position) { requestRange(position, position); }
    const LayoutPosition& requestCaret() const;
    const LayoutPosition& requestAnchor() const;
    // The scroll-bar preview's top line: placed at the top by a PlaceLine guard.
    void setPendingTopLine(int64_t displayLine) { requestLineAt(displayLine, 0, 0); }

    // ---- Scrolling into view (the actions of the outermost exit) ----------------
    void placeLineAtLocation();
    void showTargetLine(bool reveal);
    void ensureRangeVisible(bool caretFirst);

protected:
    // A bar's range, steps or value changed: the widget layer mirrors it here.
    virtual void barChanged(int32_t orientation) { (void)orientation; }

private:
    friend class ViewUpdateGuard;

    // The outermost guard's entry and exit.
    void enterOutermost(int32_t flags);
    void exitOutermost();
    int64_t displayLineOfPosition(int64_t position) const;
    int64_t displayLineOfLine(int64_t docLine) const;
    int64_t displayLineCount() const;
    // Wraps the rows a screen above and below position that wait for it,
    // keeping the text at the top in place.
    void wrapRowsAround(int64_t position);

    std::unique_ptr<ScrollRequest> request_;
    ScrollHost* host_ = nullptr;
    std::unique_ptr<ScrollHost> ownedHost_;
    ScrollAxis vertical_;
    ScrollAxis horizontal_;
    int32_t nesting_ = 0;
    uint8_t endMode_ = 0;
    int64_t line_ = 0;
    int32_t lineKind_ = 0;
    uint8_t location_ = 0;
    bool minimalScroll_ = true;
    int64_t contentWidth_ = 0;
    int64_t topAnchor_ = -1;
    bool atEndOnEntry_ = false;
    bool growWidthStopped_ = false;
    uint32_t horizontalSlop_ = 4;
    uint32_t verticalSlop_ = 2;
    bool growWidth_ = true;
};
