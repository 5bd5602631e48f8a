#pragma once

#include <cstdint>
#include <memory>

namespace RegexEngine {
struct re_pattern_buffer;
}

// A pattern that, found just before the caret, opens the completion list for
// its region; a named group "trigger" marks the text that introduces the word
// (a "." or "->"). Owned by Lang::Complete.
struct CompletionTrigger {
    // Bits 0-8 the trigger index, bits 9-17 the index of its region.
    uint32_t word = 0;
    std::shared_ptr<RegexEngine::re_pattern_buffer> pattern;

    int index() const { return static_cast<int>(word & 0x1FF); }
    int region() const { return static_cast<int>((word >> 9) & 0x1FF); }
};
