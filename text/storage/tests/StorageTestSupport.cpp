/*
 * Gives the storage tests their edits, their reference answers and their failing writes. Texts
 * come from a seeded generator, go into a storage through edit or loadInChunks, and are compared
 * by matches, which derives the expected line starts from the bytes alone. That independence
 * matters: lineStartsOf must not ask the storage anything. FileSizeLimit changes process-wide
 * state and puts it back when it is destroyed.
 */
#include <gtest/gtest.h>

#include "StorageTestSupport.h"

#include "text/storage/CSuperBuffer64.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/LineStateFlags.h"

#include <QDir>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace StorageTest {

// The file must already hold text, since nothing is written here, and chunkSize must be above 0
// for the loop to advance. Ten bytes with chunkSize 4 load as [0, 4), [4, 8) and [8, 10). An empty
// text only attaches the file and returns true; a failed append returns false and keeps the chunks
// before it.
bool loadInChunks(CSuperBuffer64& storage, const QString& path, const QByteArray& text, int chunkSize)
{
    storage.attachFile(path);
    LineEndScanner scanner(true);
    for (int offset = 0; offset < text.size(); offset += chunkSize) {
        const QByteArray bytes = text.mid(offset, chunkSize);
        std::unique_ptr<ChunkLineEnds> chunk(new ChunkLineEnds);
        chunk->chunkStart = static_cast<uint64_t>(offset);
        chunk->chunkEnd = static_cast<uint64_t>(offset + bytes.size());
        chunk->firstByte = bytes.front();
        chunk->lastByte = bytes.back();
        chunk->compressedLineEnds = scanner.scan(0, bytes.constData(), bytes.size());
        storage.setPendingChunk(std::move(chunk));
        // The edit carries question marks instead of the real bytes, so a later comparison with
        // text succeeds only if the storage takes its contents from the file.
        const bool appended = edit(storage, storage.length(), 0, QByteArray(bytes.size(), '?'));
        // Cleared before the result is looked at, so a failed append leaves no chunk pending.
        storage.clearPendingChunk();
        if (!appended)
            return false;
    }
    return true;
}

namespace {

// The first byte c in [from, end), or end.
const char* nextByte(const char* from, const char* end, char c)
{
    // Callers pass at + 1, which equals end after a match on the last byte; the search then
    // reports end.
    const void* found = from < end ? memchr(from, c, static_cast<size_t>(end - from)) : nullptr;
    return found ? static_cast<const char*>(found) : end;
}

int64_t countOf(const char* from, const char* end, char c)
{
    int64_t count = 0;
    for (const char* at = nextByte(from, end, c); at < end; at = nextByte(at + 1, end, c))
        ++count;
    return count;
}

} // namespace

std::vector<int64_t> lineStartsOf(const QByteArray& text)
{
    // Line end to line end through the C library and written through a plain
    // pointer: the tests build without optimisation, where a step per byte and
    // a push_back per line over texts of a million lines cost more than the
    // storage calls these lists are checked against.
    const char* bytes = text.constData();
    const char* end = bytes + text.size();
    // An upper bound, as a CR LF pair counts twice but starts one line: "a\r\nb" gets 3 slots,
    // fills 0 and 3, and is cut to 2 below.
    std::vector<int64_t> starts(static_cast<size_t>(1 + countOf(bytes, end, '\n') + countOf(bytes, end, '\r')));
    int64_t* out = starts.data();
    *out++ = 0;
    const char* lf = nextByte(bytes, end, '\n');
    const char* cr = nextByte(bytes, end, '\r');
    // Merges the two searches in text order; one that has run out stands at end and so never comes
    // first. In "a\rb\r\nc" the CR at 1 gives 2, the CR at 3 gives nothing and the LF at 4 gives
    // 5.
    while (lf < end || cr < end) {
        if (cr < lf) {
            // A CR before an LF ends no line: the LF does.
            if (cr + 1 >= end || cr[1] != '\n')
                *out++ = cr + 1 - bytes;
            cr = nextByte(cr + 1, end, '\r');
        } else {
            *out++ = lf + 1 - bytes;
            lf = nextByte(lf + 1, end, '\n');
        }
    }
    starts.resize(static_cast<size_t>(out - starts.data()));
    return starts;
}

bool edit(CSuperBufferBase& storage, int64_t position, int64_t deleted, const QByteArray& text)
{
    // The change is described against the storage as it is now, so it is applied at once, with no
    // other edit between.
    const TextChange change = storage.describeChange(position, text.constData(), text.size(), deleted);
    return storage.applyChange(change);
}

QByteArray contents(const CSuperBufferBase& storage)
{
    QByteArray bytes(static_cast<int>(storage.length()), '\0');
    storage.getCharRange(bytes.data(), 0, storage.length());
    return bytes;
}

::testing::AssertionResult matches(CSuperBufferBase& storage, const QByteArray& text, BasicStorageHost* host)
{
    if (contents(storage) != text)
        return ::testing::AssertionFailure() << "bytes differ";
    const std::vector<int64_t> starts = lineStartsOf(text);
    // The count is compared first, so that the loop below asks only for lines the storage has.
    if (storage.lineCount() != static_cast<int64_t>(starts.size()))
        return ::testing::AssertionFailure() << "line count " << storage.lineCount() << " instead of " << starts.size();
    for (size_t line = 0; line < starts.size(); ++line) {
        if (storage.positionFromLine(static_cast<int64_t>(line)) != starts[line])
            return ::testing::AssertionFailure() << "line " << line << " starts at "
                                                 << storage.positionFromLine(static_cast<int64_t>(line)) << " instead of "
                                                 << starts[line];
    }
    size_t line = 0;
    for (int64_t position = 0; position <= text.size(); ++position) {
        while (line + 1 < starts.size() && starts[line + 1] <= position)
            ++line;
        if (storage.lineFromPosition(position) != static_cast<int64_t>(line))
            return ::testing::AssertionFailure() << "position " << position << " in line "
                                                 << storage.lineFromPosition(position) << " instead of " << line;
    }
    if (host) {
        // The two tables count differently: three lines need three states but a marker count of 2.
        if (host->states.array().count() != storage.lineCount())
            return ::testing::AssertionFailure() << host->states.array().count() << " line states for "
                                                 << storage.lineCount() << " lines";
        if (host->markers.lines() != storage.lineCount() - 1)
            return ::testing::AssertionFailure() << "marker table counts " << host->markers.lines() << " lines";
    }
    return ::testing::AssertionSuccess();
}

QByteArray randomText(uint32_t& seed, int length)
{
    static const char alphabet[] = "\r\n\r\nab cd\r\n";
    QByteArray text;
    for (int i = 0; i < length; ++i) {
        // The unsigned product wraps modulo 2^32, where the low bits repeat after short periods,
        // so the pick uses the bits from 20 up. Six of the eleven characters are CR or LF, which
        // makes short lines and split pairs common. The seed is the caller's, so successive calls
        // continue the sequence.
        seed = seed * 1664525u + 1013904223u;
        text.append(alphabet[(seed >> 20) % (sizeof alphabet - 1)]);
    }
    return text;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    // Ignored before the limit drops, because the signal's default action ends the process.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit.rlim_cur;
    // Only the soft limit changes; with the hard limit untouched, the destructor may raise it
    // again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Restored last, once writes are no longer held to the lowered limit.
    std::signal(SIGXFSZ, savedHandler_);
}

QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace StorageTest
