/*
 * Holds the behaviour an engine has until a language layer overrides it: queries report nothing
 * found, formatting and the pass ahead do nothing, and an invalidation moves the progress back.
 */
#include "text/document/LanguageEngine.h"

LanguageEngine::LanguageEngine() = default;
LanguageEngine::~LanguageEngine() = default;

void LanguageEngine::lowerProgress(int64_t position)
{
    int64_t current = progress_.load(std::memory_order_acquire);
    // A failed exchange reloads current, so the loop also ends when another thread has gone lower.
    // Lowering to 100 turns 500 into 100 but leaves 40 alone.
    while (position < current && !progress_.compare_exchange_weak(current, position, std::memory_order_acq_rel)) {
    }
}

void LanguageEngine::invalidate(int64_t start, int64_t)
{
    // The end is not needed: progress is a single position, so all text from start on counts as
    // undone.
    lowerProgress(start);
}

void LanguageEngine::passAhead(int64_t, int64_t, const std::atomic<uint8_t>&) {}

bool LanguageEngine::needsFormatting(int64_t, int64_t)
{
    return false;
}

void LanguageEngine::formatLines(int64_t, int64_t) {}

bool LanguageEngine::triggersFormatting(int64_t)
{
    return false;
}

int LanguageEngine::indentationOfLine(int64_t, int, int, int)
{
    return 0;
}

void LanguageEngine::foldRangeAt(int64_t, FoldRange* out, int)
{
    *out = FoldRange();
}

void LanguageEngine::foldRegionsInRange(int64_t, int64_t, int, std::vector<FoldRange>* out)
{
    // Emptied so that a vector the caller reuses keeps no regions from an earlier query.
    out->clear();
}

void LanguageEngine::regionsAt(int64_t, RegionsAt* out)
{
    *out = RegionsAt();
}

RegionRecord LanguageEngine::pairPartner(int64_t, bool)
{
    return RegionRecord();
}

bool LanguageEngine::isRegionAt(int64_t)
{
    return false;
}

QAbstractItemModel* LanguageEngine::outlineModel()
{
    return nullptr;
}

void LanguageEngine::outlineItemRange(int, int64_t* start, int64_t* end)
{
    *start = 0;
    *end = 0;
}

int LanguageEngine::outlineItemAt(int64_t)
{
    return 0;
}

const std::vector<QByteArray>* LanguageEngine::completionWordsAt(int64_t)
{
    return nullptr;
}

bool LanguageEngine::isCompletionWord(int64_t, int64_t)
{
    return false;
}
