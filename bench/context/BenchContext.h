#pragma once

#include <QString>

#include <cstdio>

// A figure means little without what it was measured on: each benchmark
// prints its corpus, the machine's load (the first three of /proc/loadavg)
// and the peers a script sets beside it, one "name value" line each, before
// its figures. A bench whose input cannot be read stops at once with the
// reason rather than measuring nothing for minutes.
class BenchContext {
public:
    // "corpus CORPUS", "load 1.02 0.98 0.91", "peers PEERS" ("none" when empty).
    // Benchmarks whose standard output is compared with a peer's print to stderr.
    static void print(const QString& corpus, const QString& peers, std::FILE* to = stdout);

    // The load figure alone, for reports that keep their own format.
    static QString loadAverage();

    // A file (or with folder, a folder) and its size or entry count, for "corpus".
    static QString describe(const QString& path);

    // Exits with status 2 after "TOOL: cannot open PATH: REASON" on stderr
    // unless PATH is a readable file, or a readable folder when folder is set.
    static void requireReadable(const char* tool, const QString& path, bool folder = false);
};
