// The completion engine's state: construction, the run store that follows
// edits, invalidation, the word hash and the small queries.
#include "lang/features/DocumentComplete.h"

#include "lang/features/Complete.h"
#include "lang/features/CompletionRegion.h"
#include "lang/features/TokenClassStore.h"
#include "lang/features/WordList.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/editor/CompletionItem.h"
#include "text/regex/MatchContext.h"
#include "text/storage/RunStyles.h"
#include "widgets/FuzzyMatcher.h"

#include <QRandomGenerator>

#include <algorithm>

std::unique_ptr<LanguageEngine> createCompleteEngine(Lang::Language& language, Document& document,
                                                     Lang::TokenClassStore* classes)
{
    return DocumentComplete::create(language, document, classes);
}

// Gives null when the language has no completion rules or no regions, so the caller must be ready
// to go without an engine.
std::unique_ptr<LanguageEngine> DocumentComplete::create(Lang::Language& language, Document& document,
                                                         Lang::TokenClassStore* classes)
{
    const Lang::Complete* rules = Lang::Complete::of(&language);
    if (!rules || rules->regions.empty())
        return nullptr;
    return std::make_unique<DocumentComplete>(language, document, classes);
}

DocumentComplete::DocumentComplete(Lang::Language& language, Document& document, Lang::TokenClassStore* classes)
    : language_(language),
      document_(document),
      classes_(classes),
      rules_(Lang::Complete::of(&language)),
      runs_(std::make_unique<Uint32SkipRunStyles>(document.length())),
      matcher_(std::make_unique<FuzzyMatcher>(std::string(), FuzzyMatcher::FuzzyAnchored))
{
    // Both limits come from the matcher's own weights, so the matcher has to exist first.
    predictionThreshold_ = matcher_->weight(1);
    candidateThreshold_ = matcher_->weight(5);
    setProgress(0);
}

DocumentComplete::~DocumentComplete() = default;

// Uses the mixing steps of 32-bit MurmurHash3, but takes one byte per round and leaves out the
// final mixing. The result lies between 0 and 262138; an empty word gives 0.
uint32_t DocumentComplete::wordHash(const char* bytes, int64_t length)
{
    uint32_t h = 0;
    for (int64_t i = 0; i < length; ++i) {
        // Each byte as a signed value widened to 32 bits.
        uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(bytes[i])));
        // The sign extension above is part of the hash: byte 0xE9 enters as 0xFFFFFFE9, whether or
        // not plain char is signed on the platform.
        k *= 0xCC9E2D51u;
        k = (k << 15) | (k >> 17);
        k *= 0x1B873593u;
        h ^= k;
        h = (h << 13) | (h >> 19);
        h = h * 5 + 0xE6546B64u;
    }
    return h % 262139u;
}

// An index past the end of the dependencies, or one whose entry is null, falls back to the
// engine's own language.
Lang::Language* DocumentComplete::languageOfIndex(uint32_t index) const
{
    const auto& list = language_.dependencies;
    return index < list.size() && list[index] ? list[index] : &language_;
}

// Null when the chosen language has no completion rules; the fallback to the own language does not
// cover that case.
Lang::Complete* DocumentComplete::rulesOfIndex(uint32_t index) const
{
    return Lang::Complete::of(languageOfIndex(index));
}

Lang::Lexer* DocumentComplete::grammar() const
{
    return language_.mainGrammar();
}

uint32_t DocumentComplete::scopeWordAt(int64_t position) const
{
    if (!classes_)
        return 0;
    return classes_->styleOfRun(classes_->styleRunFromPosition(position));
}

// Only the low five bits are kept, so the index is 0 to 31, and 0 when there is no class store.
uint32_t DocumentComplete::languageIndexAt(int64_t position) const
{
    return classes_ ? classes_->languageIndexAt(position) & 0x1Fu : 0u;
}

bool DocumentComplete::cancelled() const
{
    return cancel_ && cancel_->load(std::memory_order_acquire) != 0;
}

// Takes the lock itself, and returns before that when the range is empty.
void DocumentComplete::fillRuns(int64_t start, int64_t length, uint32_t value)
{
    if (length <= 0)
        return;
    SpinLockGuard guard(lock());
    runs_->fillRange(start, value, length);
}

