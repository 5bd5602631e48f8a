#include "lang/grammar/LexAheadChunks.h"

#include "app/UsableCores.h"
#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/Lexer.h"
#include "lang/grammar/LexingDriver.h"
#include "text/document/Document.h"


#include <algorithm>
#include <string>

namespace {

// How far behind the position a look-behind may still meet a frame's \G.
constexpr int64_t AnchorReach = 1024;

// Bytes of text a cut reads at once while it looks for its line.
constexpr int64_t AheadCutPieceBytes = 16384;

// Where to cut near `target`, within `reach` bytes after it: preferably a
// line that follows a blank line and does not begin indented (top-level code,
// a new paragraph), where the root rule alone is most likely open; else any
// line start; -1 when there is none.
int64_t aheadCutNear(const Document& document, int64_t target, int64_t reach, int64_t to)
{
    const int64_t end = std::min(to, target + reach);
    if (target <= 0 || target >= end)
        return -1;
    // No line starts in the window (one line of megabytes): nothing to read.
    if (document.positionFromLine(document.lineFromPosition(target - 1) + 1) > end - 1)
        return -1;
    // Read a piece at a time: such a line is mostly a few lines on, and the
    // whole reach of every cut in 100 MB is half the text, read before the
    // first byte is lexed.
    int64_t anyLine = -1;
    char before = 0;
    for (int64_t from = target - 1; from + 1 < end; from += AheadCutPieceBytes) {
        const std::string text = document.textRange(from, std::min(end, from + AheadCutPieceBytes + 1));
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != '\n')
                continue;
            const int64_t line = from + 1 + static_cast<int64_t>(i);
            if (anyLine < 0)
                anyLine = line;
            const char first = text[i + 1];
            const bool afterBlank = line > target && (i > 0 ? text[i - 1] : before) == '\n';
            if (afterBlank && first != ' ' && first != '\t' && first != '\r' && first != '\n')
                return line;
        }
        before = text.size() >= 2 ? text[text.size() - 2] : 0;
    }
    return anyLine;
}

} // namespace

