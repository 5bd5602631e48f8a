// Speed of the storage's hot paths. Run: storage_bench [--benchmark_filter=...]
#include "GeneratedBenchmarks.h"
#include "app/ProcessSetup.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/GapBuffer.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/Partitioning.h"
#include "text/storage/RunStyles.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {
// Text of printable lines of 0 to 120 bytes, mostly LF, some CR LF.
QByteArray makeText(int64_t size, uint32_t seed = 1)
{
    std::mt19937 random(seed);
    QByteArray text;
    text.reserve(static_cast<int>(size + 256));
    while (text.size() < size) {
        const int length = static_cast<int>(random() % 121);
        for (int i = 0; i < length; ++i)
            text.append(static_cast<char>('a' + random() % 26));
        text.append(random() % 8 ? "\n" : "\r\n");
    }
    text.resize(static_cast<int>(size));
    return text;
}

void lineEndScanning(benchmark::State& state)
{
    const QByteArray text = makeText(64 << 20);
    LineEndScanner scanner(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(scanner.scan(0, text.constData(), text.size()));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(lineEndScanning)->Arg(0)->Arg(1)->ArgNames({"compressed"})->Unit(benchmark::kMillisecond);

void partitionLookups(benchmark::State& state)
{
    Partitioning table(0);
    const int64_t partitions = 1000000;
    table.insertText(0, partitions * 40);
    for (int64_t p = 1; p < partitions; ++p)
        table.insertPartition(p, p * 40);
    std::mt19937 random(2);
    for (auto _ : state) {
        const int64_t position = random() % (partitions * 40);
        benchmark::DoNotOptimize(table.partitionFromPosition(position));
        benchmark::DoNotOptimize(table.positionFromPartition(position / 40));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(partitionLookups);

void lineLookups(benchmark::State& state)
{
    const QByteArray text = makeText(16 << 20);
    CSuperBuffer32 storage(nullptr);
    storage.applyChange(storage.describeChange(0, text.constData(), text.size(), 0));
    const int64_t lines = storage.lineCount();
    std::mt19937 random(3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(storage.lineFromPosition(random() % text.size()));
        benchmark::DoNotOptimize(storage.positionFromLine(random() % lines));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(lineLookups);

// The floor under textbench's random line queries on a huge text: a query
// into a packed block of the sparse line index inserts the block's lines (about
// 170 for a text of 60-byte lines) into both of the index's tables at a random
// place, so each table's gap moves across a third of the table on average.
// This replays only those gap moves on two plain gap buffers: 10,000 queries,
// tables of 144,000 entries growing to the 1,024,000 at which the index
// re-packs to 105,000. Whatever else a query does comes on top.
void sparseExpansionGapMoves(benchmark::State& state)
{
    const int queries = 10000;
    const int linesPerBlock = 170;
    unsigned int block[linesPerBlock] = {};
    auto refill = [](GapBuffer<unsigned int>& table, int32_t entries) {
        table.clear();
        table.insertValue(0, 1u, entries);
    };
    for (auto _ : state) {
        GapBuffer<unsigned int> lines;
        GapBuffer<unsigned int> starts;
        refill(lines, 144000);
        refill(starts, 144000);
        std::mt19937 random(6);
        for (int q = 0; q < queries; ++q) {
            if (lines.length() >= 1024000) {
                refill(lines, 105000);
                refill(starts, 105000);
            }
            const int32_t k = static_cast<int32_t>(random() % static_cast<uint32_t>(lines.length()));
            lines.insertFromArray(k + 1, block, linesPerBlock);
            starts.insertFromArray(k + 1, block, linesPerBlock);
        }
        benchmark::DoNotOptimize(lines.valueAt(0));
        benchmark::DoNotOptimize(starts.valueAt(0));
    }
    state.SetItemsProcessed(state.iterations() * queries);
}
BENCHMARK(sparseExpansionGapMoves)->Unit(benchmark::kMillisecond);

// 100,000 single-byte inserts into a 100 MiB text, jumping to a random place
// every N inserts (N = 1: every insert at a random place, each one moving the
// gap across a third of the text on average; N = 0: never, one typed run) and
// otherwise typing on after the previous insert.
void gapBufferTyping(benchmark::State& state)
{
    const int64_t jumpEvery = state.range(0);
    const QByteArray text = makeText(100 << 20);
    const int inserts = 100000;
    for (auto _ : state) {
        state.PauseTiming();
        CSuperBuffer32 storage(nullptr);
        storage.applyChange(storage.describeChange(0, text.constData(), text.size(), 0));
        std::mt19937 random(4);
        int64_t position = text.size() / 2;
        // The first insert grows the buffer and moves its gap: not typing speed.
        const char first = '_';
        storage.applyChange(storage.describeChange(position, &first, 1, 0));
        ++position;
        state.ResumeTiming();
        for (int i = 0; i < inserts; ++i) {
            if (jumpEvery > 0 && i % jumpEvery == 0)
                position = random() % storage.length();
            else
                position = std::min(storage.length(), position + 1);
            const char byte = static_cast<char>('a' + i % 26);
            storage.applyChange(storage.describeChange(position, &byte, 1, 0));
        }
    }
    state.SetItemsProcessed(state.iterations() * inserts);
}
BENCHMARK(gapBufferTyping)->Arg(1)->Arg(1000)->Arg(0)->ArgNames({"jumpEvery"})->Iterations(1)->Unit(benchmark::kMillisecond);

void runStoreFills(benchmark::State& state)
{
    const int64_t length = 10000000;
    Uint8RunStyles store(length);
    std::mt19937 random(5);
    for (auto _ : state) {
        const int64_t position = random() % length;
        store.fillRange(position, static_cast<unsigned char>(random() % 4), 1 + random() % 200);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["runs"] = store.runCount();
}
BENCHMARK(runStoreFills);
} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    return runGeneratedBenchmarks(argc, argv);
}
