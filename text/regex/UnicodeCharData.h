#pragma once

// The character data shared by the five Unicode records: character types and
// properties, and case folding. The records call only these functions, so the
// data behind them can grow without touching the records.

#include "text/regex/CodecDescriptor.h"

namespace unicode {

bool isCodeInCtype(CodePoint code, int ctype);
int ctypeRanges(int ctype, CodePoint* singleByteLimit, const CodeRangeList** ranges);
// Property names ("Alpha", "Greek", "InBasicLatin", ...) of a Unicode record.
int propertyNameToCtype(const CodecDescriptor* codec, const uint8_t* p, const uint8_t* end);

// The folding of a code point: the number of folded code points (1 to 3)
// written to out, or 0 when the code point has no folding.
int foldCode(CodePoint code, CodePoint* out);
int applyAllCaseFolds(int foldFlags, CaseFoldVisitor visitor, void* data);
// Case-fold items for the text at p, measured and decoded through the codec.
int caseFoldsOfString(const CodecDescriptor* codec, int foldFlags, const uint8_t* p,
                      const uint8_t* end, CaseFoldItem* items);

// The script of a code point (its ctype), or -1 when it has none; callers
// compare the answers for identity only.
int scriptOfCode(CodePoint code);

} // namespace unicode
