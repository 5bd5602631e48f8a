// The search and line-command modes of editbench: replace all with its undo,
// counting matches over a whole file, and sorting, de-duplicating,
// reversing or joining every line. Each prints its figures for a peer's beside it.
#include "EditBenchEditor.h"
#include "EditBenchModes.h"
#include "FileBackedLoader.h"

#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/editor/SearchRequest.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::shared_ptr<Document> load(const QString& path)
{
    std::shared_ptr<Document> document = loadFileBacked(path);
    if (!document)
        std::fprintf(stderr, "editbench: cannot read %s\n", qPrintable(path));
    else
        document->setSavePoint();
    return document;
}

// "literal" (case-sensitive), "word" (literal, any case, whole words),
// "regex" (case-sensitive regular expression) or "iregex" (regular
// expression in any case, as the find panel starts).
bool optionsOf(const QString& kind, int32_t* options)
{
    if (kind == QLatin1String("literal"))
        *options = SearchRequest::CaseSensitive;
    else if (kind == QLatin1String("word"))
        *options = SearchRequest::WholeWord;
    else if (kind == QLatin1String("regex"))
        *options = SearchRequest::RegularExpression | SearchRequest::CaseSensitive;
    else if (kind == QLatin1String("iregex"))
        *options = SearchRequest::RegularExpression;
    else
        return false;
    return true;
}

} // namespace

int runReplaceAllBench(const QStringList& arguments)
{
    int32_t options = SearchRequest::CaseSensitive;
    if (arguments.size() < 3 || (arguments.size() > 3 && !optionsOf(arguments.at(3), &options))) {
        std::fprintf(stderr, "usage: editbench replace-all FILE PATTERN REPLACEMENT [literal|word|regex|iregex]\n");
        return 2;
    }
    std::shared_ptr<Document> document = load(arguments.at(0));
    if (!document)
        return 1;
    EditBenchEditor editor;
    editor.setDocument(document);
    SearchRequest request(arguments.at(1), options, SearchRequest::ReplaceAll);
    request.replacement = arguments.at(2);
    Clock::time_point start = Clock::now();
    const int32_t count = editor.runSearchAll(request);
    const double replaceMs = millisecondsSince(start);
    start = Clock::now();
    editor.undo();
    const double undoMs = millisecondsSince(start);
    std::printf("count %d\n", count);
    std::printf("replace_ms %.1f\n", replaceMs);
    std::printf("undo_ms %.1f\n", undoMs);
    // The undo must give back the file byte for byte.
    QFile file(arguments.at(0));
    const bool readable = file.open(QIODevice::ReadOnly);
    const QByteArray original = readable ? file.readAll() : QByteArray();
    const std::string restored = document->textRange(0, document->length());
    std::printf("undo_identical %d\n",
                readable && restored.size() == static_cast<size_t>(original.size())
                    && std::memcmp(restored.data(), original.constData(), restored.size()) == 0);
    if (!request.message.isEmpty())
        std::printf("message %s\n", qPrintable(request.message));
    std::fflush(stdout);
    return 0;
}

// Every match of a regular-expression request from the front, through the
// document's search as find walks it: how many, and a hash of their spans,
// for comparing two builds (or two readings of one pattern) match by match.
void printMatchDigest(Document& document, SearchRequest& request)
{
    const std::shared_ptr<DeluxeRegex> regex =
        request.compiledPattern(document.textCodec(), document.codecDescriptor());
    const int64_t length = document.length();
    uint64_t hash = 1469598103934665603ull;
    int64_t matches = 0;
    for (int64_t at = 0; regex && at <= length;) {
        const int64_t s = document.searchPattern(length, at, length, regex);
        if (s < 0)
            break;
        const int64_t e = std::max(s, DocumentRegex::matchEnd(document.matchContext()));
        hash = (hash ^ static_cast<uint64_t>(s)) * 1099511628211ull;
        hash = (hash ^ static_cast<uint64_t>(e)) * 1099511628211ull;
        ++matches;
        if (s >= length)
            break;
        at = e > s ? e : document.stepPastEmptyMatch(s);
    }
    std::printf("digest_matches %lld\n", static_cast<long long>(matches));
    std::printf("digest %016llx\n", static_cast<unsigned long long>(hash));
}

