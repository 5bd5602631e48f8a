#pragma once

#include "text/editor/TextChangeWatcher.h"
#include "text/editor/SelectionRange.h"

#include <cstdint>
#include <utility>
#include <vector>

class Document;

// What an editor remembers between find requests: where an incremental search
// began and the ranges of an in-selection search. The scope's ranges follow
// the document's changes (it watches the document itself), so that replacing
// inside a scope keeps the scope over the same text. Owned by the Editor,
// made on demand and dropped when it holds nothing; GUI thread only.
class FindState final : public TextChangeWatcher {
public:
    using Range = std::pair<int64_t, int64_t>;

    explicit FindState(Document* document);
    ~FindState() override;
    FindState(const FindState&) = delete;
    FindState& operator=(const FindState&) = delete;

    Document* document() const { return document_; }
    bool hasStartRange() const { return startRange_.anchor().position() >= 0; }
    const SelectionRange& startRange() const { return startRange_; }
    void setStartRange(const SelectionRange& range) { startRange_ = range; }
    void clearStartRange() { startRange_ = SelectionRange(SelectionPosition(-1), SelectionPosition(-1), 0); }

    // Sorted, with touching ranges merged.
    const std::vector<Range>& scope() const { return scope_; }
    void setScope(std::vector<Range> ranges);
    void clearScope() { scope_.clear(); }
    // Whether one scope range holds [start, end] (both ends included).
    bool scopeHolds(int64_t start, int64_t end) const;
    bool holdsNothing() const { return scope_.empty() && !hasStartRange(); }

    // ---- TextChangeWatcher
    void documentDestroyed(Document* document) override;
    void changed(const ChangeRecord& change) override;

private:
    Document* document_;
    SelectionRange startRange_{SelectionPosition(-1), SelectionPosition(-1), 0};
    std::vector<Range> scope_;
};
