// The completion list at the caret: the trigger before it, the candidates of
// the four sources (predicted next tokens, document words, word lists,
// snippets), and their ranking by match, proximity and earlier choices.
#include "lang/features/DocumentComplete.h"

#include "lang/features/Complete.h"
#include "lang/features/CompletionRegion.h"
#include "lang/features/CompletionTrigger.h"
#include "lang/features/ParallelChunks.h"
#include "lang/features/ScopeBitmapData.h"
#include "lang/features/Snippet.h"
#include "lang/features/SnippetSet.h"
#include "lang/features/TokenClassStore.h"
#include "lang/features/TwoLetterMatcher.h"
#include "lang/features/WordList.h"
#include "lang/grammar/Language.h"
#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"
#include "text/editor/CompletionItem.h"
#include "text/editor/CompletionItemList.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/MatchContext.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/RegexFacade.h"
#include "text/storage/GapBuffer.h"
#include "text/storage/RunStyles.h"
#include "widgets/FuzzyMatcher.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr uint32_t kCompleteScoreMask = 0x7FFFF;

uint32_t itemValueField(const CompletionItem* item)
{
    return (item->flags >> 4) & 0xFFu;
}

uint32_t itemKindField(const CompletionItem* item)
{
    return item->flags & 0xFu;
}

uint32_t itemScore(const CompletionItem* item)
{
    return (item->flags >> 12) & kCompleteScoreMask;
}

void setItemScore(CompletionItem* item, uint32_t score)
{
    item->flags = (item->flags & ~(kCompleteScoreMask << 12)) | ((score & kCompleteScoreMask) << 12);
}

void fillCompleteItem(CompletionItem& item, const QString& text, const QByteArray& insertText, uint32_t kind,
                      uint32_t value, int64_t score)
{
    item.displayText = text;
    item.insertText = insertText;
    item.flags = ((value << 4) & 0xFF0u) | (kind & 0xFu) |
                 ((static_cast<uint32_t>(std::max<int64_t>(score, 0)) & kCompleteScoreMask) << 12);
}

std::unique_ptr<CompletionItem> makeCompleteItem(const QString& text, const QByteArray& insertText, uint32_t kind,
                                                 uint32_t value, int64_t score)
{
    auto item = std::make_unique<CompletionItem>();
    fillCompleteItem(*item, text, insertText, kind, value, score);
    return item;
}

// One bit per kind of ASCII unit, case folded; a text that is not pure ASCII
// gets every bit, as its other units may fold to any of them. A pattern
// whose bits a word lacks is no subsequence of it and cannot match.
uint64_t completeLetterMask(const std::string& text)
{
    uint64_t mask = 0;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x80)
            return ~uint64_t{0};
        if (c >= 'a' && c <= 'z')
            mask |= uint64_t{1} << (c - 'a');
        else if (c >= 'A' && c <= 'Z')
            mask |= uint64_t{1} << (c - 'A');
        else if (c >= '0' && c <= '9')
            mask |= uint64_t{1} << (26 + c - '0');
        else
            mask |= uint64_t{1} << (36 + c % 28);
    }
    return mask;
}

uint64_t completeLetterBit(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return uint64_t{1} << (c - 'a');
    if (c >= 'A' && c <= 'Z')
        return uint64_t{1} << (c - 'A');
    if (c >= '0' && c <= '9')
        return uint64_t{1} << (26 + c - '0');
    return uint64_t{1} << (36 + c % 28);
}

// A bit set of 64 folded to 32: a bit of either half tests as its bit of
// the lower one.
uint32_t foldedTo32(uint64_t bits)
{
    return static_cast<uint32_t>(bits) | static_cast<uint32_t>(bits >> 32);
}

unsigned char foldedByte(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

uint64_t completePairBit(unsigned char a, unsigned char b)
{
    return uint64_t{1} << ((foldedByte(a) * 31u + foldedByte(b)) & 63u);
}

bool isAsciiAlnum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAsciiUpper(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isAsciiText(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The letters that may start a part of an ASCII word as the matcher sees
// parts (the first letter, one after a blank or punctuation, a capital after
// a small letter), taken generously: any byte after one that is no letter or
// digit counts.
uint64_t completePartStarts(const std::string& text)
{
    uint64_t mask = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto before = i > 0 ? static_cast<unsigned char>(text[i - 1]) : 0;
        if (i == 0 || !isAsciiAlnum(before) || (isAsciiUpper(c) && !isAsciiUpper(before)))
            mask |= completeLetterBit(c);
    }
    return mask;
}

uint64_t completePairs(const std::string& text)
{
    uint64_t mask = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        mask |= completePairBit(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]));
    return mask;
}

uint64_t completeFoldedHead(const std::string& text)
{
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i)
        head = head << 8 | (i < text.size() ? foldedByte(static_cast<unsigned char>(text[i])) : 0u);
    return head;
}

