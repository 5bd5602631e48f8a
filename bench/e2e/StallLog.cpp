/*
 * Measures what holds the GUI thread. An application-wide event filter and explicit notes append
 * timestamped entries to a ring, and an entry counts as running until the next one begins, so its
 * cost is known only then. A late beat prints the longest-held entries since the previous beat;
 * the totals follow on destruction. CPU time, run-queue wait and faults are read for the calling
 * thread, so construction, events and beats must share one thread.
 */
#include "StallLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// next_ counts up without wrapping and is reduced modulo this size on access, so entry 16384
// overwrites slot 0.
constexpr size_t ringSize = 1 << 14;

int64_t clockNs(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t threadPageFaults()
{
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The calling thread's time spent waiting on a run queue, from its schedstat.
int64_t runQueueWaitNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The wait is the second field: "500 120 7" gives 120. A missing field reads as 0.
    return stat.readAll().split(' ').value(1).toLongLong();
}

} // namespace

StallLog::StallLog(int64_t thresholdMs, int64_t slowCpuMs)
    : thresholdNs_(thresholdMs * 1000000)
    , slowCpuNs_(slowCpuMs * 1000000)
    , ring_(ringSize)
{
    QCoreApplication::instance()->installEventFilter(this);
    lastBeat_ = clockNs(CLOCK_MONOTONIC);
    lastCpu_ = clockNs(CLOCK_THREAD_CPUTIME_ID);
    lastRunWait_ = runQueueWaitNs();
}

StallLog::~StallLog()
{
    QCoreApplication::instance()->removeEventFilter(this);
    printTotals();
}

bool StallLog::eventFilter(QObject* watched, QEvent* event)
{
    record(watched->metaObject()->className(), int(event->type()));
    return false;
}

// Only the pointer is kept, and totals are keyed by pointer, not by text, so what must outlive the
// log, as a string literal does.
void StallLog::note(const char* what) { record(what, -1); }

void StallLog::record(const char* receiver, int type)
{
    const int64_t now = clockNs(CLOCK_MONOTONIC);
    const int64_t cpu = clockNs(CLOCK_THREAD_CPUTIME_ID);
    const int64_t faults = threadPageFaults();
    // Closes the previous entry: begun at 10 ms and followed at 18 ms, it is charged 8 ms held,
    // idle sleep included. An event delivered inside another one ends the outer entry in the same
    // way.
    if (next_ > 0) {
        const Entry& previous = ring_[(next_ - 1) % ringSize];
        Total& total = totals_[{previous.receiver, previous.type}];
        ++total.count;
        total.heldNs += now - previous.ns;
        total.cpuNs += cpu - previous.cpuNs;
        total.longestCpuNs = std::max(total.longestCpuNs, cpu - previous.cpuNs);
        total.faults += faults - lastFaults_;
        if (slowCpuNs_ > 0 && cpu - previous.cpuNs > slowCpuNs_)
            std::fprintf(stderr, "slow %.6f..%.6f: cpu %.1f ms %s event %d\n", previous.ns / 1e9, now / 1e9,
                (cpu - previous.cpuNs) / 1e6, previous.receiver, previous.type);
    }
    ring_[next_++ % ringSize] = {now, cpu, receiver, type};
    lastFaults_ = faults;
}

void StallLog::beat()
{
    const int64_t now = clockNs(CLOCK_MONOTONIC);
    // The report needs the previous beat's baselines, so they move on only after it.
    if (now - lastBeat_ > thresholdNs_)
        report(now);
    lastBeat_ = now;
    lastCpu_ = clockNs(CLOCK_THREAD_CPUTIME_ID);
    lastRunWait_ = runQueueWaitNs();
}

void StallLog::report(int64_t now)
{
    const int64_t cpu = clockNs(CLOCK_THREAD_CPUTIME_ID) - lastCpu_;
    const int64_t wait = runQueueWaitNs() - lastRunWait_;
    const int64_t gap = now - lastBeat_;
    std::fprintf(stderr, "stall %.6f..%.6f: %lld ms, cpu %lld ms, run-queue wait %lld ms, blocked %lld ms\n",
        lastBeat_ / 1e9, now / 1e9, (long long)(gap / 1000000), (long long)(cpu / 1000000),
        (long long)(wait / 1000000), (long long)((gap - cpu - wait) / 1000000));
    // The entries of the gap, each held until the next one began.
    std::vector<std::pair<int64_t, Entry>> held;
    // After 20000 entries the oldest still in the ring is number 3616.
    const uint64_t first = next_ > ringSize ? next_ - ringSize : 0;
    for (uint64_t k = next_; k > first; --k) {
        const Entry& entry = ring_[(k - 1) % ringSize];
        // The newest entry is still open and ends now; an older one ends where its successor
        // starts.
        const int64_t end = k == next_ ? now : ring_[k % ringSize].ns;
        const int64_t endCpu = k == next_ ? clockNs(CLOCK_THREAD_CPUTIME_ID) : ring_[k % ringSize].cpuNs;
        held.emplace_back(end - entry.ns, entry);
        // In this copy cpuNs turns from a clock reading into a duration, which is what gets
        // printed.
        held.back().second.cpuNs = endCpu - entry.cpuNs;
        // The entry already running at the last beat belongs to the gap as well, so the walk stops
        // after it, not before.
        if (entry.ns < lastBeat_)
            break;
    }
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t k = 0; k < std::min<size_t>(held.size(), 6); ++k) {
        const Entry& entry = held[k].second;
        std::fprintf(stderr, "  %7.1f ms (cpu %5.1f) at %.6f %s event %d\n", held[k].first / 1e6, entry.cpuNs / 1e6,
            entry.ns / 1e9, entry.receiver, entry.type);
    }
    std::fprintf(stderr, "  (%zu entries)\n", held.size());
}

void StallLog::printTotals() const
{
    // The last entry recorded has no successor and is therefore missing here.
    std::vector<std::pair<std::pair<const char*, int>, Total>> sorted(totals_.begin(), totals_.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.cpuNs > b.second.cpuNs; });
    std::fprintf(stderr, "totals: count, ms held, ms cpu, longest ms cpu, page faults\n");
    for (size_t k = 0; k < std::min<size_t>(sorted.size(), 8); ++k) {
        const Total& total = sorted[k].second;
        std::fprintf(stderr, "  %6lld %8.1f %8.1f %6.1f %8lld %s event %d\n", (long long)total.count, total.heldNs / 1e6,
            total.cpuNs / 1e6, total.longestCpuNs / 1e6, (long long)total.faults, sorted[k].first.first,
            sorted[k].first.second);
    }
}
