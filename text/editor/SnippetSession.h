#pragma once

#include "text/editor/SnippetGroup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Document;

// The live tab stops of the snippets inserted into one document while the
// user fills them in. Nested expansions add groups that are visited before
// the rest of the outer snippet. The session follows every change of its
// document (onModified) so its ranges stay on the text they mark; the holder
// that watches the document ends it when a change falls outside every stop.
// GUI thread only.
class SnippetSession {
public:
    struct Entry {
        SnippetGroup* group = nullptr;
        std::string name;
    };
    using Range = std::pair<int64_t, int64_t>;

    explicit SnippetSession(Document* document) : document_(document) {}
    SnippetSession(const SnippetSession&) = delete;
    SnippetSession& operator=(const SnippetSession&) = delete;

    // Replaces [start, end) by the expanded UTF-8 snippet text and records its
    // stops; false for an empty text, or when appending without a group, or
    // when the document refused the change.
    bool insertSnippet(int64_t start, int64_t end, bool appendToLastGroup, const std::string& text);
    // Moves index to the next (or previous) stop that still has ranges and
    // answers the ranges of that stop in its group; empty when there is none.
    std::vector<Range> stopRanges(int32_t& index, bool forward) const;
    bool containsRange(int64_t a, int64_t b) const;
    void onModified(int64_t position, int64_t inserted, int64_t deleted);
    void clear();

    int32_t& current() { return current_; }
    int32_t current() const { return current_; }
    const std::vector<Entry>& stopOrder() const { return stopOrder_; }
    const std::vector<std::unique_ptr<SnippetGroup>>& groups() const { return groups_; }
    bool plainShift() const { return plainShift_; }
    void setPlainShift(bool on) { plainShift_ = on; }
    // The session was ended by a change while an insertion was under way.
    bool ended() const { return ended_; }
    void setEnded() { ended_ = true; }

private:
    bool ownsGroup(const SnippetGroup* group) const;
    bool isAncestor(const SnippetGroup* group, const SnippetGroup* of) const;
    void shiftPlain(int64_t position, int64_t inserted, int64_t deleted);

    Document* document_;
    bool plainShift_ = false;
    bool ended_ = false;
    int32_t current_ = -1;
    std::vector<Entry> stopOrder_;
    std::vector<std::unique_ptr<SnippetGroup>> groups_;
};
