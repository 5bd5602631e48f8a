#include "text/storage/LineEndScanner.h"

#include "text/storage/ZstdStream.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

LineEndScanner::LineEndScanner(bool compress)
    : compress_(compress)
{
}

QByteArray LineEndScanner::scan(int64_t start, const char* bytes, int64_t length)
{
    writer_.clear();
    // Positions are recorded just after each line end.
    const int64_t base = start + 1;
    if (length < 5) {
        for (int64_t i = 0; i < length; ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                if (i + 1 < length && bytes[i + 1] == '\n')
                    ++i;
                writer_.append(base + i);
            } else if (c == '\n') {
                writer_.append(base + i);
            }
        }
    } else {
#if defined(__SSE2__)
        const __m128i crs = _mm_set1_epi8('\r');
        const __m128i lfs = _mm_set1_epi8('\n');
        alignas(16) char tail[16];
        for (int64_t offset = 0; offset < length; offset += 16) {
            const char* block = bytes + offset;
            const int64_t remaining = length - offset;
            if (remaining < 16) {
                std::memset(tail, 0, sizeof tail);
                std::memcpy(tail, block, static_cast<size_t>(remaining));
                block = tail;
            }
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
            const unsigned crMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, crs)));
            unsigned mask = crMask | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lfs)));
            while (mask) {
                const int z = __builtin_ctz(mask);
                mask &= mask - 1;
                if (crMask & (1u << z)) {
                    if (z < 15) {
                        if (block[z + 1] == '\n') {
                            mask &= ~(1u << (z + 1));
                            writer_.append(base + offset + z + 1);
                            continue;
                        }
                    } else if (remaining > 16 && bytes[offset + 16] == '\n') {
                        // The LF is recorded with the next block.
                        continue;
                    }
                }
                writer_.append(base + offset + z);
            }
        }
#else
        for (int64_t i = 0; i < length; ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                if (i + 1 < length && bytes[i + 1] == '\n')
                    ++i;
                writer_.append(base + i);
            } else if (c == '\n') {
                writer_.append(base + i);
            }
        }
#endif
    }
    writer_.flush();
    if (!compress_)
        return writer_.bytes();
    ZstdStream stream(ZstdStream::Compress);
    stream.compress(writer_.data(), writer_.size());
    return stream.finish();
}
