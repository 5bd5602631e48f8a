// Hidden regions that come from the document's fold engine: hiding the fold
// regions of a range or a row, and dropping the hidden runs that the engine
// no longer reports.
#include "text/layout/DisplayLineModel.h"

#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/StyleLayerVector.h"

#include <algorithm>
#include <utility>

// The mask drops the display flags before the engine is asked, so a kind made of flags alone asks
// for every kind. The regions returned keep the whole kind word that the engine gave.
std::vector<HiddenRegion> DisplayLineModel::documentFoldRegions(int64_t from, int64_t to, uint32_t kind) const
{
    if (from > to)
        std::swap(from, to);
    std::vector<HiddenRegion> regions;
    if (!document_ || !document_->hasFoldEngine())
        return regions;
    std::vector<FoldRange> found;
    document_->foldRegionsInRange(from, to, static_cast<int>(kind & kRuleBits), &found);
    // The engine is outside code: keep only what was asked for.
    for (const FoldRange& range : found) {
        // Only the start has to lie in the range: for 10 to 20, a region [20, 50) is kept and [8,
        // 15) is dropped.
        if (range.start < from || range.start > to || range.end <= range.start)
            continue;
        if ((kind & kRuleBits) != 0 && (range.kind & kRuleBits) != (kind & kRuleBits))
            continue;
        regions.push_back(HiddenRegion{range.start, range.end, range.kind});
    }
    return regions;
}

bool DisplayLineModel::hideRegionsInRange(int64_t from, int64_t to, uint32_t kind)
{
    // Expanding first keeps a region inside the range from being hidden a second time in another
    // layer, since hideRegions does not look for regions already hidden. The result speaks of the
    // hiding alone.
    expandRegionsOfKind(from, to, kind);
    const std::vector<HiddenRegion> regions = documentFoldRegions(from, to, kind);
    return !regions.empty() && hideRegions(regions);
}

bool DisplayLineModel::expandStaleRegions()
{
    if (!hideLayers_)
        return false;
    bool any = false;
    // From the last layer to the first, so that a layer emptied and removed
    // only renumbers layers already seen.
    for (int i = hideLayers_->count() - 1; i >= 0; --i) {
        if (!hideLayers_ || i >= hideLayers_->count())
            continue;
        struct Run {
            int64_t start;
            int64_t end;
        };
        // The stale runs are collected before one is expanded: expanding changes the layer's runs
        // and may remove the layer that the loop below is walking.
        std::vector<Run> stale;
        const AdaptiveRunStyles* layer = hideLayers_->layer(i);
        for (int32_t run = 0; run < layer->runCount(); ++run) {
            const uint32_t value = layer->valueOfRun(run);
            if (value == 0)
                continue;
            const int64_t start = layer->runStart(run);
            const int64_t end = layer->runEnd(run);
            const uint32_t kind = kindOfValue(value) & kRuleBits;
            const std::vector<HiddenRegion> current = documentFoldRegions(start, start, kind);
            const bool reported = std::any_of(current.begin(), current.end(), [&](const HiddenRegion& region) {
                return region.start == start && region.end == end && (region.kind & kRuleBits) == kind;
            });
            if (!reported)
                stale.push_back(Run{start, end});
        }
        // Expanding a layer's last run removes the layer, and hideLayers_ with it when no other is
        // left, so both are checked before each step. The call stands left of the || so that it
        // runs even when any is already true.
        for (auto it = stale.rbegin(); it != stale.rend() && hideLayers_ && i < hideLayers_->count(); ++it)
            any = expandRegions(it->start, it->end, 0, 0, i) || any;
    }
    return any;
}

bool DisplayLineModel::toggleRegionsOnRow(int64_t row)
{
    const int64_t start = positionFromDisplayLine(row);
    // The last position that belongs to the row, its line end included: with text from 10 to 15
    // and the next row at 17, this is 16.
    const int64_t limit = std::max(displayLineEnd(row), nextRowStart(row) - 1);
    if (hideLayers_) {
        int firstLayer = -1;
        int64_t firstStart = 0;
        int64_t firstEnd = 0;
        for (int i = 0; i < hideLayers_->count(); ++i) {
            const AdaptiveRunStyles* layer = hideLayers_->layer(i);
            for (int32_t run = layer->runFromPosition(start); run < layer->runCount(); ++run) {
                const int64_t runStart = layer->runStart(run);
                if (runStart > limit)
                    break;
                if (layer->valueOfRun(run) == 0 || layer->runEnd(run) <= start)
                    continue;
                // The earliest start wins, and on a tie the lower layer. A run that began on an
                // earlier row but reaches into this one counts too, with its full extent.
                if (firstLayer < 0 || runStart < firstStart) {
                    firstLayer = i;
                    firstStart = runStart;
                    firstEnd = layer->runEnd(run);
                }
                break;
            }
        }
        if (firstLayer >= 0)
            return expandRegions(firstStart, firstEnd, 0, 0, firstLayer);
    }
    const std::vector<HiddenRegion> regions = documentFoldRegions(start, limit, 0);
    return !regions.empty() && hideRegions(regions);
}
