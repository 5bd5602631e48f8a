#pragma once

#include "text/layout/LayoutPosition.h"
#include "text/layout/PositionRanges.h"
#include "text/layout/PositionSet.h"
#include "text/layout/WrapMeasurer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class AdaptiveRunStyles;
class Document;
class FixedWidthCells;
class LineLayoutHost;
class QDeadlineTimer;
class RowGeometry;
class StyleLayerVector;

// A region to hide: [start, end) of the document and its kind word (bits 0-4
// language slot, 5-13 fold rule, 14-16 display flags; 0 means visible).
struct HiddenRegion {
    int64_t start = -1;
    int64_t end = -1;
    uint32_t kind = 0;
};

// The mapping between document lines and the lines on screen (rows):
// wrapping, hidden regions and the fixed-width rows of binary content. One per
// editor, made on the editor's document; the editor tells it of every
// modification and of its wrap settings.
//
// A row starts at every line start outside hidden text and at every wrap
// point. Only the exceptions are kept: the wrap points, and the line starts
// that hidden text joins to the line above; every other row is a document
// line, so a long history of short lines costs nothing here. Without them
// rows are document lines; the row table is said to exist while wrapping is
// on or regions are hidden. Rows are wrapped lazily: the rows on screen when
// painted, the rest in bounded slices from the editor's idle work, which walk
// from a front on. An edit behind the front leaves it in place: the slices
// wrap the edited rows again first, so that typing never sends them back over
// the rows already done.
// GUI thread only. The queries are virtual so that test doubles of the editor
// can answer them their own way.
class DisplayLineModel {
public:
    enum WrapMode : int32_t { NoWrap = 0, CharWrap = 1, WordWrap = 2 };
    // Display flags of a region kind: such a region is drawn as a fold-text block.
    static constexpr uint32_t kFoldTextKinds = 0x1C000;
    // How long one background slice may wrap, and how many rows go between looks at the clock.
    static constexpr int kSliceMilliseconds = 30;
    static constexpr int64_t kRowsPerDeadlineCheck = 100;
    // Bytes of lines that fit one scan passes at most before the slice's clock is read.
    static constexpr int64_t kFittingScanBytes = 1 << 20;

    // The measurer defaults to monospace cells of 8 pixels with tab stops every 4 cells.
    explicit DisplayLineModel(Document* document, std::unique_ptr<WrapMeasurer> measurer = nullptr);
    virtual ~DisplayLineModel();
    DisplayLineModel(const DisplayLineModel&) = delete;
    DisplayLineModel& operator=(const DisplayLineModel&) = delete;

    virtual int64_t displayLineCount() const;
    // A position with atWrapEnd at a wrap point belongs to the earlier display line.
    virtual int64_t displayLineFromPosition(const LayoutPosition& position) const;
    // Clamped to 0 and the row count.
    virtual int64_t displayLineFromDocLine(int64_t line) const;
    // Clamped to 0 and the line count (outside the fixed-width layout).
    virtual int64_t docLineFromDisplayLine(int64_t displayLine) const;
    virtual int64_t positionFromDisplayLine(int64_t displayLine) const;
    // The end of the display line's text, before its line end.
    virtual int64_t displayLineEnd(int64_t displayLine) const;
    // The display line's end, or on a long unwrapped line (more than a chunk
    // past the part whose widths are known) the furthest position whose width
    // is known: how far painting may take the line's width as measured.
    int64_t measuredLineEnd(int64_t displayLine) const;
    // Measures at most chunks more of a long unwrapped row's widths; true when
    // they are all known (and for every other row).
    bool measureAhead(int64_t displayLine, int64_t chunks);
    virtual bool endsDocumentLine(int64_t displayLine) const { return isLastRow(displayLine); }
    virtual double xFromPosition(const LayoutPosition& position) const;
    // Past the last line: the document's end.
    virtual LayoutPosition positionFromX(int64_t displayLine, double x, int32_t lookupMode,
                                         bool keepVirtualSpace) const;

