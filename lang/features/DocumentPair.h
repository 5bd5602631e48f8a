#pragma once

#include "text/document/LanguageEngine.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class AdaptiveRunStyles;
class Document;
struct MatchContext;
struct PairItem;

namespace Lang {
class Language;
class Pair;
class TokenClassStore;
} // namespace Lang

// The bracket, keyword and tag pairs of one document. Its pass (completion
// task, a worker thread) marks every match of a pattern of the language's
// pair items in the styled text as one run of the region runs; the queries
// (GUI thread) find the parts that belong together with the part at the
// caret, or the pair around it, and tell matched from broken pairs.
//
// A run holds (id << 2) | tag, where id names a state word in the states map
// of the document language's Lang::Pair: bits 0-4 language index, 5-24 item
// id, 25-27 item kind, 28-30 role; plain and masked text are the words
// 0x2000000 | L and 0x4000000 | L; 0 is not computed yet. The tag keeps two
// touching parts apart. progress() is the valid end. The engine's lock
// guards the runs and the query cache, one write or one query at a time.
class DocumentPair : public LanguageEngine {
public:
    static constexpr int64_t CommitStep = 40960;
    // How far one pattern match may read: a mask or tag pattern that never
    // closes must not read to the end of a long line at every start.
    static constexpr int64_t MatchReach = 65536;
    enum Status : uint8_t { Matched = 0, Broken = 1, Unknown = 2 };

    struct Part {
        int64_t start = -1;
        int64_t end = -1;
        uint32_t word = 0;
    };

    // Null when the language's pair rules hold nothing but masks.
    static std::unique_ptr<LanguageEngine> create(Lang::Language& language, Document& document,
                                                  Lang::TokenClassStore* classes);
    DocumentPair(Lang::Language& language, Document& document, Lang::TokenClassStore* classes);
    ~DocumentPair() override;

    // LanguageEngine
    void pass(int64_t end, const std::atomic<uint8_t>& cancel) override;
    void invalidate(int64_t start, int64_t end) override;
    void applyLengthChange(int64_t position, int64_t delta) override;
    void regionsAt(int64_t position, RegionsAt* out) override;
    RegionRecord pairPartner(int64_t position, bool forward) override;
    bool isRegionAt(int64_t position) override;

    // The pass: true when it finished and posted its event.
    bool update(int64_t styledEnd, const std::atomic<uint8_t>& cancel);
    Part nextPart(int64_t position, int direction);
    bool isPairPartAt(int64_t position);
    Part partAt(int64_t position);
    // The parts that belong with the one at the position, and their status.
    uint8_t matchAt(int64_t position, std::vector<Part>* parts);

    // Views for tests and tools, without the lock.
    int32_t runCount() const;
    int64_t runStart(int32_t run) const;
    int64_t runEnd(int32_t run) const;
    uint32_t wordOfRun(int32_t run) const;

private:
    struct Entry {
        int32_t run;
        uint32_t word;
    };
    using WorkList = std::deque<Entry>;
    enum TagKind { TagOpening = 0, TagClosing = 1, TagSelfClosing = 2, TagNameless = 3, TagInvalid = 4, TagUnknown = 5 };

    Lang::Language* languageOfIndex(uint32_t index) const;
    Lang::Pair* rulesOfIndex(uint32_t index) const;
    bool cancelled() const;
    void fill(int64_t start, int64_t length, uint32_t value, bool plain);
    uint32_t plainValue(uint32_t language);
    uint32_t maskedValue(uint32_t language);

    // The pass.
    bool computeItemScopes();
    const std::vector<PairItem*>& itemsFor(Lang::Pair& rules, uint32_t language, uint32_t word);
    bool scanRange(uint32_t language, int64_t start, int64_t end);

    // The queries.
    int32_t runForPosition(int64_t position) const;
    bool runComputed(int32_t run) const;
    int forwardScan(int32_t from, uint32_t word, WorkList& list) const;
    int backwardScan(int32_t from, uint32_t word, WorkList& list) const;
    TagKind readTag(int32_t run, WorkList& unit) const;
    TagKind tagKind(const WorkList& unit, size_t first, size_t last) const;
    QByteArray tagName(const WorkList& list, bool last) const;
    bool tagCheck(const WorkList& list) const;
    void forwardTagScan(int32_t from, WorkList& list) const;
    void backwardTagScan(int32_t from, WorkList& list) const;
    bool chainAt(const WorkList& list, size_t k, bool endMustExist, size_t* end) const;
    int blockEndWalk(const WorkList& list, size_t k, const PairItem& item) const;
    bool branchCheck(WorkList& list, const PairItem& item) const;
    int forwardBranchScan(int32_t from, uint32_t word, const PairItem& item, WorkList& list) const;
    int backwardBranchScan(int32_t from, uint32_t word, const PairItem& item, WorkList& list) const;
    const PairItem* itemOf(uint32_t word) const;

    Lang::Language& language_;
    Document& document_;
    Lang::TokenClassStore* classes_;
    Lang::Pair* rules_;
    std::unique_ptr<AdaptiveRunStyles> runs_;
    uint32_t tagCounter_ = 0;
    bool resume_ = false;
    const std::atomic<uint8_t>* cancel_ = nullptr;
    std::unordered_map<uint64_t, std::vector<PairItem*>> itemCache_;
    std::unique_ptr<MatchContext> context_;
    // The answer of the last query.
    int32_t cachedRun_ = -1;
    uint8_t cachedStatus_ = Unknown;
    std::vector<Part> cachedParts_;
};

// The factory that the language features install for pair engines.
std::unique_ptr<LanguageEngine> createPairEngine(Lang::Language& language, Document& document,
                                                 Lang::TokenClassStore* classes);
