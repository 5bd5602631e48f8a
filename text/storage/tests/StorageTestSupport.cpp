#include <gtest/gtest.h>

#include "StorageTestSupport.h"

#include "text/storage/CSuperBuffer64.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/LineStateFlags.h"

#include <QDir>

#include <csignal>
#include <sys/resource.h>

namespace StorageTest {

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
        const bool appended = edit(storage, storage.length(), 0, QByteArray(bytes.size(), '?'));
        storage.clearPendingChunk();
        if (!appended)
            return false;
    }
    return true;
}

std::vector<int64_t> lineStartsOf(const QByteArray& text)
{
    std::vector<int64_t> starts;
    starts.reserve(static_cast<size_t>(text.size() / 4 + 1));
    starts.push_back(0);
    const char* bytes = text.constData();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n')
            continue;
        if (bytes[i] == '\r' || bytes[i] == '\n')
            starts.push_back(i + 1);
    }
    return starts;
}

bool edit(CSuperBufferBase& storage, int64_t position, int64_t deleted, const QByteArray& text)
{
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
        seed = seed * 1664525u + 1013904223u;
        text.append(alphabet[(seed >> 20) % (sizeof alphabet - 1)]);
    }
    return text;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace StorageTest
