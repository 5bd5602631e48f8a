// What a run tells the document it restyled. The pending range grows with
// each write next to it and is announced after a write that lands elsewhere,
// when it grows past a chunk or when the run ends. Each write made through
// writeScope first keeps the words it replaces: the range asks for a repaint
// only where the words left differ from those, as the view draws them. A
// relex of a typed line in plain text writes a match's scope and then its
// captures over it, and ends with the words it found: its row is not
// painted a second time for the same pixels.

#include "lang/grammar/LexingDriver.h"

#include "text/document/Document.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>

namespace Lang {

namespace {

// The view ignores a word's dirty bit.
bool drawnAlike(uint32_t a, uint32_t b)
{
    return (a | 1u) == (b | 1u);
}

} // namespace

bool LexingDriver::opensRestyle(int64_t start, int64_t length) const
{
    return (start == 0 && length == 0) || start < restyleStart_ || start > restyleEnd_;
}

void LexingDriver::keepDrawnWordsTo(int64_t end)
{
    const AdaptiveRunStyles& store = styles();
    int64_t at = drawnKeptTo_;
    if (end <= at)
        return;
    for (int32_t run = store.runFromPosition(at); at < end && run < store.runCount(); ++run) {
        const int64_t runEnd = std::min(end, store.runEnd(run));
        const uint32_t word = store.valueOfRun(run);
        if (!drawnBefore_.empty() && drawnAlike(drawnBefore_.back().second, word))
            drawnBefore_.back().first = runEnd;
        else
            drawnBefore_.emplace_back(runEnd, word);
        at = runEnd;
    }
    drawnKeptTo_ = end;
}

bool LexingDriver::pendingRestyleShown()
{
    if (drawnUnknown_ || drawnKeptTo_ < restyleEnd_)
        return true;
    SpinLockGuard guard(lock());
    const AdaptiveRunStyles& store = styles();
    int64_t at = restyleStart_;
    int32_t run = store.runFromPosition(at);
    for (const auto& [keptEnd, word] : drawnBefore_) {
        while (at < std::min(keptEnd, restyleEnd_)) {
            if (run >= store.runCount() || !drawnAlike(store.valueOfRun(run), word))
                return true;
            const int64_t runEnd = store.runEnd(run);
            if (runEnd <= keptEnd) {
                at = runEnd;
                ++run;
            } else {
                at = keptEnd;
            }
        }
    }
    return false;
}

void LexingDriver::noteRestyle(int64_t start, int64_t length)
{
    // The words a write made elsewhere than through writeScope replaced are not known.
    if (opensRestyle(start, length)) {
        announce(restyleStart_, restyleEnd_, pendingRestyleShown());
        restyleStart_ = start;
        restyleEnd_ = start + length;
        forgetDrawnWords();
        return;
    }
    restyleEnd_ = std::max(restyleEnd_, start + length);
    if (restyleEnd_ - restyleStart_ >= ChunkBytes) {
        announce(restyleStart_, restyleEnd_, pendingRestyleShown());
        restyleStart_ = start;
        restyleEnd_ = start + length;
        forgetDrawnWords();
    }
}

void LexingDriver::forgetDrawnWords()
{
    drawnBefore_.clear();
    drawnKeptTo_ = restyleEnd_;
    drawnUnknown_ = true;
}

void LexingDriver::flushRestyle()
{
    announce(restyleStart_, restyleEnd_, pendingRestyleShown());
    restyleStart_ = 0;
    restyleEnd_ = 0;
    drawnBefore_.clear();
    drawnKeptTo_ = 0;
    drawnUnknown_ = false;
}

void LexingDriver::announce(int64_t start, int64_t end, bool shown)
{
    if (end <= 0 || aheadWorker_)
        return;
    {
        // The document widens what it forgets to whole style runs.
        SpinLockGuard guard(lock());
        const AdaptiveRunStyles& store = styles();
        const int64_t widened = std::max(end, store.endOfRunAt(std::max(start, end - 1)));
        lowerTail(restyledTail_, std::max<int64_t>(0, store.length() - widened));
    }
    document_.restyleRange(start, end, shown);
}

} // namespace Lang
