#pragma once

#include "text/editor/SelectionPosition.h"

#include <cstdint>

// A caret and an anchor with a selection type and a group id. A column range
// holds two corners of a rectangle. The equality and order look at start, end
// and type; the group id is ignored. Plain value type.
class SelectionRange {
public:
    // Selection types, the values of the program's SelectionType (3 is never made).
    enum Type : int { Caret = 0, StreamSelection = 1, ColumnSelection = 2 };
    static constexpr int64_t kMaxGroupId = 0x3FFFFFFF;

    // Invalid: both positions -1, type 0.
    SelectionRange() = default;
    explicit SelectionRange(const SelectionPosition& position);
    explicit SelectionRange(int64_t position);
    SelectionRange(const SelectionPosition& anchor, const SelectionPosition& caret, int type);
    SelectionRange(int64_t anchor, int64_t caret, int type);

    int type() const { return static_cast<int>(word_ >> 30); }
    void setType(int type);
    int64_t groupId() const { return static_cast<int64_t>(word_ & 0x3FFFFFFFu); }
    void setGroupId(int64_t groupId);
    bool isColumn() const { return type() == ColumnSelection; }

    const SelectionPosition& caret() const { return caret_; }
    const SelectionPosition& anchor() const { return anchor_; }
    SelectionPosition& caret() { return caret_; }
    SelectionPosition& anchor() { return anchor_; }
    // The lesser end; the anchor when both compare equal.
    const SelectionPosition& start() const { return caret_ < anchor_ ? caret_ : anchor_; }
    const SelectionPosition& end() const { return caret_ < anchor_ ? anchor_ : caret_; }
    SelectionPosition& start() { return caret_ < anchor_ ? caret_ : anchor_; }
    SelectionPosition& end() { return caret_ < anchor_ ? anchor_ : caret_; }
    int64_t startPosition() const { return start().position(); }
    int64_t endPosition() const { return end().position(); }

    bool isEmpty(bool withVirtualSpace = true) const;
    bool isValid() const { return caret_.isValid() && anchor_.isValid(); }
    int64_t length() const;

    bool operator==(const SelectionRange& other) const;
    bool operator!=(const SelectionRange& other) const { return !(*this == other); }
    bool operator<(const SelectionRange& other) const;

    bool includes(const SelectionPosition& p) const { return start() <= p && p <= end(); }
    bool contains(const SelectionPosition& p) const { return start() <= p && p < end(); }
    bool includesRange(const SelectionRange& r) const { return includes(r.start()) && includes(r.end()); }
    bool containsRange(const SelectionRange& r) const { return contains(r.start()) && contains(r.end()); }
    // The closed span a..b (either order) and start..end share a point.
    bool meets(const SelectionPosition& a, const SelectionPosition& b) const;
    bool overlaps(const SelectionPosition& a, const SelectionPosition& b) const;
    bool overlaps(const SelectionRange& r) const { return overlaps(r.start(), r.end()); }

    // Both positions -1; type and group kept.
    void invalidate();
    void clearVirtualSpace();
    void resetX();
    void swap();
    void setCaret(const SelectionPosition& caret) { caret_ = caret; }
    void setAnchor(const SelectionPosition& anchor) { anchor_ = anchor; }
    void setCaretPosition(int64_t position) { caret_.setPosition(position); }
    void setAnchorPosition(int64_t position) { anchor_.setPosition(position); }
    void setCaretVirtualSpace(int64_t count) { caret_.setVirtualSpace(count); }
    void setAnchorVirtualSpace(int64_t count) { anchor_.setVirtualSpace(count); }
    void setCaretX(double x) { caret_.setX(x); }
    void setAnchorX(double x) { anchor_.setX(x); }
    void addToCaret(int64_t delta) { caret_.add(delta); }
    void addToAnchor(int64_t delta) { anchor_.add(delta); }

    // A modification moves the range; an insertion at its start moves it whole.
    void moveForChange(const SelectionPosition& start, int64_t inserted, int64_t deleted);
    // A modification moves the range; insertions at its edges are taken in.
    void growForChange(const SelectionPosition& start, int64_t inserted, int64_t deleted);

    // The 32-bit word of type and group as the selection bytes keep it.
    uint32_t packedWord() const { return word_; }

private:
    uint32_t word_ = 0; // type times 0x40000000 plus groupId
    SelectionPosition caret_;
    SelectionPosition anchor_;
};
