/*
 * Judges raw bytes by counting. detectEol compares 16 bytes at a time and sorts the CRs and LFs
 * into pairs and lone ones with bit masks. detectIndentation unpacks the line lengths, has
 * measureLine collect the leading blanks in a LineMeasure, and scores tab and indent sizes from 8
 * down to 2 by how often the column jumps by that indent from one indented line to the next.
 */
#include "editor/TextShape.h"

#include "app/Tovik.h"
#include "text/storage/PackedDeltaReader.h"
#include "text/storage/ZstdStream.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace TextShape {

int detectEol(const char* bytes, int64_t length)
{
    int64_t loneCr = 0;
    int64_t loneLf = 0;
    int64_t pairs = 0;
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    // An LF that the previous block's last CR already paired with.
    bool skipFirstLf = false;
    for (int64_t block = 0; block < length; block += 16) {
        alignas(16) char padded[16];
        const char* p = bytes + block;
        const int64_t n = std::min<int64_t>(16, length - block);
        // The last, shorter block is copied into a zeroed buffer so that the load does not read
        // past the end; the zeros count as neither CR nor LF.
        if (n < 16) {
            std::memset(padded, 0, sizeof padded);
            std::memcpy(padded, p, static_cast<size_t>(n));
            p = padded;
        }
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)));
        unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)));
        if (skipFirstLf)
            lf &= ~1u;
        skipFirstLf = false;
        // Pairs inside the block: a CR whose next bit is an LF.
        const unsigned pairedCr = cr & (lf >> 1);
        // For "a\r\nb\n" cr is binary 00010 and lf 10100. lf shifted right is 01010, so the CR at
        // bit 1 is paired; taking its LF at bit 2 away leaves bit 4, one lone LF.
        pairs += __builtin_popcount(pairedCr);
        loneLf += __builtin_popcount(lf & ~(pairedCr << 1));
        unsigned rest = cr & ~pairedCr;
        if ((rest & 0x8000u) && n == 16) {
            // A CR in the last byte looks at the first byte of the next block.
            rest &= ~0x8000u;
            if (block + 16 < length && bytes[block + 16] == '\n') {
                ++pairs;
                // The LF was counted with its CR just now; the next round clears its bit, or it
                // would count again as a lone one.
                skipFirstLf = true;
            } else {
                ++loneCr;
            }
        }
        loneCr += __builtin_popcount(rest);
    }
    if (loneCr == 0 && loneLf == 0 && pairs == 0)
        return Tovik::SYSTEM;
    // A tie with the pairs keeps CR LF: 2 pairs and 2 lone LFs give CRLF, 2 pairs and 3 lone LFs
    // give LF.
    if (loneCr > pairs || loneLf > pairs)
        return loneLf >= loneCr ? Tovik::LF : Tovik::CR;
    return Tovik::CRLF;
}

namespace {

constexpr int kMaxLines = 5000;
// Blanks and tabs beyond this many bytes of a line are not seen, which bounds the work on very
// long lines.
constexpr int kMeasuredBytes = 200;

// tabs and spaces hold one entry for each indented line, at the same index in both. measured
// counts the lines without indentation too, so it is never less than their size.
struct LineMeasure {
    std::vector<int> tabs;
    std::vector<int> spaces;
    int measured = 0;
    int64_t tabLines = 0;
    int64_t spaceLines = 0;
    bool tabAfterText = false;
};

// Adds one line to the measure. A line of blanks alone counts as indented, and one that mixes tabs
// and spaces counts in both tabLines and spaceLines.
void measureLine(const char* line, int64_t length, LineMeasure& m)
{
    ++m.measured;
    const int64_t n = std::min<int64_t>(length, kMeasuredBytes);
    int tabs = 0;
    int spaces = 0;
    int64_t i = 0;
    for (; i < n; ++i) {
        if (line[i] == '\t')
            ++tabs;
        else if (line[i] == ' ')
            ++spaces;
        else
            break;
    }
    const bool hasText = i < n && line[i] != '\r' && line[i] != '\n';
    // One tab after text anywhere settles the flag, so later lines skip the search. Here i is
    // below n, so the length passed cannot be negative.
    if (hasText && !m.tabAfterText && std::memchr(line + i + 1, '\t', static_cast<size_t>(n - i - 1)))
        m.tabAfterText = true;
    if (tabs > 0)
        ++m.tabLines;
    if (spaces > 0)
        ++m.spaceLines;
    if (tabs > 0 || spaces > 0) {
        m.tabs.push_back(tabs);
        m.spaces.push_back(spaces);
    }
}

} // namespace

