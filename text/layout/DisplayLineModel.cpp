#include "text/layout/DisplayLineModel.h"

#include "text/document/Document.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/LineLayoutWrapMeasurer.h"
#include "text/layout/MonospaceWrapMeasurer.h"
#include "text/layout/RowGeometry.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/LineStateArray.h"
#include "text/storage/SkipPartition.h"
#include "text/storage/StyleLayerVector.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
constexpr double kDefaultCellWidth = 8.0;
constexpr int32_t kDefaultTabSize = 4;
}

DisplayLineModel::DisplayLineModel() = default;

DisplayLineModel::DisplayLineModel(Document* document, std::unique_ptr<WrapMeasurer> measurer)
    : document_(document),
      measurer_(measurer ? std::move(measurer)
                         : std::make_unique<MonospaceWrapMeasurer>(kDefaultCellWidth, kDefaultTabSize))
{
    assert(document_);
    buildWordBreakTable();
}

DisplayLineModel::~DisplayLineModel() = default;

void DisplayLineModel::setLayoutHost(const LineLayoutHost* host)
{
    if (host == layoutHost_)
        return;
    geometry_.reset();
    layoutHost_ = host;
    if (!host) {
        setMeasurer(std::make_unique<MonospaceWrapMeasurer>(kDefaultCellWidth, kDefaultTabSize));
        return;
    }
    geometry_ = std::make_unique<RowGeometry>(*this, *host);
    setMeasurer(std::make_unique<LineLayoutWrapMeasurer>(*host));
}

void DisplayLineModel::dropLayouts()
{
    if (geometry_)
        geometry_->clearXCache();
}

void DisplayLineModel::resetLayoutCache()
{
    buildWordBreakTable();
    if (geometry_)
        geometry_->dropChunkWidths();
}

void DisplayLineModel::setMeasurer(std::unique_ptr<WrapMeasurer> measurer)
{
    if (!measurer)
        return;
    measurer_ = std::move(measurer);
    settingsChanged_ = true;
}

int64_t DisplayLineModel::documentLength() const
{
    return document_->length();
}

void DisplayLineModel::setFixedWidthColumns(int64_t columns)
{
    fixedColumns_ = std::max<int64_t>(0, columns);
}

int64_t DisplayLineModel::fixedRowCount() const
{
    const int64_t length = documentLength();
    return length / fixedColumns_ + 1;
}

int64_t DisplayLineModel::displayLineCount() const
{
    if (isFixedWidth())
        return fixedRowCount();
    return rowStarts_ ? rowStarts_->partitionCount() : document_->lineCount();
}

int64_t DisplayLineModel::positionFromDisplayLine(int64_t row) const
{
    if (isFixedWidth())
        return row <= 0 ? 0 : std::min(row * fixedColumns_, documentLength());
    if (rowStarts_)
        return rowStarts_->positionFromPartition(std::clamp<int64_t>(row, 0, rowStarts_->partitionCount()));
    return document_->positionFromLine(row);
}

int64_t DisplayLineModel::displayLineEnd(int64_t row) const
{
    if (isFixedWidth())
        return positionFromDisplayLine(row + 1);
    if (!rowStarts_)
        return document_->lineEnd(row);
    const int64_t count = rowStarts_->partitionCount();
    if (row >= count - 1)
        return documentLength();
    const int64_t start = positionFromDisplayLine(std::max<int64_t>(0, row));
    const int64_t next = positionFromDisplayLine(row + 1);
    if (!isLastRow(row) || next <= start)
        return next;
    // The document knows its line ends (a CR LF pair is one); the row's last
    // line ends just before the next row.
    return std::max(start, document_->lineEnd(document_->lineFromPosition(next - 1)));
}

int64_t DisplayLineModel::displayLineFromPosition(const LayoutPosition& position) const
{
    const int64_t p = std::clamp<int64_t>(position.position, 0, documentLength());
    if (isFixedWidth()) {
        int64_t row = p / fixedColumns_;
        if (position.atWrapEnd && row > 0 && p == row * fixedColumns_)
            --row;
        return row;
    }
    int64_t row = rowStarts_ ? rowStarts_->partitionFromPosition(p) : document_->lineFromPosition(p);
    if (position.atWrapEnd && isWrapping() && rowFlags_ && row > 0 && p == positionFromDisplayLine(row)
        && !startsDocLine(row))
        --row;
    return row;
}

int64_t DisplayLineModel::rowOfDocLine(int64_t docLine) const
{
    const int64_t start = document_->positionFromLine(docLine);
    if (isFixedWidth())
        return start / fixedColumns_;
    return rowStarts_ ? rowStarts_->partitionFromPosition(start) : docLine;
}

int64_t DisplayLineModel::displayLineFromDocLine(int64_t docLine) const
{
    if (docLine < 0)
        return 0;
    if (docLine >= document_->lineCount())
        return displayLineCount();
    return std::clamp<int64_t>(rowOfDocLine(docLine), 0, displayLineCount());
}

