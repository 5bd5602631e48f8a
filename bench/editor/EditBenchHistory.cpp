// The history-find mode of editbench: the output of `seq 1 LINES` scrolled off
// a terminal's one-line screen, as a tab keeps it (64 MiB in memory, the older
// lines moved to the history file), then a regular expression looked for in
// all of it as the find panel does by default (without case): the first
// match from the top (find_ms), the first from the bottom up (find_back_ms,
// what Enter does in a terminal's find panel) and the background scan that
// gives the found count (count_ms).
// With "literal" the pattern is looked for as plain text.
// bench/editor/run_history_find sets grep beside it on the same text.
#include "EditBenchEditor.h"
#include "EditBenchModes.h"

#include "text/document/Document.h"
#include "text/editor/SearchRequest.h"
#include "text/editor/TerminalSnapshot.h"
#include "text/storage/CSuperBuffer64.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kHistoryMemoryBytes = int64_t(64) * 1024 * 1024;
constexpr int64_t kLinesPerRefresh = 10000;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void scroll(Editor& editor, int64_t first, int64_t count)
{
    QByteArray text;
    for (int64_t n = first; n < first + count; ++n) {
        text += QByteArray::number(static_cast<qlonglong>(n));
        text += '\n';
    }
    TerminalSnapshot snapshot(0);
    snapshot.lineCount = 1;
    snapshot.mainLineCount = 1;
    snapshot.scrolledLineCount = static_cast<int32_t>(count);
    snapshot.scrolledText = text;
    auto block = std::make_unique<SnapshotBlock>(0);
    block->lineCount = 1;
    block->text = "$ ";
    snapshot.blocks.push_back(std::move(block));
    editor.terminalSnapshotText(snapshot);
}

} // namespace

int runHistoryFindBench(const QStringList& arguments)
{
    bool ok = false;
    const bool literal = arguments.size() == 3 && arguments.at(2) == QLatin1String("literal");
    const int64_t lines =
        arguments.size() == 2 || literal ? static_cast<int64_t>(arguments.at(0).toDouble(&ok)) : 0;
    if (!ok || lines <= 0) {
        std::fprintf(stderr, "usage: editbench history-find LINES PATTERN [literal]\n");
        return 2;
    }
    EditBenchEditor editor;
    editor.applyContentKind(Editor::TerminalContent);
    Document& document = *editor.document();
    QTemporaryDir folder;
    if (!document.keepHistoryInFile([&folder] { return folder.path(); }, kHistoryMemoryBytes)) {
        std::fprintf(stderr, "editbench: no history file in %s\n", qPrintable(folder.path()));
        return 1;
    }
    for (int64_t first = 1; first <= lines; first += kLinesPerRefresh)
        scroll(editor, first, std::min(kLinesPerRefresh, lines - first + 1));
    const int64_t length = document.length();
    auto* storage = dynamic_cast<CSuperBuffer64*>(document.storage());
    const int64_t inMemory = storage ? storage->memoryBytesBefore(length) : length;

    const std::shared_ptr<DeluxeRegex> regex =
        SearchRequest(arguments.at(1), literal ? 0 : SearchRequest::RegularExpression)
            .compiledPattern(document.textCodec(), document.codecDescriptor());
    if (!regex) {
        std::fprintf(stderr, "editbench: not a pattern: %s\n", qPrintable(arguments.at(1)));
        return 2;
    }
    document.stopBackgroundTasks();
    Clock::time_point start = Clock::now();
    const int64_t found = document.searchPattern(length, 0, length, regex);
    const double findMs = millisecondsSince(start);
    start = Clock::now();
    const int64_t foundBack = document.searchPattern(length, length, 0, regex);
    const double findBackMs = millisecondsSince(start);

    editor.setSelection(SelectionPosition(0), SelectionPosition(0), 1);
    start = Clock::now();
    editor.highlightSearchResults(regex, false);
    document.threadPool()->waitForDone();
    const double countMs = millisecondsSince(start);

    std::printf("history_bytes %lld\n", static_cast<long long>(length));
    std::printf("history_file_bytes %lld\n", static_cast<long long>(length - inMemory));
    std::printf("found_at %lld\n", static_cast<long long>(found));
    std::printf("find_ms %.1f\n", findMs);
    std::printf("found_back_at %lld\n", static_cast<long long>(foundBack));
    std::printf("find_back_ms %.1f\n", findBackMs);
    std::printf("count %lld\n", static_cast<long long>(editor.foundMatchAt() >> 32));
    std::printf("count_ms %.1f\n", countMs);
    std::fflush(stdout);
    return 0;
}
