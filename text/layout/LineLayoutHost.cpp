/*
 * Default answers for a host with plain, fully visible text: the default style whatever the
 * position, no highlights, no hidden regions, and characters as wide as their glyphs.
 */
#include "text/layout/LineLayoutHost.h"

#include "text/document/Document.h"

LineLayoutHost::~LineLayoutHost() = default;

TextStyle* LineLayoutHost::styleAt(int64_t) const
{
    return schemeStyle(QStringLiteral("text.default"));
}

std::vector<std::pair<int64_t, int64_t>> LineLayoutHost::bracketRanges() const
{
    return {};
}

QString LineLayoutHost::bracketStyleKey() const
{
    return QStringLiteral("pair.highlight");
}

std::pair<int64_t, int64_t> LineLayoutHost::hotSpot() const
{
    // The negative start makes LineLayout::buildSegments() skip the hot-spot mark.
    return {-1, -1};
}

uint32_t LineLayoutHost::hiddenRegionAt(int64_t, int64_t* end) const
{
    *end = document()->length();
    return 0;
}

QString LineLayoutHost::foldRuleText(int32_t, int32_t) const
{
    return QString();
}

bool LineLayoutHost::allowsVirtualSpace() const
{
    return true;
}

LineLayoutHost::GridColumns LineLayoutHost::gridColumns() const
{
    return nullptr;
}
