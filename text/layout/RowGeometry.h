#pragma once

#include "text/layout/LayoutPosition.h"

#include <cstdint>
#include <memory>

class DisplayLineModel;
class LineLayout;
class LineLayoutHost;
template <typename P, typename Values, typename T>
class RunStylesTemplate;
class Partitioning;
template <typename T>
class GapBuffer;

// The horizontal geometry of rows: the x of a position in its row and the
// position under an x, for the display-line model that owns it. One answer is
// cached, so converting near the caret again costs a comparison. Unwrapped
// rows longer than ChunkBytes keep the widths of ChunkBytes-long chunks (0.0:
// not measured), so that a conversion far into a line of many megabytes sums
// stored widths instead of measuring everything before it. A chunk that holds
// a tab stores its width negated: its width depends on where it starts, so an
// edit before it clears it too, up to the first such chunk after the edit.
//
// x counts from the row's left edge. The model tells it of every edit
// (modified) and of anything that changes widths (clearXCache, dropChunkWidths).
// GUI thread only.
class RowGeometry {
public:
    static constexpr int64_t ChunkBytes = 10000;
    // How far right of the cached x a lookup still resumes from the cache.
    static constexpr double ResumeSpan = 1000.0;

    enum LookupMode : int32_t { CharStart = 0, CharEnd = 1, Nearest = 2 };

    RowGeometry(const DisplayLineModel& rows, const LineLayoutHost& host);
    ~RowGeometry();
    RowGeometry(const RowGeometry&) = delete;
    RowGeometry& operator=(const RowGeometry&) = delete;

    // -1 as position gives 0.
    double xFromPosition(const LayoutPosition& position);
    // The position at *x in row; *x becomes that position's x. Past the last
    // row: the document end. Beyond the row's end: the row's end with the
    // columns of virtual space nearest to x.
    LayoutPosition positionFromX(int64_t row, double* x, int32_t mode);

    void rememberX(int64_t row, double x, const LayoutPosition& position);
    void clearXCache();
    bool isCachedRow(int64_t row) const { return cachedRow_ == row; }

    void ensureChunkWidths();
    void dropChunkWidths();
    bool hasChunkWidths() const { return chunkWidths_ != nullptr; }
    void invalidateChunkWidths(int64_t from, int64_t to);
    // Measures the chunk at *position (ending no later than rowEnd) from x,
    // moves *position to its end, stores its width and answers x after it.
    double measureChunk(LineLayout& layout, int64_t* position, int64_t rowEnd, double x);
    int64_t knownChunkEnd(int64_t row);
    // Measures at most chunks of the row's chunks not measured yet, in order
    // from its start; true when all of them are measured.
    bool measureAhead(int64_t row, int64_t chunks);
    // The end of the chunk that starts at start, within a row ending at rowEnd.
    int64_t chunkEnd(int64_t start, int64_t rowEnd) const;
    // How many chunks have had their text read (to find where they end or to
    // measure them) since the geometry was made: what a conversion costs
    // beyond summing stored widths.
    int64_t chunksRead() const { return chunksRead_; }
    // The stored width of the chunk holding position, 0.0 when not measured or
    // when there is no store.
    double storedChunkWidth(int64_t position) const;

    // Keeps the chunk store in step with an edit and empties the x cache.
    void modified(int64_t position, int64_t inserted, int64_t removed);

private:
    using ChunkStore = RunStylesTemplate<Partitioning, GapBuffer<double>, double>;

    bool usesChunks(int64_t rowStart, int64_t rowEnd) const;
    void storeChunkWidth(int64_t start, int64_t end, double width, bool holdsTab);
    // Clears the first measured chunk that holds a tab from run on.
    void clearNextTabChunk(int32_t run);
    // The stored width of the chunk that starts at start, with its end in
    // *end; 0.0 (and *end untouched) when no measured run starts there.
    double knownChunk(int64_t start, int64_t rowEnd, int64_t* end) const;
    // The end of an unmeasured chunk at start: where the measured chunk after
    // it begins when that is near, so an edit's neighbours stay in step.
    int64_t freshChunkEnd(int64_t start, int64_t rowEnd) const;
    double measureChunkTo(LineLayout& layout, int64_t start, int64_t end, double x);
    int64_t rowOf(const LayoutPosition& position) const;
    LayoutPosition flagged(int64_t row, int64_t position, int32_t virtualSpace) const;

    const DisplayLineModel& rows_;
    const LineLayoutHost& host_;
    int64_t cachedRow_ = -1;
    double cachedX_ = 0.0;
    LayoutPosition cachedPosition_;
    std::unique_ptr<ChunkStore> chunkWidths_;
    mutable int64_t chunksRead_ = 0;
};