    // The model's wrap mode; 0 when lines are not wrapped.
    virtual int32_t wrapMode() const { return wrapMode_; }
    bool isWrapping() const { return wrapMode() != 0; }
    // Marks display lines first..last (both included) for wrapping again; -1, -1 means all.
    // While wrapping is on and there is no row table yet, it is built instead.
    virtual void invalidateWrap(int64_t firstDisplayLine, int64_t lastDisplayLine);
    // One background slice (at most about kSliceMilliseconds); true when rows were split or merged.
    virtual bool wrapLines();

    virtual void modified(int64_t position, int64_t inserted, int64_t removed);
    virtual void stylesChanged(int64_t, int64_t) {}
    // Line layouts are made per job, so only the remembered x can be stale.
    virtual void dropLayouts();
    // The view style was rebuilt: widths measured before are void.
    void resetLayoutCache();

    // Measures rows with the host's styles from now on: x conversions go
    // through a RowGeometry and wrapping through a LineLayoutWrapMeasurer.
    // Without a host, rows are walked with the plain measurer. The host must
    // outlive the model, or be unset first (nullptr).
    void setLayoutHost(const LineLayoutHost* host);
    const LineLayoutHost* layoutHost() const { return layoutHost_; }
    RowGeometry* rowGeometry() const { return geometry_.get(); }

    // Wrap settings: each marks the settings changed when the value differs;
    // applyWrapSettings then puts them in force (true when it did).
    void setWrapMode(int32_t mode);
    void setWrapColumns(int32_t columns);
    void setWrapWidth(int32_t pixels);
    int32_t wrapWidth() const { return wrapWidth_; }
    int32_t wrapColumns() const { return wrapColumns_; }
    bool applyWrapSettings();
    bool isWrapComplete() const;
    // While held, the background slices wrap the front on only: the rows
    // that edits left waiting behind it keep waiting. A row asked for by
    // wrapLines(first, count) is wrapped all the same.
    void holdBacklog(bool held) { backlogHeld_ = held; }
    // Whether a background slice has anything left to do.
    bool hasSliceWork() const;
    // The last row of those before the front (-1 for none).
    int64_t wrappedThrough() const;
    // Wraps from first (-1: after the wrapped rows) for count rows; count below
    // 1 means to the end, and only -1 stops at the slice deadline. A walk to
    // the end first wraps the rows that edits left unwrapped behind the front
    // (wrappedThrough). When rows changed, first and count become the first
    // changed row and the distance to the last one.
    bool wrapLines(int64_t& first, int64_t& count);
    void setMeasurer(std::unique_ptr<WrapMeasurer> measurer);
    const WrapMeasurer& measurer() const { return *measurer_; }
    // Whether a byte may end a word where a word wrap breaks.
    bool isWordBreak(unsigned char byte) const { return wordBreak_[byte]; }

    // Fixed-width rows of binary content: columns bytes a row; 0 switches them off.
    void setFixedWidthColumns(int64_t columns);
    bool isFixedWidth() const { return fixedColumns_ > 0; }
    // The cells of those rows; not owned, null to drop them. With them the x
    // conversions of fixed-width rows count cells; the virtual-space count of
    // a position there is the digit within its byte.
    void setFixedWidthCells(const FixedWidthCells* cells) { fixedCells_ = cells; }
    double xFromPositionFixed(const LayoutPosition& position) const;
    LayoutPosition positionFromXFixed(int64_t row, double* x, int32_t lookupMode) const;

    // Row lookups for painting, wrapping and hidden regions.
    int64_t nextRowStart(int64_t row) const { return positionFromDisplayLine(row + 1); }
    int64_t rowOfDocLine(int64_t docLine) const;
    int64_t docLineOfRow(int64_t row) const;
    bool endsOnRowBoundary() const;
    bool hasRowTable() const { return wrapActive_ || hideLayers_ != nullptr; }
    bool isLastRow(int64_t row) const;
    bool startsDocLine(int64_t row) const { return row <= 0 || isLastRow(row - 1); }

