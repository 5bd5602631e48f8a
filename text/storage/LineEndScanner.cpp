#include "text/storage/LineEndScanner.h"

#include "text/storage/PackedInteger.h"
#include "text/storage/ZstdStream.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

LineEndScanner::LineEndScanner(bool compress)
    : compress_(compress)
{
}

namespace {
// The packed difference list of the scan, kept in locals: the hot loop writes
// one byte per line end of an ordinary text.
class ListBuilder {
public:
    void reserve(int64_t extra)
    {
        if (used_ + extra <= static_cast<int64_t>(bytes_.size()))
            return;
        bytes_.resize(std::max<size_t>(bytes_.size() * 2, static_cast<size_t>(used_ + extra) + 4096));
    }
    void append(int64_t value)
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
        reserve(20);
        if (repeats_ != 0)
            writeGroup();
        return QByteArray(bytes_.data(), static_cast<int>(used_));
    }

private:
    void writeGroup()
    {
        char* out = &bytes_[0] + used_;
        const uint64_t value = static_cast<uint64_t>(pending_);
        if (value < 0x80 && repeats_ == 1) {
            *out = static_cast<char>((value << 1) | 1);
            ++used_;
            return;
        }
        int written = writePackedInteger(value, out);
        if (repeats_ > 1) {
            out[written++] = 0;
            written += writePackedInteger(repeats_, out + written);
        }
        used_ += written;
    }

    std::string bytes_;
    int64_t used_ = 0;
    int64_t previous_ = 0;
    int64_t pending_ = -1;
    uint64_t repeats_ = 0;
};
} // namespace

QByteArray LineEndScanner::scan(int64_t start, const char* bytes, int64_t length)
{
    // Positions are recorded just after each line end.
    const int64_t base = start + 1;
    ListBuilder list;
    if (length < 5) {
        list.reserve(100);
        for (int64_t i = 0; i < length; ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                if (i + 1 < length && bytes[i + 1] == '\n')
                    ++i;
                list.append(base + i);
            } else if (c == '\n') {
                list.append(base + i);
            }
        }
    } else {
#if defined(__SSE2__)
        // 64 bytes per step: one mask of line-end bytes, taken lowest first. A CR
        // directly followed by LF is left to the LF; a CR at the block's last
        // byte looks at the next byte of the span.
        const __m128i crs = _mm_set1_epi8('\r');
        const __m128i lfs = _mm_set1_epi8('\n');
        alignas(16) char tail[64];
        for (int64_t offset = 0; offset < length; offset += 64) {
            const char* block = bytes + offset;
            const int64_t remaining = length - offset;
            if (remaining < 64) {
                std::memset(tail, 0, sizeof tail);
                std::memcpy(tail, block, static_cast<size_t>(remaining));
                block = tail;
            }
            uint64_t crMask = 0;
            uint64_t lfMask = 0;
            for (int part = 0; part < 4; ++part) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
                crMask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, crs))))
                          << (16 * part);
                lfMask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lfs))))
                          << (16 * part);
            }
            uint64_t mask = lfMask;
            if (crMask) {
                uint64_t paired = crMask & (lfMask >> 1);
                if ((crMask >> 63) && remaining > 64 && bytes[offset + 64] == '\n')
                    paired |= uint64_t(1) << 63;
                mask |= crMask & ~paired;
            }
            if (!mask)
                continue;
            // Each line end of the block writes at most one group of 20 bytes.
            list.reserve(64 * 20);
            const int64_t at = base + offset;
            do {
                list.append(at + __builtin_ctzll(mask));
                mask &= mask - 1;
            } while (mask);
        }
#else
        list.reserve(length * 20 + 20);
        for (int64_t i = 0; i < length; ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                if (i + 1 < length && bytes[i + 1] == '\n')
                    ++i;
                list.append(base + i);
            } else if (c == '\n') {
                list.append(base + i);
            }
        }
#endif
    }
    const QByteArray packed = list.finish();
    if (!compress_)
        return packed;
    ZstdStream stream(ZstdStream::Compress);
    stream.compress(packed);
    return stream.finish();
}
