#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// The bytes the edits since the lexer last took the changed lines wrote, in
// the text's current positions. Lines are marked changed whole; told where
// in a long line the edits were, a lexer can stop where its words agree
// again after the last of them instead of at the line's end. Lines marked
// changed for another reason, or more edits than are kept, leave the spans
// unknown, and every changed line is then taken whole.
class EditedSpans {
public:
    static constexpr size_t MaxSpans = 64;

    // An edit that replaced deleted bytes at position by inserted ones.
    void follow(int64_t position, int64_t inserted, int64_t deleted);
    // Bytes changed otherwise than by an edit.
    void add(int64_t start, int64_t end);
    void markUnknown() { unknown_ = true; }
    void clear();
    // Where the bytes the changed lines [start, end) have to be lexed again
    // for end: after the last span that meets them; end itself when no span
    // does or the spans are unknown.
    int64_t changedEnd(int64_t start, int64_t end) const;

private:
    std::vector<std::pair<int64_t, int64_t>> spans_;
    bool unknown_ = false;
};
