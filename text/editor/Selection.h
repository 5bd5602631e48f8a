#pragma once

#include "text/editor/SelectionRange.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

class Uint8RunStyles;

// The ranges of one editor: carets, stream and column selections, ordered by
// the operations that need order, with one main range. Owned by the Editor;
// GUI thread only, not locked. Document edits reach it through moveForChange;
// commands change it inside a SelectionChangeGuard, which keeps changeDepth and
// normalises at its outermost entry and exit.
//
// With many normalised ranges an edit moves only the ranges it touches and
// records one shift for those behind it (the pending shift); every read of a
// range applies the shift up to that range first.
class Selection {
public:
    // What the selection needs of its editor, its document and the display
    // lines. The Editor implements it; tests give a small stand-in.
    class Host {
    public:
        virtual ~Host() = default;
        virtual int64_t documentLength() const = 0;
        virtual int64_t lineFromPosition(int64_t position) const = 0;
        virtual int64_t positionFromLine(int64_t line) const = 0;
        // The end of a line's text, before its line end.
        virtual int64_t lineEnd(int64_t line) const = 0;
        virtual int64_t lineCount() const = 0;
        virtual int64_t displayLineCount() const = 0;
        virtual int64_t displayLineFromPosition(const SelectionPosition& position) const = 0;
        virtual double xFromPosition(const SelectionPosition& position) const = 0;
        // The position at x on a display line, keeping virtual space (lookup mode 2).
        virtual SelectionPosition positionInDisplayLine(int64_t displayLine, double x) const = 0;
        // The editor's fixed-width (hex) mode.
        virtual bool isFixedWidth() const = 0;
        // The display-line model's wrap mode (0 when lines are not wrapped).
        virtual int32_t wrapMode() const = 0;
    };

    // Bits of state().
    enum StateBit : uint8_t { Normalised = 1, Ordered = 2, OrderKnown = 4 };

    // The host is not owned and must outlive the selection.
    explicit Selection(Host* host);
    ~Selection();

    Host* host() const { return host_; }

    int rangeCount() const { return static_cast<int>(ranges_.size()); }
    int mainIndex() const;
    // Sets the main index when it is below the count; returns the count.
    int setMainIndex(uint32_t index);
    SelectionRange mainRange() const;
    SelectionPosition mainCaret() const;
    SelectionPosition mainAnchor() const;
    SelectionRange rangeAt(uint32_t index, bool clamp = true) const;

    // Accessors by index; the index is clamped to the last range.
    SelectionPosition startAt(uint32_t index) const;
    SelectionPosition endAt(uint32_t index) const;
    SelectionPosition caretAt(uint32_t index) const;
    SelectionPosition anchorAt(uint32_t index) const;
    int64_t caretPositionAt(uint32_t index) const { return caretAt(index).position(); }
    int64_t anchorPositionAt(uint32_t index) const { return anchorAt(index).position(); }
    int64_t caretVirtualSpaceAt(uint32_t index) const { return caretAt(index).virtualSpace(); }
    int64_t anchorVirtualSpaceAt(uint32_t index) const { return anchorAt(index).virtualSpace(); }
    double caretXAt(uint32_t index) const { return caretAt(index).x(); }
    double anchorXAt(uint32_t index) const { return anchorAt(index).x(); }
    // Writes one range in place (index clamped); the caller keeps the order
    // and groups sound.
    void setRangeAt(uint32_t index, const SelectionRange& range);

    bool isEmpty(bool withVirtualSpace = true) const;
    bool rangeIsEmpty(const SelectionRange& range, bool withVirtualSpace) const;
    bool isSingle() const;
    bool isRectangular() const;
    bool isColumnOnOneLine(const SelectionRange& range) const;
    bool inMainGroup(uint32_t index) const;
    bool sameGroupAsMain(const SelectionRange& range) const;
    bool isOrdered() const;
    bool contains(const SelectionPosition& position) const;
    bool hasCaretIn(const SelectionRange& range) const;
    bool intersects(const SelectionPosition& from, const SelectionPosition& to) const;
    std::vector<SelectionRange> rangesIn(const SelectionPosition& from, const SelectionPosition& to) const;
    // Index span [first, last) of the ranges that may meet from..to.
    std::pair<int, int> candidateRanges(int64_t from, int64_t to) const;
    // Value 1 on every line that a range meeting the filter touches (every
    // range when the filter is not valid).
    std::unique_ptr<Uint8RunStyles> touchedLines(bool byDisplayLines, const SelectionRange& filter) const;
    std::vector<SelectionRange> copyRanges() const;