// Bytes compared folded to lower case, then as they are: for ASCII texts
// the order of their UTF-16 forms compared without and then with case. The
// first `known` bytes are equal folded.
int compareFoldedThenExact(std::string_view a, std::string_view b, size_t known)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = std::min(known, n); i < n; ++i) {
        const unsigned char x = foldedByte(static_cast<unsigned char>(a[i]));
        const unsigned char y = foldedByte(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// The runs below `count` whose value holds the word hash, in order. The
// values are read as they lie in the buffer: a call per run, over the
// millions of runs of a big file, cost a predicted list tens of
// milliseconds, for the few runs of the token before the trigger.
std::vector<int32_t> runsOfWordHash(const GapBuffer<uint32_t>& values, int32_t count, uint32_t hash)
{
    std::vector<int32_t> runs;
    // Blocks that hold none are passed over by a test of fixed length,
    // which compiles to vector instructions.
    constexpr int32_t Block = 64;
    const auto scan = [&](const uint32_t* values, int32_t first, int32_t end) {
        int32_t run = first;
        for (; run + Block <= end; run += Block) {
            const uint32_t* value = values + (run - first);
            uint32_t any = 0;
            for (int32_t i = 0; i < Block; ++i)
                any |= 0u - static_cast<uint32_t>((value[i] >> 14) == hash);
            for (int32_t i = 0; any && i < Block; ++i) {
                if ((value[i] >> 14) == hash)
                    runs.push_back(run + i);
            }
        }
        for (; run < end; ++run) {
            if ((values[run - first] >> 14) == hash)
                runs.push_back(run);
        }
    };
    const int32_t split = std::min(values.gapPosition(), count);
    scan(values.firstPart(), 0, split);
    if (split < count)
        scan(values.secondPart(), split, count);
    return runs;
}

} // namespace

size_t DocumentComplete::helpersFor(size_t count) const
{
    const size_t chunks = ParallelChunks::chunkCount(count, matchChunk_);
    if (matchHelpers_ != SIZE_MAX)
        return chunks <= 1 ? 0 : std::min(chunks - 1, matchHelpers_);
    return ParallelChunks::helpersFor(chunks, MatchHelpers);
}

bool DocumentComplete::FoldedOrder::operator()(const std::string& a, const std::string& b) const
{
    return compareFoldedThenExact(a, b, 0) < 0;
}

bool DocumentComplete::CandidateOrder::operator()(const CompletionItem* a, const CompletionItem* b) const
{
    if (const int c = a->displayText.compare(b->displayText, Qt::CaseInsensitive))
        return c < 0;
    if (const int c = a->displayText.compare(b->displayText, Qt::CaseSensitive))
        return c < 0;
    if (itemValueField(a) != itemValueField(b))
        return itemValueField(a) < itemValueField(b);
    if (itemKindField(a) != itemKindField(b))
        return itemKindField(a) < itemKindField(b);
    return a->insertText < b->insertText;
}

void DocumentComplete::clearCandidates()
{
    candidates_.clear();
    ownedItems_.clear();
    madeItems_.clear();
}

bool DocumentComplete::regionPulls(uint32_t language, int region) const
{
    const Lang::Complete* rules = rulesOfIndex(language);
    return rules && region >= 0 && static_cast<size_t>(region) < rules->regions.size() &&
           rules->regions[static_cast<size_t>(region)]->pulls();
}

const QByteArray* DocumentComplete::regionIcon(uint32_t language, int region) const
{
    const Lang::Complete* rules = rulesOfIndex(language);
    if (!rules || region < 0 || static_cast<size_t>(region) >= rules->regions.size())
        return nullptr;
    return &rules->regions[static_cast<size_t>(region)]->icon;
}

bool DocumentComplete::regionPushes(uint32_t language, int region) const
{
    const Lang::Complete* rules = rulesOfIndex(language);
    return rules && region >= 0 && static_cast<size_t>(region) < rules->regions.size() &&
           rules->regions[static_cast<size_t>(region)]->pushes();
}

std::shared_ptr<CompletionItemList> DocumentComplete::completionList(int64_t position)
{
    // Styling is awaited before the lock: the pass must be free to write.
    const int64_t length = document_.length();
    if (position <= 0 || position > length)
        return nullptr;
    if (position <= document_.positionFromLine(document_.lineFromPosition(position)))
        return nullptr;
    document_.waitForStyling(position, 100);

    SpinLockGuard guard(lock());
    auto list = std::make_shared<CompletionItemList>();
    list->position = position;
    clearCandidates();
    std::string typed;
    int32_t caretRun = -1;
    const int64_t p = position;

    const uint32_t language = languageIndexAt(p - 1);
    Lang::Complete* rules = rulesOfIndex(language);
    Lang::Lexer* main = grammar();
    const uint32_t word = scopeWordAt(p - 1);
    if (rules && rules_->triggerBitmaps->matches(static_cast<int>(language), rules->triggerScopes, main, word)) {
        caretRun = runs_->runFromPosition(p - 1);
        const uint32_t field = (runs_->valueOfRun(caretRun) & RegionField) >> 5;
        if (field >= 2)
            typed = document_.textRange(runs_->runStart(caretRun), runs_->runEnd(caretRun));

        std::unique_ptr<MatchContext> context = document_.createMatchContext(true, false);
        const int64_t lineStart = document_.positionFromLine(document_.lineFromPosition(p));
        const int64_t back = std::max(lineStart, p - TriggerWindow);
        const int64_t reach = std::min(length, p + TriggerWindow);
        for (const auto& trigger : rules->triggers) {
            if (!rules_->triggerBitmaps->test(static_cast<int>(language), static_cast<size_t>(trigger->index()), word))
                continue;
            const int64_t t = searchRegex(*context, trigger->pattern, reach, p - 1, back, context->region);
            if (t < 0)
                continue;
            const int64_t n = std::max<int64_t>(0, regionGroupEnd(context->region, 0) - regionGroupStart(context->region, 0));
            int64_t x = std::min(p - t, n);
            if (t + x != p)
                continue;
            std::vector<NamedGroupMatch> groups;
            matchedNamedGroups(trigger->pattern.get(), context->region, &groups);
            bool triggerGroup = false;
            int64_t groupStart = 0;
            int64_t groupLength = 0;
            for (const NamedGroupMatch& group : groups) {
                if (group.name == "trigger" && group.start == t && group.end - group.start > 0) {
                    groupStart = group.start;
                    groupLength = group.end - group.start;
                    x -= groupLength;
                    triggerGroup = true;
                    break;
                }
            }
            const std::string prefixBytes = document_.textRange(p - x, p);
            const std::string prefix = document_.toUtf8(prefixBytes);
            matcher_->setPattern(prefix);
            if (!(triggerGroup && predictNextTokens(groupStart, groupLength))) {
                addDocumentWords(language, trigger->region(), typed);
                addListWords(language, trigger->region());
                addSnippets(language, word);
            }
            if (x > list->prefixLength) {
                list->prefixLength = static_cast<int32_t>(x);
                list->prefix = QByteArray::fromStdString(prefix);
            }
            break;
        }
    }
    if (!candidates_.empty()) {
        rankItems(caretRun, typed);
        list->items.reserve(candidates_.size());
        for (CompletionItem* item : candidates_)
            list->items.push_back(std::move(*item));
        clearCandidates();
    }
    return list->items.empty() ? nullptr : list;
}

bool DocumentComplete::predictNextTokens(int64_t groupStart, int64_t groupLength)
{
    if (groupStart <= 0)
        return false;
    const int32_t j = runs_->runFromPosition(groupStart - 1);
    const uint32_t v = runs_->valueOfRun(j);
    if (((v & RegionField) >> 5) < 2 || runs_->runEnd(j) != groupStart)
        return false;
    const std::string token = document_.textRange(runs_->runStart(j), groupStart);
    const std::string trigger = document_.textRange(groupStart, groupStart + groupLength);
    const uint32_t hash = v >> 14;
    const uint32_t ownLanguage = v & 0x1Fu;
    const int ownRegion = static_cast<int>(((v & RegionField) >> 5) - 2);
    const bool pull = regionPulls(ownLanguage, ownRegion);
    bool added = false;
    const int32_t count = runs_->runCount();
    for (const int32_t x : runsOfWordHash(runs_->values(), count, hash)) {
        ++predictionRunsRead_;
        const uint32_t value = runs_->valueOfRun(x);
        if (x == j)
            continue;
        const uint32_t field = (value & RegionField) >> 5;
        if ((value & 0x3FFFu) != (v & 0x3FFFu)) {
            if (!pull || field < 2 || !regionPushes(value & 0x1Fu, static_cast<int>(field) - 2))
                continue;
        }
        const int64_t end = runs_->runEnd(x);
        if (!document_.matchesText(runs_->runStart(x), end, token) ||
            !document_.matchesText(end, end + groupLength, trigger))
            continue;
        for (int32_t y = x + 1; y < count; ++y) {
            const int64_t start = runs_->runStart(y);
            if (start < end + groupLength)
                continue;
            if (start == end + groupLength) {
                const uint32_t next = runs_->valueOfRun(y);
                const uint32_t nextField = (next & RegionField) >> 5;
                if (nextField >= 2) {
                    const std::string text = document_.textRange(start, runs_->runEnd(y));
                    const int32_t m = matcher_->match(document_.toUtf8(text));
                    if (m >= predictionThreshold_) {
                        addItem(makeCompleteItem(document_.decodeText(text), QByteArray(), next & 0x1Fu,
                                                 nextField - 2, int64_t(m) * 100),
                                static_cast<int>(nextField) - 2);
                        added = true;
                    }
                }
            }
            break;
        }
    }
    return added;
}

void DocumentComplete::addDocumentWords(uint32_t language, int region, const std::string& typed)
{
    const bool own = regionPulls(language, region);
    const CodecAdapter* codec = document_.codecAdapter();
    refreshFlatWords();
    // Non-ASCII units of the pattern are left out: they fold in ways the
    // word bits do not follow.
    const std::string& pattern = matcher_->patternBytes();
    std::string asciiPattern;
    for (const unsigned char c : pattern) {
        if (c < 0x80)
            asciiPattern += static_cast<char>(c);
    }
    const uint64_t wanted = completeLetterMask(asciiPattern);
    const bool anchored = pattern.size() >= 2 && asciiPattern.size() == pattern.size();
    const uint32_t firstBit = anchored ? foldedTo32(completeLetterBit(static_cast<unsigned char>(pattern[0]))) : 0;
    const uint32_t pairBit =
        anchored
        ? foldedTo32(completePairBit(static_cast<unsigned char>(pattern[0]), static_cast<unsigned char>(pattern[1])))
        : 0;
    const TwoLetterMatcher twoLetters(matcher_->mode() == FuzzyMatcher::FuzzyAnchored ? pattern : std::string());
    // In UTF-8 text an ASCII word is its bytes.
    const bool asciiBytes = !codec || codec->codecDescriptor() == &CodecUtf8;
    auto textOf = [this](const FlatWord& word) { return std::string_view(flatText(word), word.textLength); };
    auto decode = [this, codec, asciiBytes](const FlatWord& word) {
        const char* text = flatText(word);
        const auto length = static_cast<int>(word.textLength);
        if (asciiBytes && word.ascii)
            return QString::fromLatin1(text, length);
        return codec ? codec->toUnicode(text, length) : QString::fromUtf8(text, length);
    };
    // Two ASCII words of a UTF-8 text compare by their bytes, mostly by their
    // folded first bytes.
    auto before = [&decode, &textOf, asciiBytes](const WordMatch& x, const WordMatch& y) {
        const FlatWord& a = x.word;
        const FlatWord& b = y.word;
        int c = 0;
        if (asciiBytes && a.ascii && b.ascii) {
            c = a.foldedHead != b.foldedHead ? (a.foldedHead < b.foldedHead ? -1 : 1)
                                             : compareFoldedThenExact(textOf(a), textOf(b), 8);
        } else {
            const QString p = decode(a);
            const QString q = decode(b);
            c = p.compare(q, Qt::CaseInsensitive);
            if (c == 0)
                c = p.compare(q, Qt::CaseSensitive);
        }
        if (c != 0)
            return c < 0;
        if ((a.region & 0xFFu) != (b.region & 0xFFu))
            return (a.region & 0xFFu) < (b.region & 0xFFu);
        return (a.language & 0xFu) < (b.language & 0xFu);
    };
    // The ASCII words of a UTF-8 text match in the list's order, which the
    // flat words keep: only the others (few, or all in another encoding) are
    // sorted, and merged in. Sorting tens of thousands of matches took a
    // quarter of a list.
    // A long table is matched in chunks on several threads, each chunk with
    // a matcher of its own (a match rewrites the matcher's work state, and a
    // copy costs little beside a chunk); the chunks' matches are joined in
    // table order.
    struct ChunkMatches {
        std::vector<WordMatch> inOrder;
        std::vector<WordMatch> others;
        std::vector<uint32_t> offerable;
        int64_t matched = 0;
    };
    // Typing one more letter: only the words the last list could offer.
    const bool narrowed = narrowing_.valid && matcher_->mode() == FuzzyMatcher::FuzzyAnchored &&
                          narrowing_.pattern.size() >= 2 && pattern.size() >= narrowing_.pattern.size() &&
                          pattern.compare(0, narrowing_.pattern.size(), narrowing_.pattern) == 0 &&
                          narrowing_.language == language && narrowing_.region == region;
    std::vector<uint32_t> narrowedWords;
    if (narrowed)
        narrowedWords.swap(narrowing_.words);
    const size_t count = narrowed ? narrowedWords.size() : flatWords_.size();
    const size_t chunks = ParallelChunks::chunkCount(count, matchChunk_);
    std::vector<ChunkMatches> found(chunks);
    const size_t helpers = helpersFor(count);
    std::vector<FuzzyMatcher> matchers(helpers > 0 ? chunks : 0, *matcher_);
    ParallelChunks::run(count, matchChunk_, helpers, [&](size_t chunk, size_t from, size_t to) {
        FuzzyMatcher& matcher = helpers > 0 ? matchers[chunk] : *matcher_;
        ChunkMatches& out = found[chunk];
        // Most words of a short pattern match: room for all of them, rather
        // than growing (and copying) each block several times.
        out.inOrder.reserve(to - from);
        out.offerable.reserve(to - from);
        for (size_t k = from; k < to; ++k) {
            const size_t i = narrowed ? narrowedWords[k] : k;
            const FlatLetters& letters = flatLetters_[i];
            if ((letters.letters & wanted) != wanted ||
                (anchored && !(letters.partStarts & firstBit) && !(letters.pairs & pairBit)))
                continue;
            const FlatWord& e = flatWords_[i];
            if (e.language != language || e.region != region) {
                if (!own || !regionPushes(e.language, e.region))
                    continue;
            }
            if (e.isNew && textOf(e) == typed) {
                out.offerable.push_back(static_cast<uint32_t>(i));
                continue;
            }
            ++out.matched;
            const int32_t m = twoLetters.usable() && TwoLetterMatcher::takes(e.textLength, e.ascii)
                ? twoLetters.match(flatText(e), e.textLength)
                : matcher.match(flatText(e), e.textLength);
            if (m < candidateThreshold_)
                continue;
            out.offerable.push_back(static_cast<uint32_t>(i));
            if (asciiBytes && e.ascii)
                out.inOrder.push_back({e, m});
            else
                out.others.push_back({e, m});
        }
    });
    wordMatches_.clear();
    std::vector<WordMatch> others;
    narrowing_.words.clear();
    for (const ChunkMatches& chunk : found) {
        wordMatches_.insert(wordMatches_.end(), chunk.inOrder.begin(), chunk.inOrder.end());
        others.insert(others.end(), chunk.others.begin(), chunk.others.end());
        narrowing_.words.insert(narrowing_.words.end(), chunk.offerable.begin(), chunk.offerable.end());
        wordsMatched_ += chunk.matched;
    }
    narrowing_.valid = true;
    narrowing_.pattern = pattern;
    narrowing_.language = language;
    narrowing_.region = region;
    found.clear();
    std::sort(others.begin(), others.end(), before);
    const auto inOrderCount = static_cast<std::ptrdiff_t>(wordMatches_.size());
    wordMatches_.insert(wordMatches_.end(), others.begin(), others.end());
    std::inplace_merge(wordMatches_.begin(), wordMatches_.begin() + inOrderCount, wordMatches_.end(), before);
    // The matches go into the candidates in their order, each beside the one
    // before: placing tens of thousands of words one by one costs a search
    // each.
    // The items of the ASCII words are made on several threads too, in one
    // block: a text to allocate each (the others go through the document's
    // codec, on this thread). Their region's icon is set on this thread:
    // every copy counts a reference in the one icon, and threads counting
    // in the same place stall each other.
    // The candidates point into the block, which keeps its place until the
    // list is built (a second call, which no list makes, makes its own).
    const size_t matched = wordMatches_.size();
    const bool block = madeItems_.empty();
    if (block)
        madeItems_.resize(matched);
    const auto madeAhead = [&](const FlatWord& e) { return block && asciiBytes && e.ascii; };
    // Whether a match is equal to the one before it (the same candidate,
    // found again) is known there too for two ASCII words; 2: not yet.
    std::vector<uint8_t> again(matched, 2);
    ParallelChunks::run(matched, matchChunk_, helpersFor(matched), [&](size_t, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const FlatWord& e = wordMatches_[i].word;
            if (madeAhead(e)) {
                fillCompleteItem(madeItems_[i], decode(e), QByteArray(), e.language, e.region,
                                 int64_t(wordMatches_[i].value) * 100);
            }
            if (i > 0 && asciiBytes && e.ascii && wordMatches_[i - 1].word.ascii)
                again[i] = !before(wordMatches_[i - 1], wordMatches_[i]);
        }
    });
    const bool inOrder = candidates_.empty();
    for (size_t i = 0; i < matched; ++i) {
        const WordMatch& match = wordMatches_[i];
        const FlatWord& e = match.word;
        const bool ahead = madeAhead(e);
        auto own = ahead ? nullptr
                         : makeCompleteItem(decode(e), QByteArray(), e.language, e.region,
                                            int64_t(match.value) * 100);
        CompletionItem* item = ahead ? &madeItems_[i] : own.get();
        // Equal to the one before it: the same candidate, found again.
        if (inOrder && i > 0 && (again[i] == 2 ? !before(wordMatches_[i - 1], match) : again[i] == 1)) {
            CompletionItem* same = candidates_.back();
            if (itemScore(item) > itemScore(same))
                setItemScore(same, itemScore(item));
            continue;
        }
        // In order, the item goes last.
        if (ahead && inOrder) {
            if (const QByteArray* icon = regionIcon(e.language, e.region))
                item->key = *icon;
            candidates_.push_back(item);
        } else {
            addItem(own ? std::move(own) : std::make_unique<CompletionItem>(std::move(*item)), e.region, inOrder);
        }
    }
    wordMatches_.clear();
}

