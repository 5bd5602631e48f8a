#pragma once

#include "text/layout/Window.h"

#include <cstdint>

class DisplayLineModel;
class Document;

// What the scroll state needs of the editor core that owns it: the text area,
// the line metrics, the display lines and the few editor reactions to a moved
// view. The editor core implements it; tests use a small fixed geometry.
// GUI thread only.
class ScrollHost {
public:
    virtual ~ScrollHost();

    virtual Document* scrollDocument() const = 0;
    virtual DisplayLineModel* scrollDisplayLines() const = 0;
    // The client rectangle less the margins on either side of the text.
    virtual Window::Rectangle scrollTextArea() const = 0;
    virtual int32_t scrollLineHeight() const = 0;
    virtual double scrollAverageCharWidth() const = 0;
    virtual bool scrollBlockCaret() const = 0;
    // Brings the view style up to date before the bars are sized.
    virtual void refreshScrollMetrics() = 0;
    // A bar's range moved under the pointer: the hover in progress ends.
    virtual void endHover() = 0;
    // A scroll value changed: the Tovik::ChangeReason bits to record.
    virtual void scrollChanged(int32_t reasons) = 0;
    // The display line of the main caret and the rows of the composition text
    // laid out there (1 when there is none).
    virtual int64_t caretDisplayLine() const = 0;
    virtual int64_t compositionRows() const = 0;
    // Wrapped text that always fits the text area needs no horizontal scrolling.
    virtual bool wrappedLinesFit() const = 0;
    // Expands the hidden regions holding the position; true when any was expanded.
    virtual bool revealPosition(int64_t position) = 0;
};