bool detectIndentation(const QByteArray& bytes, const QByteArray& lineEnds, Indentation* result)
{
    QByteArray list;
    if (!lineEnds.isEmpty() && !ZstdStream::decompressed(lineEnds, &list))
        return false;
    LineMeasure m;
    PackedDeltaReader reader(list);
    int64_t start = 0;
    int lines = 0;
    while (reader.hasNext() && lines < kMaxLines) {
        // The list holds line lengths, so each end is the sum of those before it. An end past the
        // bytes stops the loop.
        const int64_t end = start + static_cast<int64_t>(reader.next());
        if (end > bytes.size())
            break;
        measureLine(bytes.constData() + start, end - start, m);
        start = end;
        ++lines;
    }
    // What the loop left is measured as one line: the text after the last line end, or all the
    // rest once the line limit is reached.
    if (start < bytes.size())
        measureLine(bytes.constData() + start, bytes.size() - start, m);

    if (!((m.measured >= 2 && m.spaceLines > 0) || m.tabLines > 0))
        return false;
    const size_t indented = m.tabs.size();
    // Sized by all measured lines, not the indented ones. The entries left at 0 match no indent
    // size and lower every score alike, so the ranking stays the same.
    std::vector<int> differences(static_cast<size_t>(m.measured), 0);
    float best = 0.0f;
    int bestTab = 0;
    int bestIndent = 0;
    for (int tabSize = 8; tabSize >= 2; --tabSize) {
        int previous = 0;
        for (size_t j = 0; j < indented; ++j) {
            // Lines indented by 4, 8 and 4 spaces give the differences 4, 4 and 4, so an indent of
            // 4 has three hits; among five measured lines it scores 0.6.
            const int column = m.tabs[j] * tabSize + m.spaces[j];
            differences[j] = std::abs(column - previous);
            previous = column;
        }
        for (int indentSize = 8; indentSize >= 2; --indentSize) {
            const auto hits = std::count(differences.begin(), differences.end(), indentSize);
            const float score = static_cast<float>(hits) / static_cast<float>(differences.size());
            // Only a better score replaces the best, and sizes run downwards, so a tie goes to the
            // larger size. Without tabs every tab size scores the same and bestTab stays 8.
            if (score > best) {
                best = score;
                bestTab = tabSize;
                bestIndent = indentSize;
            }
        }
    }
    if (best <= 0.0f)
        return false;
    int64_t spaceLines = m.spaceLines;
    for (size_t j = 0; j < indented; ++j) {
        // Lines led by fewer spaces than one indent step, and no tab, do not speak for indenting
        // with spaces.
        if (m.tabs[j] == 0 && m.spaces[j] > 0 && m.spaces[j] < bestIndent)
            --spaceLines;
    }
    // One kind must outnumber the other by more than eight to one to prevail. With no tab lines a
    // single remaining space line is enough, and the tab size then equals the indent.
    if (spaceLines > 8 * m.tabLines) {
        *result = {bestIndent, bestIndent, Tovik::Nowhere};
        return true;
    }
    result->tabSize = bestTab;
    result->indentSize = bestIndent;
    // With 9 tab lines and 1 space line, 9 exceeds 8 and the measured sizes are replaced. Between
    // the two limits the text counts as mixed and keeps them.
    if (m.tabLines > 8 * spaceLines) {
        result->tabSize = -1;
        result->indentSize = 0;
    }
    result->useTabPosition = m.tabAfterText ? Tovik::Anywhere : Tovik::LeadingPosition;
    return true;
}

} // namespace TextShape