void DocumentComplete::noteWordChange(const std::string& text, const WordEntry& entry, FlatChange::Kind kind)
{
    if (flatStale_)
        return;
    if (flatChanges_.size() >= FlatChangesKept) {
        flatStale_ = true;
        flatChanges_.clear();
        return;
    }
    flatChanges_.push_back({text, entry.region, entry.language, kind});
}

void DocumentComplete::refreshFlatWords()
{
    if (!flatStale_) {
        // A change that finds no place (which no pass makes) lays the
        // words out afresh rather than leave them wrong.
        for (const FlatChange& change : flatChanges_) {
            if (!applyFlatChange(change)) {
                flatStale_ = true;
                break;
            }
        }
        flatChanges_.clear();
        // Removed words leave their texts behind in the block: once they
        // take half of it (and more than a little), the words are laid out
        // afresh.
        if (!flatStale_ && (flatUnused_ <= FlatUnusedKept || flatUnused_ * 2 <= flatTexts_.size()))
            return;
    }
    layOutFlatWords();
}

bool DocumentComplete::applyFlatChange(const FlatChange& change)
{
    // The words of the change's text, in the table's order.
    const auto textBefore = [this](const FlatWord& word, const std::string& text) {
        return compareFoldedThenExact(std::string_view(flatText(word), word.textLength), text, 0) < 0;
    };
    const auto textAfter = [this](const std::string& text, const FlatWord& word) {
        return compareFoldedThenExact(text, std::string_view(flatText(word), word.textLength), 0) < 0;
    };
    const auto first = std::lower_bound(flatWords_.begin(), flatWords_.end(), change.text, textBefore);
    const auto end = std::upper_bound(first, flatWords_.end(), change.text, textAfter);
    auto same = std::find_if(first, end, [&](const FlatWord& word) {
        return word.language == change.language && word.region == change.region;
    });
    if (change.kind == FlatChange::Added) {
        if (same != end)
            return false;
        // Among words of the same text, in the order of region, then language.
        const auto at = std::find_if(first, end, [&](const FlatWord& word) {
            if ((word.region & 0xFFu) != (change.region & 0xFFu))
                return (change.region & 0xFFu) < (word.region & 0xFFu);
            return (change.language & 0xFu) < (word.language & 0xFu);
        });
        const std::string& text = change.text;
        const bool ascii = isAsciiText(text);
        const auto index = at - flatWords_.begin();
        flatWords_.insert(at, {flatTexts_.size(), completeFoldedHead(text), static_cast<uint32_t>(text.size()),
                               change.region, change.language, true, ascii});
        flatLetters_.insert(flatLetters_.begin() + index,
                            {completeLetterMask(text), ascii ? foldedTo32(completePartStarts(text)) : ~uint32_t{0},
                             ascii ? foldedTo32(completePairs(text)) : ~uint32_t{0}});
        flatTexts_ += text;
        narrowingAdded(static_cast<uint32_t>(index));
        return true;
    }
    if (same == end)
        return false;
    if (change.kind == FlatChange::Aged) {
        same->isNew = false;
        return true;
    }
    narrowingRemoved(static_cast<uint32_t>(same - flatWords_.begin()));
    flatLetters_.erase(flatLetters_.begin() + (same - flatWords_.begin()));
    flatWords_.erase(same);
    flatUnused_ += change.text.size();
    return true;
}

