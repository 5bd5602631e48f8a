#pragma once

#include <cstdint>
#include <memory>

class Uint32RunStyles;
class Uint64RunStyles;

namespace Lang {

class Outline;

// What an item layer holds at a position: the item code of the symbol part
// there and the symbol's serial (0 outside every symbol).
struct OutlineItemValue {
    uint32_t code = 0;
    uint32_t serial = 0;
    bool operator==(const OutlineItemValue& other) const { return code == other.code && serial == other.serial; }
    bool operator!=(const OutlineItemValue& other) const { return !(*this == other); }
};

// One item layer of the outline engine: per position the symbol part there.
// Narrow, each run holds serial << 13 | the item code's id in the rule set;
// it widens for good to code | serial << 32 once a serial or an id no longer
// fits. Owned by the engine's layer slots.
class OutlineItemLayer {
public:
    static constexpr uint32_t kMaxNarrowSerial = 0x7FFFF;
    static constexpr uint32_t kMaxNarrowId = 8191;

    OutlineItemLayer(int64_t length, Outline& rules);
    ~OutlineItemLayer();
    OutlineItemLayer(const OutlineItemLayer&) = delete;
    OutlineItemLayer& operator=(const OutlineItemLayer&) = delete;

    bool narrow() const { return narrow_ != nullptr; }
    int32_t runFromPosition(int64_t position) const;
    int32_t runCount() const;
    int64_t runStart(int32_t run) const;
    int64_t runEnd(int32_t run) const;
    OutlineItemValue itemAt(int32_t run) const;
    // Writes the value over the range, widening first when it does not fit narrow.
    void fill(int64_t position, int64_t length, const OutlineItemValue& value);
    void applyLengthChange(int64_t position, int64_t delta);
    // Where the text the layer was built from stops being matched (the
    // outline fills in behind the lexer); INT64_MAX once all of it was.
    int64_t matchedEnd() const { return matchedEnd_; }
    void setMatchedEnd(int64_t end) { matchedEnd_ = end; }

private:
    void widen();

    Outline& rules_;
    std::unique_ptr<Uint32RunStyles> narrow_;
    std::unique_ptr<Uint64RunStyles> wide_;
    int64_t matchedEnd_ = INT64_MAX;
};

} // namespace Lang
