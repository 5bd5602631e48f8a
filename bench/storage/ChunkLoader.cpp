#include "bench/storage/ChunkLoader.h"

#include "text/storage/CSuperBuffer64.h"
#include "text/storage/LineEndScanner.h"

#include <QByteArray>
#include <QFile>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr int64_t kChunk = 4 * 1024 * 1024;
// Read buffers in flight: enough to keep the reader one chunk ahead of the
// scanner without holding much of the file in memory.
constexpr int kBuffers = 4;

template <typename T>
class BoundedQueue {
public:
    void push(T item)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return items_.size() < static_cast<size_t>(kBuffers); });
        items_.push_back(std::move(item));
        ready_.notify_one();
    }
    T pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !items_.empty(); });
        T item = std::move(items_.front());
        items_.pop_front();
        room_.notify_one();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<T> items_;
};

// A chunk as read: which buffer holds it; a length of 0 or less ends the file.
struct ReadChunk {
    int buffer = -1;
    int64_t offset = 0;
    int64_t length = 0;
    QString error;
};

struct ScannedChunk {
    ChunkLineEnds ends;
    bool last = false;
    QString error;
};

ScannedChunk scanChunk(LineEndScanner& scanner, const ReadChunk& read, const char* bytes)
{
    ScannedChunk chunk;
    if (read.length <= 0) {
        chunk.last = true;
        chunk.error = read.error;
        return chunk;
    }
    chunk.ends.chunkStart = static_cast<uint64_t>(read.offset);
    chunk.ends.chunkEnd = static_cast<uint64_t>(read.offset + read.length);
    chunk.ends.firstByte = bytes[0];
    chunk.ends.lastByte = bytes[read.length - 1];
    chunk.ends.compressedLineEnds = scanner.scan(0, bytes, read.length);
    return chunk;
}
} // namespace

ChunkLoader::ChunkLoader(Mode mode, LineEndScanner::Kernel kernel)
    : mode_(mode)
    , kernel_(kernel)
{
}

bool ChunkLoader::load(CSuperBuffer64& storage, const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    storage.attachFile(path);

    std::vector<std::unique_ptr<char[]>> buffers;
    BoundedQueue<int> freeBuffers;
    for (int i = 0; i < kBuffers; ++i) {
        buffers.emplace_back(new char[kChunk]);
        freeBuffers.push(i);
    }
    BoundedQueue<ReadChunk> readChunks;
    BoundedQueue<ScannedChunk> scannedChunks;
    const bool overlapped = mode_ == Mode::Overlapped;

    std::thread reader([&] {
        LineEndScanner scanner(true);
        scanner.setKernel(kernel_);
        for (int64_t offset = 0;;) {
            ReadChunk chunk;
            chunk.buffer = freeBuffers.pop();
            chunk.offset = offset;
            chunk.length = file.read(buffers[chunk.buffer].get(), kChunk);
            if (chunk.length < 0)
                chunk.error = file.errorString();
            const bool last = chunk.length <= 0;
            offset += std::max<int64_t>(chunk.length, 0);
            if (overlapped) {
                readChunks.push(std::move(chunk));
            } else {
                scannedChunks.push(scanChunk(scanner, chunk, buffers[chunk.buffer].get()));
                freeBuffers.push(chunk.buffer);
            }
            if (last)
                return;
        }
    });
    std::thread scanning;
    if (overlapped) {
        scanning = std::thread([&] {
            LineEndScanner scanner(true);
            scanner.setKernel(kernel_);
            for (;;) {
                const ReadChunk chunk = readChunks.pop();
                ScannedChunk scanned = scanChunk(scanner, chunk, buffers[chunk.buffer].get());
                freeBuffers.push(chunk.buffer);
                const bool last = scanned.last;
                scannedChunks.push(std::move(scanned));
                if (last)
                    return;
            }
        });
    }

    // The bytes of a chunk that stays in the file are never read: a placeholder.
    const QByteArray placeholder(static_cast<int>(kChunk), '\0');
    bool ok = true;
    for (;;) {
        ScannedChunk chunk = scannedChunks.pop();
        if (chunk.last) {
            if (ok && !chunk.error.isEmpty()) {
                *error = chunk.error;
                ok = false;
            }
            break;
        }
        // After a refusal the rest is only drained, so that the threads can end.
        if (!ok)
            continue;
        const int64_t length = static_cast<int64_t>(chunk.ends.chunkEnd - chunk.ends.chunkStart);
        storage.setPendingChunk(std::unique_ptr<ChunkLineEnds>(new ChunkLineEnds(std::move(chunk.ends))));
        const TextChange change = storage.describeChange(storage.length(), placeholder.constData(), length, 0);
        if (!storage.applyChange(change)) {
            *error = storage.checkChange(change);
            ok = false;
        }
        storage.clearPendingChunk();
    }
    reader.join();
    if (scanning.joinable())
        scanning.join();
    if (ok && !storage.readError().isEmpty()) {
        *error = storage.readError();
        ok = false;
    }
    return ok;
}