// A word the pass added may match the next pattern: it joins the words a
// narrowed list matches.
void DocumentComplete::narrowingAdded(uint32_t index)
{
    if (!narrowing_.valid)
        return;
    std::vector<uint32_t>& words = narrowing_.words;
    const auto at = std::lower_bound(words.begin(), words.end(), index);
    for (auto later = at; later != words.end(); ++later)
        ++*later;
    words.insert(at, index);
}

void DocumentComplete::narrowingRemoved(uint32_t index)
{
    if (!narrowing_.valid)
        return;
    std::vector<uint32_t>& words = narrowing_.words;
    auto at = std::lower_bound(words.begin(), words.end(), index);
    if (at != words.end() && *at == index)
        at = words.erase(at);
    for (; at != words.end(); ++at)
        --*at;
}

void DocumentComplete::layOutFlatWords()
{
    ++flatLayouts_;
    FlatLayout layout;
    buildFlatLayout(layout, false);
    installFlatLayout(layout);
}

void DocumentComplete::layOutFlatWordsAfterPass()
{
    {
        SpinLockGuard guard(lock());
        if (!flatStale_)
            return;
    }
    // Only the pass writes the table, so it reads it here without the lock;
    // a list in the meantime lays the same words out itself.
    FlatLayout layout;
    if (!buildFlatLayout(layout, true))
        return;
    {
        SpinLockGuard guard(lock());
        installFlatLayout(layout);
    }
}

