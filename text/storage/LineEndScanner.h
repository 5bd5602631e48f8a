#pragma once

#include <QByteArray>

#include <cstdint>

// Finds the line ends of a span of bytes, sixteen bytes at a time, and returns
// the positions just after them as a packed unsigned difference list,
// zstd-compressed on request. A line end is LF, CR LF (recorded once, after the
// LF) or a lone CR; a CR that is the last byte of the span counts as lone.
// Reused for many scans; one thread at a time.
class LineEndScanner {
public:
    explicit LineEndScanner(bool compress = false);

    QByteArray scan(int64_t start, const char* bytes, int64_t length);

private:
    bool compress_;
};