int runFindCountBench(const QStringList& arguments)
{
    int32_t options = 0;
    if (arguments.size() < 3 || !optionsOf(arguments.at(2), &options)
        || (arguments.size() > 3 && arguments.at(3) != QLatin1String("digest"))) {
        std::fprintf(stderr, "usage: editbench find-count FILE PATTERN literal|word|regex|iregex [digest]\n");
        return 2;
    }
    std::shared_ptr<Document> document = load(arguments.at(0));
    if (!document)
        return 1;
    EditBenchEditor editor;
    editor.setDocument(document);
    SearchRequest request(arguments.at(1), options, SearchRequest::PreviewAll);
    const Clock::time_point start = Clock::now();
    const int32_t count = editor.runSearchAll(request);
    std::printf("count %d\n", count);
    std::printf("ms %.1f\n", millisecondsSince(start));
    if (!request.message.isEmpty())
        std::printf("message %s\n", qPrintable(request.message));
    if (arguments.size() > 3 && (options & SearchRequest::RegularExpression))
        printMatchDigest(*document, request);
    std::fflush(stdout);
    return 0;
}

int runLinesBench(const QStringList& arguments)
{
    const QStringList types{QStringLiteral("sort"), QStringLiteral("unique"), QStringLiteral("reverse"),
                            QStringLiteral("join")};
    if (arguments.size() < 2 || !types.contains(arguments.at(0))) {
        std::fprintf(stderr, "usage: editbench lines sort|unique|reverse|join FILE [OUT]\n");
        return 2;
    }
    const Clock::time_point openStart = Clock::now();
    std::shared_ptr<Document> document = load(arguments.at(1));
    if (!document)
        return 1;
    EditBenchEditor editor;
    editor.setDocument(document);
    const double openMs = millisecondsSince(openStart);
    // The whole text, as a user's select-all before the command.
    editor.setSelection(SelectionPosition(0), SelectionPosition(document->length()), SelectionRange::StreamSelection);
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    const bool join = arguments.at(0) == QLatin1String("join");
    const int64_t lines = document->lineCount();
    const double cpuStart = processCpuMs();
    const Clock::time_point start = Clock::now();
    if (join) {
        // The lines the join key takes from that selection: not the empty
        // one after a final line end.
        const int64_t length = document->length();
        int64_t last = document->lineFromPosition(length);
        if (last > 0 && document->positionFromLine(last) == length)
            --last;
        editor.joinLines(0, last);
    } else {
        editor.reorderSelectedLines(arguments.at(0).toLatin1(), collator);
    }
    const double ms = millisecondsSince(start);
    const double cpuMs = processCpuMs() - cpuStart;
    std::printf("lines %lld\n", static_cast<long long>(document->lineCount()));
    std::printf("open_ms %.1f\n", openMs);
    std::printf("ms %.1f\n", ms);
    // Of every thread: where helpers share the work, more than ms.
    std::printf("cpu_ms %.1f\n", cpuMs);
    if (join) {
        std::printf("joined %lld\n", static_cast<long long>(lines));
        const Clock::time_point undoStart = Clock::now();
        editor.undo();
        std::printf("undo_ms %.1f\n", millisecondsSince(undoStart));
        editor.redo();
    }
    std::fflush(stdout);
    // The text the command made, for a byte-for-byte check against the peer's.
    if (arguments.size() > 2) {
        // A megabyte at a time: a copy of the whole text would cost the run
        // more than the command it measures.
        QFile out(arguments.at(2));
        bool written = out.open(QIODevice::WriteOnly);
        constexpr int64_t kPiece = int64_t(1) << 20;
        const std::unique_ptr<char[]> piece(new char[kPiece]);
        for (int64_t at = 0, length = document->length(); written && at < length; at += kPiece) {
            const int64_t size = std::min(kPiece, length - at);
            document->getCharRange(piece.get(), at, size);
            written = out.write(piece.get(), size) == size;
        }
        if (!written) {
            std::fprintf(stderr, "editbench: cannot write %s\n", qPrintable(arguments.at(2)));
            return 1;
        }
    }
    return 0;
}
