#pragma once

#include "text/layout/FixedWidthCells.h"

class Editor;

// The editor's fixed-width (hex) cells for its display-line model, sized by
// the same cell operations the painter draws with: digits of the view's
// average character width, the editor's column gaps and line width, and one
// cell per character in the text column.
class EditorFixedWidthCells final : public FixedWidthCells {
public:
    explicit EditorFixedWidthCells(Editor* editor) : editor_(editor) {}

    int32_t digitsPerByte() const override;
    double digitWidth(int64_t position, int32_t digit) const override;
    double gapBefore(int64_t position) const override;
    double digitAreaWidth() const override;
    double textCellWidth(int64_t position) const override;

private:
    Editor* editor_;
};