bool DocumentComplete::buildFlatLayout(FlatLayout& layout, bool cancellable) const
{
    constexpr size_t CancelStep = 4096;
    layout.words.reserve(words_.size());
    layout.letters.reserve(words_.size());
    size_t bytes = 0;
    for (const auto& entry : words_)
        bytes += entry.first.size();
    layout.texts.reserve(bytes);
    for (const auto& entry : words_) {
        if (cancellable && layout.words.size() % CancelStep == 0 && cancelled())
            return false;
        const std::string& text = entry.first;
        const bool ascii = isAsciiText(text);
        FlatWord word{layout.texts.size(),
                      completeFoldedHead(text),
                      static_cast<uint32_t>(text.size()),
                      entry.second.region,
                      entry.second.language,
                      entry.second.isNew,
                      ascii};
        layout.words.push_back(word);
        layout.letters.push_back({completeLetterMask(text),
                                  ascii ? foldedTo32(completePartStarts(text)) : ~uint32_t{0},
                                  ascii ? foldedTo32(completePairs(text)) : ~uint32_t{0}});
        layout.texts += text;
    }
    // One text in several regions or languages: the list has them in the
    // order of their region, then their language.
    const std::string& texts = layout.texts;
    const auto sameText = [&texts](const FlatWord& a, const FlatWord& b) {
        return std::string_view(texts.data() + a.textStart, a.textLength) ==
               std::string_view(texts.data() + b.textStart, b.textLength);
    };
    std::vector<FlatWord>& words = layout.words;
    for (auto group = words.begin(); group != words.end();) {
        auto end = std::next(group);
        while (end != words.end() && sameText(*group, *end))
            ++end;
        if (end - group > 1) {
            std::sort(group, end, [](const FlatWord& a, const FlatWord& b) {
                if ((a.region & 0xFFu) != (b.region & 0xFFu))
                    return (a.region & 0xFFu) < (b.region & 0xFFu);
                return (a.language & 0xFu) < (b.language & 0xFu);
            });
        }
        group = end;
    }
    return true;
}

