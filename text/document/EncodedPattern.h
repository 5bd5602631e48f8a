#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class CSuperBufferBase;

// A search text encoded in a document's codec, prepared once for the block
// search: the Sunday shift table and each pattern byte (or its two case forms)
// repeated over 16 bytes, so that one compare tests 16 candidate starts.
struct EncodedPattern {
    struct alignas(16) ByteVector {
        uint8_t bytes[16];
    };

    // alignMask: a match counts only at positions p with (p & alignMask) == 0
    // (1 for UTF-16 text, 3 for UTF-32). Case folding covers ASCII letters.
    static std::shared_ptr<EncodedPattern> create(const QByteArray& bytes, bool caseSensitive, int64_t alignMask = 0);

    uint8_t exact = 1;
    int32_t length = 0;
    int32_t skip[256] = {};
    int64_t alignMask = 0;
    std::vector<ByteVector> exactVectors;
    std::vector<ByteVector> lowerVectors;
    std::vector<ByteVector> upperVectors;
    // The pattern indexes in the order the kernels test them: the rarest byte
    // of ordinary text first, so that most blocks are rejected by one compare.
    // The candidates that survive are the same in any order.
    std::vector<int32_t> testOrder;
};

// The block search result: bits 0-47 the block start, bits 48-63 the
// candidates (bit i: a match may start at block start + i).
constexpr uint64_t kNoBlockMatch = 0x0000FFFFFFFFFFFFull;

inline int64_t blockStartOf(uint64_t result)
{
    // The 48-bit start is signed.
    return static_cast<int64_t>(result << 16) >> 16;
}

inline uint32_t candidatesOf(uint64_t result)
{
    return static_cast<uint32_t>(result >> 48);
}

// The first block from blockStart on with a candidate, or kNoBlockMatch once
// the scan reaches limit. Reads the storage in place.
uint64_t blockSearch(const CSuperBufferBase& storage, const EncodedPattern& pattern, int64_t blockStart,
                     int64_t limit);
