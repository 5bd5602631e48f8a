#pragma once

#include "text/regex/ByteReader.h"

#include <array>
#include <cstdint>

// What anchored matches on one unchanged subject have learned about the
// greedy ".*" runs of look-aheads: from which start a run's every way on
// failed. A look-ahead such as "(?!.*=>\s*$)" reads to the line's end from
// each start, so a lexer that tries it at every "=" of a long line would
// read the line once per "="; a run that failed from one start fails from
// every later one up to the same stop, since it offers a subset of the same
// positions to a way on that depends on nothing else (the engine remembers
// only for programs without back-references, conditions, calls, counted
// repeats, empty checks and "\G"). Owned by the one who keeps the subject
// unchanged (a lexer's task run), and cleared when it may change.
class StarMemo {
public:
    struct Key {
        const void* program = nullptr;
        int64_t op = 0;
        ByteAtFunction byteAt = nullptr;
        const void* userData = nullptr;
        int64_t readStart = 0;
        int64_t end = 0;
        unsigned options = 0;
        bool operator==(const Key& other) const
        {
            return program == other.program && op == other.op && byteAt == other.byteAt
                   && userData == other.userData && readStart == other.readStart && end == other.end
                   && options == other.options;
        }
    };

    // Whether the run of the key begun at position is known to fail.
    bool fails(const Key& key, int64_t position) const;
    // The run of the key begun at from, which passed over the text up to
    // stop (where it met the line's end or the subject's), failed.
    void noteFailed(const Key& key, int64_t from, int64_t stop);
    void clear() { used_ = 0; }

private:
    struct Entry {
        Key key;
        int64_t from = 0;
        int64_t stop = 0;
    };
    static constexpr int Slots = 16;
    std::array<Entry, Slots> entries_;
    int used_ = 0;
    int next_ = 0;
};
