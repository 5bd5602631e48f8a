// indentbench SCHEMES LANGUAGE FILE [--enters N] [--typing] [--as-editor]
//
// Loads a shipped language with its companion files, lexes FILE through the
// document's own lexer task (run on this thread), then presses Enter N times
// at the end of random lines: each insertion of a line end is followed by the
// lexer task (lexer, token classes, indentation pass) and the width query of
// the new line, as the editor asks it. Prints the median, p90, p99 and max of
// the whole step ("enter_indent_median_ms" ...), the median and p99
// of each of its parts (stopping the queued passes, insertion, lexer task,
// width query), and the share of new lines that got
// a width from the rules ("ruled_share"), and the median of the indentation
// pass alone over the edited line ("indent_pass_median_ms"). With --typing
// the Enters go where a person typing lines presses them: the first at a
// random line, each next one at the end of the line it made; without it each
// goes to another random line, so that every step also moves the run stores'
// gaps across the text ("gap_moved_mb": the median, p90 and largest
// megabytes the gaps of all stores moved from one step to the next). With
// --as-editor each Enter goes the editor's way instead: the insertion stops
// the passes and queues the lexer task on the
// document's pool, and the width query of an edit group waits for the pool's
// lexer task (the "lexer task" and "stopping" parts are then inside those two).
// Every step over 20 ms is printed on its own ("slow_enter"): the time of each
// part, and for each background task how often a watching thread saw it
// running during each part of 5 ms or more and how far into the part it was
// last seen (the time the part waited for it to stop), with the step's start
// on the monotonic clock, to find it in a profile taken with -k mono.
#include "ProgramDocument.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "bench/lex/SchemeFolders.h"
#include "lang/features/LanguageFeatures.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/document/TaskRecord.h"
#include "text/document/UndoGroupGuard.h"
#include "text/storage/GapBufferMemory.h"

#include <json/value.h>

#include <QCoreApplication>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void runLexerTaskHere(Document& document)
{
    document.stopBackgroundTasks();
    document.lexerTask()->cancel.store(0);
    document.runLexerTask();
}

// What the calling thread has spent and waited on so far: CPU time, minor and
// major page faults, voluntary switches (blocking: locks, waits) and
// involuntary ones (preempted by other work on the machine).
struct IndentThreadUsage {
    double cpuMs = 0;
    long minorFaults = 0;
    long majorFaults = 0;
    long blocked = 0;
    long preempted = 0;

    static IndentThreadUsage now()
    {
        IndentThreadUsage usage;
        timespec cpu {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        usage.cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
        rusage counts {};
        getrusage(RUSAGE_THREAD, &counts);
        usage.minorFaults = counts.ru_minflt;
        usage.majorFaults = counts.ru_majflt;
        usage.blocked = counts.ru_nvcsw;
        usage.preempted = counts.ru_nivcsw;
        return usage;
    }

    IndentThreadUsage since(const IndentThreadUsage& before) const
    {
        return {cpuMs - before.cpuMs, minorFaults - before.minorFaults, majorFaults - before.majorFaults,
                blocked - before.blocked, preempted - before.preempted};
    }
};

// Watches which background tasks run while the main thread is in each part
// of a step. The main thread names its part; the watcher samples the tasks'
// running counts every 100 us.
class StepWatcher {
public:
    static constexpr int kParts = 4;
    static constexpr int kTasks = 4;

    explicit StepWatcher(Document& document)
        : tasks_{document.lexerTask(), document.completeTask(), document.foldTask(), document.outlineTask()}
    {
        thread_ = std::thread([this] { watch(); });
    }
    ~StepWatcher()
    {
        quit_.store(true);
        thread_.join();
    }

    void beginStep()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_ = {};
        lastSeen_ = {};
        partStart_ = {};
    }
    void enterPart(int part)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        partStart_[static_cast<size_t>(part)] = Clock::now();
        part_ = part;
    }
    void leavePart()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        part_ = -1;
    }
    // "name samples/last-seen-ms" for every task seen during the part.
    std::string report(int part)
    {
        static const char* const names[kTasks] = {"lexer", "complete", "fold", "outline"};
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text;
        for (int task = 0; task < kTasks; ++task) {
            const int count = seen_[static_cast<size_t>(part)][static_cast<size_t>(task)];
            if (count == 0)
                continue;
            char item[96];
            std::snprintf(item, sizeof item, " %s %d/%.1fms", names[task], count,
                          lastSeen_[static_cast<size_t>(part)][static_cast<size_t>(task)]);
            text += item;
        }
        return text.empty() ? std::string(" none") : text;
    }