namespace Lang {

LexAheadChunks::LexAheadChunks(Document& document, Lexer* grammar, int64_t from, int64_t to, int64_t chunkBytes,
                               int workers, const LexFrameStack& guess, const std::atomic<uint8_t>& cancel)
    : document_(document), grammar_(grammar)
{
    chunkBytes = std::max<int64_t>(chunkBytes, 1);
    chunkBytes_ = chunkBytes;
    for (int64_t target = from + chunkBytes; target < to; target += chunkBytes) {
        // A key that stops the run does not wait for the rest of the cuts.
        if (cancel.load(std::memory_order_acquire) != 0) {
            chunks_.clear();
            return;
        }
        const int64_t cut = aheadCutNear(document, target, chunkBytes / 2 + 1, to);
        if (cut < 0 || (!chunks_.empty() && cut <= chunks_.back()->start))
            continue;
        if (!chunks_.empty())
            chunks_.back()->stop = cut;
        auto chunk = std::make_unique<Chunk>();
        chunk->start = cut;
        chunk->stop = to;
        chunk->guess = copyFrames(guess, guess.size());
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
    // The run itself keeps one core; a single core gains nothing.
    return std::clamp(usableCores() - 1, 0, 7);
}

bool LexAheadChunks::enter(int index)
{
    std::lock_guard<std::mutex> guard(mutex_);
    current_ = index;
    for (int i = 0; i < index; ++i) {
        Chunk& passed = *chunks_[static_cast<size_t>(i)];
        passed.cancel.store(1, std::memory_order_release);
        passed.runs = {};
        passed.paths = {};
        passed.pathFrames = {};
        passed.baseLines = {};
        passed.snapshots = {};
        passed.frameKeys = {};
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

LexAheadChunks::Chunk* LexAheadChunks::lexed(int index, bool& pending)
{
    std::lock_guard<std::mutex> guard(mutex_);
    Chunk& chunk = *chunks_[static_cast<size_t>(index)];
    pending = chunk.state == Chunk::Lexing;
    return chunk.state == Chunk::Lexed ? &chunk : nullptr;
}

void LexAheadChunks::release(int index)
{
    std::lock_guard<std::mutex> guard(mutex_);
    Chunk& chunk = *chunks_[static_cast<size_t>(index)];
    chunk.runs = {};
    chunk.paths = {};
    chunk.pathFrames = {};
    chunk.baseLines = {};
    chunk.snapshots = {};
    chunk.frameKeys = {};
    chunk.frames.clear();
    chunk.state = Chunk::Failed;
}

void LexAheadChunks::rebase(int index, const LexFrameStack& guess, bool again)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (size_t i = static_cast<size_t>(std::max(index + 1, 0)); i < chunks_.size(); ++i) {
            Chunk& chunk = *chunks_[i];
            if (chunk.state == Chunk::Claimed || chunk.state == Chunk::Failed
                || (!again && chunk.state != Chunk::Waiting && !farApart(chunk.guess, guess, chunk.start))
                || (chunk.guess.size() == guess.size() && sameFrames(guess, chunk.guess, chunk.start)))
                continue;
            chunk.guess = copyFrames(guess, guess.size());
            ++chunk.generation;
            if (chunk.state == Chunk::Lexing) {
                chunk.cancel.store(1, std::memory_order_release);
            } else if (chunk.state == Chunk::Lexed) {
                chunk.runs = {};
                chunk.paths = {};
                chunk.pathFrames = {};
                chunk.baseLines = {};
                chunk.snapshots = {};
                chunk.frameKeys = {};
                chunk.frames.clear();
                chunk.state = Chunk::Waiting;
            }
        }
    }
    changed_.notify_all();
}

void LexAheadChunks::split(int index, const LexFrameStack& frames)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Chunk& chunk = *chunks_[static_cast<size_t>(index)];
        // A chunk a worker has begun is kept whole: the run may meet its
        // frames at a later line, once what set them apart has closed.
        if (chunk.state == Chunk::Lexing || chunk.state == Chunk::Lexed)
            return;
        const int64_t half = (chunk.stop - chunk.start) / 2;
        // Shorter than a quarter chunk, a half is the run's alone: a worker's
        // start would cost more than the run gains.
        if (half < chunkBytes_ / 4)
            return;
        const int64_t cut = aheadCutNear(document_, chunk.start + half, half / 2, chunk.stop);
        if (cut < 0)
            return;
        chunk.cancel.store(1, std::memory_order_release);
        auto second = std::make_unique<Chunk>();
        second->start = cut;
        second->stop = chunk.stop;
        second->guess = copyFrames(frames, frames.size());
        second->splitOff = true;
        chunk.stop = cut;
        chunks_.insert(chunks_.begin() + index + 1, std::move(second));
    }
    changed_.notify_all();
}

LexFrameStack LexAheadChunks::copyFrames(const LexFrameStack& frames, size_t depth)
{
    LexFrameStack copy;
    copy.reserve(depth);
    for (size_t i = 0; i < depth && i < frames.size(); ++i) {
        const LexFrame& frame = *frames[i];
        copy.push_back(std::make_unique<LexFrame>(frame.position, frame.endPattern, frame.rule));
        copy.back()->scopeId = frame.scopeId;
        copy.back()->path = frame.path;
    }
    return copy;
}

namespace {

// Whether lexing from `at` in a frame goes on as in another of the rule and
// end pattern whose begin ended at `position`.
bool sameFrame(const LexFrame& frame, const GrammarRule* rule, const DeluxeRegex* endPattern, int64_t position,
               int64_t at)
{
    if (frame.rule != rule || frame.endPattern.get() != endPattern)
        return false;
    // A frame's begin is read only as the \G of its end, its children or
    // its "while" pattern, which holds at that one position: far enough
    // behind, a construct opened anew (the block of the next declaration)
    // lexes alike from wherever it began.
    const bool anchored = !frame.rule->isLinked()
                          || frame.rule->hasFlag(GrammarRule::ChildUsesG | GrammarRule::EndUsesG
                                                 | GrammarRule::WhileRule);
    return !anchored || frame.position == position || std::max(frame.position, position) < at - AnchorReach;
}

} // namespace

