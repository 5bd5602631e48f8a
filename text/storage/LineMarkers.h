#pragma once

#include "text/storage/GapBuffer.h"

#include <cstdint>

// The markers of one line (bookmarks, breakpoints, ...), newest first. Each
// marker has a number 0-31 and a handle that stays valid while it moves with
// its line.
class LineMarkerList {
public:
    struct Marker {
        int32_t handle;
        int32_t number;
        Marker* next;
    };

    LineMarkerList() = default;
    ~LineMarkerList();
    LineMarkerList(const LineMarkerList&) = delete;
    LineMarkerList& operator=(const LineMarkerList&) = delete;

    int32_t markerMask() const;
    void add(int32_t handle, int32_t number);
    // Removes the first marker with the number, or all of them; true when any went.
    bool remove(int32_t number, bool all);
    bool removeHandle(int32_t handle);
    bool contains(int32_t handle) const;
    bool isEmpty() const { return head_ == nullptr; }
    // Moves every marker of other to the front of this list.
    void takeFront(LineMarkerList& other);
    const Marker* first() const { return head_; }

private:
    Marker* head_ = nullptr;
};

// The markers of every line of a document. The table stays empty, and costs
// nothing, until the first marker is added, and reaches only as far as the
// last line that had a marker: lines past its end have none. The storage keeps
// the line count and the slots in step with the lines (see CSuperBufferBase).
// The count is 64-bit like every line number; a slot index is 32-bit, so a
// marker on a line from 2^31 - 1 on is refused. GUI thread only.
class LineMarkers {
public:
    LineMarkers() = default;
    ~LineMarkers();
    LineMarkers(const LineMarkers&) = delete;
    LineMarkers& operator=(const LineMarkers&) = delete;

    int64_t lines() const { return lines_; }
    void setLines(int64_t lines) { lines_ = lines; }
    void addLines(int64_t delta) { lines_ += delta; }
    bool isEmpty() const { return table_.isEmpty(); }
    int32_t tableLength() const { return table_.length(); }

    int32_t markerMask(int64_t line) const;
    int64_t markerNext(int64_t line, int32_t mask) const;
    // The new marker's handle, or -1 for a line that does not exist or that
    // the table cannot reach.
    int32_t addMarker(int64_t line, int32_t number);
    // Number -1 removes every marker of the line.
    bool deleteMarker(int64_t line, int32_t number, bool all);
    bool deleteAllMarkers(int32_t number);
    int64_t lineFromHandle(int32_t handle) const;
    int64_t deleteMarkerHandle(int32_t handle);
    // Moves the markers of line + 1 to the front of line's list.
    void mergeMarkers(int64_t line);
    void insertLines(int64_t line, int64_t count);
    void deleteLines(int64_t line, int64_t count);
    void clear();
    const LineMarkerList* markersOf(int64_t line) const { return table_.valueAt(line); }

private:
    void freeSlot(int64_t line);

    int64_t lines_ = 0;
    GapBuffer<LineMarkerList*> table_;
    int32_t handleCounter_ = 1;
};
