#include "editor/grep/AsisPattern.h"

#include "editor/grep/CodecText.h"

#include <QTextCodec>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace {

AsisPattern::Lanes repeatedByte(uint8_t c)
{
    AsisPattern::Lanes lanes;
    std::memset(lanes.bytes, c, sizeof lanes.bytes);
    return lanes;
}

// How often a byte turns up in ordinary text, from rare (low) to common:
// letters by their frequency in English prose, the blank commonest.
int byteCommonness(uint8_t c)
{
    static const char byRank[] = " etaoinshrdlcumwfgypbvkjxqz";
    const uint8_t folded = c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c;
    const char* found = folded ? std::strchr(byRank, folded) : nullptr;
    if (found)
        return 100 - static_cast<int>(found - byRank) - (c == folded ? 0 : 30);
    if (c == '\n' || c == ',' || c == '.' || c == '_' || c == '(' || c == ')')
        return 60;
    if (c >= '0' && c <= '9')
        return 40;
    if (c == 0)
        return 50; // the high bytes of UTF-16 and UTF-32 text
    return 10;
}

// The lower- and upper-case writing of each character, concatenated; false
// when some character's two forms cannot be told apart byte by byte.
bool foldedForms(const QString& text, QTextCodec* codec, QByteArray* lowerBytes, QByteArray* upperBytes)
{
    const QVector<uint> codes = text.toUcs4();
    for (const uint code : codes) {
        const QString one = QString::fromUcs4(&code, 1);
        QByteArray own;
        QByteArray lower;
        QByteArray upper;
        if (!encodeText(codec, one, &own) || !encodeText(codec, one.toLower(), &lower)
            || !encodeText(codec, one.toUpper(), &upper))
            return false;
        // A title-case letter is neither of its two forms: the bytes would miss it.
        if (lower.size() != upper.size() || (own != lower && own != upper))
            return false;
        int differing = 0;
        for (int i = 0; i < lower.size(); ++i)
            differing += lower[i] != upper[i] ? 1 : 0;
        if (differing > 1)
            return false;
        lowerBytes->append(lower);
        upperBytes->append(upper);
    }
    return true;
}

} // namespace

std::shared_ptr<AsisPattern> AsisPattern::create(const QString& text, QTextCodec* codec, bool caseSensitive)
{
    QByteArray bytes;
    if (text.isEmpty() || !encodeText(codec, text, &bytes) || bytes.isEmpty())
        return nullptr;
    auto pattern = std::make_shared<AsisPattern>();
    pattern->caseSensitive = caseSensitive;
    pattern->bytes = bytes;
    const int n = bytes.size();
    pattern->length = n;
    for (int32_t& s : pattern->shift)
        s = n + 1;
    pattern->alignMask = codeUnitAlignMask(codec);
    QByteArray ranked = bytes;
    if (caseSensitive) {
        for (int j = 0; j < n; ++j) {
            const auto c = static_cast<uint8_t>(bytes[j]);
            pattern->exact.push_back(repeatedByte(c));
            pattern->shift[c] = n - j;
        }
    } else {
        QByteArray lowerBytes;
        QByteArray upperBytes;
        // Each form must also line up with the text's own bytes, or the
        // tables would describe another string.
        if (!foldedForms(text, codec, &lowerBytes, &upperBytes) || lowerBytes.size() != n) {
            pattern->usable = false;
            return pattern;
        }
        for (int j = 0; j < n; ++j) {
            const auto lo = static_cast<uint8_t>(lowerBytes[j]);
            const auto up = static_cast<uint8_t>(upperBytes[j]);
            pattern->lower.push_back(repeatedByte(lo));
            pattern->upper.push_back(repeatedByte(up));
            pattern->shift[lo] = n - j;
            pattern->shift[up] = n - j;
            const auto bit = static_cast<uint8_t>(lo ^ up);
            pattern->caseBits = pattern->caseBits && (bit == 0 || bit == 0x20);
            pattern->caseBit.push_back(repeatedByte(bit));
            pattern->withCaseBit.push_back(repeatedByte(static_cast<uint8_t>(lo | bit)));
        }
        ranked = lowerBytes;
    }
    pattern->testOrder.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        pattern->testOrder[static_cast<size_t>(j)] = j;
    std::stable_sort(pattern->testOrder.begin(), pattern->testOrder.end(), [&](int32_t a, int32_t b) {
        return byteCommonness(static_cast<uint8_t>(ranked[a])) < byteCommonness(static_cast<uint8_t>(ranked[b]));
    });
    for (int j = 0; j < std::min(n, 2); ++j)
        pattern->commonness += byteCommonness(static_cast<uint8_t>(ranked[pattern->testOrder[static_cast<size_t>(j)]]));
    if (n == 1)
        pattern->commonness *= 2;
    return pattern;
}