// Swaps the layout in: the old words go with `layout`, freed by the caller
// after it lets the lock go.
void DocumentComplete::installFlatLayout(FlatLayout& layout)
{
    flatWords_.swap(layout.words);
    flatLetters_.swap(layout.letters);
    flatTexts_.swap(layout.texts);
    flatChanges_.clear();
    flatUnused_ = 0;
    flatStale_ = false;
    // Indexes into the words that went.
    narrowing_.valid = false;
    narrowing_.words.clear();
}

void DocumentComplete::addListWords(uint32_t language, int region)
{
    const Lang::Complete* rules = rulesOfIndex(language);
    if (!rules || region < 0 || static_cast<size_t>(region) >= rules->regions.size())
        return;
    for (const WordList* list : rules->regions[static_cast<size_t>(region)]->lists) {
        for (const QByteArray& text : list->texts) {
            const int32_t m = matcher_->match(text.toStdString());
            if (m < candidateThreshold_)
                continue;
            auto item = makeCompleteItem(QString::fromUtf8(text), QByteArray(), language,
                                         static_cast<uint32_t>(region), int64_t(m) * 105);
            if (list->decorates()) {
                const auto same = findCandidate(item.get());
                if (same != candidates_.end())
                    candidates_.erase(same);
                item->detail = list->prepend + text + list->append;
                item->insertText = item->detail;
            }
            addItem(std::move(item), region);
        }
    }
}

