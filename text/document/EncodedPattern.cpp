#include "text/document/EncodedPattern.h"

#include "text/storage/CSuperBufferBase.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPrefetchDistance = 1024;

uint8_t lowerByte(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c;
}

uint8_t upperByte(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

// How common a byte is in ordinary text, from rare (0) to common; letters by
// their frequency in English prose, the space and lower-case vowels commonest.
int commonness(uint8_t c)
{
    static const char* const byRank = " etaoinshrdlcumwfgypbvkjxqz";
    const uint8_t lower = lowerByte(c);
    const char* found = lower ? std::strchr(byRank, lower) : nullptr;
    if (found)
        return 100 - static_cast<int>(found - byRank) + (c == lower ? 0 : -30);
    if (c == '\n' || c == ',' || c == '.')
        return 60;
    if (c >= '0' && c <= '9')
        return 40;
    return 10;
}

EncodedPattern::ByteVector broadcast(uint8_t c)
{
    EncodedPattern::ByteVector v;
    std::memset(v.bytes, c, sizeof v.bytes);
    return v;
}

uint64_t found(int64_t blockStart, uint32_t mask)
{
    return (static_cast<uint64_t>(blockStart) & 0x0000FFFFFFFFFFFFull) | (static_cast<uint64_t>(mask) << 48);
}

template <bool Exact>
inline uint32_t compareAt(const char* p, const EncodedPattern& pattern, int k)
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (Exact) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.exactVectors[k].bytes));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, v)));
    }
    const __m128i lower = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.lowerVectors[k].bytes));
    const __m128i upper = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern.upperVectors[k].bytes));
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lower), _mm_cmpeq_epi8(block, upper))));
}

// Long patterns skip by the Sunday rule, short ones block by block. Blocks
// whose every load lies inside one contiguous piece of the storage are read
// in place; a block at a piece edge goes through the storage's block reader.
template <bool Exact, bool Long>
uint64_t kernel(const CSuperBufferBase& storage, const EncodedPattern& pattern, int64_t b, int64_t limit)
{
    const int n = pattern.length;
    const int64_t reach = 16 + n + (Long ? 1 : 0);
    while (b < limit) {
        int64_t pieceStart = 0;
        int64_t pieceEnd = 0;
        const char* piece = storage.rangePointer(b, &pieceStart, &pieceEnd);
        if (piece && b >= pieceStart && b + reach <= pieceEnd) {
            const char* base = piece - pieceStart;
            const int64_t fastLimit = std::min(limit, pieceEnd - reach + 1);
            const int32_t* order = pattern.testOrder.data();
            // The two rarest bytes at their own offsets: in ordinary text a
            // single byte, even a rare one, recurs every few hundred bytes,
            // while the pair rarely does outside a match.
            const int second = n > 1 ? order[1] : order[0];
            while (b < fastLimit) {
                // Four blocks at a time while none holds the rarest pair: one
                // branch per 64 bytes of text that cannot hold a match.
                while (b + 48 < fastLimit) {
                    const char* p = base + b + order[0];
                    const char* q = base + b + second;
                    // Runs far ahead of the compares so that a text in main
                    // memory streams in at the bus's pace, not one miss at a time.
                    _mm_prefetch(p + kPrefetchDistance, _MM_HINT_T0);
                    const uint32_t any =
                        (compareAt<Exact>(p, pattern, order[0]) & compareAt<Exact>(q, pattern, second)) |
                        (compareAt<Exact>(p + 16, pattern, order[0]) & compareAt<Exact>(q + 16, pattern, second)) |
                        (compareAt<Exact>(p + 32, pattern, order[0]) & compareAt<Exact>(q + 32, pattern, second)) |
                        (compareAt<Exact>(p + 48, pattern, order[0]) & compareAt<Exact>(q + 48, pattern, second));
                    if (any)
                        break;
                    b += 64;
                }
                uint32_t mask = compareAt<Exact>(base + b + order[0], pattern, order[0]);
                for (int k = 1; mask && k < n; ++k)
                    mask &= compareAt<Exact>(base + b + order[k], pattern, order[k]);
                if (mask)
                    return found(b, mask);
                b = Long ? b + 15 + pattern.skip[static_cast<uint8_t>(base[b + 15 + n])] : b + 16;
            }
            continue;
        }
        const int32_t* order = pattern.testOrder.data();
        uint32_t mask = compareAt<Exact>(storage.block16At(b + order[0]), pattern, order[0]);
        for (int k = 1; mask && k < n; ++k)
            mask &= compareAt<Exact>(storage.block16At(b + order[k]), pattern, order[k]);
        if (mask)
            return found(b, mask);
        b = Long ? b + 15 + pattern.skip[static_cast<uint8_t>(storage.charAt(b + 15 + n))] : b + 16;
    }
    return kNoBlockMatch;
}

} // namespace

std::shared_ptr<EncodedPattern> EncodedPattern::create(const QByteArray& bytes, bool caseSensitive, int64_t alignMask)
{
    auto pattern = std::make_shared<EncodedPattern>();
    pattern->exact = caseSensitive ? 1 : 0;
    pattern->length = bytes.size();
    pattern->alignMask = alignMask;
    const int n = bytes.size();
    for (int& s : pattern->skip)
        s = n + 1;
    for (int j = 0; j < n; ++j) {
        const uint8_t c = static_cast<uint8_t>(bytes[j]);
        if (caseSensitive) {
            pattern->skip[c] = n - j;
            pattern->exactVectors.push_back(broadcast(c));
        } else {
            pattern->skip[lowerByte(c)] = n - j;
            pattern->skip[upperByte(c)] = n - j;
            pattern->lowerVectors.push_back(broadcast(lowerByte(c)));
            pattern->upperVectors.push_back(broadcast(upperByte(c)));
        }
    }
    pattern->testOrder.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        pattern->testOrder[static_cast<size_t>(j)] = j;
    std::stable_sort(pattern->testOrder.begin(), pattern->testOrder.end(), [&](int32_t a, int32_t b) {
        return commonness(static_cast<uint8_t>(bytes[a])) < commonness(static_cast<uint8_t>(bytes[b]));
    });
    return pattern;
}

uint64_t blockSearch(const CSuperBufferBase& storage, const EncodedPattern& pattern, int64_t blockStart,
                     int64_t limit)
{
    if (pattern.length <= 0)
        return kNoBlockMatch;
    if (pattern.exact)
        return pattern.length <= 11 ? kernel<true, false>(storage, pattern, blockStart, limit)
                                    : kernel<true, true>(storage, pattern, blockStart, limit);
    return pattern.length <= 11 ? kernel<false, false>(storage, pattern, blockStart, limit)
                                : kernel<false, true>(storage, pattern, blockStart, limit);
}
