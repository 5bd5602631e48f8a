#include "text/storage/LineEndScanner.h"

#include "text/storage/PackedInteger.h"
#include "text/storage/ZstdStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ARDVANE_SCAN_SSE2 1
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define ARDVANE_SCAN_AVX2 1
#define ARDVANE_AVX2 __attribute__((target("avx2")))
#endif

#define ARDVANE_INLINE inline __attribute__((always_inline))

namespace {
constexpr int64_t kStep = 64;
// One recorded line end writes at most a difference (9 bytes), a 0 byte and a
// count (9 bytes); the single-store write may touch 8 bytes past a short value.
constexpr int64_t kGroupRoom = 20;
} // namespace

// The packed difference list of one scan, written straight into the array
// that the scan returns. The hot path writes a lone difference below 2^56 with
// one unaligned 8-byte store: the stray bytes past its end lie in reserved
// room and are overwritten by the next group or cut off at the end.
class LineEndListBuilder {
public:
    // Most texts need a byte or two per line of some dozens of bytes.
    explicit LineEndListBuilder(int64_t spanLength)
    {
        grow(std::min<int64_t>(spanLength / 16, 1 << 20));
    }
    ARDVANE_INLINE void reserve(int64_t extra)
    {
        if (used_ + extra > static_cast<int64_t>(bytes_.size()))
            grow(extra);
    }
    ARDVANE_INLINE void append(int64_t value)
    {
        const int64_t difference = value - previous_;
        previous_ = value;
        if (difference == pending_ && repeats_ != 0) {
            ++repeats_;
            return;
        }
        if (repeats_ != 0)
            writeGroup();
        pending_ = difference;
        repeats_ = 1;
    }
    QByteArray finish()
    {
        reserve(kGroupRoom);
        if (repeats_ != 0)
            writeGroup();
        bytes_.resize(static_cast<int>(used_));
        return bytes_;
    }

private:
    void grow(int64_t extra)
    {
        const int64_t size = std::max<int64_t>(2 * static_cast<int64_t>(bytes_.size()), used_ + extra + 4096);
        if (size > INT_MAX)
            throw std::bad_alloc();
        bytes_.resize(static_cast<int>(size));
        data_ = bytes_.data();
    }
    ARDVANE_INLINE void writeGroup()
    {
        char* out = data_ + used_;
        const uint64_t value = static_cast<uint64_t>(pending_);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (repeats_ == 1 && value < (uint64_t(1) << 56)) {
            const int extra = (63 - __builtin_clzll(value | 1)) / 7;
            const uint64_t word = ((value << 1) | 1) << extra;
            std::memcpy(out, &word, sizeof word);
            used_ += extra + 1;
            return;
        }
#endif
        int written = writePackedInteger(value, out);
        if (repeats_ > 1) {
            out[written++] = 0;
            written += writePackedInteger(repeats_, out + written);
        }
        used_ += written;
    }

    QByteArray bytes_;
    char* data_ = nullptr;
    int64_t used_ = 0;
    int64_t previous_ = 0;
    int64_t pending_ = -1;
    uint64_t repeats_ = 0;
};

namespace {
using ListBuilder = LineEndListBuilder;

void scanBytes(ListBuilder& list, int64_t base, const char* bytes, int64_t length)
{
    for (int64_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < length && bytes[i + 1] == '\n')
                ++i;
            list.reserve(kGroupRoom);
            list.append(base + i);
        } else if (c == '\n') {
            list.reserve(kGroupRoom);
            list.append(base + i);
        }
    }
}

// The 64 bytes of the step at offset: in place, or for the last, short step a
// zero-filled copy in tail.
ARDVANE_INLINE const char* stepBytes(const char* bytes, int64_t offset, int64_t length, char* tail)
{
    const int64_t remaining = length - offset;
    if (remaining >= kStep)
        return bytes + offset;
    std::memset(tail, 0, kStep);
    std::memcpy(tail, bytes + offset, static_cast<size_t>(remaining));
    return tail;
}

// The line ends of the step at offset (bit i for byte i) from its CR and LF
// masks: a CR directly followed by LF is left to the LF; a CR at the step's
// last byte looks at the next byte of the span.
ARDVANE_INLINE uint64_t lineEndMask(const char* bytes, int64_t offset, int64_t length, uint64_t crMask,
                                    uint64_t lfMask)
{
    if (!crMask)
        return lfMask;
    uint64_t paired = crMask & (lfMask >> 1);
    if ((crMask >> 63) && length - offset > kStep && bytes[offset + kStep] == '\n')
        paired |= uint64_t(1) << 63;
    return lfMask | (crMask & ~paired);
}

// A scan runs in batches of 4 KiB: first the offsets of the batch's line ends
// are collected, then packed. How many line ends a step holds is anybody's
// guess, so collecting takes four of them without asking and loops only for
// the rest; packing then walks a plain array.
constexpr int64_t kBatchBytes = 4096;

struct BatchOffsets {
    // Room for a line end at every byte, plus the stray writes of the last step.
    uint32_t at[kBatchBytes + 4];
    int count = 0;
};

ARDVANE_INLINE void collect(BatchOffsets& offsets, uint32_t stepOffset, uint64_t mask)
{
    uint32_t* out = offsets.at + offsets.count;
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        // With mask 0 this writes a stray offset past the count; it is never read.
        out[i] = stepOffset + static_cast<uint32_t>(__builtin_ctzll(mask | (uint64_t(1) << 63)));
        n += mask != 0;
        mask &= mask - 1;
    }
    while (mask) {
        out[n++] = stepOffset + static_cast<uint32_t>(__builtin_ctzll(mask));
        mask &= mask - 1;
    }
    offsets.count += n;
}