bool LexAheadChunks::sameFrames(const LexFrameStack& stack, const LexFrameStack& guess, int64_t at)
{
    if (stack.size() > guess.size())
        return false;
    for (size_t i = stack.size(); i-- > 0;) {
        const LexFrame& guessed = *guess[i];
        if (!sameFrame(*stack[i], guessed.rule, guessed.endPattern.get(), guessed.position, at))
            return false;
    }
    return true;
}

bool LexAheadChunks::farApart(const LexFrameStack& guess, const LexFrameStack& frames, int64_t at)
{
    size_t same = 0;
    const size_t shorter = std::min(guess.size(), frames.size());
    while (same < shorter && sameFrame(*guess[same], frames[same]->rule, frames[same]->endPattern.get(),
                                       frames[same]->position, at))
        ++same;
    return same + FarFrames < std::max(guess.size(), frames.size());
}

size_t LexAheadChunks::sharedTop(const LexFrameStack& stack, const Chunk& chunk, const Chunk::Snapshot& snapshot,
                                 int64_t at)
{
    size_t shared = 0;
    while (shared < stack.size() && shared < snapshot.depth) {
        const Chunk::FrameKey& key = chunk.frameKeys[snapshot.first + snapshot.depth - 1 - shared];
        if (!sameFrame(*stack[stack.size() - 1 - shared], key.rule, key.endPattern.get(), key.position, at))
            break;
        ++shared;
    }
    return shared;
}

bool LexAheadChunks::oneLanguage(const LexFrameStack& stack)
{
    const auto served = [](const GrammarRule* rule) { return rule->grammar ? rule->grammar->servedLanguage() : nullptr; };
    const Language* language = stack.empty() ? nullptr : served(stack.back()->rule);
    for (const auto& frame : stack) {
        if (served(frame->rule) != language || frame->rule->hasFlag(GrammarRule::WhileRule))
            return false;
    }
    return true;
}

LexAheadChunks::Chunk* LexAheadChunks::nextWaiting()
{
    // A lone worker leaves the run the chunk after the one it is in: taken
    // up, the worker would be the only one lexing while the run waits for it.
    // A half split off the run's chunk is the exception: the run lexes the
    // other half meanwhile. Skipped, it reached the worker only where the
    // worker woke between the split and the run's entering, so on two cores
    // the run took words from almost no chunk.
    const int skip = ahead_ == 1 ? 1 : 0;
    const int last = std::min(count() - 1, current_ + ahead_ + skip);
    for (int i = std::max(current_ + 1, 0); i <= last; ++i) {
        Chunk& chunk = *chunks_[static_cast<size_t>(i)];
        if (chunk.state == Chunk::Waiting && (i > current_ + skip || chunk.splitOff))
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
        const uint32_t generation = chunk->generation;
        Chunk result;
        result.start = chunk->start;
        result.stop = chunk->stop;
        result.guess = copyFrames(chunk->guess, chunk->guess.size());
        lock.unlock();
        bool ok;
        {
            LexingDriver worker(document_, grammar_);
            ok = worker.lexAhead(result, chunk->cancel);
        }
        lock.lock();
        if (chunk->generation != generation && !stopping_ && chunk->state == Chunk::Lexing) {
            // A new guess came while it lexed: again, from that one.
            chunk->cancel.store(0, std::memory_order_release);
            chunk->state = Chunk::Waiting;
            changed_.notify_all();
            continue;
        }
        ok = ok && chunk->cancel.load(std::memory_order_acquire) == 0;
        if (ok) {
            chunk->runs = std::move(result.runs);
            chunk->paths = std::move(result.paths);
            chunk->pathFrames = std::move(result.pathFrames);
            chunk->baseLines = std::move(result.baseLines);
            chunk->snapshots = std::move(result.snapshots);
            chunk->frameKeys = std::move(result.frameKeys);
            chunk->end = result.end;
            chunk->frames = std::move(result.frames);
        }
        chunk->state = ok ? Chunk::Lexed : Chunk::Failed;
        changed_.notify_all();
    }
}

} // namespace Lang
