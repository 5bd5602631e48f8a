#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class DisplayLineModel;
class Document;
class Surface;
class TextStyle;

// What margin painting needs of the editor core: the document and its display
// lines, the scheme's styles, whether a display line is the current one, the
// change history and caret-line switches, fold flags and the text that the
// editor core itself keeps for margins. The editor core implements it with an
// adapter; tests implement it directly. GUI thread only.
class MarginPaintHost {
public:
    // The fold block around the caret, in display lines; kind 0 is the
    // block's own fold, any other a containing one. first > last: none.
    struct FoldBlock {
        int64_t first = 0;
        int64_t last = -1;
        int32_t kind = 0;
    };

    virtual ~MarginPaintHost() = default;

    virtual Document* document() const = 0;
    virtual DisplayLineModel* displayLines() const = 0;
    // The scheme's style of that dotted key, or its default style; never null.
    virtual TextStyle* schemeStyle(const QByteArray& key) const = 0;
    // The caret (or a selection, or a terminal's held input) is on the line.
    virtual bool isCurrentLine(int64_t displayLine) const = 0;
    virtual bool showsChangeHistory() const = 0;
    virtual bool highlightsCaretLine() const = 0;
    // Bytes per row of the fixed-width layout.
    virtual int64_t hexColumns() const { return 16; }
    virtual uint32_t lineFoldFlags(int64_t displayLine) const
    {
        (void)displayLine;
        return 0;
    }
    virtual FoldBlock foldBlock() const { return FoldBlock(); }
    virtual QString timestampText(int64_t displayLine) const
    {
        (void)displayLine;
        return QString();
    }
    // The document's margin text of the line, drawn by the editor core.
    virtual int64_t marginTextLength(int64_t docLine) const
    {
        (void)docLine;
        return 0;
    }
    virtual QByteArray marginTextStyleKey(int64_t docLine) const
    {
        (void)docLine;
        return QByteArray();
    }
    virtual double marginTextWidth(Surface& surface, int64_t docLine) const
    {
        (void)surface;
        (void)docLine;
        return 0.0;
    }
    virtual void drawMarginText(Surface& surface, int64_t docLine, double x, double top, double bottom) const
    {
        (void)surface;
        (void)docLine;
        (void)x;
        (void)top;
        (void)bottom;
    }
};
