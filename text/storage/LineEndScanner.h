#pragma once

#include <QByteArray>

#include <cstdint>

// Finds the line ends of a span of bytes, 64 bytes per step, and returns the
// positions just after them as a packed unsigned difference list,
// zstd-compressed on request. A line end is LF, CR LF (recorded once, after the
// LF) or a lone CR; a CR that is the last byte of the span counts as lone.
// Reused for many scans; one thread at a time.
class LineEndScanner {
public:
    // How a step compares its 64 bytes: four 16-byte SSE2 compares, two 32-byte
    // AVX2 compares (where the CPU has them), or byte by byte where neither exists.
    enum class Kernel { Bytes, Sse2, Avx2 };

    explicit LineEndScanner(bool compress = false);

    QByteArray scan(int64_t start, const char* bytes, int64_t length);

    // The widest kernel this CPU runs; new scanners use it.
    static Kernel bestKernel();
    static bool kernelAvailable(Kernel kernel);
    // Tests and benchmarks pin a kernel to compare them; an unavailable one is refused.
    bool setKernel(Kernel kernel);
    Kernel kernel() const { return kernel_; }

private:
    bool compress_;
    Kernel kernel_;
};
