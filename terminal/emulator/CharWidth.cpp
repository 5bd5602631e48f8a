#include "terminal/emulator/CharWidth.h"

#include "terminal/emulator/CharWidthTables.h"

#include <algorithm>

namespace CharWidth {

static bool contains(const CharWidthTables::WidthTable& table, uint32_t codePoint)
{
    const auto* end = table.ranges + table.count;
    const auto* it = std::lower_bound(table.ranges, end, codePoint,
        [](const CharWidthTables::CodePointRange& range, uint32_t cp) { return range.last < cp; });
    return it != end && it->first <= codePoint;
}

int widthClass(uint32_t codePoint)
{
    for (int i = 0; i < CharWidthTables::tableCount; ++i) {
        if (contains(CharWidthTables::tables[i], codePoint))
            return CharWidthTables::tables[i].widthClass;
    }
    return Narrow;
}

} // namespace CharWidth