    // Hidden regions. A hidden run's kind, and its end (the next place where
    // visibility may change when nothing is hidden there).
    struct HiddenAt {
        uint32_t kind = 0;
        int64_t end = 0;
    };
    HiddenAt hiddenRegionAt(int64_t position) const;
    // For from == to, true only strictly inside a region.
    bool rangeTouchesHidden(int64_t from, int64_t to) const;
    bool isPositionHidden(int64_t position) const { return rangeTouchesHidden(position, position); }
    bool isRowHidden(int64_t row) const;
    // Moves position to the far edge of the hidden runs there; kind gets the last one's kind.
    void nearestRegionEdge(uint32_t* kind, int64_t* position, bool forward, bool skipEdgeAtPosition) const;
    bool hasHideLayers() const { return hideLayers_ != nullptr; }
    int hideLayerCount() const;
    uint32_t kindOfId(int32_t id) const;
    int32_t kindIdOf(uint32_t kind) const;
    bool hideRegions(const std::vector<HiddenRegion>& regions);
    // mode 0: any region; 1: only those whose kind matches in bits 0-13. layer -1: every layer.
    bool expandRegions(int64_t from, int64_t to, int mode, uint32_t kind, int layer);
    bool expandRegionsOfKind(int64_t from, int64_t to, uint32_t kind);
    bool expandRegionsInLayer(int64_t from, int64_t to, int layer) { return expandRegions(from, to, 0, 0, layer); }
    bool expandRegionExactly(int64_t from, int64_t to);
    bool revealPositionRegions(int64_t position);
    bool revealAll();

    // ---- Fold regions of the document (DisplayLineModelFolds.cpp) ----------------
    // The document's fold regions that start in [from, to]; kind 0: every kind,
    // else those whose kind matches in bits 0-13. Empty without a fold engine.
    std::vector<HiddenRegion> documentFoldRegions(int64_t from, int64_t to, uint32_t kind) const;
    // Expands what is hidden in the range (of that kind, or all), then hides
    // the document's fold regions of the range of that kind.
    bool hideRegionsInRange(int64_t from, int64_t to, uint32_t kind);
    // Expands the hidden runs for which the document no longer reports a fold
    // region with exactly their start, end and kind.
    bool expandStaleRegions();
    // Expands the first hidden run on the row; with none there, hides the row's fold regions.
    bool toggleRegionsOnRow(int64_t row);
    // ---- End of fold regions ------------------------------------------------------

protected:
    // For test doubles that answer every query themselves.
    DisplayLineModel();

private:
    int64_t documentLength() const;
    double spaceWidth() const;
    int64_t fixedRowCount() const;

    // ---- Rows (DisplayLineModelRows.cpp) -------------------------------------------
    int64_t rowCount() const;
    // The row that holds position (0..length).
    int64_t rowOfPosition(int64_t position) const;
    // Where row starts (0..rowCount(); rowCount() gives the length).
    int64_t rowStart(int64_t row) const;
    int64_t searchRowStart(int64_t row) const;
    // The start of the visible line with that index among the visible lines.
    int64_t visibleLineStart(int64_t index) const;
    // The first visible line from line on (the line count when there is none).
    int64_t firstVisibleLineFrom(int64_t line) const;
    // The start of the row group (a visible line start and the hidden line
    // starts it joins) that holds position, and of the row that holds it.
    int64_t groupStartOf(int64_t position) const;
    int64_t rowStartOf(int64_t position) const;
    // The next row start after a row start, or -1 when a lookup is needed.
    int64_t nextRowStartAfter(int64_t start) const;
    // The end of the text of the row group that start lies in (before its
    // last line end), and in *nextGroup the start of the next one (length + 1
    // for none).
    int64_t groupEnd(int64_t start, int64_t* nextGroup) const;
    // The hidden line starts in [from, to] made again from the hide layers.
    void rehideLineStarts(int64_t from, int64_t to);
    // Row lookups are asked again and again for the same and the next row.
    struct RowMemo {
        uint64_t version = 0;
        int64_t row = -1;
        int64_t start = 0;
    };
    void rowsChanged() { ++rowVersion_; }

