#pragma once

#include "text/document/LanguageEngine.h"
#include "text/editor/CompletionListSource.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class Document;
class FuzzyMatcher;
class Uint32SkipRunStyles;
struct CompletionItem;
struct CompletionItemList;
struct CompletionRegion;

namespace Lang {
class Complete;
class Language;
class Lexer;
class TokenClassStore;
} // namespace Lang

// The completion engine of one document. Its pass (completion task, a worker
// thread) finds every token that a region of the language's completion rules
// matches in the styled text, marks it in the completion runs and keeps a
// table of the distinct words with their language and region; on the GUI
// thread it builds the completion list at the caret, tells whether a text is
// a known word and remembers the words the user accepted.
//
// Owned by the document, which shifts the runs on edits while the tasks are
// stopped. The engine's lock (LanguageEngine::lock) guards the runs' writes,
// the word table and the accepted words; the pass takes it for single writes,
// the queries for their whole run. progress() is the scan position: the runs
// before it are final.
class DocumentComplete : public LanguageEngine, public CompletionListSource {
public:
    // A completion value: bits 0-4 language index, 5-13 region field (0 not
    // scanned, 1 no region, r + 2 region r), 14-31 the word hash.
    static constexpr uint32_t RegionField = 0x3FE0;
    static constexpr int32_t CommitStep = 40960;
    static constexpr int64_t MatchReach = 1024;
    // How far back from the caret a trigger is looked for, and forward a match
    // may read: a completion prefix is one word, never a whole long line.
    static constexpr int64_t TriggerWindow = 4096;
    static constexpr size_t AcceptedWordsKept = 30;
    // A list matches its words, and makes their items, in chunks of this
    // many, on its own thread and up to MatchHelpers more.
    static constexpr size_t MatchChunk = 8192;
    static constexpr size_t MatchHelpers = 3;

    // One distinct word: where it was found, and whether it is new.
    struct WordEntry {
        uint8_t language = 0;
        uint16_t region = 0;
        uint8_t generation = 0;
        bool isNew = true;
    };
    // Words in the order of the completion list: bytes folded to lower case,
    // then as they are (for ASCII words, their texts compared without and
    // then with case), so that the list builder meets its matches in order.
    struct FoldedOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using WordTable = std::multimap<std::string, WordEntry, FoldedOrder>;

    // Null when the language's rules have no region.
    static std::unique_ptr<LanguageEngine> create(Lang::Language& language, Document& document,
                                                  Lang::TokenClassStore* classes);
    DocumentComplete(Lang::Language& language, Document& document, Lang::TokenClassStore* classes);
    ~DocumentComplete() override;

    static uint32_t wordHash(const char* bytes, int64_t length);

    // LanguageEngine
    void pass(int64_t end, const std::atomic<uint8_t>& cancel) override;
    void invalidate(int64_t start, int64_t end) override;
    void applyLengthChange(int64_t position, int64_t delta) override;
    bool isCompletionWord(int64_t start, int64_t end) override;

    // The pass: true when it finished, false when cancelled or idle.
    bool update(int64_t styledEnd, const std::atomic<uint8_t>& cancel);
    // CompletionListSource. The list at the caret, or null when there is
    // nothing to offer.
    std::shared_ptr<CompletionItemList> completionList(int64_t position) override;
    std::shared_ptr<CompletionItemList> snippetList(int64_t position, bool exactOnly) override;
    void recordAcceptedWord(const QString& text) override;
    bool isWord(int64_t start, int64_t end);

