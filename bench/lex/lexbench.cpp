// lexbench SCHEMES LANGUAGE FILE [--edits N [--at-end|--at-middle [--typed TEXT]] [--dump-edited OUT]] [--dump OUT]
//          [--ahead-chunk BYTES] [--huge] [--shown-end BYTES] [--type-slice BYTES]
//
// Lexes a file with a shipped language through the document's own lexer task
// (run on this thread) and prints "lex_MBps N". With --dump it writes every
// style run of the fresh lexing to OUT ("start end mode scope names"), so that
// two builds can be compared byte for byte. With --edits it then types N
// single bytes at random places, each followed by the lexer task, and prints
// the median and p99 time from the edit to the last restyle ("edit_median_ms",
// "edit_p99_ms"), whether the edited text lexed afresh gives the same scopes
// ("incremental_equals_fresh"), the median of bytes lexed again ("relexed_bytes_median"),
// the median of bytes from the edit to the last style it changed
// ("restyled_bytes_median"), the edits that re-lexed over 4 KiB past that
// ("relex_overruns"),
// the slowest edit call itself ("edit_call_max_ms": what the GUI thread
// waits), and the worst case of typing "/*" at the top ("comment_open_ms",
// "comment_open_relexed_bytes"). --ahead-chunk sets the chunk size of lexing
// ahead on other cores (0: on this thread alone); "chunks_taken" tells how
// many chunks the fresh lexing took from the workers, "bytes_taken" how many
// bytes' words. With --at-end the edits type a statement (if(x<y){z="str"})
// byte after byte at the end of the text's last line, as a person typing
// there (a minified line), --at-middle at the text's middle byte (the middle
// of a one-line file); --typed gives the text typed instead, and
// --dump-edited writes the style runs after the edits as --dump does. --huge
// loads the file as the editor loads one from the huge-file threshold on (its
// text kept in the file); --shown-end BYTES has a view on the text's last
// BYTES ask for them first before every run, as after Ctrl+End.
// --type-slice BYTES types the file's text back key by key, as a person
// does: a slice of BYTES from a line start near the file's middle is cut out
// (with up to 4 KiB kept before and after it), then typed in again byte by
// byte, its line ends included, with now and then a Backspace and the byte
// again, and an undo of the last keys typed again; after every key the
// lexer task runs and its words are compared with a fresh lex of the text.
// It prints "typed_keys N", "typed_mismatches N" (keys after which the two
// differ), "first_mismatch_key N" with the byte where they first differ, and
// "incremental_equals_fresh" (1 when no key gave a mismatch).
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "bench/lex/SchemeFolders.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/LexingDriver.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Inserts without queueing the background lexing an edit starts, which would
// take a share of the bytes counted, at a time that varies from run to run.
void insertQuietly(Document& document, int64_t at, const QByteArray& bytes)
{
    document.enterEditGroup();
    document.insertBytes(at, bytes.constData(), bytes.size());
    document.leaveEditGroup();
    document.flushPendingModification();
}

// The runs as names rather than ids, which depend on the order scopes were first met.
bool dumpStyles(Lang::LexingDriver& driver, const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const AdaptiveRunStyles& styles = driver.styles();
    for (int32_t run = 0; run < styles.runCount(); ++run) {
        const uint32_t word = styles.valueOfRun(run);
        out.write(QByteArray::number(static_cast<qlonglong>(styles.runStart(run))) + ' '
                  + QByteArray::number(static_cast<qlonglong>(styles.runEnd(run))) + ' '
                  + QByteArray::number((word >> 1) & 3) + ' ' + driver.grammar()->scopeNames(word) + '\n');
    }
    return true;
}

struct StyleRun {
    int64_t end;
    uint32_t word;
};

std::vector<StyleRun> styleRuns(Lang::LexingDriver& driver)
{
    const AdaptiveRunStyles& styles = driver.styles();
    std::vector<StyleRun> runs;
    runs.reserve(static_cast<size_t>(styles.runCount()));
    for (int32_t run = 0; run < styles.runCount(); ++run)
        runs.push_back({styles.runEnd(run), styles.valueOfRun(run) >> 1});
    return runs;
}

