#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Names what ran on the GUI thread during a long turn of its event loop: every
// event the application hands out is noted with its time, and a heartbeat that
// comes late prints the events of the gap with how long each held the thread,
// beside the thread's own CPU time and its wait for a CPU over the gap (the
// rest it was blocked). Times are CLOCK_MONOTONIC, as perf stamps its samples
// with -k mono. At the end, the totals per kind of event.
class StallLog : public QObject {
public:
    // Events whose own CPU time passes slowCpuMs (when above 0) are printed too.
    StallLog(int64_t thresholdMs, int64_t slowCpuMs);
    ~StallLog() override;
    // Called by the heartbeat on each beat.
    void beat();
    // Notes a piece of work that is not an event (the bench's own checks).
    void note(const char* what);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        int64_t ns;
        int64_t cpuNs;
        const char* receiver;
        int type;
    };
    void record(const char* receiver, int type);
    void report(int64_t now);
    void printTotals() const;

    int64_t thresholdNs_;
    int64_t slowCpuNs_;
    std::vector<Entry> ring_;
    uint64_t next_ = 0;
    int64_t lastFaults_ = 0;
    int64_t lastBeat_ = 0;
    int64_t lastCpu_ = 0;
    int64_t lastRunWait_ = 0;
    // Per receiver class and event type: how many, how long they held the
    // thread, their CPU time, the longest CPU time of one and the page faults.
    struct Total {
        int64_t count = 0;
        int64_t heldNs = 0;
        int64_t cpuNs = 0;
        int64_t longestCpuNs = 0;
        int64_t faults = 0;
    };
    std::map<std::pair<const char*, int>, Total> totals_;
};
