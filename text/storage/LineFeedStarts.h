#pragma once

#include <cstdint>

// The starts of the n lines that fill a span of copied bytes, where every line
// ends with a line feed but the last, which may end at the span's end instead:
// starts[0] is 0, starts[k] the position after the k-th line feed, starts[n]
// the span's size. False where a CR stands anywhere in the span or the line
// feeds do not make exactly n such lines (starts is then left partly filled).
// 64 bytes per step, a span of megabytes on several threads; any thread.
bool lineFeedStarts(const char* bytes, int64_t size, int64_t* starts, int64_t n);
