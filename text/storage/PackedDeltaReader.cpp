#include "text/storage/PackedDeltaReader.h"

#include "text/storage/PackedInteger.h"

#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <emmintrin.h>
#define ARDVANE_SUM_SSE2 1
#endif

PackedDeltaReader::PackedDeltaReader(const QByteArray& list)
    : list_(list), data_(list_.constData()), size_(list.size())
{
}

void PackedDeltaReader::readGroup()
{
    difference_ = readPackedInteger(data_, offset_);
    repeats_ = 1;
    if (offset_ < size_ && data_[offset_] == 0) {
        ++offset_;
        repeats_ = readPackedInteger(data_, offset_);
    }
}

int64_t PackedDeltaReader::sumBelow(int64_t& value, int64_t limit)
{
    int64_t taken = 0;
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    // The loads below read values as little-endian words.
    return taken;
#endif
    // Needs 16 bytes past the offset: a whole value of up to 8 bytes and the
    // byte after it can then be read without looking at the list's end.
    while (repeats_ == 0 && offset_ + 16 < size_) {
#if ARDVANE_SUM_SSE2
        // Sixteen one-byte differences at once. At a group's start, a byte
        // with its low bit set is a whole one-byte difference, so the byte
        // after it starts a group again; the byte after the sixteenth must
        // not be 0, which would give the sixteenth a repeat count.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + offset_));
        if (_mm_movemask_epi8(_mm_slli_epi64(bytes, 7)) == 0xFFFF && data_[offset_ + 16] != 0) {
            const __m128i sums =
                _mm_sad_epu8(_mm_and_si128(_mm_srli_epi64(bytes, 1), _mm_set1_epi8(0x7F)), _mm_setzero_si128());
            const int64_t sum = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
            if (value + sum < limit) {
                value += sum;
                offset_ += 16;
                taken += 16;
                continue;
            }
        }
#endif
        // One difference of any length below 2^56 without a repeat count.
        const unsigned first = static_cast<unsigned char>(data_[offset_]);
        if (first == 0)
            break;
        const int size = __builtin_ctz(first) + 1;
        if (data_[offset_ + size] == 0)
            break;
        uint64_t word;
        std::memcpy(&word, data_ + offset_, sizeof word);
        if (size < 8)
            word &= (uint64_t(1) << (8 * size)) - 1;
        const int64_t difference = static_cast<int64_t>(word >> size);
        if (value + difference >= limit)
            break;
        value += difference;
        offset_ += size;
        ++taken;
    }
    return taken;
}
