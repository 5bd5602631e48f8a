#include "text/layout/PreeditText.h"

#include <algorithm>

PreeditText::PreeditText() = default;
PreeditText::~PreeditText() = default;

void PreeditText::setText(const QString& text, const QByteArray& attributes)
{
    text_ = text;
    attributes_ = attributes;
    cells_.clear();
    int32_t column = 0;
    for (int i = 0; i < text.size(); ++i) {
        Cell cell;
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            cell.text = text.mid(i, 2);
            ++i;
        } else {
            cell.text = text.mid(i, 1);
        }
        cell.column = column++;
        cells_.append(cell);
    }
    cursor_ = static_cast<int32_t>(cells_.size());
    layout();
}

void PreeditText::layout() {}

int32_t PreeditText::cursorCellIndex() const
{
    if (cells_.isEmpty())
        return -1;
    return std::clamp<int32_t>(cursor_ - 1, 0, static_cast<int32_t>(cells_.size()) - 1);
}

PreeditText::Cell PreeditText::cellAtCursor() const
{
    const int32_t i = cursorCellIndex();
    return i < 0 ? Cell() : cells_[i];
}

int32_t PreeditText::rowCount() const
{
    return cells_.isEmpty() ? 0 : cells_.last().row + 1;
}