// How far past an insertion of `inserted` bytes at `at` the styles changed:
// the end of the last stretch whose word differs from the word the same text
// had before (0 when none did). What an edit must re-lex at least.
int64_t restyledExtent(const std::vector<StyleRun>& before, const std::vector<StyleRun>& after, int64_t at,
                       int64_t inserted)
{
    auto shifted = [&](int64_t position) { return position >= at ? position + inserted : position; };
    int64_t last = -1;
    size_t i = 0;
    size_t j = 0;
    int64_t position = at + inserted; // in the text after the edit
    while (i < before.size() && shifted(before[i].end) <= position)
        ++i;
    while (j < after.size() && after[j].end <= position)
        ++j;
    while (i < before.size() && j < after.size()) {
        const int64_t next = std::min(shifted(before[i].end), after[j].end);
        if (before[i].word != after[j].word)
            last = next;
        position = next;
        if (shifted(before[i].end) == position)
            ++i;
        if (after[j].end == position)
            ++j;
    }
    return last < 0 ? 0 : last - at;
}

// Where the words of the document first differ from a fresh lex of its text; -1: nowhere.
int64_t firstDifferenceFromFresh(Document& document, Lang::LexingDriver& driver)
{
    const QByteArray text = QByteArray::fromStdString(document.textRange(0, document.length()));
    auto fresh = std::make_shared<Document>();
    fresh->insertBytes(0, text.constData(), text.size());
    fresh->setLanguage(document.language());
    runLexerTask(*fresh);
    auto* freshDriver = dynamic_cast<Lang::LexingDriver*>(fresh->lexer());
    if (!freshDriver)
        return 0;
    for (int64_t i = 0; i < document.length(); ++i) {
        if (driver.styles().valueAt(i) >> 1 != freshDriver->styles().valueAt(i) >> 1)
            return i;
    }
    return -1;
}

// The lines around the byte, for the report of a mismatch.
QByteArray linesAround(Document& document, int64_t at)
{
    const int64_t from = std::max<int64_t>(0, at - 80);
    const int64_t to = std::min(document.length(), at + 40);
    return QByteArray::fromStdString(document.textRange(from, to));
}

