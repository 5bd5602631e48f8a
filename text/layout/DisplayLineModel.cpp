/*
 * Converts between document positions, display rows and x coordinates. Rows come from one of three
 * sources, tested in this order: division by a fixed column count, a row table kept from wrap
 * points and hidden line starts, or the document's own lines one to one. The x of a position comes
 * from the row geometry when a layout host is set, else from walking the row with the wrap
 * measurer. After an edit, modified() shifts the stored positions before checking them against the
 * document and marking rows for wrapping.
 */
#include "text/layout/DisplayLineModel.h"

#include "text/document/Document.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/LineLayoutWrapMeasurer.h"
#include "text/layout/MonospaceWrapMeasurer.h"
#include "text/layout/RowGeometry.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/StyleLayerVector.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
constexpr double kDefaultCellWidth = 8.0;
constexpr int32_t kDefaultTabSize = 4;
}

DisplayLineModel::DisplayLineModel() = default;

// The initialisers run before the assertion in the body, hence their own tests for a null
// document. A null measurer is replaced by the monospace one, and setMeasurer() ignores null, so
// the walks below use measurer_ unchecked.
DisplayLineModel::DisplayLineModel(Document* document, std::unique_ptr<WrapMeasurer> measurer)
    : document_(document),
      measurer_(measurer ? std::move(measurer)
                         : std::make_unique<MonospaceWrapMeasurer>(kDefaultCellWidth, kDefaultTabSize)),
      breaks_(document ? document->length() : 0),
      hiddenStarts_(document ? document->length() : 0)
{
    assert(document_);
    buildWordBreakTable();
}

DisplayLineModel::~DisplayLineModel() = default;

void DisplayLineModel::setLayoutHost(const LineLayoutHost* host)
{
    if (host == layoutHost_)
        return;
    // The geometry was built on the old host, so it goes before the host is exchanged.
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
    // Another measurer can put the wrap points elsewhere. The rows are left as they are here; only
    // this flag records the change.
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

// Callers ask isFixedWidth() first, as a column count of 0 would divide by zero. A length that is
// an exact multiple has an empty row at the end: with 80 columns, length 159 gives 2 rows and
// length 160 gives 3.
int64_t DisplayLineModel::fixedRowCount() const
{
    const int64_t length = documentLength();
    return length / fixedColumns_ + 1;
}

int64_t DisplayLineModel::displayLineCount() const
{
    if (isFixedWidth())
        return fixedRowCount();
    return hasRowTable() ? rowCount() : document_->lineCount();
}

int64_t DisplayLineModel::positionFromDisplayLine(int64_t row) const
{
    if (isFixedWidth())
        return row <= 0 ? 0 : std::min(row * fixedColumns_, documentLength());
    if (hasRowTable())
        return rowStart(row);
    return document_->positionFromLine(row);
}

int64_t DisplayLineModel::displayLineEnd(int64_t row) const
{
    // The next row's start is clamped to the document length, which also makes it the right end
    // for the last row.
    if (isFixedWidth())
        return positionFromDisplayLine(row + 1);
    if (!hasRowTable())
        return document_->lineEnd(row);
    if (row >= rowCount() - 1)
        return documentLength();
    const int64_t start = rowStart(std::max<int64_t>(0, row));
    const int64_t next = rowStart(row + 1);
    // At a wrap point no line end lies between the rows, so the row reaches up to the next one.
    // Otherwise the line end is left out: in "ab", CR LF, "cd" the next row starts at 4 and this
    // one ends at 2.
    if (breaks_.contains(next) || next <= start)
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
        // A wrap position belongs to two rows. With 80 columns, position 80 is on row 0 when
        // atWrapEnd is set and on row 1 when it is not.
        if (position.atWrapEnd && row > 0 && p == row * fixedColumns_)
            --row;
        return row;
    }
    if (!hasRowTable())
        return document_->lineFromPosition(p);
    int64_t row = rowOfPosition(p);
    // A wrap point's position at the end of the row above belongs to that row.
    if (position.atWrapEnd && row > 0 && breaks_.contains(p))
        --row;
    return row;
}

int64_t DisplayLineModel::rowOfDocLine(int64_t docLine) const
{
    const int64_t start = document_->positionFromLine(docLine);
    if (isFixedWidth())
        return start / fixedColumns_;
    return hasRowTable() ? rowOfPosition(start) : docLine;
}

int64_t DisplayLineModel::displayLineFromDocLine(int64_t docLine) const
{
    if (docLine < 0)
        return 0;
    // A line past the end maps to one past the last row, so it can serve as the end of a range;
    // docLineFromDisplayLine() answers a row past the end likewise when the width is not fixed.
    if (docLine >= document_->lineCount())
        return displayLineCount();
    return std::clamp<int64_t>(rowOfDocLine(docLine), 0, displayLineCount());
}

