// The binary test: text has printable bytes, tabs and line ends; binary data
// is made of control bytes, which are counted only up to a small limit so that
// a large sample is judged after a few bytes.
#include "editor/TextEncodings.h"

#include <QTextCodec>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Whether the bytes hold no control byte that counts against text (all but
// tab, line feed, carriage return, bell, backspace, vertical tab and form
// feed), sixteen at a time: most text has none, and then needs no count.
bool holdsNoCountedControl(const unsigned char* data, int64_t length)
{
    int64_t i = 0;
#if defined(__SSE2__)
    // Unsigned compares as signed ones on bytes with the top bit flipped:
    // below 32, and outside 7-13 (bell to carriage return, all allowed).
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i below = _mm_set1_epi8(static_cast<char>(0x80 + 32));
    const __m128i bell = _mm_set1_epi8(7);
    const __m128i span = _mm_set1_epi8(static_cast<char>(0x80 + 6));
    for (; i + 16 <= length; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i control = _mm_cmplt_epi8(_mm_xor_si128(bytes, bias), below);
        const __m128i outside = _mm_cmpgt_epi8(_mm_xor_si128(_mm_sub_epi8(bytes, bell), bias), span);
        if (_mm_movemask_epi8(_mm_and_si128(control, outside)))
            return false;
    }
#endif
    for (; i < length; ++i) {
        const unsigned char c = data[i];
        if (c < 32 && (c < 7 || c > 13))
            return false;
    }
    return true;
}

} // namespace

namespace Encoding {

bool isBinaryData(const char* bytes, int64_t length)
{
    if (!bytes || length <= 0)
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    if (data[0] == 0 || data[0] == 0xFE || data[0] == 0xFF) {
        // A UTF-16 or UTF-32 mark makes its many NUL bytes text.
        const QByteArray head = QByteArray::fromRawData(bytes, static_cast<int>(std::min<int64_t>(length, 4)));
        if (QTextCodec::codecForUtfText(head, nullptr))
            return false;
    }
    if (holdsNoCountedControl(data, length)) {
        // Text unless every byte is one of the four skipped controls.
        for (int64_t i = 0; i < length; ++i) {
            const unsigned char c = data[i];
            if (c >= 32 || c == 9 || c == 10 || c == 13)
                return false;
        }
        return true;
    }
    constexpr int kControlLimit = 10;
    int controls = 0;
    bool binary = true;
    for (int64_t i = 0; i < length; ++i) {
        const unsigned char c = data[i];
        if (c >= 32 || c == 9 || c == 10 || c == 13) {
            binary = false;
            continue;
        }
        if (c == 7 || c == 8 || c == 11 || c == 12)
            continue;
        ++controls;
        if (controls >= kControlLimit)
            return true;
        if (length <= kControlLimit && static_cast<float>(controls) / static_cast<float>(length) >= 0.5f)
            return true;
    }
    return binary;
}

} // namespace Encoding
