#pragma once

#include "text/editor/SelectionRange.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>

class Selection;


// The packed byte form of a Selection: a small header, then seven columns of
// run-length and difference coded values (type, group, anchor, caret offset,
// virtual spaces, x values, wrap-end flags). The bytes live in undo actions
// and saved view state, so the form must not change.
//
// Reading takes bytes from outside (view state files), so it checks every
// count against the bytes that carry it, parses into a temporary and hands
// the result over only when the whole string was sound.
class SelectionBytes {
public:
    struct Parsed {
        uint8_t state = 0;
        int64_t nextGroupId = 0;
        int32_t mainIndex = 0;
        std::deque<SelectionRange> ranges;
    };

    // A ceiling on the ranges of one selection, far above any real selection.
    static constexpr int64_t kMaxRanges = int64_t(1) << 24;

    static void write(const Selection& selection, QByteArray& out);
    // Parses bytes for a selection in the given fixed-width and wrap mode.
    // Answers false with a message when the bytes are damaged, repeat a
    // range or, with textLength not negative, reach beyond the text. The
    // order marks of the state are checked against the ranges: one they do
    // not bear out is dropped.
    static bool read(const QByteArray& bytes, bool fixedWidth, int32_t wrapMode, int64_t textLength, Parsed& out,
                     QString* error);
};
