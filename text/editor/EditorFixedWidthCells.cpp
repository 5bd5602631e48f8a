#include "text/editor/EditorFixedWidthCells.h"

#include "text/editor/Editor.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>

int32_t EditorFixedWidthCells::digitsPerByte() const
{
    return std::max(1, editor_->hexDigits());
}

double EditorFixedWidthCells::digitWidth(int64_t, int32_t) const
{
    return editor_->viewStyle().averageCharWidth;
}

double EditorFixedWidthCells::gapBefore(int64_t position) const
{
    return editor_->columnGapUnits(SelectionPosition(position));
}

double EditorFixedWidthCells::digitAreaWidth() const
{
    return editor_->fixedLineWidth();
}

double EditorFixedWidthCells::textCellWidth(int64_t) const
{
    return editor_->viewStyle().averageCharWidth;
}
