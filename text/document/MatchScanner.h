#pragma once

#include "text/document/DocumentRegex.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class Document;
class Uint8SkipRunStyles;
struct MatchContext;
struct TaskRecord;
class DeluxeRegex;

// Finds every match of up to fifteen patterns in the whole document on a
// worker thread and keeps the result as runs of mark bytes over the text:
// bits 0-3 the pattern id, bits 4-5 the state (0 unscanned, 1 scanned without
// match, 2 a match), bits 6-7 a rolling counter that keeps adjacent matches of
// one pattern apart. Scans in steps that any edit can stop, resumes where it
// stopped, and after an edit rescans only what the edit touched (from the
// start of its line, widened by the patterns' line context).
//
// The pattern list, the marks, the ranges still to rescan and the pending
// notification are guarded by mutex(); the positions are atomics.
class MatchScanner {
public:
    using Regex = std::shared_ptr<DeluxeRegex>;
    static constexpr int64_t kStep = 40960;
    static constexpr int64_t kSlice = 2048;
    static constexpr uint8_t kNoMatchMark = 0x10;

    MatchScanner(Document* document, TaskRecord* task, int slot);
    ~MatchScanner();
    MatchScanner(const MatchScanner&) = delete;
    MatchScanner& operator=(const MatchScanner&) = delete;

    int slot() const { return slot_; }
    void addPattern(const Regex& pattern, int32_t contextLines);
    void removePatterns(int id);
    bool hasPattern() const;
    bool hasOnlyPattern(const Regex& pattern) const;
    size_t patternCount() const;
    int32_t contextLines() const { return contextLines_; }
    void setPriorityRange(int64_t start, int64_t end);
    void clearPriorityRange();
    bool priorityRange(int64_t* start, int64_t* end) const;
    void invalidateRange(int64_t start, int64_t end);
    int64_t lowerProgress(int64_t position);
    int64_t progress() const { return progress_.load(std::memory_order_acquire); }
    // Follows a length change of the text (GUI thread, no scan running).
    void applyLengthChange(int64_t position, int64_t delta);
    // The body of the scanner's task; false when there was nothing to do or it was stopped.
    bool run();
    // Copies the marks of the runs from the one at from to the one at to.
    void copyMarks(int64_t from, int64_t to, Uint8SkipRunStyles* target);
    // (count, index of the match that holds the current range) once the whole
    // document is scanned; (-1, -1) while the scan is under way; (0, -1) with
    // no pattern or unreadable text. Scope ranges, when given, limit the count.
    std::pair<int64_t, int64_t> matchCount(int64_t currentStart, int64_t currentEnd,
                                           const std::vector<std::pair<int64_t, int64_t>>* scopes);
    // The start of the first match run at or after the run at position; -1 when none.
    int64_t nextMatch(int64_t position);
    uint8_t markAt(int64_t position);
    // Bytes the patterns' searches have passed over looking for the strings
    // their matches need, since this scan began (a measure of its work, to
    // be read once the scan has ended).
    int64_t literalBytesScanned() const;
    std::recursive_mutex& mutex() const { return mutex_; }

private:
    struct Pattern {
        Regex regex;
        uint8_t mark;
        int32_t contextLines;
    };

    void recomputeContextLines();
    void reportWholeDocument();
    void endOfScanCheck();
    bool isPrefixScan(int64_t from, int64_t to);
    bool scanRange(int64_t to, std::atomic<int64_t>& position);
    bool pass(int64_t from, int64_t to, std::atomic<int64_t>& position);
    bool repairRange(int64_t from, int64_t to, std::atomic<int64_t>& position);
    // The match at or after position within limit: start and end, or false.
    bool findMatch(int64_t position, int64_t limit, int64_t* start, int64_t* end, uint8_t* mark);
    void mark(int64_t position, int64_t length, uint8_t value, int64_t limit);
    void addPending(int64_t start, int64_t end);
    void flushPending();
    void addDirty(int64_t start, int64_t end);
    bool cancelled() const;

    Document* document_;
    TaskRecord* task_;
    int slot_;
    std::unique_ptr<Uint8SkipRunStyles> marks_;
    std::vector<Pattern> patterns_;
    std::atomic<int64_t> progress_{0};
    int64_t priorityStart_ = -1;
    int64_t priorityEnd_ = -1;
    std::atomic<int64_t> priorityProgress_{0};
    int32_t contextLines_ = -1;
    uint8_t nextId_ = 1;
    uint8_t counter_ = 0;
    std::unique_ptr<MatchContext> context_;
    // What each pattern's search learnt of where the string its matches need
    // lies, kept from step to step of one scan: an edit or a new pattern
    // stops the scan before the text or the list changes, and each scan
    // begins with none.
    std::vector<DocumentRegex::LiteralMemo> memos_;
    int64_t pendingStart_ = -1;
    int64_t pendingEnd_ = -1;
    // Ranges that may hold unscanned runs: what the repair pass visits, so that
    // it never walks the runs of the whole text.
    std::map<int64_t, int64_t> dirty_;
    mutable std::recursive_mutex mutex_;
};
