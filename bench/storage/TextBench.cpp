// textbench [--serial] [--sse2] [--workers N] FILE [QUERIES]: opens FILE
// through the 64-bit storage by reference, the way the file loader does (see
// ChunkLoader), builds the line index, then answers QUERIES random line-start
// queries (default 10,000). --serial reads and scans on one thread; --workers
// sets how many threads read and scan otherwise; --sse2 pins the 16-byte
// scanner where a wider one exists. Prints one figure per line.
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "bench/storage/ChunkLoader.h"

#include "text/storage/CSuperBuffer64.h"
#include "text/storage/LinePartition.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/resource.h>

namespace {
double peakResidentMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const char* kernelName(LineEndScanner::Kernel kernel)
{
    switch (kernel) {
    case LineEndScanner::Kernel::Bytes:
        return "bytes";
    case LineEndScanner::Kernel::Sse2:
        return "sse2";
    case LineEndScanner::Kernel::Avx2:
        return "avx2";
    }
    return "?";
}
} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    ChunkLoader::Mode mode = ChunkLoader::Mode::Overlapped;
    LineEndScanner::Kernel kernel = LineEndScanner::bestKernel();
    int workers = 0;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--serial") == 0)
            mode = ChunkLoader::Mode::Serial;
        else if (std::strcmp(argv[arg], "--sse2") == 0 && LineEndScanner::kernelAvailable(LineEndScanner::Kernel::Sse2))
            kernel = LineEndScanner::Kernel::Sse2;
        else if (std::strcmp(argv[arg], "--workers") == 0 && arg + 1 < argc && std::atoi(argv[arg + 1]) > 0)
            workers = std::atoi(argv[++arg]);
        else
            break;
    }
    if (arg >= argc || argv[arg][0] == '-') {
        std::fprintf(stderr, "usage: textbench [--serial] [--sse2] [--workers N] FILE [QUERIES]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[arg]);
    BenchContext::requireReadable("textbench", path);
    BenchContext::print(BenchContext::describe(path), QStringLiteral("wc -l (storage/compare-wc.sh)"));
    const int queries = arg + 1 < argc ? std::atoi(argv[arg + 1]) : 10000;

    const auto started = std::chrono::steady_clock::now();
    CSuperBuffer64 storage(nullptr);
    QString error;
    ChunkLoader loader(mode, kernel);
    loader.setWorkers(workers);
    if (!loader.load(storage, path, &error)) {
        std::fprintf(stderr, "textbench: %s\n", qPrintable(error));
        return 1;
    }
    const int64_t lines = storage.lineCount();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const int64_t loadedEntries = storage.lines().blockCount();
    std::mt19937_64 random(42);
    const auto queryStart = std::chrono::steady_clock::now();
    int64_t sum = 0;
    for (int i = 0; i < queries && lines > 0; ++i)
        sum += storage.positionFromLine(static_cast<int64_t>(random() % static_cast<uint64_t>(lines)));
    const double queryMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - queryStart).count();

    std::printf("lines %lld\n", static_cast<long long>(lines));
    std::printf("scanner %s%s\n", kernelName(kernel), mode == ChunkLoader::Mode::Serial ? " serial" : "");
    std::printf("workers %d\n", loader.workers());
    // Where the CPU time went: the appending thread (inflating each chunk's
    // list and adding its lines to the index) and the workers (reading in the
    // kernel; scanning and compressing in user time).
    std::printf("append_cpu_seconds %.3f\n", loader.appendCpuSeconds());
    std::printf("workers_read_cpu_seconds %.3f\n", loader.workerKernelSeconds());
    std::printf("workers_scan_cpu_seconds %.3f\n", loader.workerUserSeconds());
    std::printf("seconds %.3f\n", seconds);
    std::printf("peak_rss_mib %.1f\n", peakResidentMiB());
    std::printf("rss_percent_of_file %.2f\n",
                storage.length() > 0 ? 100.0 * peakResidentMiB() * 1048576.0 / static_cast<double>(storage.length()) : 0.0);
    std::printf("line_queries %d\n", queries);
    std::printf("line_query_ms %.1f\n", queryMs);
    // Entries of the line index's tables: each query into a packed block adds
    // that block's lines, which is what the queries' time goes into.
    std::printf("index_entries_loaded %lld\n", static_cast<long long>(loadedEntries));
    std::printf("index_entries_after_queries %lld\n", static_cast<long long>(storage.lines().blockCount()));
    std::printf("checksum %lld\n", static_cast<long long>(sum % 1000003));
    if (!storage.readError().isEmpty()) {
        std::fprintf(stderr, "textbench: %s\n", qPrintable(storage.readError()));
        return 1;
    }
    return 0;
}
