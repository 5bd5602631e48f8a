#pragma once

#include "text/layout/PaintSegment.h"

#include <cstddef>
#include <functional>
#include <vector>

// Which segments are drawn with one text call. The line layout may report
// every letter of a word on its own (monospaced cell layouts do); drawing a
// word as one string is both faster and lets the font shape it. On a grid of
// cells, visible ASCII punctuation joins the words as well, unless the font
// would shape it into other marks. A segment under a caret is never joined,
// so a block caret can colour it alone.
class PaintSegmentRun {
public:
    // The index after the last segment drawn together with segments[first].
    // underCaret(i) answers whether segment i lies under a drawn caret; joined
    // segments are never under one. Without joining (fixedWidth, a caret on
    // first) the answer is first + 1.
    static size_t runEnd(const std::vector<PaintSegment>& segments, size_t first, bool fixedWidth,
                         const std::function<bool(size_t)>& underCaret);

    // The painting kind of a line-layout step kind (0 text, 1 attributed text,
    // 2 control character, 3 folded text, 4 bracket highlight, 5 hot spot).
    static uint8_t kindOfLayoutStep(int stepKind);
};