private:
    void watch()
    {
        while (!quit_.load()) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (part_ >= 0) {
                    const auto p = static_cast<size_t>(part_);
                    for (size_t task = 0; task < tasks_.size(); ++task) {
                        if (tasks_[task]->running.load() == 0)
                            continue;
                        ++seen_[p][task];
                        lastSeen_[p][task] = millisecondsSince(partStart_[p]);
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    std::array<TaskRecord*, kTasks> tasks_;
    std::mutex mutex_;
    int part_ = -1;
    std::array<Clock::time_point, kParts> partStart_ {};
    std::array<std::array<int, kTasks>, kParts> seen_ {};
    std::array<std::array<double, kTasks>, kParts> lastSeen_ {};
    std::atomic<bool> quit_ {false};
    std::thread thread_;
};

double monotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double percentile(std::vector<double> values, int percent)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * static_cast<size_t>(percent) / 100)];
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: indentbench SCHEMES LANGUAGE FILE [--enters N] [--typing] [--as-editor]\n");
        return 2;
    }
    const int entersAt = static_cast<int>(arguments.indexOf("--enters"));
    const bool typing = arguments.contains("--typing");
    const bool asEditor = arguments.contains("--as-editor");
    const int enters = entersAt > 0 && entersAt + 1 < arguments.size() ? arguments.at(entersAt + 1).toInt() : 200;
    installLanguageFeatures();
    BenchContext::requireReadable("indentbench", arguments.at(3));
    BenchContext::print(BenchContext::describe(arguments.at(3)), QStringLiteral(""));
    SchemeFolders folders(arguments.at(1), true);
    auto document = openAsProgram(folders, arguments, "indentbench");
    if (!document)
        return 1;
    const Clock::time_point opened = Clock::now();
    runLexerTaskHere(*document);
    // Printed at once, so that a profiler can attach for the Enters alone.
    std::printf("first_lex_ms %.0f\n", millisecondsSince(opened));
    std::fflush(stdout);
    if (!document->indentEngine()) {
        std::fprintf(stderr, "indentbench: %s has no indentation rules\n", qPrintable(arguments.at(2)));
        return 1;
    }
    std::mt19937 random(40);
    std::vector<double> steps;
    std::vector<double> queries;
    std::vector<double> passes;
    std::vector<double> stops;
    std::vector<double> inserts;
    std::vector<double> lexes;
    std::vector<IndentThreadUsage> usages;
    // Megabytes the stores' gaps moved over from the step's start to the
    // next step's (the passes the step queued included).
    std::vector<double> moved;
    long long movedBefore = gapBufferBytesMoved();
    int ruled = 0;
    int64_t lastLine = 0;
    StepWatcher watcher(*document);
    enum Part { Stopping, Inserting, Lexing, Querying };
    for (int i = 0; i < std::max(1, enters); ++i) {
        const int64_t line = typing && i > 0 ? lastLine + 1
                                             : static_cast<int64_t>(random() % static_cast<uint32_t>(document->lineCount()));
        lastLine = line;
        const int64_t at = document->lineEnd(line);
        if (i > 0) {
            // The editor's way: the passes the last step queued are stopped
            // by this step's insertion; what they moved is the last step's.
            const long long now = gapBufferBytesMoved();
            moved.push_back(static_cast<double>(now - movedBefore) / 1e6);
            movedBefore = now;
        }
        const IndentThreadUsage before = IndentThreadUsage::now();
        watcher.beginStep();
        const double startSeconds = monotonicSeconds();
        const Clock::time_point start = Clock::now();
        watcher.enterPart(Stopping);
        // The passes the previous step queued (completion, folds, outline)
        // are cancelled and waited for, as the insertion of the editor's next
        // edit does; timed apart from the storage's own insertion.
        if (!asEditor)
            document->stopBackgroundTasks();
        stops.push_back(millisecondsSince(start));
        watcher.enterPart(Inserting);
        const Clock::time_point insert = Clock::now();
        document->insertBytes(at, "\n", 1);
        inserts.push_back(millisecondsSince(insert));
        watcher.enterPart(Lexing);
        const Clock::time_point lex = Clock::now();
        if (!asEditor)
            runLexerTaskHere(*document);
        lexes.push_back(millisecondsSince(lex));
        watcher.enterPart(Querying);
        const Clock::time_point query = Clock::now();
        int width = 0;
        if (asEditor) {
            // The auto format after the new line: its own edit group, whose
            // width query lets the pool's lexer task run and waits for it.
            UndoGroupGuard format(document.get(), "Auto Format", UndoGroupGuard::NoUndoAction);
            width = document->indentationForLine(line + 1);
        } else {
            width = document->indentationForLine(line + 1);
        }
        queries.push_back(millisecondsSince(query));
        steps.push_back(millisecondsSince(start));
        watcher.leavePart();
        usages.push_back(IndentThreadUsage::now().since(before));
        if (steps.back() > 20) {
            const double parts[] = {stops.back(), inserts.back(), lexes.back(), queries.back()};
            static const char* const partNames[] = {"stop", "insert", "lex", "query"};
            std::printf("slow_enter %d at %.6f ms %.1f cpu %.1f stop %.1f insert %.1f lex %.1f query %.1f;", i,
                        startSeconds, steps.back(), usages.back().cpuMs, parts[0], parts[1], parts[2], parts[3]);
            // Every part of 5 ms or more, or else the slowest.
            const int slowest = static_cast<int>(std::max_element(parts, parts + 4) - parts);
            for (int part = 0; part < 4; ++part) {
                if (part == slowest || parts[part] >= 5)
                    std::printf(" running during %s:%s;", partNames[part], watcher.report(part).c_str());
            }
            std::printf("\n");
        }
        ruled += width > 0 ? 1 : 0;
        // The editor's way leaves the pool's passes running: no pass here may race them.
        if (asEditor)
            continue;
        LanguageEngine* engine = document->indentEngine();
        const std::atomic<uint8_t> go{0};
        engine->invalidate(document->positionFromLine(line), document->positionFromLine(line + 2));
        const Clock::time_point pass = Clock::now();
        engine->pass(document->length(), go);
        passes.push_back(millisecondsSince(pass));
    }
    std::printf("enter_indent_median_ms %.3f\n", percentile(steps, 50));
    std::printf("enter_indent_p90_ms %.3f\n", percentile(steps, 90));
    std::printf("enter_indent_p99_ms %.3f\n", percentile(steps, 99));
    std::printf("enter_indent_max_ms %.3f\n", percentile(steps, 100));
    if (!moved.empty())
        std::printf("gap_moved_mb_median %.3f p90 %.3f max %.3f\n", percentile(moved, 50), percentile(moved, 90),
                    percentile(moved, 100));
    // The p99 of each part shows which of them the slow steps wait on.
    std::printf("insert_median_ms %.3f p99 %.3f\n", percentile(inserts, 50), percentile(inserts, 99));
    std::printf("stop_tasks_median_ms %.3f p99 %.3f\n", percentile(stops, 50), percentile(stops, 99));
    std::printf("lexer_task_median_ms %.3f p99 %.3f\n", percentile(lexes, 50), percentile(lexes, 99));
    std::printf("width_query_median_ms %.3f p99 %.3f\n", percentile(queries, 50), percentile(queries, 99));
    if (!passes.empty())
        std::printf("indent_pass_median_ms %.3f\n", percentile(passes, 50));
    // The slowest steps (those at or above the p95): what they spent on the
    // CPU against the wall-clock time, and what they waited on.
    const double slow = percentile(steps, 95);
    IndentThreadUsage slowSum;
    double slowWall = 0;
    int slowCount = 0;
    std::vector<double> cpu;
    for (size_t i = 0; i < steps.size(); ++i) {
        cpu.push_back(usages[i].cpuMs);
        if (steps[i] < slow)
            continue;
        ++slowCount;
        slowWall += steps[i];
        slowSum.cpuMs += usages[i].cpuMs;
        slowSum.minorFaults += usages[i].minorFaults;
        slowSum.majorFaults += usages[i].majorFaults;
        slowSum.blocked += usages[i].blocked;
        slowSum.preempted += usages[i].preempted;
    }
    std::printf("enter_indent_cpu_median_ms %.3f p99 %.3f\n", percentile(cpu, 50), percentile(cpu, 99));
    const double n = std::max(1, slowCount);
    std::printf("slow_steps %d wall_ms %.3f cpu_ms %.3f minor_faults %.1f major_faults %.1f blocked %.1f "
                "preempted %.1f (means)\n",
                slowCount, slowWall / n, slowSum.cpuMs / n, static_cast<double>(slowSum.minorFaults) / n,
                static_cast<double>(slowSum.majorFaults) / n, static_cast<double>(slowSum.blocked) / n,
                static_cast<double>(slowSum.preempted) / n);
    std::printf("ruled_share %.2f\n", static_cast<double>(ruled) / static_cast<double>(steps.size()));
    return 0;
}
