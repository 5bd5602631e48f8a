#pragma once

#include "text/regex/ByteReader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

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

    // The other loops of look-aheads that may read far ("([^<>]|<\w+>)*"
    // of a type-argument look-ahead): per loop, the positions from which a
    // round of it (or the way out of it) failed every way on. A loop offers
    // no set of positions a later start would, so each position is kept
    // alone; every way on from a position depends on it alone, under the
    // same conditions as a ".*" run, and a start that comes back to a
    // position known to fail gives up there, so a line is read about once
    // per loop however many starts reach its end.
    class Loops {
    public:
        bool fails(int loop, int64_t position)
        {
            const uint64_t* bits = page(loop, position >> PageShift, false);
            const int64_t bit = position & (PagePositions - 1);
            return bits && ((bits[bit >> 6] >> (bit & 63)) & 1) != 0;
        }
        void noteFailed(int loop, int64_t position)
        {
            uint64_t* bits = page(loop, position >> PageShift, true);
            const int64_t bit = position & (PagePositions - 1);
            bits[bit >> 6] |= uint64_t(1) << (bit & 63);
        }

        // Down to where runs of a loop from its head alone were begun (to
        // fill the memo ahead of a run that would hold too much).
        int64_t primedDownTo(int loop) const
        {
            return static_cast<size_t>(loop) < loops_.size() ? loops_[static_cast<size_t>(loop)].primedDownTo : INT64_MAX;
        }
        void notePrimedDownTo(int loop, int64_t position)
        {
            if (static_cast<size_t>(loop) >= loops_.size())
                loops_.resize(static_cast<size_t>(loop) + 1);
            loops_[static_cast<size_t>(loop)].primedDownTo = position;
        }

    private:
        friend class StarMemo;
        static constexpr int PageShift = 12;
        static constexpr int64_t PagePositions = int64_t(1) << PageShift;
        struct Loop {
            std::unordered_map<int64_t, std::unique_ptr<uint64_t[]>> pages;
            int64_t lastIndex = -1;
            uint64_t* lastBits = nullptr;
            int64_t primedDownTo = INT64_MAX;
        };
        uint64_t* page(int loop, int64_t index, bool create);

        std::vector<Loop> loops_;
    };

    // The loops' failures on the subject of the key (whose op does not count).
    Loops* loopsOf(const Key& key);

    // The line length from which the loops' memo pays (measured on minified
    // lines of type-argument look-aheads: even at 10 KB, twice as fast at 20 KB).
    static constexpr int64_t LongLineBytes = 16384;

    // Whether the run of the key begun at position is known to fail.
    bool fails(const Key& key, int64_t position) const;
    // The run of the key begun at from, which passed over the text up to
    // stop (where it met the line's end or the subject's), failed.
    void noteFailed(const Key& key, int64_t from, int64_t stop);
    void clear()
    {
        used_ = 0;
        loops_.clear();
    }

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
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    // Per pattern and line; dropped all at once when that many lines' worth
    // piled up, since a lexer keeps to one line at a time.
    static constexpr size_t MaxLoopSubjects = 512;
    std::unordered_map<Key, std::unique_ptr<Loops>, KeyHash> loops_;
};
