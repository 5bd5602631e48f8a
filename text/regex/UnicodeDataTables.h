#pragma once

#include "text/regex/UnicodeData.h"

// Generated tables that only UnicodeData.cpp reads; the public view of them is UnicodeData.h.
namespace UnicodeData {
namespace Tables {

extern const uint32_t* const CtypeRanges[CtypeCount];

// Runs of code points of one script, ascending and disjoint.
struct ScriptRange {
    uint32_t low;
    uint32_t high;
    int ctype;
};
extern const ScriptRange ScriptRanges[];
extern const int ScriptRangeCount;

} // namespace Tables
} // namespace UnicodeData
