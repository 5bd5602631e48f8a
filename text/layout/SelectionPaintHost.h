#pragma once

#include "app/Tovik.h"
#include "text/layout/LayoutPosition.h"
#include "text/layout/LinePaintHost.h"

#include <QColor>

#include <cstdint>
#include <vector>

// What the painting of boxes, selections, guides and carets needs of the
// editor beyond LinePaintHost: focus, key mode and blink phase, the drop
// position, the search scope, the bracket pair with its guide column and the
// fixed-width geometry. The editor's paint-host adapter implements it next to
// LinePaintHost; painters find it through of(), and a host that does not
// implement it paints as a focused text view without scope, pair or drop.
// Answers describe the view during one paint. GUI thread only.
class SelectionPaintHost {
public:
    using Range = LinePaintHost::Range;

    virtual ~SelectionPaintHost();

    // The host's own answers, or the defaults when it does not implement them.
    static const SelectionPaintHost& of(const LinePaintHost* host);

    virtual bool hasFocus() const { return true; }
    virtual Tovik::KeyMode keyMode() const { return Tovik::NormalMode; }
    virtual bool overtype() const { return false; }
    // Blink phase visible, caret active, not hidden and wider than 0.
    virtual bool isCaretDrawn() const { return true; }
    // The caret colour a terminal set for itself; invalid when it set none.
    virtual QColor terminalCaretColor() const { return QColor(); }
    // Where something dragged over the view would drop; position -1 when nothing is.
    virtual LayoutPosition dropPosition() const { return LayoutPosition(); }
    // Every caret counts as the main one.
    virtual bool allCaretsMain() const { return false; }
    // Range index as in LinePaintHost::selectionRanges.
    virtual bool rangeRectangular(int index) const
    {
        (void)index;
        return false;
    }

    // The selection saved when a search runs inside it; empty when none.
    virtual std::vector<Range> searchScope() const { return {}; }

    // The indentation column of the highlighted bracket pair, -1 when none,
    // and the positions of the pair list (the first and last bound the guide).
    virtual int32_t pairGuideColumn() const { return -1; }
    virtual std::vector<int64_t> pairPositions() const { return {}; }
    // Display lines that fit in the text area.
    virtual int64_t linesOnScreen() const { return 0; }
    // A line whose fold starts a region (its fold flags masked with 0x0C are 8).
    virtual bool isFoldHeader(int64_t line) const
    {
        (void)line;
        return false;
    }

    // Fixed-width layout: bytes per row, the extra gap before the column of
    // a position, and the width of a full row.
    virtual int32_t hexColumns() const { return 16; }
    virtual double columnGapUnits(int64_t position) const
    {
        (void)position;
        return 0.0;
    }
    virtual double fixedLineWidth() const { return 0.0; }
};
