// Rows of the display-line model from its exceptions: every visible line
// start and every wrap point starts a row, so a row's number is the lines
// before it, less the hidden line starts, plus the wrap points.
#include "text/layout/DisplayLineModel.h"

#include "text/document/Document.h"

#include <algorithm>

int64_t DisplayLineModel::rowCount() const
{
    return document_->lineCount() - hiddenStarts_.count() + breaks_.count();
}

int64_t DisplayLineModel::rowOfPosition(int64_t position) const
{
    return document_->lineFromPosition(position) - hiddenStarts_.countUpTo(position) + breaks_.countUpTo(position);
}

int64_t DisplayLineModel::rowStart(int64_t row) const
{
    const int64_t count = rowCount();
    if (row >= count)
        return documentLength();
    if (row <= 0)
        return 0;
    if (breaks_.empty() && hiddenStarts_.empty())
        return document_->positionFromLine(row);
    if (memo_.version == rowVersion_) {
        if (row == memo_.row)
            return memo_.start;
        if (row == memo_.row + 1) {
            const int64_t next = nextRowStartAfter(memo_.start);
            if (next >= 0) {
                memo_.row = row;
                memo_.start = next;
                return next;
            }
        }
    }
    const int64_t start = searchRowStart(row);
    memo_ = RowMemo{rowVersion_, row, start};
    return start;
}

int64_t DisplayLineModel::searchRowStart(int64_t row) const
{
    // The wrap points before the row: the row of the i-th one is its line,
    // less the hidden line starts before it, plus the i + 1 wrap points up to it.
    int64_t low = 0;
    int64_t high = breaks_.count();
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        const int64_t at = breaks_.at(middle);
        const int64_t rowOfBreak = document_->lineFromPosition(at) - hiddenStarts_.countUpTo(at) + middle + 1;
        if (rowOfBreak == row)
            return at;
        if (rowOfBreak < row)
            low = middle + 1;
        else
            high = middle;
    }
    // Not a wrap point: the row starts the visible line that follows the low wrap points before it.
    return visibleLineStart(row - low);
}

int64_t DisplayLineModel::visibleLineStart(int64_t index) const
{
    // The k-th hidden line start lies before the visible line with that index
    // when the visible lines before it, its line less k, are at most index.
    int64_t low = 0;
    int64_t high = hiddenStarts_.count();
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (document_->lineFromPosition(hiddenStarts_.at(middle)) - middle <= index)
            low = middle + 1;
        else
            high = middle;
    }
    return document_->positionFromLine(index + low);
}

int64_t DisplayLineModel::firstVisibleLineFrom(int64_t line) const
{
    const int64_t lines = document_->lineCount();
    while (line < lines) {
        const int64_t start = document_->positionFromLine(line);
        if (!hiddenStarts_.contains(start))
            return line;
        // Past the hidden text there in one step rather than line by line.
        const int64_t end = hiddenRegionAt(start).end;
        line = std::max(line + 1, end > start ? document_->lineFromPosition(end) : line + 1);
    }
    return lines;
}

int64_t DisplayLineModel::groupStartOf(int64_t position) const
{
    const int64_t line = document_->lineFromPosition(position);
    const int64_t start = document_->positionFromLine(line);
    if (!hiddenStarts_.contains(start))
        return start;
    // The last visible line at or before this one.
    return visibleLineStart(line - hiddenStarts_.countUpTo(start));
}

int64_t DisplayLineModel::rowStartOf(int64_t position) const
{
    return std::max(groupStartOf(position), breaks_.lastUpTo(position));
}

int64_t DisplayLineModel::nextRowStartAfter(int64_t start) const
{
    const int64_t wrapPoint = breaks_.firstFrom(start + 1);
    const int64_t line = document_->lineFromPosition(start) + 1;
    if (line >= document_->lineCount())
        return wrapPoint;
    const int64_t lineStart = document_->positionFromLine(line);
    if (wrapPoint >= 0 && wrapPoint < lineStart)
        return wrapPoint;
    return hiddenStarts_.contains(lineStart) ? -1 : lineStart;
}

int64_t DisplayLineModel::groupEnd(int64_t start, int64_t* nextGroup) const
{
    int64_t line = document_->lineFromPosition(start) + 1;
    if (hideLayers_)
        line = firstVisibleLineFrom(line);
    if (line >= document_->lineCount()) {
        *nextGroup = documentLength() + 1;
        return documentLength();
    }
    *nextGroup = document_->positionFromLine(line);
    return document_->lineEnd(line - 1);
}

void DisplayLineModel::rehideLineStarts(int64_t from, int64_t to)
{
    const int64_t length = documentLength();
    from = std::clamp<int64_t>(from, 0, length);
    to = std::clamp<int64_t>(to, 0, length);
    if (hiddenStarts_.removeRange(from, to) > 0)
        rowsChanged();
    if (!hideLayers_)
        return;
    const int64_t last = document_->lineFromPosition(to);
    for (int64_t line = document_->lineFromPosition(from); line <= last; ++line) {
        const int64_t start = document_->positionFromLine(line);
        if (start < from || start == 0)
            continue;
        if (rangeTouchesHidden(start, start) && hiddenStarts_.insert(start))
            rowsChanged();
    }
}