void DocumentComplete::applyLengthChange(int64_t position, int64_t delta)
{
    if (delta > 0) {
        runs_->insertSpace(position, delta, 1);
    } else if (delta < 0) {
        runs_->deleteRange(position, -delta);
        // With the text gone, the collected words and pending changes go too.
        if (runs_->length() == 0) {
            words_.clear();
            flatStale_ = true;
            flatChanges_.clear();
            // A start above the end means nothing is dirty. The next invalidate then takes its own
            // borders: for 10 to 20, min(INT64_MAX, 10) is 10 and max(0, 20) is 20.
            dirtyStart_ = INT64_MAX;
            dirtyEnd_ = 0;
        }
    }
    // After a deletion the progress may lie past the new end: 80 in a text cut to 50 becomes 50.
    if (progress() > runs_->length())
        setProgress(runs_->length());
}

// Clears whole runs, so no run keeps its value on one side of an edit and loses it on the other.
// With a run from 5 to 12, a start of 8 moves back to 5.
void DocumentComplete::invalidate(int64_t start, int64_t end)
{
    const int64_t length = runs_->length();
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, start, length);
    // Both borders are read before the fill, which changes the runs they are taken from.
    const int64_t s = runs_->startOfRunAt(start);
    const int64_t e = end < length ? runs_->endOfRunAt(end) : length;
    fillRuns(s, e - s, 0);
    lowerProgress(s);
    dirtyStart_ = std::min(dirtyStart_, s);
    // The old end may date from a longer text, so it is cut to the present length before the two
    // ranges are joined.
    dirtyEnd_ = std::max(std::min(dirtyEnd_, length), e);
}

uint32_t DocumentComplete::valueAt(int64_t position) const
{
    return runs_->valueAt(position);
}

uint32_t DocumentComplete::valueOfRun(int32_t run) const
{
    return runs_->valueOfRun(run);
}

int32_t DocumentComplete::runCount() const
{
    return runs_->runCount();
}

int32_t DocumentComplete::runFromPosition(int64_t position) const
{
    return runs_->runFromPosition(position);
}

int64_t DocumentComplete::runStart(int32_t run) const
{
    return runs_->runStart(run);
}

int64_t DocumentComplete::runEnd(int32_t run) const
{
    return runs_->runEnd(run);
}

// Returns a copy made under the lock, so the caller can walk it without holding the lock.
DocumentComplete::WordTable DocumentComplete::wordTable()
{
    SpinLockGuard guard(lock());
    return words_;
}

std::set<QString> DocumentComplete::acceptedWords()
{
    SpinLockGuard guard(lock());
    return accepted_;
}

bool DocumentComplete::isCompletionWord(int64_t start, int64_t end)
{
    return isWord(start, end);
}

// Looks first among the words collected from the text, then in the word lists of the language at
// the start position.
bool DocumentComplete::isWord(int64_t start, int64_t end)
{
    SpinLockGuard guard(lock());
    const std::string text = document_.textRange(start, end);
    // Words of up to three bytes skip the collected table, but can still match a list below.
    if (text.size() > 3 && words_.count(text) > 0)
        return true;
    // The low five bits of a run's value are the language index. The position is held inside the
    // runs, so a start at the very end reads the last one.
    const uint32_t language = runs_->length() > 0 ? valueAt(std::clamp<int64_t>(start, 0, runs_->length() - 1)) & 0x1Fu
                                                  : 0u;
    const Lang::Complete* rules = rulesOfIndex(language);
    if (!rules)
        return false;
    // The lists hold UTF-8, so the document's bytes are converted before comparing.
    const QByteArray utf8 = QByteArray::fromStdString(document_.toUtf8(text));
    for (const auto& list : rules->lists) {
        if (std::find(list->texts.begin(), list->texts.end(), utf8) != list->texts.end())
            return true;
    }
    return false;
}

void DocumentComplete::recordAcceptedWord(const QString& text)
{
    SpinLockGuard guard(lock());
    // Checked before making room, so a repeated word pushes no other out.
    if (accepted_.count(text))
        return;
    if (accepted_.size() >= AcceptedWordsKept) {
        // The set is sorted by text and records no age; a random entry goes. The offset is below
        // the size, so the iterator stays short of the end.
        auto it = accepted_.begin();
        std::advance(it, QRandomGenerator::global()->bounded(static_cast<quint32>(AcceptedWordsKept)));
        accepted_.erase(it);
    }
    accepted_.insert(text);
}
