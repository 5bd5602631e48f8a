#pragma once

#include "lang/grammar/LexFrame.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class Document;

namespace Lang {

class Lexer;

// Stretches of a long unstyled text that worker threads lex ahead of the
// lexer's own run, each as if the grammar's root rule alone were open at its
// start. Where the run later stands in that state at a line start where the
// worker stood in it too, the worker's words from there on are the run's own,
// and the run takes them and goes on in the worker's end state. A worker
// reads the text through a match context of its own and holds no lock while
// matching; its words go to a private store, never to the document's.
class LexAheadChunks {
public:
    struct Chunk {
        enum State : uint8_t { Waiting, Lexing, Lexed, Failed, Claimed };
        int64_t start = 0;
        int64_t stop = 0;
        State state = Waiting;
        std::atomic<uint8_t> cancel{0};
        // Filled by the worker once lexed: the words as (end, word) from start
        // to end, the line starts where only the root rule was open (sorted),
        // and the frames open above the root at the end.
        std::vector<std::pair<int64_t, uint32_t>> runs;
        std::vector<int64_t> rootLines;
        int64_t end = 0;
        LexFrameStack frames;
    };

    // Cuts [from, to) at line starts about chunkBytes apart; starts no worker
    // when the stretch is too short to cut.
    LexAheadChunks(Document& document, Lexer* grammar, int64_t from, int64_t to, int64_t chunkBytes, int workers);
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
    // Waits for the chunk's worker; null when it failed or cancel was set.
    Chunk* lexed(int index, const std::atomic<uint8_t>& cancel);
    // The worker's words and end state were taken: the chunk is done with.
    void release(int index);

    // How many threads lex ahead on this machine (0: none).
    static int workersForMachine();

private:
    void work();
    // The next chunk a worker may take, or null.
    Chunk* nextWaiting();

    Document& document_;
    Lexer* grammar_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int current_ = -1;
    int ahead_ = 1;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace Lang
