#pragma once

#include <cstdint>
#include <memory>

class StorageHost;
class Uint64RunStyles;

// A 64-bit attribute per character (colours and renditions of text that came
// from a terminal screen), as runs over the text positions. Created by the
// document on its first non-zero attribute; follows every change of the text.
// GUI thread only.
class AttributeLayer {
public:
    static constexpr int kRangeEvent = 1035;

    AttributeLayer(StorageHost* document, int64_t length);
    ~AttributeLayer();

    // Sets the value over [position, position + length), and clears the
    // underline colours there; the document's watchers hear of a change.
    // Returns whether anything changed.
    bool fillRange(int64_t position, uint64_t value, int64_t length);
    uint64_t valueAt(int64_t position) const;
    // An underline's own colour, as the foreground field of a value keeps
    // it; 0 (everywhere until one is set) for the text's colour.
    void fillUnderlineRange(int64_t position, uint64_t colour, int64_t length);
    uint64_t underlineAt(int64_t position) const;
    // The run of the same value and underline colour around the position.
    void runAround(int64_t position, int64_t* start, int64_t* end) const;
    int32_t runCount() const;
    int32_t runFromPosition(int64_t position) const;
    uint64_t runValue(int32_t run) const;
    // [runStart, runEnd) of a run.
    int64_t runStart(int32_t run) const;
    int64_t runEnd(int32_t run) const;
    void setRunValue(int32_t run, uint64_t value);
    int64_t length() const;
    // Replaced and inserted text carries no attribute.
    void followChange(int64_t position, int64_t insertedLength, int64_t deletedLength);

private:
    StorageHost* document_;
    std::unique_ptr<Uint64RunStyles> values_;
    std::unique_ptr<Uint64RunStyles> underlines_; // made with the first colour
};
