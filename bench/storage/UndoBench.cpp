// Speed of the undo history and the adaptive style store. Run: undo_bench
#include "GeneratedBenchmarks.h"
#include "app/ProcessSetup.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/BasicStorageHost.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/UndoAction.h"
#include "text/storage/UndoHistory.h"
#include "text/storage/UndoReplayReader.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {
// The document model's editing and replay, reduced to what the history meets.
class BenchDocument : public BasicStorageHost {
public:
    CSuperBufferBase* storage() const override { return text.get(); }

    // Records the change before applying it, while the text still holds the bytes about to be
    // deleted. The line delta is the count after minus the count before, so it is negative when
    // line ends are removed.
    void replaceRange(int64_t position, int64_t deleted, const char* bytes, int64_t inserted)
    {
        TextChange change = text->describeChange(position, bytes, inserted, deleted, 1);
        history.recordChange(change);
        const int64_t before = text->lineCount();
        text->applyChange(change);
        history.addLineDelta(text->lineCount() - before);
    }

    void performUndoRedo(bool redo)
    {
        // With nothing to replay this returns before the history is suspended, so no state needs
        // restoring.
        UndoAction* action = history.prepareReplay(redo);
        if (!action)
            return;
        const QByteArray keep = history.entryBytes(redo);
        history.setSuspended(true);
        UndoReplayReader reader(*text, *action, redo);
        while (reader.nextEntry()) {
            const int64_t position = reader.readPosition();
            // The lengths swap roles: what an undone entry had inserted is deleted now, and what
            // it had deleted is put back.
            const int64_t deleted = reader.readInsertedLength();
            const int64_t inserted = reader.readDeletedLength();
            const char* bytes = reader.readText();
            // Has to come before applyChange, which removes these bytes from the text.
            reader.collectRemovedText(position, deleted);
            text->applyChange(text->describeChange(position, bytes, inserted, deleted, 0));
            // The values read are dropped, as this document keeps no data per line that they could
            // restore.
            if (!redo)
                for (int64_t n = reader.lineCount(); n > 0; --n)
                    reader.readLine();
        }
        reader.finish();
        history.finishReplay(redo);
        history.setSuspended(false);
    }

    // Declared before the history, so it is destroyed after it.
    std::unique_ptr<CSuperBuffer32> text{new CSuperBuffer32(this)};
    UndoHistory history{this};
};

// A replace-all of every "a" in "xa" repeated: one change per match.
void replaceAll(benchmark::State& state)
{
    // With 3 matches the text is "xaxaxa" and the replaced bytes sit at 1, 3 and 5, which is 2 * i
    // + 1. Each "b" is as long as the "a" it replaces, so later positions do not shift.
    const int64_t matches = state.range(0);
    const QByteArray text = QByteArray("xa").repeated(static_cast<int>(matches));
    double recordSeconds = 0;
    double undoSeconds = 0;
    double redoSeconds = 0;
    for (auto _ : state) {
        BenchDocument document;
        // Loading the text is kept out of the history, so entry(0) below belongs to the
        // replacements.
        document.history.setCollecting(false);
        document.replaceRange(0, 0, text.constData(), text.size());
        document.history.setCollecting(true);
        auto started = std::chrono::steady_clock::now();
        document.history.beginAction("Replace All");
        for (int64_t i = 0; i < matches; ++i)
            document.replaceRange(2 * i + 1, 1, "b", 1);
        document.history.endAction(false);
        auto recorded = std::chrono::steady_clock::now();
        document.performUndoRedo(false);
        auto undone = std::chrono::steady_clock::now();
        document.performUndoRedo(true);
        auto redone = std::chrono::steady_clock::now();
        recordSeconds += std::chrono::duration<double>(recorded - started).count();
        undoSeconds += std::chrono::duration<double>(undone - recorded).count();
        redoSeconds += std::chrono::duration<double>(redone - undone).count();
        state.counters["record_bytes"] = document.history.entry(0).data.size();
    }
    // The sums cover all iterations, so the counters are means: 0.6 seconds over 3 iterations
    // gives 200 ms. The benchmark's own time also includes building the document.
    const double runs = static_cast<double>(state.iterations());
    state.counters["record_ms"] = 1000 * recordSeconds / runs;
    state.counters["undo_ms"] = 1000 * undoSeconds / runs;
    state.counters["redo_ms"] = 1000 * redoSeconds / runs;
}
BENCHMARK(replaceAll)->Arg(524288)->Arg(1000000)->ArgNames({"changes"})->Iterations(3)->Unit(benchmark::kMillisecond);

// Typing words one character per action, each merged into the entry before it
// where the typing rules allow.
void typingMerge(benchmark::State& state)
{
    const char words[] = "typing merges words ";
    for (auto _ : state) {
        state.PauseTiming();
        BenchDocument document;
        state.ResumeTiming();
        for (int64_t i = 0; i < 20000; ++i) {
            // sizeof counts the terminating zero, so 1 is taken off: the 20 characters repeat and
            // i = 20 starts again at "t". As each round adds one byte, i is also the end of the
            // text.
            const char c = words[i % (sizeof words - 1)];
            document.history.beginAction("Typing");
            document.replaceRange(i, 0, &c, 1);
            document.history.endAction(true);
        }
        state.counters["entries"] = document.history.entryCount();
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(typingMerge)->Unit(benchmark::kMillisecond);

// Widening a style store of 10 million positions in a million runs from 8 to 16 bits.
void styleWidening(benchmark::State& state)
{
    const int64_t length = 10000000;
    for (auto _ : state) {
        state.PauseTiming();
        AdaptiveRunStyles store(length, state.range(0) != 0);
        // Styles 5 positions and leaves the next 5 alone, so neighbouring runs stay apart. The
        // values cycle from 1 to 200 and fit in 8 bits: p = 1990 gives 200, p = 2000 gives 1
        // again.
        for (int64_t p = 0; p < length; p += 10)
            store.fillRange(p, static_cast<uint32_t>(p / 10 % 200 + 1), 5);
        state.ResumeTiming();
        // 300 is above 255, so this one fill is what forces the wider values. A store widens for
        // it once, hence a new store for each iteration.
        store.fillRange(length / 2, 300, 3);
        benchmark::DoNotOptimize(store.valueAt(length / 2));
    }
}
// The fixed count also bounds the untimed set-up, which makes a million fillRange calls per
// iteration.
BENCHMARK(styleWidening)->Arg(0)->Arg(1)->ArgNames({"skip"})->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    return runGeneratedBenchmarks(argc, argv);
}
