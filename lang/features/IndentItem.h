#pragma once

#include "lang/features/LineEffect.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class DeluxeRegex;
namespace RegexEngine {
struct re_pattern_buffer;
}

namespace Lang {

enum IndentItemKind : uint8_t {
    IndentNone = 0,
    IndentMask = 1,
    IndentBlock = 2,
    IndentStatement = 3,
    IndentStream = 4,
    IndentDelimitedStatement = 5,
    IndentBranch = 6,
    IndentTag = 7,
};

struct IndentSlot {
    enum : uint8_t {
        Match = 1, // also "begin"
        End = 2,
        Middle = 3,
        Statement = 4,
        Keyword = 5,
        Open = 6,
        Self = 7,
        Close = 8,
    };
};

// One element of an item: its pattern and the effects of its token.
struct IndentMatcher {
    std::shared_ptr<DeluxeRegex> pattern;
    LineEffect thisEffect;
    LineEffect nextEffect;
};

// One token kind of the indentation rules; its id is its index in the rule
// set. matchers[0] is never used; a null slot is an absent key.
struct IndentItem {
    static constexpr uint32_t MaxItems = 0x100000;

    uint32_t id = 0;
    IndentItemKind kind = IndentNone;
    bool isolable = false;
    QByteArray name;
    std::vector<std::unique_ptr<IndentMatcher>> matchers;

    const IndentMatcher* slot(int index) const
    {
        return index > 0 && static_cast<size_t>(index) < matchers.size() ? matchers[static_cast<size_t>(index)].get()
                                                                        : nullptr;
    }
};

// Text typed at the caret after which its line is indented again.
struct IndentTrigger {
    uint32_t id = 0;
    std::shared_ptr<RegexEngine::re_pattern_buffer> pattern;
};

// The "delimiter" settings: the block item that statements end in, and the
// effects of statements that end with a line break.
struct IndentDelimiter {
    bool lineBreak = true;
    QByteArray name;
    int32_t blockId = -1;
    LineEffect thisEffect;
    LineEffect nextEffect;
    LineEffect sublineEffect;
};

} // namespace Lang