    // ---- Wrapping (DisplayLineModelWrapping.cpp) -----------------------------------
    struct RowWrap {
        int64_t next = 0;       // the next row's start; length + 1 after the last row
        bool newBreak = false;  // next is a wrap point that was not there before
        bool changed = false;   // wrap points came or went
    };
    struct WrapWalk;
    // Wraps the row that starts at start again: its wrap points up to the
    // next row's start are made anew.
    RowWrap wrapRow(int64_t start, WrapWalk& walk);
    // Where the row from start to end (a group's end) breaks; end when it fits.
    int64_t breakOfRow(int64_t start, int64_t end, int64_t* ring) const;
    int64_t wordBreakBefore(int64_t rowStart, int64_t candidate, const int64_t* ring, int64_t ringIndex) const;
    bool isPlainText(int64_t start, int64_t end) const;
    // Whole lines from start (a line start) on that fit a row without being
    // measured, up to the first line that holds a wrap point or ends after
    // limit, or once kFittingScanBytes are passed; answers the first line start
    // not passed (length + 1 at the end).
    int64_t skipFittingLines(int64_t start, int64_t limit) const;
    // The waiting spans behind the front, then the front on; false when the deadline stopped it.
    bool wrapBacklog(WrapWalk& walk);
    bool wrapFront(WrapWalk& walk);
    void wrapRowsFrom(int64_t row, int64_t count, WrapWalk& walk);
    // Rows from start to end (end included) wait to be wrapped again.
    void markUnwrapped(int64_t start, int64_t end);
    // Past this many spans behind the front waiting to be wrapped again, the
    // front goes back to the new one instead.
    static constexpr size_t kMaxRewraps = 4096;
    void buildWordBreakTable();
    // Rows of the row groups over [from, to] again one per visible line start, not wrapped.
    void rebuildRows(int64_t from, int64_t to);
    void ensureHideLayers();
    void dropHideLayersIfEmpty();
    // Fills [start, start + length) of a layer that is free there.
    void addHiddenRegion(AdaptiveRunStyles* layer, int64_t start, int64_t length, uint32_t kind);
    bool isHiddenValue(uint32_t value) const { return value != 0; }
    uint32_t kindOfValue(uint32_t value) const { return kindOfId(static_cast<int32_t>(value / 4)); }
    // The bits of a region kind that name the fold rule; the ones above are flags.
    static constexpr uint32_t kRuleBits = 0x3FFF;

    Document* document_ = nullptr;
    bool settingsChanged_ = false;
    int32_t wrapMode_ = NoWrap;
    int32_t wrapWidth_ = 0;
    int32_t wrapColumns_ = 0;
    // The rows from the one that holds the front on wait for the slices; of
    // those before it, the ones in unwrapped_. Past the end when all are done.
    bool wrapActive_ = false;
    int64_t front_ = 0;
    PositionRanges unwrapped_;
    bool backlogHeld_ = false;
    // Rows of at most this many bytes, or of plain text at most plainBound_, fit unmeasured.
    int64_t rowByteBound_ = 0;
    int64_t plainBound_ = 0;
    std::unique_ptr<int64_t[]> ring_;
    int64_t fixedColumns_ = 0;
    const FixedWidthCells* fixedCells_ = nullptr;
    std::array<bool, 256> wordBreak_{};
    std::unique_ptr<WrapMeasurer> measurer_;
    const LineLayoutHost* layoutHost_ = nullptr;
    std::unique_ptr<RowGeometry> geometry_;
    // Wrap points, and the line starts that hidden text joins to the line above.
    PositionSet breaks_;
    PositionSet hiddenStarts_;
    uint64_t rowVersion_ = 1;
    mutable RowMemo memo_;
    std::unique_ptr<StyleLayerVector> hideLayers_;
    std::vector<uint32_t> regionKinds_;
    uint32_t regionSerial_ = 0;
};
