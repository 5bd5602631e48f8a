#pragma once

#include "text/layout/LayoutPosition.h"

#include <QByteArray>
#include <QColor>

#include <cstdint>
#include <vector>

class Document;
class DisplayLineModel;
class TextStyle;

// What painting needs of the editor whose view it draws: the selection
// ranges and carets, the held input position of a terminal, the scroll
// offset and the view's switches. The editor core implements it with an
// adapter (it sits above this layer); tests implement it directly. Answers
// describe the view as it is during one paint. GUI thread only.
class LinePaintHost {
public:
    // One selection range as painting sees it.
    struct Range {
        LayoutPosition caret;
        LayoutPosition anchor;
        const LayoutPosition& start() const;
        const LayoutPosition& end() const;
        bool empty() const;
    };

    virtual ~LinePaintHost();

    virtual Document* document() const = 0;
    virtual DisplayLineModel* displayLines() const = 0;
    // The scheme's style of that dotted key, or its default style; never null.
    virtual TextStyle* schemeStyle(const QByteArray& key) const = 0;

    // Content kinds: 0 hexadecimal (fixed-width), 1 text, 2 terminal.
    virtual int32_t contentKind() const { return 1; }
    // The horizontal scroll offset in pixels; 0 without a horizontal scroll bar
    // and while a line preview is rendered.
    virtual double scrollX() const { return 0.0; }

    // Every selection range in the selection's order, and the index of the main one.
    virtual std::vector<Range> selectionRanges() const { return {}; }
    virtual int mainRangeIndex() const { return 0; }
    // Whether positions may carry virtual space for the given rounding flag.
    virtual bool allowsVirtualSpace(bool rounding) const
    {
        (void)rounding;
        return false;
    }
    // Terminal views in normal key mode show the held input position as caret.
    virtual bool terminalNormalMode() const { return false; }
    virtual int64_t inputPosition() const { return -1; }
    // Whether the editor hides its selection (no caret-line highlight then).
    virtual bool hidesSelection() const { return false; }
    // The display line of the main caret, or of the drop position while
    // something is dragged over the view; -1 when there is none.
    virtual int64_t caretDisplayLine() const { return -1; }
    // The terminal has set its reverse-screen mode.
    virtual bool reversedScreen() const { return false; }
};