    // Run views, without the lock.
    uint32_t valueAt(int64_t position) const;
    uint32_t valueOfRun(int32_t run) const;
    int32_t runCount() const;
    int32_t runFromPosition(int64_t position) const;
    int64_t runStart(int32_t run) const;
    int64_t runEnd(int32_t run) const;
    // Copies for tests and tools, under the lock.
    WordTable wordTable();
    std::set<QString> acceptedWords();
    bool pending() const { return pending_; }
    // The words the last collection put in its index (for tests).
    size_t wordsIndexedLastPass() const { return wordsIndexed_; }
    // Tests set small chunks and a number of helpers to have a short table
    // matched on threads whatever the machine's load.
    void setMatchChunks(size_t words, size_t helpers)
    {
        matchChunk_ = words;
        matchHelpers_ = helpers;
    }
    // How often a list laid out every word of the table afresh on its own
    // thread (the pass lays them out on its thread when it ends).
    int64_t flatLayouts() const { return flatLayouts_; }
    // How many words lists have handed to the matcher.
    int64_t wordsMatched() const { return wordsMatched_; }
    // How many runs predicted lists have read one by one: those of the
    // token before the trigger, not every run of the text.
    int64_t predictionRunsRead() const { return predictionRunsRead_; }

private:
    struct CandidateOrder {
        bool operator()(const CompletionItem* a, const CompletionItem* b) const;
    };
    // The candidates, kept sorted by CandidateOrder and free of equal items:
    // a list's document words come in order and are appended, the few other
    // items are placed by search. They point into madeItems_ (the document
    // words, made in one block) and ownedItems_ (the others).
    using CandidateSet = std::vector<CompletionItem*>;
    CandidateSet::iterator findCandidate(const CompletionItem* item);

    Lang::Language* languageOfIndex(uint32_t index) const;
    Lang::Complete* rulesOfIndex(uint32_t index) const;
    Lang::Lexer* grammar() const;
    uint32_t scopeWordAt(int64_t position) const;
    uint32_t languageIndexAt(int64_t position) const;
    bool cancelled() const;
    void fillRuns(int64_t start, int64_t length, uint32_t value);

    // The pass.
    bool computeRegionScopes();
    const std::vector<CompletionRegion*>& regionsFor(Lang::Complete& rules, uint32_t language, uint32_t word);
    bool scanRange(uint32_t language, int64_t from, int64_t to);
    using WordIndex = std::pmr::unordered_multimap<uint32_t, WordTable::iterator>;
    bool collectWords();
    bool recordWords(int32_t first, int32_t end, WordIndex& index);

    // The list.
    bool predictNextTokens(int64_t groupStart, int64_t groupLength);
    void addDocumentWords(uint32_t language, int region, const std::string& typed);
    void addListWords(uint32_t language, int region);
    void addSnippets(uint32_t language, uint32_t word);
    // `last`: the item sorts after every candidate (and equals none).
    void addItem(std::unique_ptr<CompletionItem> item, int region, bool last = false);
    void rankItems(int32_t caretRun, const std::string& typed);
    bool regionPulls(uint32_t language, int region) const;
    bool regionPushes(uint32_t language, int region) const;
    // Null when the region has none (or is no region of the language).
    const QByteArray* regionIcon(uint32_t language, int region) const;
    void clearCandidates();