    void setSingle(SelectionRange range);
    int addRange(SelectionRange range);
    int replaceMainGroup(const SelectionRange& range);
    void addColumn(int64_t firstDisplayLine, int64_t lastDisplayLine, int64_t groupId, double x);
    int lockSelection();
    void dropRange(uint32_t index);
    void keepMainOnly();
    void collapseToCarets();
    void exchangeCaretAnchor();
    void switchStreamColumn();
    int splitIntoLines();
    int invert();
    void activateNextGroup();
    void activatePreviousGroup();

    bool multipleCaret() const { return multipleCaret_; }
    void setMultipleCaret(bool on) { multipleCaret_ = on; }
    bool virtualSpaceEnabled() const { return virtualSpaceEnabled_; }
    void setVirtualSpaceEnabled(bool on);
    void reduceVirtualSpaceAt(const SelectionPosition& position);
    void resetX();

    void normalise(bool expandColumns);
    void moveForChange(const SelectionPosition& start, int64_t inserted, int64_t deleted, bool grow);
    void applyPendingShift(uint32_t limit) const;
    void flushPendingShift() const;
    void expandColumn(SelectionRange range, std::vector<SelectionRange>& out, int64_t firstDisplayLine,
                      int64_t lastDisplayLine) const;
    void dropVirtualSpace(SelectionRange& range, bool endIsCaret) const;
    bool isFixedWidth() const;
    int32_t wrapMode() const;

    // The packed byte form kept with undo actions and saved view state.
    void serialize(QByteArray& out) const;
    QByteArray serialize() const;
    // Replaces the ranges, state, nextGroupId and mainIndex by those of the
    // bytes. Damaged bytes, and bytes that reach beyond the host's document,
    // leave the selection as it was and answer false with a message in *error.
    // Order marks that the ranges do not bear out are dropped.
    bool restore(const QByteArray& bytes, QString* error = nullptr);

    // Fields kept for the guards and the byte form.
    bool trackChanges() const { return trackChanges_; }
    void setTrackChanges(bool on) { trackChanges_ = on; }
    int32_t changeDepth() const { return changeDepth_; }
    void setChangeDepth(int32_t depth) { changeDepth_ = depth; }
    uint8_t state() const { return state_; }
    // Clears normalised, ordered and orderKnown and the pending shift (the
    // outermost exit of a selection change).
    void clearNormalised();
    int64_t nextGroupId() const { return nextGroupId_; }
    int64_t pendingShift() const { return pendingShift_; }
    int32_t pendingFrom() const { return pendingFrom_; }
    // The stored ranges as they are, without applying the pending shift.
    const std::deque<SelectionRange>& rawRanges() const { return ranges_; }

private:
    friend class SelectionBytes;

    int clampedIndex(uint32_t index) const;
    const SelectionRange& exactRange(uint32_t index) const;
    void fillX(SelectionRange& range) const;
    int64_t displayLineOf(const SelectionPosition& position) const;
    bool mergeOverlapping(std::deque<SelectionRange>& list) const;
    bool mergeTwo(SelectionRange& a, SelectionRange& b) const;
    int64_t newGroupId();
    void clearPending() const;

    Host* host_;
    bool trackChanges_ = true;
    int32_t changeDepth_ = 0;
    mutable uint8_t state_ = 0;
    mutable int64_t pendingShift_ = 0;
    mutable int32_t pendingFrom_ = -1;
    int64_t nextGroupId_ = 0;
    int32_t mainIndex_ = 0;
    bool multipleCaret_ = true;
    bool virtualSpaceEnabled_ = false;
    // Mutable so that reads can apply the pending shift.
    mutable std::deque<SelectionRange> ranges_;
};