int64_t DisplayLineModel::docLineOfRow(int64_t row) const
{
    if (!isFixedWidth() && !rowStarts_)
        return row;
    return document_->lineFromPosition(positionFromDisplayLine(row));
}

int64_t DisplayLineModel::docLineFromDisplayLine(int64_t row) const
{
    if (row < 0)
        return 0;
    if (isFixedWidth())
        return docLineOfRow(row);
    if (row >= displayLineCount())
        return document_->lineCount();
    if (rowStarts_ && hideLayers_ && rowFlags_) {
        while (row > 0 && !isLastRow(row - 1))
            --row;
    }
    return std::clamp<int64_t>(docLineOfRow(row), 0, document_->lineCount());
}

bool DisplayLineModel::endsOnRowBoundary() const
{
    return isFixedWidth() && documentLength() % fixedColumns_ == 0;
}

bool DisplayLineModel::isLastRow(int64_t row) const
{
    if (isFixedWidth())
        return false;
    if (!rowFlags_ || row >= rowFlags_->count() - 2)
        return true;
    return (rowFlags_->valueAt(std::max<int64_t>(0, row)) & LastRow) != 0;
}

void DisplayLineModel::setLastRow(int64_t row, bool last)
{
    if (!rowFlags_ || row < 0 || row >= rowFlags_->count())
        return;
    // One entry, not setValue: past a million rows the flags become runs, and
    // setValue would then change a whole run.
    rowFlags_->setBits(row, last ? LastRow : 0, last ? 0 : LastRow, 1);
}

bool DisplayLineModel::isRowWrapped(int64_t row) const
{
    if (!rowFlags_ || row < 0 || row >= rowFlags_->count())
        return true;
    return (rowFlags_->valueAt(row) & WrappedRow) != 0;
}

void DisplayLineModel::setRowWrapped(int64_t row, bool wrapped)
{
    if (!rowFlags_ || row < 0 || row >= rowFlags_->count())
        return;
    rowFlags_->setBits(row, wrapped ? WrappedRow : 0, wrapped ? 0 : WrappedRow, 1);
    if (!wrapped && row <= wrappedThrough_) {
        const int64_t start = positionFromDisplayLine(row);
        noteRewrap(row, start, start);
    }
}

void DisplayLineModel::insertRow(int64_t row, int64_t start, bool lastRow)
{
    assert(rowStarts_);
    rowStarts_->insertPartition(row, start);
    if (rowFlags_)
        rowFlags_->insertEntries(row, 1, lastRow ? LastRow : 0);
    if (wrappedThrough_ >= row) {
        ++wrappedThrough_;
        if (rowFlags_)
            noteRewrap(row, start, start);
    }
}

void DisplayLineModel::removeRows(int64_t row, int64_t count)
{
    if (count <= 0 || !rowStarts_)
        return;
    rowStarts_->removePartitions(row, count);
    if (rowFlags_)
        rowFlags_->removeEntries(row, count);
    if (wrappedThrough_ >= row)
        wrappedThrough_ = std::max(row - 1, wrappedThrough_ - count);
    wrappedThrough_ = std::min(wrappedThrough_, rowStarts_->partitionCount() - 1);
}

void DisplayLineModel::setRowStart(int64_t row, int64_t position)
{
    assert(rowStarts_);
    rowStarts_->setPartitionStartPosition(row, position);
}

void DisplayLineModel::ensureRowTable()
{
    if (rowStarts_)
        return;
    rowStarts_ = std::make_unique<SkipPartition>(documentLength());
    const int64_t lines = document_->lineCount();
    for (int64_t line = 1; line < lines; ++line)
        rowStarts_->insertPartition(line, document_->positionFromLine(line));
}

