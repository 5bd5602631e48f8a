// The typing modes of editbench: keystrokes at random places in a large file,
// and one keystroke at many carets.
#include "EditBenchEditor.h"
#include "EditBenchModes.h"
#include "FileBackedLoader.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The calling thread's own CPU time: beside the wall time of a key, it tells
// work done from time the thread spent waiting for a core.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Picks the value that would stand at fraction * size in sorted order: of 10 values, 0.99 gives
// index 9. The list must not be empty, since size() - 1 would wrap. nth_element reorders the
// caller's list without fully sorting it, so the order of the keystrokes is lost afterwards.
double percentile(std::vector<double>& values, double fraction)
{
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

} // namespace

// Times each keystroke on its own and reports percentiles, so that a rare slow key shows up
// instead of vanishing in an average. Choosing the place and moving the caret stay outside the
// timed span.
int runTypeBench(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: editbench type FILE [COUNT]\n");
        return 2;
    }
    // Starts true because the conversion runs only when COUNT is given; the default needs no
    // check.
    bool ok = true;
    const int64_t count = arguments.size() > 1 ? arguments.at(1).toLongLong(&ok) : 100000;
    if (!ok || count <= 0) {
        std::fprintf(stderr, "editbench: COUNT must be a positive number\n");
        return 2;
    }
    std::shared_ptr<Document> document = loadFileBacked(arguments.at(0));
    if (!document) {
        std::fprintf(stderr, "editbench: cannot read %s\n", qPrintable(arguments.at(0)));
        return 1;
    }
    document->setSavePoint();
    EditBenchEditor editor;
    editor.setDocument(document);
    // A fixed seed repeats the same random sequence on every run, which keeps runs on the same
    // file comparable.
    std::mt19937_64 random(20240601);
    const char letters[] = "abcdefghijklmnopqrstuvwxyz ";
    std::vector<double> times;
    times.reserve(static_cast<size_t>(count));
    double maxCpu = 0;
    for (int64_t i = 0; i < count; ++i) {
        // The + 1 lets the end of the text be picked too and avoids a modulo by zero on an empty
        // file. The length is read anew because each key makes the text longer.
        const int64_t position = static_cast<int64_t>(random() % static_cast<uint64_t>(document->length() + 1));
        // A random position may fall inside a multi-byte character, so it is moved to a character
        // boundary before the caret goes there.
        const int64_t valid = document->movePositionOutsideChar(position, 1, true);
        editor.moveCaretTo(SelectionPosition(valid), SelectionRange::Caret);
        // The - 1 leaves out the terminating null, so 26 letters and the space can be drawn.
        const char c = letters[random() % (sizeof(letters) - 1)];
        const double cpuStart = threadCpuMilliseconds();
        const Clock::time_point start = Clock::now();
        editor.typeText(&c, 1, false);
        times.push_back(millisecondsSince(start));
        // The CPU span encloses the wall span, so it also includes storing the time. This maximum
        // is kept separately and may come from another key than max_ms.
        maxCpu = std::max(maxCpu, threadCpuMilliseconds() - cpuStart);
    }
    std::printf("keystrokes %lld\n", static_cast<long long>(count));
    std::printf("p50_ms %.4f\n", percentile(times, 0.50));
    std::printf("p99_ms %.4f\n", percentile(times, 0.99));
    std::printf("p999_ms %.4f\n", percentile(times, 0.999));
    std::printf("max_ms %.4f\n", *std::max_element(times.begin(), times.end()));
    std::printf("max_cpu_ms %.4f\n", maxCpu);
    std::fflush(stdout);
    return 0;
}

int runCaretsBench(const QStringList& arguments)
{
    // Starts false, so a missing argument fails the same check as a malformed number.
    bool ok = false;
    const int64_t carets = arguments.isEmpty() ? 0 : arguments.at(0).toLongLong(&ok);
    if (!ok || carets <= 0) {
        std::fprintf(stderr, "usage: editbench carets N\n");
        return 2;
    }
    auto document = std::make_shared<Document>();
    // Undo collection is off while the text is built, so the setup insertion is not recorded; it
    // is on again before the measured key.
    document->setUndoCollection(false);
    const QByteArray line("a line of text for one caret\n");
    const QByteArray text = line.repeated(static_cast<int>(carets));
    document->insertBytes(0, text.constData(), text.size());
    document->setUndoCollection(true);
    document->setSavePoint();
    EditBenchEditor editor;
    editor.setDocument(document);
    editor.selection().setMultipleCaret(true);
    editor.moveCaretTo(SelectionPosition(0), SelectionRange::Caret);
    // The first caret is already at 0. Lines are 29 bytes long, so the next ones go to 34, 63 and
    // so on, each 5 bytes into its own line.
    for (int64_t i = 1; i < carets; ++i)
        editor.addCaret(SelectionPosition(i * line.size() + 5), SelectionRange::Caret);
    const Clock::time_point start = Clock::now();
    editor.typeText("x", 1, false);
    const double milliseconds = millisecondsSince(start);
    std::printf("carets %lld\n", static_cast<long long>(editor.selection().rangeCount()));
    // Milliseconds become microseconds before the division: 50 ms over 10000 carets is 5 us each.
    // The divisor is the requested number, while the line above prints how many ranges the
    // selection holds.
    std::printf("us_per_caret %.4f\n", milliseconds * 1000.0 / static_cast<double>(carets));
    std::fflush(stdout);
    return 0;
}
