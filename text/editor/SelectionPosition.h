#pragma once

#include <cstdint>

// One end of a selection range: a document position, the columns it stands
// beyond the end of its line (virtual space), whether it belongs to the end of
// the earlier display line at a wrap point, and a cached x coordinate.
// Comparisons look only at the position and the virtual space.
// Plain value type; used by SelectionRange, Selection and the Editor.
class SelectionPosition {
public:
    static constexpr int64_t kMaxVirtualSpace = 0x3FFFFFFF;

    SelectionPosition() = default;
    // The virtual space is clamped to 0..kMaxVirtualSpace.
    explicit SelectionPosition(int64_t position, int64_t virtualSpace = 0, bool atWrapEnd = false);

    int64_t position() const { return position_; }
    int64_t virtualSpace() const { return static_cast<int64_t>(word_ >> 1); }
    bool atWrapEnd() const { return (word_ & 1u) != 0; }
    double x() const { return x_; }
    bool hasVirtualSpace() const { return (word_ >> 1) != 0; }
    bool isValid() const { return position_ >= 0; }

    void setPosition(int64_t position, bool resetX = true);
    // Returns the old atWrapEnd flag.
    bool setVirtualSpace(int64_t count, bool resetX = true);
    void setAtWrapEnd(bool atWrapEnd);
    void setX(double x) { x_ = x; }
    void resetX() { x_ = -1.0; }
    // Moves the position by delta, never below 0.
    void add(int64_t delta);
    void addVirtualSpace(int64_t delta, bool resetX = true);
    // Drops the virtual space; x is kept when there was none.
    void clearVirtualSpace();

    // Follows a modification at start that deleted `deleted` bytes and
    // inserted `inserted` bytes (both 0 or more).
    void moveForChange(const SelectionPosition& start, int64_t inserted, int64_t deleted);

    bool operator==(const SelectionPosition& other) const
    {
        return position_ == other.position_ && virtualSpace() == other.virtualSpace();
    }
    bool operator!=(const SelectionPosition& other) const { return !(*this == other); }
    bool operator<(const SelectionPosition& other) const
    {
        return position_ < other.position_ || (position_ == other.position_ && virtualSpace() < other.virtualSpace());
    }
    bool operator>(const SelectionPosition& other) const { return other < *this; }
    bool operator<=(const SelectionPosition& other) const { return !(other < *this); }
    bool operator>=(const SelectionPosition& other) const { return !(*this < other); }

private:
    static uint32_t clampVirtualSpace(int64_t count);

    uint32_t word_ = 0; // virtual space times 2 plus atWrapEnd
    int64_t position_ = -1;
    double x_ = -1.0;
};
