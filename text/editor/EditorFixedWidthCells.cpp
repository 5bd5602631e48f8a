#include "text/editor/EditorFixedWidthCells.h"

#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/layout/ViewStyle.h"

#include <QString>

#include <algorithm>

int32_t EditorFixedWidthCells::digitsPerByte() const
{
    return std::max(1, editor_->hexDigits());
}

double EditorFixedWidthCells::digitWidth(int64_t position, int32_t digit) const
{
    SelectionPosition cell(position, digit);
    QString text;
    return editor_->nextHexDigit(&cell, &text);
}

double EditorFixedWidthCells::gapBefore(int64_t position) const
{
    return editor_->columnGapUnits(SelectionPosition(position));
}

double EditorFixedWidthCells::digitAreaWidth() const
{
    return editor_->fixedLineWidth();
}

double EditorFixedWidthCells::textCellWidth(int64_t position) const
{
    // The painter walks the text column a character at a time: the trailing
    // bytes of a character that starts on the same row take no cell of their
    // own, while those at a row start (their character began on the row
    // above) each show as a blank cell.
    const Document* document = editor_->document();
    if (position > 0 && position < document->length()) {
        const int64_t start = editor_->textCellStart(position);
        const int64_t rowStart = position - position % std::max(1, editor_->hexColumns());
        if (start != position && start >= rowStart)
            return 0.0;
    }
    SelectionPosition cell(position);
    QString text;
    return editor_->nextTextCell(&cell, &text);
}
