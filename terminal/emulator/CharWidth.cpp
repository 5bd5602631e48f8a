#include "terminal/emulator/CharWidth.h"

#include "terminal/emulator/CharWidthTables.h"

#include <algorithm>
#include <atomic>

namespace CharWidth {

static bool contains(const CharWidthTables::WidthTable& table, uint32_t codePoint)
{
    const auto* end = table.ranges + table.count;
    const auto* it = std::lower_bound(table.ranges, end, codePoint,
        [](const CharWidthTables::CodePointRange& range, uint32_t cp) { return range.last < cp; });
    return it != end && it->first <= codePoint;
}

static int searchedClass(uint32_t codePoint)
{
    for (int i = 0; i < CharWidthTables::tableCount; ++i) {
        if (contains(CharWidthTables::tables[i], codePoint))
            return CharWidthTables::tables[i].widthClass;
    }
    return Narrow;
}

int widthClass(uint32_t codePoint)
{
    // Text in a script asks for the same few hundred code points over and
    // over, each a search through every table: the answers are kept, one
    // byte per code point (the class moved up so that 0 means not yet asked).
    // Threads that race write the same answer.
    constexpr uint32_t kept = 0x110000;
    constexpr int shift = 16;
    static std::atomic<int8_t> answers[kept];
    if (codePoint >= kept)
        return searchedClass(codePoint);
    const int8_t known = answers[codePoint].load(std::memory_order_relaxed);
    if (known != 0)
        return known - shift;
    const int found = searchedClass(codePoint);
    answers[codePoint].store(int8_t(found + shift), std::memory_order_relaxed);
    return found;
}

} // namespace CharWidth
