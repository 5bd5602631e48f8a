#include "text/storage/LineFeedStarts.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Below this one thread scans about as fast as several start.
constexpr int64_t kThreadsFrom = int64_t(8) << 20;
constexpr int64_t kMostThreads = 4;

// Calls found(position after it) for each line feed of [from, to) of bytes;
// false at a CR or when found answers false.
template <typename Found>
bool scanFeeds(const char* bytes, int64_t from, int64_t to, Found&& found)
{
    int64_t i = from;
#if defined(__SSE2__)
    // 64 bytes a step: the CRs of four 16-byte loads tested at once, their
    // line feeds gathered into one mask.
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 64 <= to; i += 64) {
        const char* p = bytes + i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
        const __m128i crs = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, cr)),
                                         _mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(d, cr)));
        if (_mm_movemask_epi8(crs) != 0)
            return false;
        uint64_t mask = static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, feed))))
                        | static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, feed)))) << 16
                        | static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, feed)))) << 32
                        | static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(d, feed)))) << 48;
        for (; mask != 0; mask &= mask - 1) {
            if (!found(i + __builtin_ctzll(mask) + 1))
                return false;
        }
    }
#endif
    for (; i < to; ++i) {
        if (bytes[i] == '\r')
            return false;
        if (bytes[i] == '\n' && !found(i + 1))
            return false;
    }
    return true;
}

// Scans slices of the span on threads, each into a list of its own, then
// places the lists one after the other; the count of feeds, or -1.
int64_t scanOnThreads(const char* bytes, int64_t size, int64_t* starts, int64_t n, int64_t threads)
{
    std::vector<std::vector<int64_t>> found(static_cast<size_t>(threads));
    std::vector<char> clean(static_cast<size_t>(threads), 0);
    const auto slice = [&](int64_t t) {
        std::vector<int64_t>& list = found[static_cast<size_t>(t)];
        list.reserve(static_cast<size_t>(n / threads + 64));
        clean[static_cast<size_t>(t)] = scanFeeds(bytes, size * t / threads, size * (t + 1) / threads, [&](int64_t p) {
            list.push_back(p);
            return static_cast<int64_t>(list.size()) <= n;
        });
    };
    std::vector<std::thread> helpers;
    for (int64_t t = 1; t < threads; ++t)
        helpers.emplace_back(slice, t);
    slice(0);
    for (std::thread& helper : helpers)
        helper.join();
    int64_t k = 0;
    for (int64_t t = 0; t < threads; ++t) {
        const std::vector<int64_t>& list = found[static_cast<size_t>(t)];
        if (!clean[static_cast<size_t>(t)] || k + static_cast<int64_t>(list.size()) > n)
            return -1;
        std::memcpy(starts + k + 1, list.data(), list.size() * sizeof(int64_t));
        k += static_cast<int64_t>(list.size());
    }
    return k;
}

} // namespace

bool lineFeedStarts(const char* bytes, int64_t size, int64_t* starts, int64_t n)
{
    starts[0] = 0;
    int64_t k = 0;
    const int64_t hardware = std::max<int64_t>(1, static_cast<int64_t>(std::thread::hardware_concurrency()));
    const int64_t threads = size >= kThreadsFrom ? std::min(kMostThreads, hardware) : 1;
    if (threads > 1) {
        k = scanOnThreads(bytes, size, starts, n, threads);
        if (k < 0)
            return false;
    } else if (!scanFeeds(bytes, 0, size, [&](int64_t p) {
                   if (k == n)
                       return false;
                   starts[++k] = p;
                   return true;
               })) {
        return false;
    }
    if (k + 1 == n && starts[k] < size)
        starts[++k] = size;
    return k == n && starts[n] == size;
}