void DocumentComplete::addSnippets(uint32_t language, uint32_t word)
{
    const SnippetSet* own = SnippetSet::of(languageOfIndex(language));
    const SnippetSet* main = SnippetSet::of(&language_);
    if (!own || !main)
        return;
    if (!main->snippetBitmaps->matches(static_cast<int>(language), own->snippetScopes, grammar(), word))
        return;
    for (const auto& snippet : own->snippets) {
        if (!main->snippetBitmaps->test(static_cast<int>(language), static_cast<size_t>(snippet->index), word))
            continue;
        const int32_t m = matcher_->match(snippet->trigger.toStdString());
        if (m < candidateThreshold_)
            continue;
        auto item = makeCompleteItem(QString::fromUtf8(snippet->trigger), snippet->templateText, language, 2,
                                     int64_t(m) * 110);
        item->detail = snippet->name;
        item->flags |= CompletionItem::kSnippet;
        addItem(std::move(item), -1);
    }
}

DocumentComplete::CandidateSet::iterator DocumentComplete::findCandidate(const CompletionItem* item)
{
    const auto at = std::lower_bound(candidates_.begin(), candidates_.end(), item, CandidateOrder());
    return at != candidates_.end() && !CandidateOrder()(item, *at) ? at : candidates_.end();
}

void DocumentComplete::addItem(std::unique_ptr<CompletionItem> item, int region, bool last)
{
    const auto at = last ? candidates_.end()
                         : std::lower_bound(candidates_.begin(), candidates_.end(), item.get(), CandidateOrder());
    if (at != candidates_.end() && !CandidateOrder()(item.get(), *at)) {
        if (itemScore(item.get()) > itemScore(*at))
            setItemScore(*at, itemScore(item.get()));
        return;
    }
    // The region comes in whole: the item's value field keeps only 8 bits of it.
    if (!item->isSnippet()) {
        if (const QByteArray* icon = regionIcon(itemKindField(item.get()), region))
            item->key = *icon;
    }
    candidates_.insert(at, item.get());
    ownedItems_.push_back(std::move(item));
}

