#include "lang/grammar/LexAheadChunks.h"

#include "lang/grammar/LexingDriver.h"
#include "text/document/Document.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// Where to cut near `target`, within `reach` bytes after it: preferably a
// line that follows a blank line and does not begin indented (top-level code,
// a new paragraph), where the root rule alone is most likely open; else any
// line start; -1 when there is none.
int64_t aheadCutNear(const Document& document, int64_t target, int64_t reach, int64_t to)
{
    const int64_t end = std::min(to, target + reach);
    if (target <= 0 || target >= end)
        return -1;
    const std::string text = document.textRange(target - 1, end);
    int64_t anyLine = -1;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\n')
            continue;
        const int64_t line = target + static_cast<int64_t>(i);
        if (anyLine < 0)
            anyLine = line;
        const char first = text[i + 1];
        const bool afterBlank = i > 0 && text[i - 1] == '\n';
        if (afterBlank && first != ' ' && first != '\t' && first != '\r' && first != '\n')
            return line;
    }
    return anyLine;
}

} // namespace

namespace Lang {

LexAheadChunks::LexAheadChunks(Document& document, Lexer* grammar, int64_t from, int64_t to, int64_t chunkBytes,
                               int workers)
    : document_(document), grammar_(grammar)
{
    chunkBytes = std::max<int64_t>(chunkBytes, 1);
    for (int64_t target = from + chunkBytes; target < to; target += chunkBytes) {
        const int64_t cut = aheadCutNear(document, target, chunkBytes / 2 + 1, to);
        if (cut < 0 || (!chunks_.empty() && cut <= chunks_.back()->start))
            continue;
        if (!chunks_.empty())
            chunks_.back()->stop = cut;
        auto chunk = std::make_unique<Chunk>();
        chunk->start = cut;
        chunk->stop = to;
        chunks_.push_back(std::move(chunk));
        target = cut;
    }
    if (chunks_.empty() || workers <= 0)
        return;
    ahead_ = workers;
    for (int i = 0; i < workers; ++i)
        threads_.emplace_back([this] { work(); });
}

LexAheadChunks::~LexAheadChunks()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        for (auto& chunk : chunks_)
            chunk->cancel.store(1, std::memory_order_release);
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

int LexAheadChunks::workersForMachine()
{
    // The run itself keeps one core; a single core gains nothing. The cores
    // counted are the ones this process may run on (a program started under
    // an affinity mask would otherwise crowd its few cores with workers).
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        cores = CPU_COUNT(&allowed);
    return std::clamp(cores - 1, 0, 7);
}

bool LexAheadChunks::enter(int index)
{
    std::lock_guard<std::mutex> guard(mutex_);
    current_ = index;
    for (int i = 0; i < index; ++i) {
        Chunk& passed = *chunks_[static_cast<size_t>(i)];
        passed.cancel.store(1, std::memory_order_release);
        passed.runs = {};
        passed.rootLines = {};
        passed.frames.clear();
        if (passed.state == Chunk::Waiting)
            passed.state = Chunk::Claimed;
    }
    Chunk& chunk = *chunks_[static_cast<size_t>(index)];
    if (chunk.state == Chunk::Waiting)
        chunk.state = Chunk::Claimed;
    changed_.notify_all();
    return chunk.state == Chunk::Lexing || chunk.state == Chunk::Lexed;
}

LexAheadChunks::Chunk* LexAheadChunks::lexed(int index, const std::atomic<uint8_t>& cancel)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Chunk& chunk = *chunks_[static_cast<size_t>(index)];
    while (chunk.state == Chunk::Lexing) {
        if (cancel.load(std::memory_order_acquire) != 0)
            return nullptr;
        changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
    return chunk.state == Chunk::Lexed ? &chunk : nullptr;
}

void LexAheadChunks::release(int index)
{
    std::lock_guard<std::mutex> guard(mutex_);
    Chunk& chunk = *chunks_[static_cast<size_t>(index)];
    chunk.runs = {};
    chunk.rootLines = {};
    chunk.frames.clear();
    chunk.state = Chunk::Failed;
}

LexAheadChunks::Chunk* LexAheadChunks::nextWaiting()
{
    // A lone worker leaves the run the chunk after the one it is in: taken
    // up, the worker would be the only one lexing while the run waits for it.
    const int skip = ahead_ == 1 ? 1 : 0;
    const int last = std::min(count() - 1, current_ + ahead_ + skip);
    for (int i = std::max(current_ + 1 + skip, 0); i <= last; ++i) {
        Chunk& chunk = *chunks_[static_cast<size_t>(i)];
        if (chunk.state == Chunk::Waiting)
            return &chunk;
    }
    return nullptr;
}

void LexAheadChunks::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Chunk* chunk = nullptr;
        changed_.wait(lock, [&] { return stopping_ || (chunk = nextWaiting()) != nullptr; });
        if (stopping_)
            return;
        chunk->state = Chunk::Lexing;
        lock.unlock();
        Chunk result;
        result.start = chunk->start;
        result.stop = chunk->stop;
        bool ok;
        {
            LexingDriver worker(document_, grammar_);
            ok = worker.lexAhead(result, chunk->cancel);
        }
        lock.lock();
        ok = ok && chunk->cancel.load(std::memory_order_acquire) == 0;
        if (ok) {
            chunk->runs = std::move(result.runs);
            chunk->rootLines = std::move(result.rootLines);
            chunk->end = result.end;
            chunk->frames = std::move(result.frames);
        }
        chunk->state = ok ? Chunk::Lexed : Chunk::Failed;
        changed_.notify_all();
    }
}

} // namespace Lang
