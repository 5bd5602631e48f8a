/*
 * Puts a real document, display-line model and view style behind the line-painting and
 * selection-painting interfaces, so that painting code can run without an editor. The constructor
 * loads the text and ties the parts together; a test then sets public fields such as the selection
 * or the focus, and the overrides hand those values back. Painting reaches the document, the lines
 * and the scheme through pointers into this object, so it has to outlive the contexts built on it.
 */
#pragma once

#include "NullTestSurface.h"
#include "ViewStyleTestScheme.h"

#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LinePaintContext.h"
#include "text/layout/LinePaintHost.h"
#include "text/layout/MonospaceWrapMeasurer.h"
#include "text/layout/SelectionPaintHost.h"
#include "text/layout/ViewStyle.h"

#include <memory>
#include <string>
#include <vector>

// A document with monospace cells ten pixels wide and rows sixteen high, and
// every answer the painting of boxes, guides and carets asks of the editor as
// a plain field, for tests to set.
class SelectionPaintTestHost : public LinePaintHost, public SelectionPaintHost {
public:
    using Range = LinePaintHost::Range;
    static constexpr double cell = 10.0;
    static constexpr double rowHeight = 16.0;

    explicit SelectionPaintTestHost(const std::string& text)
        : lines(&doc, std::make_unique<MonospaceWrapMeasurer>(cell, 4))
    {
        doc.insertString(0, text);
        // The model hears of the text after the document holds it, and the length is in bytes, as
        // text.size() counts them.
        lines.modified(0, static_cast<int64_t>(text.size()), 0);
        viewStyle.setColorScheme(&scheme);
        viewStyle.setDocument(&doc);
        viewStyle.textStart = 0;
        viewStyle.fixedColumnWidth = 0;
        viewStyle.spaceWidth = cell;
        viewStyle.caretWidth = 2.0;
    }

    // Mode and width are set first, then applied, and only then are the lines wrapped; the two
    // range variables are not used afterwards. With ten-pixel cells, a width of 50 has room for
    // five characters.
    void wrapAt(int32_t width)
    {
        lines.setWrapMode(DisplayLineModel::CharWrap);
        lines.setWrapWidth(width);
        lines.applyWrapSettings();
        int64_t first = 0;
        int64_t count = 0;
        lines.wrapLines(first, count);
    }

    static LayoutPosition at(int64_t position, int32_t virtualSpace = 0)
    {
        LayoutPosition p;
        p.position = position;
        p.virtualSpace = virtualSpace;
        return p;
    }
    static Range range(int64_t anchor, int64_t caret)
    {
        Range r;
        r.anchor = at(anchor);
        r.caret = at(caret);
        return r;
    }
    // Row 2 spans 32 to 48: the bottom of one row is the top of the next.
    static Window::Rectangle rowRect(int64_t row, double width = 200.0)
    {
        return {0.0, row * rowHeight, width, row * rowHeight + rowHeight};
    }

    Document* document() const override { return const_cast<Document*>(&doc); }
    DisplayLineModel* displayLines() const override { return const_cast<DisplayLineModel*>(&lines); }
    TextStyle* schemeStyle(const QByteArray& key) const override
    {
        // A key the scheme does not know gets the default style instead of null.
        TextStyle* style = scheme.findStyle(key);
        return style ? style : scheme.defaultStyle();
    }
    int32_t contentKind() const override { return content; }
    std::vector<Range> selectionRanges() const override { return selection; }
    int mainRangeIndex() const override { return mainIndex; }
    // The mode starts as normal, so setting content to 2 is enough to turn this on.
    bool terminalNormalMode() const override { return content == 2 && mode == Tovik::NormalMode; }
    int64_t inputPosition() const override { return input; }
    bool hidesSelection() const override { return hidden; }

    bool hasFocus() const override { return focused; }
    Tovik::KeyMode keyMode() const override { return mode; }
    bool overtype() const override { return overtyping; }
    bool isCaretDrawn() const override { return caretDrawn; }
    QColor terminalCaretColor() const override { return terminalCaret; }
    LayoutPosition dropPosition() const override { return drop; }
    bool rangeRectangular(int index) const override
    {
        // An index outside the vector reads as not rectangular, so a test may leave the vector
        // empty or shorter than the selection.
        return index >= 0 && index < static_cast<int>(rectangular.size()) && rectangular[static_cast<size_t>(index)];
    }
    std::vector<Range> searchScope() const override { return scope; }
    int32_t pairGuideColumn() const override { return pairColumn; }
    std::vector<int64_t> pairPositions() const override { return pairs; }
    int64_t linesOnScreen() const override { return screenLines; }

    // Must stay ahead of the line model and the view style: members are built in this order and
    // destroyed in reverse, and both of those are given its address.
    Document doc;
    DisplayLineModel lines;
    ViewStyleTestScheme scheme;
    ViewStyle viewStyle;

    int32_t content = 1;
    std::vector<Range> selection;
    int mainIndex = 0;
    std::vector<bool> rectangular;
    int64_t input = -1;
    bool hidden = false;
    bool focused = true;
    Tovik::KeyMode mode = Tovik::NormalMode;
    bool overtyping = false;
    bool caretDrawn = true;
    QColor terminalCaret;
    LayoutPosition drop;
    std::vector<Range> scope;
    int32_t pairColumn = -1;
    std::vector<int64_t> pairs;
    int64_t screenLines = 0;
};