    Lang::Language& language_;
    Document& document_;
    Lang::TokenClassStore* classes_;
    Lang::Complete* rules_;
    std::unique_ptr<Uint32SkipRunStyles> runs_;
    uint32_t fillValue_ = 0x20;
    bool pending_ = false;
    size_t wordsIndexed_ = 0;
    const std::atomic<uint8_t>* cancel_ = nullptr;
    std::unordered_map<uint64_t, std::vector<CompletionRegion*>> regionCache_;
    std::unique_ptr<struct MatchContext> passContext_;
    int64_t dirtyStart_ = INT64_MAX;
    int64_t dirtyEnd_ = 0;
    uint8_t generation_ = 0;
    WordTable words_;
    // The word table laid out flat for the list builder, redone after the
    // pass changes the table: walking the tree costs a cache miss per word,
    // and the letters each word holds let most words be passed over unread.
    // The texts are copied one after another into one block in the same
    // order: read from the tree's nodes, the words a list compares, matches
    // and shows cost a cache miss each, most of a long list's time.
    // A prefix of two or more letters starts its match where its first letter
    // starts a word part or is followed by the second, so the letters that can
    // start a part and the letter pairs of a word pass over most of the rest.
    // Those letters lie apart from the rest (FlatLetters), so that the walk
    // over every word reads 16 bytes of each; the letters that start parts
    // and the pairs are folded to 32 bits, which only lets a few more words
    // through to the matcher.
    // Laid out in the table's order, which is the list's for the ASCII words
    // of a UTF-8 text; the first bytes folded to lower case order the rest.
    struct FlatLetters {
        uint64_t letters;
        uint32_t partStarts;
        uint32_t pairs;
    };
    struct FlatWord {
        uint64_t textStart;
        uint64_t foldedHead;
        uint32_t textLength;
        uint16_t region;
        uint8_t language;
        bool isNew : 1;
        bool ascii : 1;
    };
    // A copy, not a pointer: the matches are read again in a second loop,
    // when the walk has pushed their words out of the cache.
    struct WordMatch {
        FlatWord word;
        int32_t value;
    };
    std::vector<WordMatch> wordMatches_;
    struct FlatLayout {
        std::vector<FlatWord> words;
        std::vector<FlatLetters> letters;
        std::string texts;
    };
    std::vector<FlatWord> flatWords_;
    std::vector<FlatLetters> flatLetters_;
    std::string flatTexts_;
    const char* flatText(const FlatWord& word) const { return flatTexts_.data() + word.textStart; }
    // What the pass changed in the table since the flat words were laid
    // out. Typing changes a word or two per pass (the word typed so far goes,
    // the one with the new letter comes): those changes are made to the flat
    // words in place, as laying out every word again would cost a tree walk
    // of the whole table before the list after each key. More changes than
    // FlatChangesKept, or an emptied table, lay them out afresh.
    struct FlatChange {
        enum Kind : uint8_t { Added, Removed, Aged };
        std::string text;
        uint16_t region;
        uint8_t language;
        Kind kind;
    };
    static constexpr size_t FlatChangesKept = 256;
    static constexpr size_t FlatUnusedKept = 65536;
    std::vector<FlatChange> flatChanges_;
    bool flatStale_ = true;
    size_t flatUnused_ = 0;
    int64_t flatLayouts_ = 0;
    int64_t predictionRunsRead_ = 0;
    int64_t wordsMatched_ = 0;
    // The words that the last list of document words could offer (those
    // its pattern matched, and the word being typed, which it left out), as
    // indexes into the flat words, kept in step with the changes made to them
    // in place. A word that a pattern matches is matched by every pattern of
    // two letters or more that it starts, in the same region: the list after
    // one more typed letter matches only these words, and the words the pass
    // added since, not the whole table.
    struct Narrowing {
        bool valid = false;
        std::string pattern;
        uint32_t language = 0;
        int region = 0;
        std::vector<uint32_t> words;
    };
    Narrowing narrowing_;
    void narrowingAdded(uint32_t index);
    void narrowingRemoved(uint32_t index);
    // The table changed: a word added, removed or seen again (no longer new).
    void noteWordChange(const std::string& text, const WordEntry& entry, FlatChange::Kind kind);
    void refreshFlatWords();
    void layOutFlatWords();
    // Laying out every word of a big table takes over a tenth of a second:
    // the pass does it on its thread when it leaves them stale, so that the
    // list after it, on the GUI thread, only makes the changes since.
    // buildFlatLayout: false when the pass was cancelled on the way.
    bool buildFlatLayout(FlatLayout& layout, bool cancellable) const;
    void installFlatLayout(FlatLayout& layout);
    void layOutFlatWordsAfterPass();
    bool applyFlatChange(const FlatChange& change);
    size_t matchChunk_ = MatchChunk;
    // SIZE_MAX: as many as the load leaves cores for (ParallelChunks::helpersFor).
    size_t matchHelpers_ = SIZE_MAX;
    size_t helpersFor(size_t count) const;
    std::set<QString> accepted_;
    int32_t predictionThreshold_ = 1;
    int32_t candidateThreshold_ = 3;
    std::unique_ptr<FuzzyMatcher> matcher_;
    // Of the list being built.
    CandidateSet candidates_;
    std::vector<CompletionItem> madeItems_;
    std::vector<std::unique_ptr<CompletionItem>> ownedItems_;
};

// The factory that the language features install for completion engines.
std::unique_ptr<LanguageEngine> createCompleteEngine(Lang::Language& language, Document& document,
                                                     Lang::TokenClassStore* classes);