void DocumentComplete::rankItems(int32_t caretRun, const std::string& typed)
{
    struct Proximity {
        uint16_t distance = 0xFFFF;
        uint16_t count = 0;
    };
    QHash<QString, Proximity> proximity;
    if (caretRun >= 0) {
        const int32_t count = runs_->runCount();
        for (int32_t i = std::max(caretRun - 1000, 0); i < std::min(caretRun + 1000, count); ++i) {
            if (i == caretRun || ((runs_->valueOfRun(i) & RegionField) >> 5) < 2)
                continue;
            const QString text = document_.decodeText(document_.textRange(runs_->runStart(i), runs_->runEnd(i)));
            const int distance = i < caretRun ? caretRun - i : i - caretRun + 1;
            Proximity& entry = proximity[text];
            entry.distance = static_cast<uint16_t>(std::min<int>(entry.distance, distance));
            if (entry.count < 0xFFFF)
                ++entry.count;
        }
    }
    // Most items are no word near the caret: a bit for the length and the
    // first and last units of each nearby word passes them over without a
    // lookup, which reads and hashes the whole text.
    constexpr uint32_t NearKeyBits = 1u << 16;
    const auto nearKey = [](const QString& text) -> uint32_t {
        const auto n = static_cast<uint32_t>(text.size());
        if (n == 0)
            return 0;
        const uint32_t h = (n * 0x9E3779B1u) ^ (text.at(0).unicode() * 0x85EBCA6Bu) ^
                           (text.at(static_cast<int>(n) - 1).unicode() * 0xC2B2AE35u);
        return (h ^ (h >> 15)) & (NearKeyBits - 1);
    };
    std::vector<uint64_t> nearKeys(NearKeyBits / 64, 0);
    for (auto at = proximity.constBegin(); at != proximity.constEnd(); ++at) {
        const uint32_t key = nearKey(at.key());
        nearKeys[key / 64] |= uint64_t{1} << (key % 64);
    }
    // Each item's score depends on it alone: worked out in chunks on several
    // threads, as the items were made. Only the raise of a word chosen before
    // depends on the best score ahead of it, in list order, on this thread.
    const QHash<QString, Proximity>& nearby = proximity;
    const size_t count = candidates_.size();
    std::vector<uint32_t> scores(count);
    ParallelChunks::run(count, matchChunk_, helpersFor(count), [&](size_t, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            CompletionItem* item = candidates_[i];
            const float s = static_cast<float>(itemScore(item));
            const int units = std::max(1, static_cast<int>(item->displayText.size()));
            const float q =
                std::sqrt(s / (static_cast<float>(candidateThreshold_) * static_cast<float>(units) * 100.0f));
            float p = 0.0f;
            float f = 0.0f;
            const uint32_t key = nearKey(item->displayText);
            const auto near = (nearKeys[key / 64] >> (key % 64)) & 1u ? nearby.constFind(item->displayText)
                                                                       : nearby.constEnd();
            if (near != nearby.constEnd()) {
                p = std::sqrt(1.0f / static_cast<float>(std::max<uint16_t>(near->distance, 1)));
                f = std::sqrt(static_cast<float>(near->count) / 50.0f);
            }
            uint32_t score;
            if (typed.empty() && (p > 0.0f || f > 0.0f))
                score = static_cast<uint32_t>(100.0f * (0.1f * f + 0.4f * p));
            else
                score = static_cast<uint32_t>((0.4f * p + 0.5f * q + 0.1f * f) * s);
            setItemScore(item, score);
            scores[i] = itemScore(item);
        }
    });
    uint32_t best = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t score = scores[i];
        const uint32_t boosted = static_cast<uint32_t>(static_cast<float>(score) * 1.2f);
        if (boosted > best && accepted_.count(candidates_[i]->displayText)) {
            setItemScore(candidates_[i], boosted);
            score = itemScore(candidates_[i]);
        }
        best = std::max(best, score);
    }
}

std::shared_ptr<CompletionItemList> DocumentComplete::snippetList(int64_t position, bool exactOnly)
{
    if (position <= 0 || position > document_.length())
        return nullptr;
    const int64_t wordStart = document_.nextWordBoundary(position, -1, true);
    if (wordStart >= position)
        return nullptr;
    const std::string prefix = document_.toUtf8(document_.textRange(wordStart, position));
    const uint32_t language = languageIndexAt(wordStart);
    const uint32_t word = scopeWordAt(wordStart);
    const SnippetSet* own = SnippetSet::of(languageOfIndex(language));
    const SnippetSet* main = SnippetSet::of(&language_);
    if (prefix.empty() || !own || !main ||
        !main->snippetBitmaps->matches(static_cast<int>(language), own->snippetScopes, grammar(), word))
        return nullptr;
    FuzzyMatcher matcher(prefix, FuzzyMatcher::FuzzyAnchored);
    const int32_t least = matcher.weight(5);
    std::shared_ptr<CompletionItemList> list;
    for (const auto& snippet : own->snippets) {
        if (!main->snippetBitmaps->test(static_cast<int>(language), static_cast<size_t>(snippet->index), word))
            continue;
        const int32_t m = matcher.match(snippet->trigger.toStdString());
        if (m < least || (exactOnly && snippet->trigger.toStdString() != prefix))
            continue;
        if (!list) {
            list = std::make_shared<CompletionItemList>();
            list->position = position;
            list->prefixLength = static_cast<int32_t>(position - wordStart);
            list->prefix = QByteArray::fromStdString(prefix);
        }
        CompletionItem item;
        item.displayText = QString::fromUtf8(snippet->trigger);
        item.key = snippet->trigger;
        item.detail = snippet->name;
        item.insertText = snippet->templateText;
        item.flags = CompletionItem::makeFlags(static_cast<int32_t>(language), 2, m, true);
        list->items.push_back(std::move(item));
    }
    return list;
}