void DisplayLineModel::modified(int64_t position, int64_t inserted, int64_t deleted)
{
    if (geometry_)
        geometry_->modified(position, inserted, deleted);
    const int64_t delta = inserted - deleted;
    if (hideLayers_) {
        // Text typed where a hidden run starts or ends stays visible; only
        // text typed strictly inside a region is hidden with it.
        std::vector<AdaptiveRunStyles*> atEdge;
        if (inserted > 0) {
            for (int i = 0; i < hideLayers_->count(); ++i) {
                AdaptiveRunStyles* layer = hideLayers_->layer(i);
                if (position >= layer->length() || layer->startOfRunAt(position) == position)
                    atEdge.push_back(layer);
            }
        }
        hideLayers_->applyLengthChange(position, delta);
        for (AdaptiveRunStyles* layer : atEdge)
            layer->fillRange(position, 0, inserted);
        dropHideLayersIfEmpty();
    }
    if (!rowStarts_)
        return;
    shiftRewraps(position, inserted, deleted);
    // The row table still describes the old text: look the rows up in old positions.
    int64_t row = rowStarts_->partitionFromPosition(std::min(position, rowStarts_->totalLength()));
    setRowWrapped(row, false);
    // The row above may take text back (a shorter word, hidden text now at the
    // break), whichever the wrap mode: a fresh wrap would give it that text.
    if (row > 0 && !isLastRow(row - 1))
        setRowWrapped(row - 1, false);
    if (deleted > 0) {
        const int64_t end = rowStarts_->partitionFromPosition(std::min(position + deleted, rowStarts_->totalLength()));
        if (end > row) {
            setLastRow(row, isLastRow(end));
            removeRows(row + 1, end - row);
        }
    }
    rowStarts_->insertText(row, delta);
    // Every line that now starts in the edited range gets its row, the edit
    // point included: a lone CR left by deleting the LF of a pair, or text
    // typed between CR and LF, starts a line there.
    const int64_t length = documentLength();
    const int64_t firstLine = document_->lineFromPosition(position);
    const int64_t lastLine = document_->lineFromPosition(std::min(length, position + inserted));
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        const int64_t start = document_->positionFromLine(line);
        if (start < position || start > position + inserted || start == 0)
            continue;
        if (start == length) {
            const char before = document_->charAt(start - 1);
            if (before != '\r' && before != '\n')
                continue;
        }
        if (!rangeTouchesHidden(start, start))
            splitAtLineStart(start);
    }
    if (row > 0 && row < rowStarts_->partitionCount() && rangeTouchesHidden(positionFromDisplayLine(row), positionFromDisplayLine(row))) {
        // Regions that met over deleted text leave no row inside them.
        const bool last = isLastRow(row);
        removeRows(row, 1);
        setLastRow(row - 1, last);
        setRowWrapped(row - 1, false);
    }
    if (row > 0 && row < rowStarts_->partitionCount() && positionFromDisplayLine(row) == position) {
        // A line end typed at a wrap point belongs to the upper row.
        const char c = document_->charAt(position);
        const char before = document_->charAt(position - 1);
        const bool emptyContinuation = rowFlags_ && !isLastRow(row - 1) && displayLineEnd(row) == position;
        // A hidden line end joins its lines on screen: it ends no row.
        const bool visible = !hideLayers_ || hiddenRegionAt(position).kind == 0;
        const bool lineEndAtWrap =
            visible && ((c == '\n' && before != '\n') || (c == '\r' && before != '\r' && before != '\n'));
        if (emptyContinuation || lineEndAtWrap) {
            const bool last = isLastRow(row);
            removeRows(row, 1);
            setLastRow(row - 1, last || lineEndAtWrap);
            setRowWrapped(row - 1, false);
        }
    }
}

void DisplayLineModel::splitAtLineStart(int64_t start)
{
    const int64_t row = rowStarts_->partitionFromPosition(start);
    if (positionFromDisplayLine(row) == start)
        return;
    const bool last = isLastRow(row);
    insertRow(row + 1, start, last);
    setLastRow(row, true);
    setRowWrapped(row, false);
    setRowWrapped(row + 1, false);
}

// Without a layout host, x walks the row with the wrap measurer; virtual
// space counts in widths of a space.
double DisplayLineModel::xFromPosition(const LayoutPosition& position) const
{
    if (isFixedWidth() && fixedCells_)
        return xFromPositionFixed(position);
    if (geometry_)
        return geometry_->xFromPosition(position);
    const int64_t row = displayLineFromPosition(position);
    const int64_t start = positionFromDisplayLine(row);
    const int64_t end = displayLineEnd(row);
    const int64_t target = std::clamp(position.position, start, end);
    const WrapMeasurer::Pass pass(*measurer_);
    double x = 0;
    for (int64_t p = start; p < target;) {
        int64_t next = p + 1;
        x = measurer_->advance(*document_, p, end, x, &next);
        p = next;
    }
    return x + position.virtualSpace * spaceWidth();
}

LayoutPosition DisplayLineModel::positionFromX(int64_t row, double x, int32_t lookupMode, bool keepVirtualSpace) const
{
    if (row >= displayLineCount())
        return LayoutPosition{documentLength(), 0, false};
    row = std::max<int64_t>(0, row);
    if (isFixedWidth() && fixedCells_)
        return positionFromXFixed(row, &x, lookupMode);
    if (geometry_) {
        LayoutPosition answer = geometry_->positionFromX(row, &x, lookupMode);
        if (!keepVirtualSpace)
            answer.virtualSpace = 0;
        return answer;
    }
    const int64_t start = positionFromDisplayLine(row);
    const int64_t end = displayLineEnd(row);
    const WrapMeasurer::Pass pass(*measurer_);
    double left = 0;
    int64_t p = start;
    while (p < end) {
        int64_t next = p + 1;
        const double right = measurer_->advance(*document_, p, end, left, &next);
        if (x < (left + right) / 2)
            return LayoutPosition{p, 0, false};
        left = right;
        p = next;
    }
    LayoutPosition answer{end, 0, !isLastRow(row)};
    if (keepVirtualSpace && x > left)
        answer.virtualSpace = static_cast<int32_t>(std::min(1e9, (x - left) / spaceWidth() + 0.5));
    return answer;
}

double DisplayLineModel::spaceWidth() const
{
    if (layoutHost_)
        return layoutHost_->spaceWidth();
    return measurer_->spaceWidth();
}
