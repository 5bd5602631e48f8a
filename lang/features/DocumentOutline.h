#pragma once

#include "text/document/LanguageEngine.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Document;
class DocumentTokenClasses;
class TreeItem;
struct MatchContext;

namespace Lang {

class Language;
class Outline;
class OutlineItemLayer;
class OutlineLayers;
class OutlineTreeModel;
class TokenClassStore;
struct OutlineItemValue;
struct OutlineRegionRule;
struct OutlineRule;

// The outline engine of one document whose language has outline rules. Its
// pass runs on the document's outline task behind the lexer and the token
// classes: it matches the outline rules into the match store (only text whose
// matches an edit cleared is matched again), then rebuilds the symbols (item
// layer) and a new tree model from the match store alone, and publishes both
// as pending under the engine's lock. A view takes the pending model and
// layer on the GUI thread; the symbol queries read the taken layer. Edits
// reach the engine while the tasks are stopped.
class DocumentOutline : public LanguageEngine {
public:
    // Null when the language's rules give no symbols.
    static std::unique_ptr<LanguageEngine> create(Language& language, Document& document,
                                                  DocumentTokenClasses* tokenClasses);

    DocumentOutline(Language& language, Document& document, TokenClassStore* tokenClasses);
    ~DocumentOutline() override;

    void pass(int64_t end, const std::atomic<uint8_t>& cancel) override;
    void invalidate(int64_t start, int64_t end) override;
    void applyLengthChange(int64_t position, int64_t delta) override;
    // The document holds the lock around these two.
    QAbstractItemModel* outlineModel() override;
    int outlineItemAt(int64_t position) override;
    void outlineItemRange(int id, int64_t* start, int64_t* end) override;

    // Makes the pending model current (with its layer) and returns the current one.
    std::shared_ptr<OutlineTreeModel> takeModel();
    // The serial of the symbol at or before the position; 0 for none.
    uint32_t serialAt(int64_t position);
    // A symbol's range (both parts of a two-part symbol); false for an unknown serial.
    bool itemRange(uint32_t serial, int64_t* start, int64_t* end);
    // Where a symbol's name starts: after leading blanks, at a tag's name; 0 for an unknown serial.
    int64_t itemNamePosition(uint32_t serial);
    QByteArray regionIcon(uint32_t code) const;
    Outline* rulesOf(int languageIndex) const;

    const OutlineLayers& layers() const { return *layers_; }
    bool incomplete() const { return incomplete_; }
    // The runs the symbol stage has walked looking for blocks' ends, so far.
    int64_t blockRunsWalked() const { return blockRunsWalked_.load(std::memory_order_relaxed); }

private:
    struct PartRange {
        int32_t first = -1;
        int32_t last = -1;
    };
    struct TreeEntry {
        int indent = -1;
        uint32_t code = 0;
        uint32_t serial = 0;
        TreeItem* item = nullptr;
    };
    enum TagResult { TagOpening = 0, TagClosing = 1, TagSelfClosing = 2, TagNameless = 3, TagInvalid = 4, TagIncomplete = 5 };
    using TokenList = std::vector<std::pair<int32_t, uint32_t>>;

    Language* languageByIndex(int index) const;
    bool cancelled();
    int32_t languageRunCount() const;
    void languageRun(int32_t run, int* index, int64_t* start, int64_t* end) const;
    bool computeScopeBits();
    const std::vector<const OutlineRule*>* ruleList(int languageIndex, uint32_t word);
    bool ruleAdmits(int languageIndex, const OutlineRule& rule, uint32_t word);
    bool scanLanguageRun(int languageIndex, int64_t from, int64_t to);
    bool scanBytes(int languageIndex, Outline& rules, int64_t p, int64_t q, int64_t to, uint32_t gap);
    int64_t scopeMatchEnd(int languageIndex, const OutlineRule& rule, int64_t at);
    // Stops the scan before a match that the end of the pass may have cut (returns false).
    bool holdBack(int64_t p, uint32_t gap);
    void lockedStore(int64_t position, int64_t length, uint32_t value, bool plain);

    // The symbol stage.
    bool rebuild();
    bool collectSymbols(Outline& rules, int languageIndex, int64_t start, int64_t end);
    bool isTokenStart(int32_t run, uint32_t code) const;
    bool startsAnotherBlockMatch(int32_t run, uint32_t code, uint32_t before) const;
    int32_t tokenEnd(int32_t run) const;
    int32_t matchPrefix(int32_t run, uint32_t code, Outline& rules, const OutlineRegionRule& region);
    int32_t matchSuffix(int32_t run, uint32_t code, Outline& rules, const OutlineRegionRule& region);
    int32_t blockEnd(int32_t run, uint32_t code, Outline& rules);
    TagResult readTag(int32_t run, TokenList* tokens, Outline& rules);
    QByteArray tagName(const TokenList& tokens) const;
    bool findTagClose(uint32_t code, TokenList* tokens, Outline& rules);
    void setItem(int64_t position, int64_t length, uint32_t code);
    void writePart(const PartRange& part, uint32_t code);
    bool buildTree();
    void treeBySyntax(Outline& rules, int languageIndex, int64_t start, int64_t end, TreeItem* root,
                      std::vector<TreeEntry>* stack);
    void treeByLevel(Outline& rules, int languageIndex, int64_t start, int64_t end, TreeItem* root,
                     std::vector<TreeEntry>* stack);
    void treeByLines(Outline& rules, int languageIndex, int64_t start, int64_t end, TreeItem* root,
                     std::vector<TreeEntry>* stack, bool paragraphs);
    int32_t regionSymbolOnLine(const OutlineItemLayer& layer, int64_t lineStart, int64_t lineEnd,
                               int64_t* lastLine) const;
    bool carriesNoIndentation(int64_t lineStart, int64_t next) const;
    TreeItem* makeTreeItem(Outline& rules, int32_t run);
    QString itemTitle(Outline& rules, int32_t run, uint32_t code, uint32_t serial);
    int32_t partLast(int32_t run) const;
    bool itemRangeUnlocked(uint32_t serial, int64_t* start, int64_t* end) const;
    uint32_t serialAtUnlocked(int64_t position) const;
    int64_t languageBlockEnd(int64_t position) const;

    Language& language_;
    Document& document_;
    TokenClassStore* tokenClasses_;
    Outline* rules_;
    std::unique_ptr<OutlineLayers> layers_;
    uint32_t serial_ = 1;
    bool incomplete_ = false;
    std::map<int32_t, int32_t> blockEnds_;
    QHash<uint64_t, std::shared_ptr<std::vector<const OutlineRule*>>> ruleLists_;
    std::unique_ptr<MatchContext> matchContext_;
    const std::atomic<uint8_t>* cancel_ = nullptr;
    std::atomic<int64_t> blockRunsWalked_{0};
    // Where a pass that ends short of the text ends (a step behind the lexer),
    // and whether it stopped before a match that end may have cut.
    int64_t passEnd_ = INT64_MAX;
    bool heldBack_ = false;
    std::shared_ptr<OutlineTreeModel> model_;
    std::shared_ptr<OutlineTreeModel> pendingModel_;
    // Models the views no longer get, dropped outside the lock.
    std::vector<std::shared_ptr<OutlineTreeModel>> retired_;
};

} // namespace Lang
