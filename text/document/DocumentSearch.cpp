/*
 * Finds byte patterns and compiled regexes in the document's text. Byte searches go block by block
 * over the storage and leave no state behind, while regex searches run through matchContext_,
 * whose region and window later group reads depend on. A regex search first asks the background
 * search for an answer to the very same request, and scans on the calling thread only if there is
 * none. A plain miss is -1; read errors and exceeded limits have codes of their own, so callers
 * must tell these apart.
 */
#include "text/document/Document.h"

#include "text/document/AsciiFoldingCharacters.h"
#include "text/document/BackgroundSearch.h"
#include "text/document/DocumentRegex.h"
#include "text/document/DocumentTokenClasses.h"
#include "text/document/EncodedPattern.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/storage/CSuperBufferBase.h"

#include "text/regex/StepBudget.h"

#include <cstdlib>


// The error check comes after the scan because a read can fail midway: the error then replaces
// whatever position or -1 the scan came to.
int64_t Document::findBytes(int64_t start, int64_t end, const std::shared_ptr<EncodedPattern>& pattern) const
{
    const int64_t found = findBytesIn(start, end, pattern);
    return checkReadError() ? DocumentRegex::kReadError : found;
}

int64_t Document::findAsciiFoldingCharacter(const std::string& ascii, int64_t start, int64_t end) const
{
    const AsciiFoldingCharacters& folding = AsciiFoldingCharacters::of(codecDescriptor());
    // Without a folding character that reaches these letters no scan could succeed, so the text is
    // not read at all.
    if (!folding.reachesLettersOf(ascii))
        return -1;
    return folding.findIn(*storage_, start, std::min(end, length()));
}

int64_t Document::findBytesIn(int64_t start, int64_t end, const std::shared_ptr<EncodedPattern>& pattern) const
{
    if (checkReadError())
        return DocumentRegex::kReadError;
    if (!pattern || pattern->length <= 0)
        return -1;
    start = std::max<int64_t>(0, start);
    end = std::min(end, length());
    // First start at which the pattern no longer fits: with end 10 and length 3 it is 8, so 7 is
    // the last start tried. A range shorter than the pattern skips the loop and gives -1.
    const int64_t limit = end - pattern->length + 1;
    int64_t b = start;
    while (b < limit) {
        const uint64_t result = blockSearch(*storage_, *pattern, b, limit);
        if (result == kNoBlockMatch)
            return -1;
        const int64_t blockStart = blockStartOf(result);
        // Bit n stands for the position blockStart + n. Clearing the lowest set bit each round
        // takes candidates in ascending order, so the first one at or past the limit ends the
        // whole search.
        for (uint32_t mask = candidatesOf(result); mask; mask &= mask - 1) {
            const int64_t candidate = blockStart + __builtin_ctz(mask);
            if (candidate >= limit)
                return -1;
            // Drops hits that begin inside a code unit: with a mask of 1, position 6 passes and 7
            // does not.
            if ((candidate & pattern->alignMask) == 0)
                return candidate;
        }
        b = blockStart + 16;
    }
    return -1;
}

int64_t Document::searchPattern(int64_t end, int64_t start, int64_t range,
                                const std::shared_ptr<DeluxeRegex>& regex, uint64_t pauseAt)
{
    if (checkReadError())
        return DocumentRegex::kReadError;
    int64_t answered = -1;
    // The change counter is part of the request, so an answer is tied to the state of the text it
    // was asked for.
    if (backgroundSearch_
        && backgroundSearch_->answerFor({regex, end, start, range, changeCounter()}, &answered)) {
        // The groups of the match, as the search would have left them.
        if (answered >= 0 && matchPatternAt(answered, end, regex) < 0)
            return DocumentRegex::kLimitExceeded;
        return answered;
    }
    const int64_t found = searchPatternIn(end, start, range, regex, pauseAt);
    return checkReadError() ? DocumentRegex::kReadError : found;
}

void Document::dropSearchWindow(bool textChanged)
{
    // The start stays: the groups of the last match are read against it.
    MatchWindow& window = matchContext_.window;
    window.buffer = nullptr;
    window.length = 0;
    if (!textChanged)
        return;
    // Only a text change resets the scan; between searches of unchanged text it is kept.
    window.scan = WindowScan();
}

int64_t Document::searchPatternIn(int64_t end, int64_t start, int64_t range,
                                  const std::shared_ptr<DeluxeRegex>& regex, uint64_t pauseAt)
{
    matchContext_.reader.reset();
    dropSearchWindow(false);
    matchContext_.region = threadMatchRegion();
    matchContext_.keepRegion = 1;
    if (!regex)
        return -1;
    // The budget grows with the number of start positions, in either direction: start 500 and
    // range 200 give 301.
    StepBudget budget = StepBudget::forPositions(std::abs(range - start) + 1);
    budget.pauseAt = pauseAt;
    return DocumentRegex::searchWithin(matchContext_, regex, end, start, range, budget);
}

// Takes the position before the end, unlike the searches, which take the end first; swapped
// arguments would still compile.
int64_t Document::matchPatternAt(int64_t position, int64_t end,
                                 const std::shared_ptr<DeluxeRegex>& regex)
{
    matchContext_.reader.reset();
    dropSearchWindow(false);
    if (!regex)
        return -1;
    if (checkReadError())
        return DocumentRegex::kReadError;
    matchContext_.region = threadMatchRegion();
    matchContext_.keepRegion = 1;
    const int64_t matched = DocumentRegex::matchAt(matchContext_, regex, position, end);
    return checkReadError() ? DocumentRegex::kReadError : matched;
}

std::shared_ptr<DeluxeRegex> Document::compileRangeAsPattern(int64_t start, int64_t end,
                                                                               std::string* error) const
{
    const std::string bytes = textRange(start, end);
    // An empty range gives null with the error string left untouched.
    if (bytes.empty())
        return nullptr;
    return DocumentRegex::compileLiteral(bytes, codecDescriptor(), error);
}

void Document::searchInBackground(int64_t end, int64_t start, int64_t range,
                                  const std::shared_ptr<DeluxeRegex>& regex, std::function<void(int64_t)> done)
{
    // Created on first use, which is why the stop and the running query test for null.
    if (!backgroundSearch_)
        backgroundSearch_ = std::make_unique<BackgroundSearch>(this);
    backgroundSearch_->start({regex, end, start, range, changeCounter()}, std::move(done));
}

void Document::stopBackgroundSearch()
{
    if (backgroundSearch_)
        backgroundSearch_->stop();
}

bool Document::isSearchingInBackground() const
{
    return backgroundSearch_ && backgroundSearch_->isRunning();
}

std::unique_ptr<MatchContext> Document::createMatchContext(bool withRegion, bool maskTokens) const
{
    std::unique_ptr<MatchContext> context(new MatchContext);
    // Token classes are handed over only when masking is asked for, and may be null even then.
    installSubjectSource(*context, this, maskTokens ? tokenClasses_.get() : nullptr);
    context->keepRegion = withRegion ? 1 : 0;
    context->region = withRegion ? threadMatchRegion() : nullptr;
    context->options = 0;
    return context;
}
