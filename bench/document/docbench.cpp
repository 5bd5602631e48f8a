// docbench find [--regex] [--icase] PATTERN FILE
//
// Opens FILE as the program's reader does (a huge file stays in the file),
// then counts the non-overlapping matches of PATTERN through the document's
// search: the block search for a literal, the regex engine over the
// document's match context for --regex. Prints the count, the median MB/s of
// the search alone over three passes after the first, the first pass's MB/s,
// then the peak resident memory in MB, one figure per line.

#include "DocumentLoader.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"

#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/document/EncodedPattern.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: docbench find [--regex] [--icase] PATTERN FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    if (argc < 4 || std::strcmp(argv[1], "find") != 0)
        return usage();
    bool regex = false;
    bool icase = false;
    int i = 2;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (std::strcmp(argv[i], "--regex") == 0)
            regex = true;
        else if (std::strcmp(argv[i], "--icase") == 0)
            icase = true;
        else
            return usage();
    }
    if (argc - i != 2)
        return usage();
    const std::string pattern = argv[i];
    const QString path = QString::fromLocal8Bit(argv[i + 1]);
    BenchContext::requireReadable("docbench", path);
    BenchContext::print(BenchContext::describe(path),
                        QStringLiteral("rg -F --count-matches, pcre2grep -c (document/run_peers)"));
    std::shared_ptr<Document> document = loadDocument(path);
    if (!document) {
        std::fprintf(stderr, "docbench: cannot read %s\n", argv[i + 1]);
        return 1;
    }
    const int64_t length = document->length();
    DocumentRegex::Regex compiled;
    std::shared_ptr<EncodedPattern> encoded;
    if (regex) {
        std::string error;
        compiled = DocumentRegex::compile(pattern, icase, document->codecDescriptor(), &error);
        if (!compiled) {
            std::fprintf(stderr, "docbench: %s\n", error.c_str());
            return 1;
        }
    } else {
        encoded = EncodedPattern::create(QByteArray::fromStdString(pattern), !icase);
    }
    const auto countMatches = [&] {
        int64_t count = 0;
        if (regex) {
            for (int64_t p = 0; p <= length;) {
                const int64_t s = document->searchPattern(length, p, length, compiled);
                if (s < 0)
                    break;
                ++count;
                const int64_t e = DocumentRegex::matchEnd(document->matchContext());
                p = e > s ? e : s + 1;
            }
        } else {
            for (int64_t p = document->findBytes(0, length, encoded); p >= 0;
                 p = document->findBytes(p + encoded->length, length, encoded))
                ++count;
        }
        return count;
    };
    // The first pass over a freshly loaded text pays for the memory's first
    // reads (on some machines many times the search itself); the figure is the
    // median of the passes after it, the first pass is reported beside it.
    std::vector<double> rates;
    int64_t count = 0;
    for (int pass = 0; pass < 4; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        count = countMatches();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rates.push_back(length / 1e6 / std::max(seconds, 1e-9));
    }
    const double first = rates.front();
    std::sort(rates.begin() + 1, rates.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld\n%.1f\n%.1f\n%.1f\n", static_cast<long long>(count), rates[2], first, usage.ru_maxrss / 1024.0);
    return 0;
}
