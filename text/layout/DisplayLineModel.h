#pragma once

#include "text/layout/LayoutPosition.h"

#include <cstdint>

// The mapping between document lines and the lines on screen (display lines):
// wrapping, hidden regions and the x of a position inside its display line.
// One per editor, made on the editor's document; the editor tells it of every
// modification and of restyled ranges. GUI thread only.
class DisplayLineModel {
public:
    virtual ~DisplayLineModel();

    virtual int64_t displayLineCount() const = 0;
    // A position with atWrapEnd at a wrap point belongs to the earlier display line.
    virtual int64_t displayLineFromPosition(const LayoutPosition& position) const = 0;
    virtual int64_t displayLineFromDocLine(int64_t line) const = 0;
    virtual int64_t docLineFromDisplayLine(int64_t displayLine) const = 0;
    virtual int64_t positionFromDisplayLine(int64_t displayLine) const = 0;
    // The end of the display line's text, before its line end.
    virtual int64_t displayLineEnd(int64_t displayLine) const = 0;
    virtual bool endsDocumentLine(int64_t displayLine) const = 0;
    virtual double xFromPosition(const LayoutPosition& position) const = 0;
    // Past the last line: the document's end.
    virtual LayoutPosition positionFromX(int64_t displayLine, double x, int32_t lookupMode,
                                         bool keepVirtualSpace) const = 0;

    // The model's wrap mode; 0 when lines are not wrapped.
    virtual int32_t wrapMode() const = 0;
    bool isWrapping() const { return wrapMode() != 0; }
    // Marks display lines first..last for wrapping again; -1, -1 means all.
    virtual void invalidateWrap(int64_t firstDisplayLine, int64_t lastDisplayLine) = 0;
    // One bounded wrap step; true while more remains to be wrapped.
    virtual bool wrapLines() = 0;

    virtual void modified(int64_t position, int64_t inserted, int64_t removed) = 0;
    virtual void stylesChanged(int64_t start, int64_t end) = 0;
    virtual void dropLayouts() = 0;
};
