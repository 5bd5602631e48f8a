#pragma once

#include "text/document/LanguageEngine.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class AdaptiveRunStyles;
class Document;
class DocumentTokenClasses;
class FoldLayers;
class Uint64RunStyles;
struct MatchContext;

namespace Lang {

class Fold;
class Language;
class TokenClassStore;
struct FoldRegionRule;
struct FoldRule;

// The innermost fold around a position: head [start, bodyStart), body
// [bodyStart, bodyEnd), tail [bodyEnd, end); all -1 when there is none.
struct FoldRangeAnswer {
    uint8_t closed = 0;
    int64_t start = -1;
    int64_t end = -1;
    int64_t bodyStart = -1;
    int64_t bodyEnd = -1;
    uint32_t code = 0;
    void reset() { *this = FoldRangeAnswer(); }
};

// One fold of a range: its bounds, its body and its span code.
struct FoldRangeBody {
    int64_t start = -1;
    int64_t end = -1;
    int64_t bodyStart = -1;
    int64_t bodyEnd = -1;
    uint32_t code = 0;
};
using FoldRangeBodyVector = std::vector<FoldRangeBody>;

// The fold engine of one document whose language has fold rules. Its pass
// runs on the document's fold task, behind the lexer and the token classes,
// in three steps: the token scan marks where the fold rules' patterns match
// (only text whose marks an edit cleared is scanned again), the region pass
// pairs tokens into candidate regions, and the layer pass turns them (or the
// lines, for indentation and paragraph folding) into fold regions placed in
// layers, which replace the published ones under the engine's lock. The
// queries come from the GUI thread and read the published layers under that
// lock; edits reach the engine while the tasks are stopped.
class DocumentFold : public LanguageEngine {
public:
    // Null when the language's rules give nothing to fold.
    static std::unique_ptr<LanguageEngine> create(Language& language, Document& document,
                                                  DocumentTokenClasses* tokenClasses);

    DocumentFold(Language& language, Document& document, TokenClassStore* tokenClasses);
    ~DocumentFold() override;

    void pass(int64_t end, const std::atomic<uint8_t>& cancel) override;
    void passAhead(int64_t start, int64_t end, const std::atomic<uint8_t>& cancel) override;
    void invalidate(int64_t start, int64_t end) override;
    void applyLengthChange(int64_t position, int64_t delta) override;

    // The editor's view of the queries: the fold's bounds with its body as
    // header end and footer start; as a region of a range, the text that
    // folding hides (from the end of the line where the body starts).
    void foldRangeAt(int64_t position, FoldRange* out, int flag) override;
    void foldRegionsInRange(int64_t start, int64_t end, int flag, std::vector<FoldRange>* out) override;

    // Margin flags of a line: 1 a body from above touches it, 2 a body goes on
    // below it, 4 a body from above ends on it, 8 a body starts on it.
    uint8_t overlapFlags(int64_t line, int64_t lineStart, int64_t nextLineStart, int64_t lineCount);
    // The innermost fold around the position (bodyOnly: not one whose head or
    // tail holds it); true when the answer was cached.
    bool foldRangeAt(int64_t position, FoldRangeAnswer* out, bool bodyOnly);
    // The folds whose body starts in [start, end], of the language and region of filter when it is not 0.
    void foldRegionsInRange(int64_t start, int64_t end, uint32_t filter, FoldRangeBodyVector* out);

    const FoldLayers& layers() const { return *layers_; }
    bool interrupted() const { return interrupted_; }
    // The runs of the token and region marks the passes have walked so far:
    // the work an edit costs, counted rather than timed.
    int64_t steps() const { return steps_.load(std::memory_order_relaxed); }

private:
    // A candidate span of the region pass: a single token with its suffix,
    // the head or tail of a pair, or one link of a chain.
    struct Span {
        enum Shape : uint8_t { Single = 0, Pair = 1, Chain = 2 };
        enum Role : uint8_t { Whole = 0, Head = 1, Middle = 2, Tail = 3 };
        int64_t start = 0;
        int64_t end = 0;
        uint32_t serial = 0;
        uint16_t rule = 0;
        uint16_t region = 0;
        uint8_t language = 0;
        uint8_t shape = Single;
        uint8_t role = Whole;
        uint8_t anchorKind = 0;
        bool isolable = false;
    };
    struct FoldTag {
        enum Form { Invalid, Opening, Closing, SelfClosing };
        Form form = Invalid;
        int rule = -1;
        int32_t first = -1;
        int32_t last = -1;
        QByteArray name;
    };
    // An open fold of the layer pass: a head or level mark (span), or a line.
    struct StackEntry {
        uint8_t language = 0;
        uint8_t type = 0;
        int span = -1;
        int indent = 0;
        int64_t start = 0;
        int64_t headEnd = 0;
    };