int64_t DisplayLineModel::docLineOfRow(int64_t row) const
{
    if (!isFixedWidth() && !hasRowTable())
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
    if (hideLayers_) {
        // A row of lines joined by hidden text belongs to the first of them.
        const int64_t start = groupStartOf(positionFromDisplayLine(row));
        return std::clamp<int64_t>(document_->lineFromPosition(start), 0, document_->lineCount());
    }
    return std::clamp<int64_t>(docLineOfRow(row), 0, document_->lineCount());
}

bool DisplayLineModel::endsOnRowBoundary() const
{
    return isFixedWidth() && documentLength() % fixedColumns_ == 0;
}

// Tells whether the row is the last of its document line, not of the document: the row below then
// doesn't start at a wrap point.
bool DisplayLineModel::isLastRow(int64_t row) const
{
    if (isFixedWidth())
        return false;
    if (!wrapActive_ || breaks_.empty() || row >= rowCount() - 1)
        return true;
    return !breaks_.contains(rowStart(std::max<int64_t>(0, row) + 1));
}

// Expects the document to hold the edit already, while the tables and hide layers still have the
// positions from before it. Everything is shifted first, because the checks further down compare
// wrap points with the document's new lines.
void DisplayLineModel::modified(int64_t position, int64_t inserted, int64_t deleted)
{
    if (geometry_)
        geometry_->modified(position, inserted, deleted);
    const int64_t delta = inserted - deleted;
    rowsChanged();
    breaks_.applyEdit(position, inserted, deleted);
    hiddenStarts_.applyEdit(position, inserted, deleted);
    unwrapped_.applyEdit(position, inserted, deleted);
    // A front inside the deleted text falls back to the edit. With position 20, 40 deleted and 5
    // inserted, a front of 50 becomes 20 and one of 100 becomes 65.
    if (front_ > position)
        front_ = front_ <= position + deleted ? position : front_ + delta;
    if (hideLayers_) {
        // Text typed where a hidden run starts or ends stays visible; only
        // text typed strictly inside a region is hidden with it.
        std::vector<AdaptiveRunStyles*> atEdge;
        // The layers have to be asked before applyLengthChange() moves their runs, and the new
        // text can be cleared only afterwards. With a hidden run from 10 to 20, text typed at 10
        // or 20 is cleared, while text typed at 15 stays hidden.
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
    if (!hasRowTable())
        return;
    // Around the edit, wrap points that became line starts or reach a line
    // end go (a line end typed at a wrap point), and the line starts that
    // hidden text holds are found again (text typed strictly inside a
    // region, regions that met over deleted text, CR LF pairs made or split).
    const int64_t length = documentLength();
    // One position more on either side catches a CR or LF next to the edit that has gained or lost
    // its partner.
    const int64_t from = std::max<int64_t>(0, position - 1);
    const int64_t to = std::min(length, position + inserted + 1);
    for (int64_t b = breaks_.firstFrom(from); b >= 0 && b <= to; b = breaks_.firstFrom(b + 1)) {
        const int64_t line = document_->lineFromPosition(b);
        if (b == document_->positionFromLine(line) || b >= document_->lineEnd(line))
            breaks_.removeRange(b, b);
    }
    // Hidden line starts join rows without wrapping too, so they are brought up to date before the
    // return for inactive wrapping.
    if (hideLayers_ || !hiddenStarts_.empty())
        rehideLineStarts(from, to);
    if (!wrapActive_)
        return;
    // The edited row waits to be wrapped again, and so does the row above it
    // in the same line, which may take text back (a shorter word, hidden text
    // now at the break), whichever the wrap mode.
    int64_t start = rowStartOf(position);
    if (start > 0 && breaks_.contains(start))
        start = rowStartOf(start - 1);
    markUnwrapped(start, position + inserted);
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
    // A position within the line end is measured as the end of the row's text.
    const int64_t target = std::clamp(position.position, start, end);
    const WrapMeasurer::Pass pass(*measurer_);
    double x = 0;
    for (int64_t p = start; p < target;) {
        // The walk moves on by at least one position even where advance() leaves next alone. If a
        // step covers several positions, one inside it gets the x after the whole step.
        int64_t next = p + 1;
        x = measurer_->advance(*document_, p, end, x, &next);
        p = next;
    }
    return x + position.virtualSpace * spaceWidth();
}

LayoutPosition DisplayLineModel::positionFromX(int64_t row, double x, int32_t lookupMode, bool keepVirtualSpace) const
{
    // A row past the end answers with the end of the document, a negative one is treated as the
    // first row. The lookup mode matters only to the fixed-cell and geometry branches; the walk
    // below picks the nearest edge.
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
        // For a character from 8 to 16 the middle is 12: x = 11 gives the position before it, x =
        // 12 goes on to the next.
        if (x < (left + right) / 2)
            return LayoutPosition{p, 0, false};
        left = right;
        p = next;
    }
    // The flag keeps the answer on this row; without it displayLineFromPosition() would put a wrap
    // position on the row below.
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
