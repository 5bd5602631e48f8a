/*
 * Stores fold data as runs over text positions and brings a rebuilt set of layers into the
 * published one. A pass calls startBuilding, writes its spans, and ends with publish for the whole
 * text, splice for one stretch, or dropBuilding to discard the work. Token marks and spans keep
 * separate turn counters for their alternation bits.
 */
#include "lang/features/FoldLayers.h"

#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/StyleLayerVector.h"

#include <algorithm>

FoldLayers::FoldLayers(int64_t length)
    : tokenMarks_(std::make_unique<AdaptiveRunStyles>(length, true))
    , published_(std::make_unique<StyleLayerVector>())
{
    published_->setLength(length);
}

FoldLayers::~FoldLayers() = default;

void FoldLayers::fillAlternating(AdaptiveRunStyles& store, int64_t start, int64_t end, uint32_t stored,
                                 uint32_t* turn)
{
    // Four values at most: one of them differs from both neighbours.
    for (int tries = 0; tries < 4; ++tries) {
        // Only the low two bits vary: stored 8 with a turn of 5 writes 9, and if that merges, the
        // next try writes 10. The turn carries over to later calls.
        const uint32_t value = (stored & ~3u) | (*turn & 3u);
        ++*turn;
        if (!store.fillRange(start, value, end - start))
            return;
    }
}

void FoldLayers::fillTokens(int64_t start, int64_t end, uint32_t stored, bool alternate)
{
    if (end <= start)
        return;
    if (alternate)
        fillAlternating(*tokenMarks_, start, end, stored, &tokenTurn_);
    else
        tokenMarks_->fillRange(start, stored, end - start);
}

void FoldLayers::startBuilding(int64_t length)
{
    building_ = std::make_unique<StyleLayerVector>();
    building_->setLength(length);
}

void FoldLayers::dropBuilding()
{
    building_.reset();
}

void FoldLayers::publish()
{
    if (building_)
        published_ = std::move(building_);
}

void FoldLayers::splice(int64_t start, int64_t end)
{
    if (!building_ || end <= start)
        return;
    // Every published layer is cleared, even those beyond the new set's count, so no old span
    // survives in the stretch.
    for (int i = 0; i < published_->count(); ++i)
        published_->layer(i)->fillRange(start, 0, end - start);
    for (int i = 0; i < building_->count(); ++i) {
        const AdaptiveRunStyles& from = *building_->layer(i);
        while (published_->count() <= i)
            published_->addLayer();
        AdaptiveRunStyles& to = *published_->layer(i);
        // Run by run, so that neighbouring spans stay apart.
        for (int32_t run = from.runFromPosition(start); run < from.runCount() && from.runStart(run) < end; ++run) {
            // Zero is a gap and was already cleared above. Other runs are clipped to the stretch
            // and get fresh alternation bits, so the low two bits may differ from the source.
            const uint32_t value = from.valueOfRun(run);
            if (value != 0)
                writeSpan(to, std::max(start, from.runStart(run)), std::min(end, from.runEnd(run)), value);
        }
    }
    published_->removeEmptyLayers();
    building_.reset();
}

void FoldLayers::writeSpan(AdaptiveRunStyles& layer, int64_t start, int64_t end, uint32_t stored)
{
    if (end > start)
        fillAlternating(layer, start, end, stored, &spanTurn_);
}

void FoldLayers::applyLengthChange(int64_t position, int64_t delta)
{
    tokenMarks_->applyLengthChange(position, delta);
    published_->applyLengthChange(position, delta);
}
