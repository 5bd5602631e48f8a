// textbench FILE [QUERIES]: opens FILE through the 64-bit storage by reference,
// the way the file loader does (a reader thread scans each 4 MiB chunk for line
// ends and compresses the list; the storage appends the chunk as a file block),
// builds the line index, then answers QUERIES random line-start queries
// (default 10,000). Prints one figure per line.
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/LineEndScanner.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <sys/resource.h>
#include <thread>

namespace {
constexpr int64_t kChunk = 4 * 1024 * 1024;

struct LoadedChunk {
    ChunkLineEnds ends;
    bool last = false;
};

// A small bounded queue between the reader thread and the appending thread.
class ChunkQueue {
public:
    void push(LoadedChunk chunk)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return chunks_.size() < 4; });
        chunks_.push_back(std::move(chunk));
        ready_.notify_one();
    }
    LoadedChunk pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !chunks_.empty(); });
        LoadedChunk chunk = std::move(chunks_.front());
        chunks_.pop_front();
        room_.notify_one();
        return chunk;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<LoadedChunk> chunks_;
};

double peakResidentMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: textbench FILE [QUERIES]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int queries = argc > 2 ? std::atoi(argv[2]) : 10000;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "textbench: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    CSuperBuffer64 storage(nullptr);
    storage.attachFile(path);

    ChunkQueue queue;
    std::thread reader([&] {
        LineEndScanner scanner(true);
        QByteArray buffer(static_cast<int>(kChunk), Qt::Uninitialized);
        for (int64_t offset = 0;;) {
            const int64_t n = file.read(buffer.data(), kChunk);
            LoadedChunk chunk;
            if (n <= 0) {
                chunk.last = true;
                queue.push(std::move(chunk));
                return;
            }
            chunk.ends.chunkStart = static_cast<uint64_t>(offset);
            chunk.ends.chunkEnd = static_cast<uint64_t>(offset + n);
            chunk.ends.firstByte = buffer[0];
            chunk.ends.lastByte = buffer[static_cast<int>(n - 1)];
            chunk.ends.compressedLineEnds = scanner.scan(0, buffer.constData(), n);
            queue.push(std::move(chunk));
            offset += n;
        }
    });
    // The bytes of a chunk that stays in the file are never read: a placeholder.
    const QByteArray placeholder(static_cast<int>(kChunk), '\0');
    for (;;) {
        LoadedChunk chunk = queue.pop();
        if (chunk.last)
            break;
        const int64_t length = static_cast<int64_t>(chunk.ends.chunkEnd - chunk.ends.chunkStart);
        storage.setPendingChunk(std::unique_ptr<ChunkLineEnds>(new ChunkLineEnds(std::move(chunk.ends))));
        const TextChange change = storage.describeChange(storage.length(), placeholder.constData(), length, 0);
        if (!storage.applyChange(change)) {
            std::fprintf(stderr, "textbench: %s\n", qPrintable(storage.checkChange(change)));
            return 1;
        }
        storage.clearPendingChunk();
    }
    reader.join();
    const int64_t lines = storage.lineCount();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::mt19937_64 random(42);
    const auto queryStart = std::chrono::steady_clock::now();
    int64_t sum = 0;
    for (int i = 0; i < queries; ++i)
        sum += storage.positionFromLine(static_cast<int64_t>(random() % static_cast<uint64_t>(lines)));
    const double queryMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - queryStart).count();

    std::printf("lines %lld\n", static_cast<long long>(lines));
    std::printf("seconds %.3f\n", seconds);
    std::printf("peak_rss_mib %.1f\n", peakResidentMiB());
    std::printf("rss_percent_of_file %.2f\n", 100.0 * peakResidentMiB() * 1048576.0 / static_cast<double>(storage.length()));
    std::printf("line_queries %d\n", queries);
    std::printf("line_query_ms %.1f\n", queryMs);
    std::printf("checksum %lld\n", static_cast<long long>(sum % 1000003));
    if (!storage.readError().isEmpty()) {
        std::fprintf(stderr, "textbench: %s\n", qPrintable(storage.readError()));
        return 1;
    }
    return 0;
}
