// Hidden regions of the display-line model: layers of hidden runs, and the
// rows they collapse and give back.
#include "text/layout/DisplayLineModel.h"

#include "text/document/Document.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/StyleLayerVector.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace {
// Set in each kind that hideRegions stores, so that a region whose rule bits are 0 still differs
// from kind 0, which means visible.
constexpr uint32_t kHiddenFlag = 0x4000;
constexpr int kSerialTries = 4;

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

void addRange(Ranges* ranges, int64_t start, int64_t end)
{
    if (end > start)
        ranges->emplace_back(start, end);
}

// Sorts the ranges and joins those that overlap or touch, so that the rows of a stretch are
// rebuilt once: [2, 5), [5, 9) and [12, 14) become [2, 9) and [12, 14).
Ranges merged(Ranges ranges)
{
    std::sort(ranges.begin(), ranges.end());
    Ranges out;
    for (const auto& r : ranges) {
        if (!out.empty() && r.first <= out.back().second)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

// Finds a hide layer that is free over a region. Regions come in order of
// start, so a layer seen taken up to some position stays out of the search
// until then: nested regions, which never share a layer, then cost a heap step
// each instead of a look at every layer.
class HiddenLayerPicker {
public:
    explicit HiddenLayerPicker(StyleLayerVector* layers)
        : layers_(layers)
    {
        // Each layer starts as a candidate from 0 on; what it really holds is looked up when its
        // slot is first taken from the heap.
        for (int i = 0; i < layers_->count(); ++i)
            free_.push(Slot{0, i});
    }

    // Answers a layer free over [start, end), adding one when no candidate fits. Starts must not
    // go down from call to call, and the caller must fill the region before the next call, since
    // the slot already counts it as taken. For [10, 90), [20, 40) and [50, 60) with no layers yet,
    // the first gets layer 0, the second a new layer 1, and the third layer 1 again, whose slot
    // came free at 40.
    AdaptiveRunStyles* layerFor(int64_t start, int64_t end)
    {
        std::vector<Slot> taken;
        AdaptiveRunStyles* found = nullptr;
        while (!found && !free_.empty() && free_.top().freeFrom <= start) {
            const Slot slot = free_.top();
            free_.pop();
            AdaptiveRunStyles* layer = layers_->layer(slot.index);
            const int32_t run = layer->runFromPosition(start);
            if (layer->valueOfRun(run) != 0) {
                // The slot goes back with the end of the run found, which lies after start, so
                // this layer is not looked at again before a region starts there or later.
                taken.push_back(Slot{layer->runEnd(run), slot.index});
            } else if (layer->runEnd(run) < end) {
                // Regions starting before the next taken run might still fit here;
                // leaving them a new layer keeps each layer looked at once per run.
                taken.push_back(Slot{layer->runEnd(run), slot.index});
            } else {
                found = layer;
                taken.push_back(Slot{end, slot.index});
            }
        }
        if (!found) {
            found = layers_->addLayer();
            taken.push_back(Slot{end, layers_->count() - 1});
        }
        for (const Slot& slot : taken)
            free_.push(slot);
        return found;
    }

private:
    struct Slot {
        int64_t freeFrom;
        int index;
        bool operator>(const Slot& other) const
        {
            // With std::greater the queue keeps the smallest freeFrom on top, and the lower index
            // among equals, so low layers fill up first.
            return freeFrom != other.freeFrom ? freeFrom > other.freeFrom : index > other.index;
        }
    };
    StyleLayerVector* layers_;
    std::priority_queue<Slot, std::vector<Slot>, std::greater<Slot>> free_;
};
}

int DisplayLineModel::hideLayerCount() const
{
    return hideLayers_ ? hideLayers_->count() : 0;
}

uint32_t DisplayLineModel::kindOfId(int32_t id) const
{
    return id >= 0 && id < static_cast<int32_t>(regionKinds_.size()) ? regionKinds_[static_cast<size_t>(id)] : 0;
}

int32_t DisplayLineModel::kindIdOf(uint32_t kind) const
{
    const auto it = std::find(regionKinds_.begin(), regionKinds_.end(), kind);
    return it == regionKinds_.end() ? -1 : static_cast<int32_t>(it - regionKinds_.begin());
}

// Of the hidden runs that cover the position, the one reaching furthest gives kind and end. With
// [10, 20) in one layer and [12, 30) in another, position 15 answers 30 with the second one's
// kind, while position 5 is visible and answers 10, the nearest run end.
DisplayLineModel::HiddenAt DisplayLineModel::hiddenRegionAt(int64_t position) const
{
    const int64_t length = documentLength();
    if (!hideLayers_)
        return HiddenAt{0, length};
    HiddenAt hidden{0, -1};
    int64_t nearest = length;
    for (int i = 0; i < hideLayers_->count(); ++i) {
        const AdaptiveRunStyles* layer = hideLayers_->layer(i);
        const int32_t run = layer->runFromPosition(position);
        const int64_t end = layer->runEnd(run);
        const uint32_t value = layer->valueOfRun(run);
        if (value != 0 && end > position && end > hidden.end)
            hidden = HiddenAt{kindOfValue(value), end};
        if (end > position)
            nearest = std::min(nearest, end);
    }
    return hidden.kind != 0 ? hidden : HiddenAt{0, nearest};
}

bool DisplayLineModel::rangeTouchesHidden(int64_t from, int64_t to) const
{
    if (!hideLayers_)
        return false;
    for (int i = 0; i < hideLayers_->count(); ++i) {
        const AdaptiveRunStyles* layer = hideLayers_->layer(i);
        int32_t run = layer->runFromPosition(from);
        // An empty range on the edge of a region does not count: with [10, 20) hidden, 10 and 20
        // are visible and 15 is not.
        if (from == to) {
            if (layer->valueOfRun(run) != 0 && layer->runStart(run) < from && layer->runEnd(run) > from)
                return true;
            continue;
        }
        // Touching ends do not count either: with [10, 20) hidden, 5 to 10 and 20 to 25 are clear
        // of it, while 9 to 11 is not.
        for (; run < layer->runCount() && layer->runStart(run) < to; ++run) {
            if (layer->valueOfRun(run) != 0 && layer->runEnd(run) > from)
                return true;
        }
    }
    return false;
}

bool DisplayLineModel::isRowHidden(int64_t row) const
{
    return rangeTouchesHidden(positionFromDisplayLine(row), displayLineEnd(row));
}

// The layers are passed once, in order, and each is asked at the position the earlier ones moved
// to. With [10, 20) in layer 0 and [15, 30) in layer 1, going forward from 12 leads to 20 and then
// to 30. Where nothing is hidden, the position stays and kind is 0.
void DisplayLineModel::nearestRegionEdge(uint32_t* kind, int64_t* position, bool forward, bool skipEdgeAtPosition) const
{
    *kind = 0;
    if (!hideLayers_)
        return;
    const int64_t origin = *position;
    for (int i = 0; i < hideLayers_->count(); ++i) {
        const AdaptiveRunStyles* layer = hideLayers_->layer(i);
        const int32_t run = layer->runFromPosition(*position);
        const uint32_t value = layer->valueOfRun(run);
        if (value == 0)
            continue;
        const int64_t start = layer->runStart(run);
        const int64_t end = layer->runEnd(run);
        if (skipEdgeAtPosition && (forward ? start : end) == *position)
            continue;
        if (forward) {
            if (end > *position) {
                *position = end;
                *kind = kindOfValue(value);
            }
        } else if (start < *position) {
            *position = start;
            *kind = kindOfValue(value);
        } else if (end > *position && end < origin) {
            *position = end;
            *kind = kindOfValue(value);
        }
    }
}

// From here on hasRowTable() is true even with no layer added, so a caller that may end up hiding
// nothing has to finish with dropHideLayersIfEmpty.
void DisplayLineModel::ensureHideLayers()
{
    if (hideLayers_)
        return;
    hideLayers_ = std::make_unique<StyleLayerVector>();
    hideLayers_->setLength(documentLength());
    // Entry 0 stands for visible, so the first real kind gets id 1 and its run values, 4 to 7,
    // differ from the 0 of a free run.
    regionKinds_.assign(1, 0);
}

// May remove layers and hideLayers_ itself, so layer pointers and indexes taken before the call no
// longer hold. The kind table can go with the last layer, because no run value refers to it any
// more.
void DisplayLineModel::dropHideLayersIfEmpty()
{
    if (!hideLayers_)
        return;
    hideLayers_->removeEmptyLayers();
    if (hideLayers_->count() > 0)
        return;
    hideLayers_.reset();
    regionKinds_.clear();
    if (!hiddenStarts_.empty()) {
        hiddenStarts_.reset(documentLength());
        rowsChanged();
    }
}

void DisplayLineModel::addHiddenRegion(AdaptiveRunStyles* layer, int64_t start, int64_t length, uint32_t kind)
{
    int32_t id = kindIdOf(kind);
    if (id < 0) {
        regionKinds_.push_back(kind);
        id = static_cast<int32_t>(regionKinds_.size()) - 1;
    }
    // A run value is the kind's id times 4 plus a serial from 0 to 3, and kindOfValue divides the
    // serial away. Two neighbours rule out at most two of the four serials. For id 1, [10, 20) may
    // get 4 and [20, 30) then 5: two runs, both of kind id 1.
    for (int attempt = 0; attempt < kSerialTries; ++attempt) {
        const uint32_t value = static_cast<uint32_t>(id * 4 + static_cast<int32_t>(regionSerial_ % 4)) & 0xFF;
        ++regionSerial_;
        // Two regions of one kind side by side must stay two runs.
        const bool neighbourHolds = (start > 0 && layer->valueAt(start - 1) == value)
                                    || (start + length < layer->length() && layer->valueAt(start + length) == value);
        if (neighbourHolds)
            continue;
        layer->fillRange(start, value, length);
        return;
    }
    layer->fillRange(start, static_cast<uint32_t>(id * 4) & 0xFF, length);
}

// Expects the hide layers to be changed already and hideLayers_ still to be there, since the
// hidden line starts are made again from them.
void DisplayLineModel::rebuildRows(int64_t from, int64_t to)
{
    const int64_t length = documentLength();
    from = std::clamp<int64_t>(from, 0, length);
    to = std::clamp<int64_t>(to, from, length);
    // Only the line starts strictly inside [from, to] can have changed; the
    // groups around them run from the visible line start at or before from to
    // the next one after to.
    const int64_t start = groupStartOf(from);
    rehideLineStarts(from + 1, to);
    // Looked up only after the line starts are made again, so that the group's end follows the new
    // visibility. Without a visible line after to, the end is length + 1.
    const int64_t line = firstVisibleLineFrom(document_->lineFromPosition(to) + 1);
    const int64_t end = line < document_->lineCount() ? document_->positionFromLine(line) : length + 1;
    if (breaks_.removeRange(start + 1, end - 1) > 0)
        rowsChanged();
    // The wrap points inside these groups are gone, so their rows must wait for wrapping again.
    if (wrapActive_)
        markUnwrapped(start, end - 1);
}

// Regions are clamped to the document and empty ones dropped; the result is true when one was
// left. A region that is already hidden is hidden once more in another layer.
bool DisplayLineModel::hideRegions(const std::vector<HiddenRegion>& regions)
{
    ensureHideLayers();
    std::vector<HiddenRegion> ordered;
    ordered.reserve(regions.size());
    for (const HiddenRegion& region : regions) {
        const int64_t start = std::max<int64_t>(0, region.start);
        const int64_t end = std::min(documentLength(), region.end);
        if (end > start)
            ordered.push_back(HiddenRegion{start, end, region.kind});
    }
    // The layer picker needs ascending starts. At equal starts the longer region comes first, so
    // an outer region is placed before those nested in it.
    std::stable_sort(ordered.begin(), ordered.end(), [](const HiddenRegion& a, const HiddenRegion& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    Ranges toggled;
    HiddenLayerPicker picker(hideLayers_.get());
    for (const HiddenRegion& region : ordered) {
        addRange(&toggled, region.start, region.end);
        AdaptiveRunStyles* layer = picker.layerFor(region.start, region.end);
        // Only the rule bits of the caller's kind are kept, and the flag is put in place of its
        // display flags: 0x1C005 is stored as 0x4005.
        addHiddenRegion(layer, region.start, region.end - region.start, (region.kind & kRuleBits) | kHiddenFlag);
    }
    hideLayers_->removeEmptyLayers();
    for (const auto& range : merged(toggled))
        rebuildRows(range.first, range.second);
    // When no region was left after clamping, this takes away the empty set made at the top.
    dropHideLayersIfEmpty();
    return !toggled.empty();
}

// Clears the runs that lie wholly inside [from, to]; one that sticks out on either side stays
// hidden, as [5, 15) does for 10 to 20. Mode 2 ignores the range, and onlyLayer counts in mode 0
// alone.
bool DisplayLineModel::expandRegions(int64_t from, int64_t to, int mode, uint32_t kind, int onlyLayer)
{
    // Stale regions are those the document no longer reports, wherever they are.
    if (mode == 2)
        return expandStaleRegions();
    if (from > to)
        std::swap(from, to);
    if (!hideLayers_)
        return false;
    Ranges toggled;
    for (int i = hideLayers_->count() - 1; i >= 0; --i) {
        if (mode == 0 && onlyLayer >= 0 && i != onlyLayer)
            continue;
        AdaptiveRunStyles* layer = hideLayers_->layer(i);
        // Walking down keeps the lower run indexes valid, as clearing a run can merge it only with
        // its direct neighbours.
        for (int32_t run = layer->runFromPosition(to); run >= 0 && run < layer->runCount(); --run) {
            const int64_t start = layer->runStart(run);
            const int64_t end = layer->runEnd(run);
            if (end <= from && run < layer->runFromPosition(from))
                break;
            const uint32_t value = layer->valueOfRun(run);
            if (value == 0 || start < from || end > to)
                continue;
            if (mode == 1 && (kindOfValue(value) & kRuleBits) != (kind & kRuleBits))
                continue;
            addRange(&toggled, start, end);
            layer->fillRange(start, 0, end - start);
        }
    }
    if (toggled.empty())
        return false;
    // Rows are rebuilt only once all layers are cleared, so that a line start still covered by a
    // run in another layer stays joined to the line above.
    hideLayers_->removeEmptyLayers();
    for (const auto& range : merged(toggled))
        rebuildRows(range.first, range.second);
    dropHideLayersIfEmpty();
    return true;
}

bool DisplayLineModel::expandRegionsOfKind(int64_t from, int64_t to, uint32_t kind)
{
    return kind == 0 ? expandRegions(from, to, 0, 0, -1) : expandRegions(from, to, 1, kind, -1);
}

// Expands the match in the lowest layer that has one; a region with the same bounds in another
// layer stays hidden.
bool DisplayLineModel::expandRegionExactly(int64_t from, int64_t to)
{
    if (!hideLayers_)
        return false;
    for (int i = 0; i < hideLayers_->count(); ++i) {
        const AdaptiveRunStyles* layer = hideLayers_->layer(i);
        const int32_t run = layer->runFromPosition(from);
        if (layer->valueOfRun(run) != 0 && layer->runStart(run) == from && layer->runEnd(run) == to)
            return expandRegions(from, to, 0, 0, i);
    }
    return false;
}

bool DisplayLineModel::revealPositionRegions(int64_t position)
{
    if (!hideLayers_)
        return false;
    bool any = false;
    // Going down, a layer removed by expandRegions renumbers only layers already visited. The run
    // that holds the position counts even when it starts right there, unlike in isPositionHidden.
    for (int i = hideLayers_ ? hideLayers_->count() - 1 : -1; i >= 0 && hideLayers_; --i) {
        if (i >= hideLayers_->count())
            continue;
        const AdaptiveRunStyles* layer = hideLayers_->layer(i);
        const int32_t run = layer->runFromPosition(position);
        if (layer->valueOfRun(run) == 0)
            continue;
        any = expandRegions(layer->runStart(run), layer->runEnd(run), 0, 0, i) || any;
    }
    return any;
}

bool DisplayLineModel::revealAll()
{
    return expandRegions(0, documentLength(), 0, 0, -1);
}