    Language* languageByIndex(int index) const;
    Fold* rulesOf(int languageIndex) const;
    bool cancelled();
    uint32_t tokenCodeOfRun(int32_t run) const;
    bool computeScopeBits();
    void startScan();
    void endScan();
    const std::vector<const FoldRule*>* ruleList(int languageIndex, uint32_t word);
    bool ruleAdmits(int languageIndex, const FoldRule& rule, uint32_t word);
    void scanTokens(int64_t from, int64_t to, int languageIndex);
    bool scanRange(int64_t cur, int64_t stop, int64_t to, int languageIndex, Fold& rules, uint32_t plain);
    // The end of a match of a scope rule, at most to; -1 where the end of the pass may have cut it.
    int64_t matchScopeRule(int languageIndex, const FoldRule& rule, int64_t at, int64_t to);
    // Stops the scan before a match that the end of the pass may have cut (returns false).
    bool holdBack(int64_t at, uint32_t plain);
    void commitPlain(int64_t upTo, uint32_t plain);
    void buildRegions();
    // Hands what the region pass built to the runner's leftovers (see TaskLeftovers).
    void releaseRegionPass();
    void rebuildRegions();
    bool rebuildChangedWindow();
    bool windowAllowed() const;
    void widenWindow(int64_t* start, int64_t* end) const;
    void noteChanged(int64_t start, int64_t end);
    bool countStep();
    bool placeSpan(const Span& span);
    void markRegions(int languageIndex, Fold& rules, int64_t start, int64_t end);
    int32_t matchPrefix(int32_t run, int languageIndex, const FoldRegionRule& region);
    int32_t matchSuffix(int32_t run, int languageIndex, const FoldRegionRule& region);
    int32_t matchingEnd(int32_t run, int languageIndex, Fold& rules);
    FoldTag classifyTag(int32_t run, int languageIndex, Fold& rules);
    FoldTag findTagClose(const FoldTag& open, int languageIndex, Fold& rules);
    void buildLayers();
    void layerSingles(int languageIndex, Fold& rules, int64_t start, int64_t end);
    void layerPairs(int languageIndex, Fold& rules, int64_t start, int64_t end);
    void layerLevels(int languageIndex, Fold& rules, int64_t start, int64_t end);
    void layerLines(int languageIndex, Fold& rules, int64_t start, int64_t end, bool paragraphs);
    const Span* spanStartingOnLine(int64_t lineStart, int64_t lineEnd) const;
    void closeEntry(const StackEntry& entry, int64_t end, int64_t tailStart, bool closed);
    void closeEntriesAtBlockEnd(int deeperThan);
    uint32_t spanCodeFor(const StackEntry& entry, bool closed) const;
    void addRegion(int64_t start, int64_t end, int64_t headEnd, int64_t tailStart, uint32_t code);
    void adjustRegion(int64_t* start, int64_t* end, int64_t* headEnd, int64_t* tailStart) const;
    int64_t languageBlockEnd(int64_t position) const;
    // The published layer set's answers, under the lock.
    uint32_t spanCodeOf(uint32_t stored) const;
    void bodyBounds(const ::AdaptiveRunStyles& layer, int32_t body, FoldRangeBody* out) const;

    Language& language_;
    Document& document_;
    TokenClassStore* tokenClasses_;
    Fold* foldRules_;
    std::unique_ptr<FoldLayers> layers_;
    const std::atomic<uint8_t>* cancel_ = nullptr;
    bool interrupted_ = false;
    // Where a pass that ends short of the text ends (a step behind the lexer),
    // and whether it stopped before a match that end may have cut.
    int64_t passEnd_ = INT64_MAX;
    bool heldBack_ = false;
    // Written by the pass alone; read from other threads.
    std::atomic<int64_t> steps_{0};
    // No unscanned token mark lies at or past this position.
    int64_t unscannedEnd_ = INT64_MAX;
    // Where the token marks or the lines changed since the regions were last
    // published (-1: nowhere), and whether the next build must be whole.
    int64_t changedStart_ = -1;
    int64_t changedEnd_ = -1;
    bool wholeBuild_ = true;
    std::unique_ptr<MatchContext> matchContext_;
    std::unordered_map<uint64_t, std::unique_ptr<std::vector<const FoldRule*>>> ruleLists_;
    bool rangeCacheValid_ = false;
    int64_t rangeCacheLow_ = -1;
    int64_t rangeCacheHigh_ = -1;
    FoldRangeAnswer cachedRange_;
    // Alive only during a region pass.
    std::unique_ptr<Uint64RunStyles> regionMarks_;
    std::vector<Span> spans_;
    std::map<int32_t, int32_t> endMatches_;
    uint32_t regionSerial_ = 1;
    std::vector<StackEntry> stack_;
    // The regions of the layer pass not yet inside a later one, with their layers.
    struct PlacedRegion {
        int64_t start = 0;
        int64_t end = 0;
        int layer = 0;
    };
    std::vector<PlacedRegion> placed_;
};

} // namespace Lang
