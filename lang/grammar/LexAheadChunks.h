#pragma once

#include "lang/grammar/LexFrame.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class DeluxeRegex;
class Document;
struct GrammarRule;

namespace Lang {

class Lexer;

// Stretches of a long unstyled text that worker threads lex ahead of the
// lexer's own run, each from a guess of the rules open at its start: the
// frames the run itself had open where it last came into a chunk (the root
// rule alone at first). Where the run later stands, at a line start, in the
// state the worker stood in there, the worker's words from there on are the
// run's own, and the run takes them and goes on in the worker's end state.
// The worker notes the line starts where its frames were those of the guess
// up to some depth: real C keeps frames open over most of a file (an include
// guard, a parenthesis a macro left open), so the root rule alone is rarely
// open, but the guess's frames often are. A worker reads the text through
// a match context of its own and holds no lock while matching; its words go
// to a private store, never to the document's.
class LexAheadChunks {
public:
    struct Chunk {
        enum State : uint8_t { Waiting, Lexing, Lexed, Failed, Claimed };
        int64_t start = 0;
        int64_t stop = 0;
        State state = Waiting;
        // Cut off the chunk the run is in, for a worker to lex beside it.
        bool splitOff = false;
        std::atomic<uint8_t> cancel{0};
        // The frames the worker starts with; a new guess while it lexes
        // bumps the generation, and the chunk is lexed again from that.
        LexFrameStack guess;
        uint32_t generation = 0;
        // A line start where the worker's frames were the guess's up to a
        // depth, and how many paths it had numbered before it.
        struct BaseLine {
            int64_t position;
            uint32_t depth;
            uint32_t paths;
        };
        // A line start, about every SnapshotBytes: the worker's frames there
        // (frameKeys[first, first + depth)), how many paths it had numbered
        // before it, the fewest frames it had open from there to the next
        // snapshot (or the chunk's end), and whether its frames all serve
        // one language without a "while" rule, so that lexing reads the top
        // frames alone until it closes them. A run whose top frames are the
        // worker's top frames (real C: a header's include guard the guess
        // lacked, far below) lexes on there as the worker did, up to where
        // the worker closes a frame below them.
        struct Snapshot {
            int64_t position;
            uint32_t depth;
            uint32_t paths;
            uint32_t first;
            uint32_t floor;
            bool oneLanguage;
        };
        struct FrameKey {
            GrammarRule* rule;
            std::shared_ptr<DeluxeRegex> endPattern;
            int64_t position;
        };
        // Filled by the worker once lexed: the words as (end, word) from start
        // to end, their scope ids the worker's own (paths[id] is the rule
        // path of id, numbered in the order the worker first asked for it),
        // the base lines and snapshots sorted, and its frames at the end
        // (their ids not yet known).
        std::vector<std::pair<int64_t, uint32_t>> runs;
        std::vector<QByteArray> paths;
        // For a path of a token's or capture's suffix, the id of the frame's
        // own path, asked just before it (UINT32_MAX for others).
        std::vector<uint32_t> pathFrames;
        std::vector<BaseLine> baseLines;
        std::vector<Snapshot> snapshots;
        std::vector<FrameKey> frameKeys;
        int64_t end = 0;
        LexFrameStack frames;
    };

    // Cuts [from, to) at line starts about chunkBytes apart, each chunk to be
    // lexed from a copy of guess; starts no worker when the stretch is too
    // short to cut, nor when cancel is set before the cutting ends.
    LexAheadChunks(Document& document, Lexer* grammar, int64_t from, int64_t to, int64_t chunkBytes, int workers,
                   const LexFrameStack& guess, const std::atomic<uint8_t>& cancel);
    // Stops the workers and waits for them: none touches the text after this.
    ~LexAheadChunks();
    LexAheadChunks(const LexAheadChunks&) = delete;
    LexAheadChunks& operator=(const LexAheadChunks&) = delete;

    bool empty() const { return chunks_.empty(); }
    int count() const { return static_cast<int>(chunks_.size()); }
    int64_t startOf(int index) const { return chunks_[static_cast<size_t>(index)]->start; }
    // The run has come into chunk `index`: the chunks before it are dropped,
    // the workers may lex up to a few chunks beyond it, and a chunk no worker
    // has begun is left to the run. Whether a worker has it.
    bool enter(int index);
    // The frames chunk `index` was lexed from (read by the run alone, for a
    // chunk it has come into: no new guess reaches that one).
    const LexFrameStack& guessOf(int index) const { return chunks_[static_cast<size_t>(index)]->guess; }
    // The chunks after `index` that no worker has begun start from this
    // guess; those begun or lexed from a guess far apart from it (or, with
    // `again`, from any other) are lexed again.
    void rebase(int index, const LexFrameStack& guess, bool again);
    // The run has come into chunk `index` in other frames than its guess:
    // unless a worker has begun the chunk (the run may still meet its top
    // frames), the chunk's second half becomes a chunk of its own, lexed
    // from these frames next (unless the chunk is too short).
    void split(int index, const LexFrameStack& frames);
    // The chunk once its worker is done with it; null while the worker lexes
    // (pending) or when it failed. The run does not wait: it lexes on, and
    // takes the worker's words at a later line.
    Chunk* lexed(int index, bool& pending);
    // The worker's words and end state were taken: the chunk is done with.
    void release(int index);

    // How many threads lex ahead on this machine (0: none).
    static int workersForMachine();
    // Copies of frames (without the searches of the driver that owns them),
    // and whether a stack's frames are those of another up to its depth,
    // so that lexing from `at` goes on alike: the same rules and end
    // patterns, and the same anchors where a pattern from there may read them.
    static LexFrameStack copyFrames(const LexFrameStack& frames, size_t depth);
    static bool sameFrames(const LexFrameStack& stack, const LexFrameStack& guess, int64_t at);
    // How many frames on top of the stack are the snapshot's top frames.
    static size_t sharedTop(const LexFrameStack& stack, const Chunk& chunk, const Chunk::Snapshot& snapshot,
                            int64_t at);
    // Whether the stacks differ in more than FarFrames frames below the top
    // of the longer one: a worker that started from the guess lexes the
    // chunk in other surroundings (real C: at the top level where the run is
    // inside a block a header left open), where the two rarely share even
    // their top frames; a header's include guard and a construct in it are
    // nearer than that.
    static bool farApart(const LexFrameStack& guess, const LexFrameStack& frames, int64_t at);
    static constexpr size_t FarFrames = 6;
    // Whether every frame serves the top frame's language and none has a "while" rule.
    static bool oneLanguage(const LexFrameStack& stack);
    static constexpr int64_t SnapshotBytes = 1024;

private:
    void work();
    // The next chunk a worker may take, or null.
    Chunk* nextWaiting();

    Document& document_;
    Lexer* grammar_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    int64_t chunkBytes_ = 1;
    std::mutex mutex_;
    std::condition_variable changed_;
    int current_ = -1;
    int ahead_ = 1;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace Lang
