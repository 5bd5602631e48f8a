// The binary test: text has printable bytes, tabs and line ends; binary data
// is made of control bytes, which are counted only up to a small limit so that
// a large sample is judged after a few bytes.
#include "editor/TextEncodings.h"

#include <QTextCodec>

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
