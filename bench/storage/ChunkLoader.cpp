#include "bench/storage/ChunkLoader.h"

#include "text/storage/CSuperBuffer64.h"
#include "text/storage/FileChunkScanner.h"
#include "text/storage/TextChange.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>

namespace {
constexpr int64_t kChunk = 4 * 1024 * 1024;
constexpr int kMaxWorkers = 4;
// Chunks a worker may finish ahead of the appending thread, per worker: the
// finished chunks wait as compressed lists, which are small.
constexpr int64_t kAheadPerWorker = 4;

struct ScannedChunk {
    ChunkLineEnds ends;
    QString error;
};

// What the workers and the appending thread share. Workers take chunk
// numbers in order; the first chunk that reads short is the file's last.
struct Shared {
    std::mutex mutex;
    std::condition_variable finished; // a chunk was scanned, or the end is known
    std::condition_variable room;     // the appending thread took a chunk
    int64_t nextChunk = 0;
    int64_t appended = 0;
    int64_t endChunk = INT64_MAX; // chunks at or past it are not in the file
    int64_t ahead = 0;
    bool stop = false;
    std::map<int64_t, ScannedChunk> done;
    double kernelSeconds = 0;
    double userSeconds = 0;
};

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The calling thread's CPU seconds so far: kernel and user.
std::pair<double, double> threadCpu()
{
    struct rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return {seconds(usage.ru_stime), seconds(usage.ru_utime)};
}

void addThreadCpu(Shared& shared)
{
    const std::pair<double, double> cpu = threadCpu();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.kernelSeconds += cpu.first;
    shared.userSeconds += cpu.second;
}

void work(Shared& shared, const QString& path, LineEndScanner::Kernel kernel)
{
    struct CountCpu {
        Shared& shared;
        ~CountCpu() { addThreadCpu(shared); }
    } countCpu{shared};
    pthread_setname_np(pthread_self(), "chunk-worker");
    FileChunkScanner file(path);
    file.scanner().setKernel(kernel);
    for (;;) {
        int64_t chunk;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.room.wait(lock, [&] {
                return shared.stop || shared.nextChunk >= shared.endChunk ||
                       shared.nextChunk < shared.appended + shared.ahead;
            });
            if (shared.stop || shared.nextChunk >= shared.endChunk)
                return;
            chunk = shared.nextChunk++;
        }
        ScannedChunk scanned;
        const int64_t read = file.scan(chunk * kChunk, kChunk, &scanned.ends, &scanned.error);
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (read < kChunk) {
            // An empty read ends the file before this chunk; a short one with it.
            shared.endChunk = std::min(shared.endChunk, read == 0 ? chunk : chunk + 1);
            shared.room.notify_all();
        }
        if (read != 0)
            shared.done.emplace(chunk, std::move(scanned));
        shared.finished.notify_all();
    }
}
} // namespace

ChunkLoader::ChunkLoader(Mode mode, LineEndScanner::Kernel kernel)
    : mode_(mode)
    , kernel_(kernel)
{
}

int ChunkLoader::workers() const
{
    if (mode_ == Mode::Serial)
        return 1;
    if (workers_ > 0)
        return workers_;
    return std::max(1, std::min<int>(kMaxWorkers, static_cast<int>(std::thread::hardware_concurrency())));
}

bool ChunkLoader::load(CSuperBuffer64& storage, const QString& path, QString* error)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return false;
        }
    }
    storage.attachFile(path);

    const std::pair<double, double> cpuBefore = threadCpu();
    Shared shared;
    const int count = workers();
    shared.ahead = kAheadPerWorker * count;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(work, std::ref(shared), std::cref(path), kernel_);

    // The bytes of a chunk that stays in the file are never read: a
    // placeholder that is never touched, so it takes no memory either.
    const std::unique_ptr<char, void (*)(void*)> placeholder(static_cast<char*>(std::calloc(kChunk, 1)), std::free);
    bool ok = placeholder != nullptr;
    if (!ok)
        *error = QStringLiteral("out of memory");
    for (int64_t chunk = 0; ok; ++chunk) {
        ScannedChunk scanned;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.finished.wait(lock, [&] { return chunk >= shared.endChunk || shared.done.count(chunk) != 0; });
            const auto found = shared.done.find(chunk);
            if (found == shared.done.end())
                break;
            scanned = std::move(found->second);
            shared.done.erase(found);
            shared.appended = chunk + 1;
            shared.room.notify_all();
        }
        if (!scanned.error.isEmpty()) {
            *error = scanned.error;
            ok = false;
            break;
        }
        const int64_t length = static_cast<int64_t>(scanned.ends.chunkEnd - scanned.ends.chunkStart);
        storage.setPendingChunk(std::unique_ptr<ChunkLineEnds>(new ChunkLineEnds(std::move(scanned.ends))));
        const TextChange change = storage.describeChange(storage.length(), placeholder.get(), length, 0);
        if (!storage.applyChange(change)) {
            *error = storage.checkChange(change);
            ok = false;
        }
        storage.clearPendingChunk();
    }
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.stop = true;
        shared.room.notify_all();
    }
    const std::pair<double, double> cpuAfter = threadCpu();
    appendCpu_ = cpuAfter.first + cpuAfter.second - cpuBefore.first - cpuBefore.second;
    for (std::thread& thread : threads)
        thread.join();
    workerKernel_ = shared.kernelSeconds;
    workerUser_ = shared.userSeconds;
    if (ok && !storage.readError().isEmpty()) {
        *error = storage.readError();
        ok = false;
    }
    return ok;
}