ARDVANE_INLINE void pack(ListBuilder& list, int64_t at, BatchOffsets& offsets)
{
    list.reserve(offsets.count * kGroupRoom);
    for (int i = 0; i < offsets.count; ++i)
        list.append(at + offsets.at[i]);
    offsets.count = 0;
}

#if ARDVANE_SCAN_SSE2
void scanSse2(ListBuilder& list, int64_t base, const char* bytes, int64_t length)
{
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    alignas(64) char tail[kStep];
    BatchOffsets offsets;
    for (int64_t batch = 0; batch < length; batch += kBatchBytes) {
        const int64_t end = std::min(length, batch + kBatchBytes);
        for (int64_t offset = batch; offset < end; offset += kStep) {
            const char* block = stepBytes(bytes, offset, length, tail);
            uint64_t crMask = 0;
            uint64_t lfMask = 0;
            for (int part = 0; part < 4; ++part) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
                crMask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, crs))))
                          << (16 * part);
                lfMask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lfs))))
                          << (16 * part);
            }
            collect(offsets, static_cast<uint32_t>(offset - batch),
                    lineEndMask(bytes, offset, length, crMask, lfMask));
        }
        pack(list, base + batch, offsets);
    }
}
#endif

#if ARDVANE_SCAN_AVX2
ARDVANE_AVX2 void scanAvx2(ListBuilder& list, int64_t base, const char* bytes, int64_t length)
{
    const __m256i crs = _mm256_set1_epi8('\r');
    const __m256i lfs = _mm256_set1_epi8('\n');
    alignas(64) char tail[kStep];
    BatchOffsets offsets;
    for (int64_t batch = 0; batch < length; batch += kBatchBytes) {
        const int64_t end = std::min(length, batch + kBatchBytes);
        for (int64_t offset = batch; offset < end; offset += kStep) {
            const char* block = stepBytes(bytes, offset, length, tail);
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
            const uint64_t crMask =
                static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, crs)))) |
                static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, crs))))
                    << 32;
            const uint64_t lfMask =
                static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lfs)))) |
                static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lfs))))
                    << 32;
            collect(offsets, static_cast<uint32_t>(offset - batch),
                    lineEndMask(bytes, offset, length, crMask, lfMask));
        }
        pack(list, base + batch, offsets);
    }
}
#endif
} // namespace

LineEndScanner::LineEndScanner(bool compress)
    : compress_(compress)
    , kernel_(bestKernel())
{
}

LineEndScanner::~LineEndScanner() = default;

bool LineEndScanner::kernelAvailable(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Bytes:
        return true;
    case Kernel::Sse2:
#if ARDVANE_SCAN_SSE2
        return true;
#else
        return false;
#endif
    case Kernel::Avx2:
#if ARDVANE_SCAN_AVX2
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

LineEndScanner::Kernel LineEndScanner::bestKernel()
{
    static const Kernel best = kernelAvailable(Kernel::Avx2)   ? Kernel::Avx2
                               : kernelAvailable(Kernel::Sse2) ? Kernel::Sse2
                                                               : Kernel::Bytes;
    return best;
}

bool LineEndScanner::setKernel(Kernel kernel)
{
    if (!kernelAvailable(kernel))
        return false;
    kernel_ = kernel;
    return true;
}

QByteArray LineEndScanner::scan(int64_t start, const char* bytes, int64_t length)
{
    begin(start, length);
    scanPiece(bytes, length);
    return finish();
}

void LineEndScanner::begin(int64_t start, int64_t sizeHint)
{
    list_.reset(new LineEndListBuilder(sizeHint));
    // Positions are recorded just after each line end.
    next_ = start + 1;
    pendingCr_ = false;
}

void LineEndScanner::feed(const char* bytes, int64_t length)
{
    Q_ASSERT(list_);
    if (length <= 0)
        return;
    if (pendingCr_) {
        // An LF right after it records the pair itself.
        if (bytes[0] != '\n') {
            list_->reserve(kGroupRoom);
            list_->append(next_ - 1);
        }
        pendingCr_ = false;
    }
    // A CR that ends the piece is held back: a scan takes it for a lone CR.
    const bool endsInCr = bytes[length - 1] == '\r';
    scanPiece(bytes, endsInCr ? length - 1 : length);
    if (endsInCr) {
        next_ += 1;
        pendingCr_ = true;
    }
}

void LineEndScanner::scanPiece(const char* bytes, int64_t length)
{
    LineEndListBuilder& list = *list_;
    // Short spans are not worth setting up a step.
    if (length < 5 || kernel_ == Kernel::Bytes)
        scanBytes(list, next_, bytes, length);
#if ARDVANE_SCAN_AVX2
    else if (kernel_ == Kernel::Avx2)
        scanAvx2(list, next_, bytes, length);
#endif
#if ARDVANE_SCAN_SSE2
    else
        scanSse2(list, next_, bytes, length);
#endif
    next_ += length;
}

QByteArray LineEndScanner::finish()
{
    Q_ASSERT(list_);
    if (pendingCr_) {
        list_->reserve(kGroupRoom);
        list_->append(next_ - 1);
        pendingCr_ = false;
    }
    const QByteArray packed = list_->finish();
    list_.reset();
    if (!compress_)
        return packed;
    ZstdStream stream(ZstdStream::Compress);
    stream.compress(packed);
    return stream.finish();
}
