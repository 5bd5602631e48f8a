// Google Benchmark cases of the document model. The line cases read
// ARDVANE_BENCH_LINES_FILE (one million lines by default made up here); the
// stepping case walks characters over ASCII lines and over a text of many
// scripts; the typing case builds a document of ARDVANE_BENCH_TYPING_MB
// megabytes (1024 by default) and types into its middle while the three
// match scanners run.

#include "DocumentLoader.h"
#include "GeneratedBenchmarks.h"
#include "app/ProcessSetup.h"

#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/MatchScanner.h"
#include "text/document/UndoGroupGuard.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string_view>

namespace {

std::string generatedLines(int count)
{
    std::mt19937 random(42);
    std::string text;
    text.reserve(static_cast<size_t>(count) * 40);
    for (int i = 0; i < count; ++i) {
        const int words = 2 + static_cast<int>(random() % 6);
        for (int w = 0; w < words; ++w) {
            const int letters = 2 + static_cast<int>(random() % 8);
            for (int c = 0; c < letters; ++c)
                text += static_cast<char>('a' + random() % 26);
            text += w + 1 < words ? ' ' : '\n';
        }
    }
    return text;
}

std::shared_ptr<Document> linesDocument()
{
    if (const char* path = std::getenv("ARDVANE_BENCH_LINES_FILE"))
        return loadDocument(QString::fromLocal8Bit(path));
    static const std::string text = generatedLines(1000000);
    auto document = std::make_shared<Document>();
    document->setUndoCollection(false);
    document->insertString(0, text);
    document->setUndoCollection(true);
    return document;
}

// The whole text, minus the empty line after the last line end.
int64_t blockLines(const Document& document)
{
    const int64_t count = document.lineCount();
    return document.lineEnd(count - 1) == document.positionFromLine(count - 1) ? count - 1 : count;
}

void BM_ReverseLines(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<Document> document = linesDocument();
        state.ResumeTiming();
        if (state.range(0) == 0)
            document->setUndoCollection(false);
        const int64_t n = blockLines(*document);
        std::vector<int32_t> order(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            order[static_cast<size_t>(i)] = static_cast<int32_t>(n - 1 - i);
        {
            UndoGroupGuard group(document.get(), "Reverse Lines", UndoGroupGuard::MayMerge);
            document->reorderLines(0, &order);
        }
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}

void BM_SortLines(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<Document> document = linesDocument();
        state.ResumeTiming();
        const int64_t n = blockLines(*document);
        // What the sort command does: the text of the lines once, their order
        // by byte comparison, the reordering.
        const std::string text = document->textRange(0, document->positionFromLine(n));
        std::vector<std::string_view> lines(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            const int64_t start = document->positionFromLine(i);
            lines[static_cast<size_t>(i)] =
                std::string_view(text.data() + start, static_cast<size_t>(document->lineEnd(i) - start));
        }
        std::vector<int32_t> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return lines[static_cast<size_t>(a)] < lines[static_cast<size_t>(b)];
        });
        {
            UndoGroupGuard group(document.get(), "Sort Lines", UndoGroupGuard::MayMerge);
            document->reorderLines(0, &order);
        }
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
}

// Text of many scripts: letters with marks, jamo, kana with voiced marks,
// Thai, conjuncts, flags and emoji sequences among ASCII words.
std::string clusterText(int64_t bytes)
{
    static const char* const pieces[] = {
        "word ", "e\xCC\x81", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "\xEF\xBD\xB6\xEF\xBE\x9E",
        "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3", "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7",
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
        "\xE4\xB8\xAD\xE6\x96\x87", "\n"};
    std::mt19937 random(7);
    std::string text;
    while (static_cast<int64_t>(text.size()) < bytes)
        text += pieces[random() % (sizeof pieces / sizeof *pieces)];
    return text;
}

// Character steps over 8 MB, forwards then backwards: ASCII lines (0) or
// the text of many scripts (1). Prints the steps per second.
void BM_StepCharacters(benchmark::State& state)
{
    const std::string text = state.range(0) == 0 ? generatedLines(200000) : clusterText(8 << 20);
    Document document;
    document.setUndoCollection(false);
    document.insertString(0, text);
    int64_t steps = 0;
    for (auto _ : state) {
        for (int64_t p = 0; p < document.length(); ++steps)
            p = document.movePosition(p, 1);
        for (int64_t p = document.length(); p > 0; ++steps)
            p = document.movePosition(p, -1);
    }
    state.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

void BM_TypingWhileScanning(benchmark::State& state)
{
    const char* mb = std::getenv("ARDVANE_BENCH_TYPING_MB");
    const int64_t bytes = (mb ? std::atoll(mb) : 1024) << 20;
    auto document = std::make_shared<Document>();
    {
        const std::string block = generatedLines(200000);
        document->setUndoCollection(false);
        if (bytes >= (int64_t(1) << 31) - 4096)
            document->setStorageKind(true);
        while (document->length() < bytes)
            document->insertString(document->length(), block);
        document->setUndoCollection(true);
    }
    std::string error;
    const char* patterns[] = {"needle", "ab[cd]e", "qu"};
    const int slotCount = std::getenv("ARDVANE_BENCH_NO_SCANNERS") ? 0 : Document::kScannerSlots;
    for (int slot = 0; slot < slotCount; ++slot) {
        const DocumentRegex::Regex regex =
            DocumentRegex::compile(patterns[slot], false, document->codecDescriptor(), &error);
        if (!regex) {
            state.SkipWithError(error.c_str());
            return;
        }
        document->setMatchScannerPattern(slot, regex, 0, -1, -1);
    }
    // Let the scanners get going over the whole text first.
    QThread::msleep(200);
    int64_t position = document->positionFromLine(document->lineCount() / 2);
    std::vector<double> costs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            UndoGroupGuard group(document.get(), "Insert Text", UndoGroupGuard::MayMerge);
            document->insertString(position, "x");
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        costs.push_back(seconds);
        ++position;
        // A typist's pause, in which the scanners run again.
        QThread::msleep(2);
    }
    std::sort(costs.begin(), costs.end());
    if (!costs.empty())
        state.counters["median_ms"] = costs[costs.size() / 2] * 1000.0;
    int64_t scanned = 0;
    for (int slot = 0; slot < Document::kScannerSlots; ++slot)
        scanned += document->matchScanner(slot)->progress();
    state.counters["scanner_progress_mb"] = scanned / 1e6;
}

} // namespace

BENCHMARK(BM_ReverseLines)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1)->Arg(0);
BENCHMARK(BM_SortLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepCharacters)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(0)->Arg(1);
BENCHMARK(BM_TypingWhileScanning)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    return runGeneratedBenchmarks(argc, argv);
}
