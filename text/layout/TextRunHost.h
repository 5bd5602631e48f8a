#pragma once

#include "text/layout/LayoutPosition.h"

#include <QString>

#include <cstdint>

class LinePaintHost;
class PreeditText;

// What drawing the text runs needs of the editor beyond LinePaintHost: the
// cells of the fixed-width layout, the blink phase of blinking text and the
// input-method composition. The editor's paint-host adapter implements it
// next to LinePaintHost; the text-run code finds it through of(), and a host
// that does not implement it has no hex cells, always shows blinking text
// and holds no composition. GUI thread only.
class TextRunHost {
public:
    virtual ~TextRunHost();

    // The host's own answers, or the defaults when it does not implement them.
    static const TextRunHost& of(const LinePaintHost* host);

    // One digit cell of the hex column at *cursor (its virtual space is the
    // digit index); moves the cursor to the next cell.
    virtual QString nextHexDigit(LayoutPosition* cursor) const;
    // The character cell of the text column at *position ("." when not
    // printable, a space past the end); moves past the character.
    virtual QString nextTextCell(int64_t* position) const;
    // The same cells with the width the host sizes them by, so that painting
    // and the display-line model's x mapping agree. Below 0 leaves the width
    // to the cell's style; the defaults do that and give the texts above.
    virtual double hexDigitCell(LayoutPosition* cursor, QString* text) const;
    virtual double textColumnCell(int64_t* position, QString* text) const;

    // Whether blinking text shows in the current blink phase.
    virtual bool blinkVisible() const { return true; }
    // Text with the blink attribute is on screen, so the blink timer must run.
    virtual void noteBlinkingText() const {}

    // The composition text, or null when there is none.
    virtual PreeditText* preedit() const { return nullptr; }
    // The display line of the main caret; -1 when there is none.
    virtual int64_t preeditCaretDisplayLine() const { return -1; }
};
