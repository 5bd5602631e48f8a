#pragma once

#include <QString>

#include <cstdint>

// The size and duration texts of every progress display. Pure functions of
// their arguments and the default locale; callable from any thread.

// Number, blank, unit ("Bytes", "KB", "MB", "GB" in steps of 1024). The
// number is truncated, never rounded, to two decimals; with dropWholeDecimals
// a whole number is written without them.
QString formatByteSize(double bytes, bool dropWholeDecimals);

// "hh:mm:ss", hours at least two digits and never capped.
QString formatDuration(int64_t seconds);
