#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

class LineEndListBuilder;

// Finds the line ends of a span of bytes, 64 bytes per step, and returns the
// positions just after them as a packed unsigned difference list,
// zstd-compressed on request. A line end is LF, CR LF (recorded once, after the
// LF) or a lone CR; a CR that is the last byte of the span counts as lone.
// A span may also arrive in pieces (begin, feed, finish), so that a reader can
// scan each piece while it is still in the cache; the list is the same as for
// the whole span at once.
// Reused for many scans; one thread at a time.
class LineEndScanner {
public:
    // How a step compares its 64 bytes: four 16-byte SSE2 compares, two 32-byte
    // AVX2 compares (where the CPU has them), or byte by byte where neither exists.
    enum class Kernel { Bytes, Sse2, Avx2 };

    explicit LineEndScanner(bool compress = false);
    ~LineEndScanner();
    LineEndScanner(const LineEndScanner&) = delete;
    LineEndScanner& operator=(const LineEndScanner&) = delete;

    QByteArray scan(int64_t start, const char* bytes, int64_t length);

    // A span in pieces: begin (sizeHint: the span's expected length, only to
    // size the list), feed each piece in order, then finish for the list.
    void begin(int64_t start, int64_t sizeHint);
    void feed(const char* bytes, int64_t length);
    QByteArray finish();

    // The widest kernel this CPU runs; new scanners use it.
    static Kernel bestKernel();
    static bool kernelAvailable(Kernel kernel);
    // Tests and benchmarks pin a kernel to compare them; an unavailable one is refused.
    bool setKernel(Kernel kernel);
    Kernel kernel() const { return kernel_; }

private:
    void scanPiece(const char* bytes, int64_t length);

    bool compress_;
    Kernel kernel_;
    std::unique_ptr<LineEndListBuilder> list_;
    // Of the span being fed: where its next piece starts, and whether the
    // last piece ended in a CR that waits for the next byte to tell whether
    // it pairs with an LF.
    int64_t next_ = 0;
    bool pendingCr_ = false;
};