int typeSlice(const std::shared_ptr<Document>& file, int64_t sliceBytes)
{
    constexpr int64_t ContextBytes = 4096;
    const QByteArray all = QByteArray::fromStdString(file->textRange(0, file->length()));
    // A line start near the middle, and line starts around it for the context.
    const auto lineStartBefore = [&](int64_t at) {
        at = std::clamp<int64_t>(at, 0, all.size());
        while (at > 0 && all[static_cast<int>(at - 1)] != '\n')
            --at;
        return at;
    };
    const int64_t sliceStart = lineStartBefore(all.size() / 2);
    const int64_t sliceEnd = std::min<int64_t>(all.size(), sliceStart + sliceBytes);
    const int64_t from = lineStartBefore(sliceStart - ContextBytes);
    int64_t to = std::min<int64_t>(all.size(), sliceEnd + ContextBytes);
    while (to < all.size() && all[static_cast<int>(to - 1)] != '\n')
        ++to;
    const QByteArray slice = all.mid(static_cast<int>(sliceStart), static_cast<int>(sliceEnd - sliceStart));
    const QByteArray kept = all.mid(static_cast<int>(from), static_cast<int>(sliceStart - from))
                            + all.mid(static_cast<int>(sliceEnd), static_cast<int>(to - sliceEnd));
    auto document = std::make_shared<Document>();
    document->insertBytes(0, kept.constData(), kept.size());
    document->setLanguage(file->language());
    runLexerTask(*document);
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    if (!driver)
        return 1;
    const int64_t caretBase = sliceStart - from;
    std::mt19937 random(39);
    int64_t typed = 0; // bytes of the slice in the text
    int keys = 0;
    int mismatches = 0;
    int firstKey = -1;
    int64_t firstByte = -1;
    const auto key = [&](const char* what) {
        runLexerTask(*document);
        ++keys;
        const int64_t differs = firstDifferenceFromFresh(*document, *driver);
        if (differs < 0)
            return;
        if (mismatches++ == 0) {
            firstKey = keys;
            firstByte = differs;
            std::fprintf(stderr, "lexbench: after key %d (%s) the words differ from a fresh lex at byte %lld:\n%s\n",
                         keys, what, static_cast<long long>(differs), linesAround(*document, differs).constData());
        }
    };
    while (typed < slice.size()) {
        insertQuietly(*document, caretBase + typed, slice.mid(static_cast<int>(typed), 1));
        ++typed;
        key("a byte");
        const uint32_t roll = random() % 32;
        if (roll == 0) {
            document->deleteChars(caretBase + typed - 1, 1);
            document->flushPendingModification();
            --typed;
            key("Backspace");
        } else if (roll == 1 && random() % 4 == 0 && document->canUndo()) {
            document->performUndoStep(false, nullptr, false);
            document->flushPendingModification();
            typed = document->length() - kept.size();
            key("undo");
        }
    }
    const bool whole = QByteArray::fromStdString(document->textRange(0, document->length()))
                       == all.mid(static_cast<int>(from), static_cast<int>(to - from));
    std::printf("typed_keys %d\ntyped_mismatches %d\nfirst_mismatch_key %d %lld\nincremental_equals_fresh %d\n", keys,
                mismatches, firstKey, static_cast<long long>(firstByte), mismatches == 0 && whole ? 1 : 0);
    if (!whole)
        std::fprintf(stderr, "lexbench: the typed text is not the file's\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: lexbench SCHEMES LANGUAGE FILE [--edits N [--at-end|--at-middle [--typed TEXT]] [--dump-edited OUT]] "
                             "[--dump OUT] [--ahead-chunk BYTES] [--huge] [--shown-end BYTES] [--type-slice BYTES]\n");
        return 2;
    }
    const int editsAt = static_cast<int>(arguments.indexOf("--edits"));
    const int edits = editsAt > 0 && editsAt + 1 < arguments.size() ? arguments.at(editsAt + 1).toInt() : 0;
    const int chunkAt = static_cast<int>(arguments.indexOf("--ahead-chunk"));
    if (chunkAt > 0 && chunkAt + 1 < arguments.size()) {
        const qlonglong bytes = arguments.at(chunkAt + 1).toLongLong();
        Lang::LexingDriver::lexesAhead = bytes > 0;
        if (bytes > 0)
            Lang::LexingDriver::aheadChunkBytes = bytes;
    }
    BenchContext::requireReadable("lexbench", arguments.at(3));
    BenchContext::print(BenchContext::describe(arguments.at(3)), QStringLiteral("shiki (lex/run_peers)"));
    SchemeFolders folders(arguments.at(1));
    auto document = openBenchDocument(folders, arguments, "lexbench");
    if (!document)
        return 1;
    const int shownAt = static_cast<int>(arguments.indexOf("--shown-end"));
    const int64_t shownBytes = shownAt > 0 && shownAt + 1 < arguments.size() ? arguments.at(shownAt + 1).toLongLong() : 0;
    // The view on the text's end (Ctrl+End) asks for its lines first.
    const auto showEnd = [&](Document& shown) {
        if (shownBytes > 0)
            shown.styleShownFirst(std::max<int64_t>(0, shown.length() - shownBytes), shown.length());
    };
    const int64_t bytes = document->length();
    const Clock::time_point start = Clock::now();
    showEnd(*document);
    runLexerTask(*document);
    const double seconds = millisecondsSince(start) / 1000.0;
    std::printf("lex_MBps %.2f\n", static_cast<double>(bytes) / 1e6 / seconds);
    auto* driver = dynamic_cast<Lang::LexingDriver*>(document->lexer());
    if (driver && driver->chunksTakenLastRun() > 0)
        std::printf("chunks_taken %lld\nbytes_taken %lld\n", static_cast<long long>(driver->chunksTakenLastRun()),
                    static_cast<long long>(driver->bytesTakenLastRun()));
    if (driver)
        std::printf("scope_ids %u\n", driver->grammar()->scopeCount());
    const int dumpAt = static_cast<int>(arguments.indexOf("--dump"));
    if (dumpAt > 0 && (dumpAt + 1 >= arguments.size() || !driver || !dumpStyles(*driver, arguments.at(dumpAt + 1)))) {
        std::fprintf(stderr, "lexbench: cannot write the style dump\n");
        return 1;
    }
    const int sliceAt = static_cast<int>(arguments.indexOf("--type-slice"));
    if (sliceAt > 0 && sliceAt + 1 < arguments.size())
        return typeSlice(document, arguments.at(sliceAt + 1).toLongLong());
    if (edits <= 0)
        return 0;

    std::mt19937 random(39);
    const int typedAt = static_cast<int>(arguments.indexOf("--typed"));
    QByteArray typed = typedAt > 0 && typedAt + 1 < arguments.size() ? arguments.at(typedAt + 1).toUtf8() : QByteArray();
    if (typed.isEmpty())
        typed = "if(x<y){z=\"str\"}";
    const bool atMiddle = arguments.contains("--at-middle");
    const bool typing = atMiddle || arguments.contains("--at-end");
    // Before the text's last line end, so that every key extends the last line.
    int64_t typingAt = document->length();
    if (typingAt > 0 && document->textRange(typingAt - 1, typingAt) == "\n")
        --typingAt;
    if (atMiddle)
        typingAt = document->length() / 2;
    std::vector<double> times;
    std::vector<int64_t> relexed;
    std::vector<int64_t> restyled;
    int overruns = 0;
    double slowestCall = 0;
    for (int i = 0; i < edits; ++i) {
        const int64_t at =
            typing ? typingAt++ : static_cast<int64_t>(random() % static_cast<uint32_t>(document->length()));
        const char byte = typing ? typed[i % typed.size()] : "ax 1;(\""[random() % 7];
        const std::vector<StyleRun> before = driver ? styleRuns(*driver) : std::vector<StyleRun>();
        const Clock::time_point edit = Clock::now();
        insertQuietly(*document, at, QByteArray(1, byte));
        slowestCall = std::max(slowestCall, millisecondsSince(edit));
        showEnd(*document);
        runLexerTask(*document);
        times.push_back(millisecondsSince(edit));
        relexed.push_back(driver ? driver->bytesLexedLastRun() : 0);
        restyled.push_back(driver ? restyledExtent(before, styleRuns(*driver), at, 1) : 0);
        // Re-lexing far past the last changed style means the lexer missed
        // where its new state met the old one.
        if (relexed.back() > restyled.back() + 4096)
            ++overruns;
    }
    std::sort(restyled.begin(), restyled.end());
    {
        // The edited text lexed afresh must give the same words as the edits
        // did (one grammar: the same scope ids).
        const QByteArray edited = QByteArray::fromStdString(document->textRange(0, document->length()));
        auto fresh = std::make_shared<Document>();
        fresh->insertBytes(0, edited.constData(), edited.size());
        fresh->setLanguage(document->language());
        runLexerTask(*fresh);
        auto* freshDriver = dynamic_cast<Lang::LexingDriver*>(fresh->lexer());
        bool same = driver && freshDriver;
        for (int64_t i = 0; same && i < document->length(); ++i) {
            same = driver->styles().valueAt(i) >> 1 == freshDriver->styles().valueAt(i) >> 1;
        }
        std::printf("incremental_equals_fresh %d\n", same ? 1 : 0);
        const int editedDumpAt = static_cast<int>(arguments.indexOf("--dump-edited"));
        if (editedDumpAt > 0
            && (editedDumpAt + 1 >= arguments.size() || !driver || !dumpStyles(*driver, arguments.at(editedDumpAt + 1)))) {
            std::fprintf(stderr, "lexbench: cannot write the style dump\n");
            return 1;
        }
        if (driver)
            std::printf("scope_ids_after_edits %u\n", driver->grammar()->scopeCount());
    }
    std::sort(times.begin(), times.end());
    std::sort(relexed.begin(), relexed.end());
    std::printf("edit_median_ms %.3f\n", times[times.size() / 2]);
    std::printf("edit_p99_ms %.3f\n", times[std::min(times.size() - 1, times.size() * 99 / 100)]);
    std::printf("relexed_bytes_median %lld\n", static_cast<long long>(relexed[relexed.size() / 2]));
    std::printf("restyled_bytes_median %lld\n", static_cast<long long>(restyled[restyled.size() / 2]));
    std::printf("relex_overruns %d\n", overruns);
    std::printf("edit_call_max_ms %.3f\n", slowestCall);
    const Clock::time_point open = Clock::now();
    insertQuietly(*document, 0, "/*");
    runLexerTask(*document);
    std::printf("comment_open_ms %.1f\n", millisecondsSince(open));
    std::printf("comment_open_relexed_bytes %lld\n",
                static_cast<long long>(driver ? driver->bytesLexedLastRun() : 0));
    return 0;
}
