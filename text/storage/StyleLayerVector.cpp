/*
 * Owns the layers and passes each text length change on to them, keeping length_ at their common
 * length.
 */
#include "text/storage/StyleLayerVector.h"

#include "text/storage/AdaptiveRunStyles.h"

#include <algorithm>

StyleLayerVector::StyleLayerVector() = default;
StyleLayerVector::~StyleLayerVector() = default;

AdaptiveRunStyles* StyleLayerVector::addLayer()
{
    layers_.emplace_back(new AdaptiveRunStyles(length_, true));
    // The vector owns the layer; the pointer lasts until removeEmptyLayers or clear drops it.
    return layers_.back().get();
}

void StyleLayerVector::removeEmptyLayers()
{
    layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                                 [](const std::unique_ptr<AdaptiveRunStyles>& layer) {
                                     return layer->runCount() == 1 && layer->valueAt(0) == 0;
                                 }),
                  layers_.end());
}

void StyleLayerVector::clear()
{
    layers_.clear();
    length_ = 0;
}

void StyleLayerVector::applyLengthChange(int64_t position, int64_t delta)
{
    for (auto& layer : layers_)
        layer->applyLengthChange(position, delta);
    // Kept up even without layers, so one added later gets the right length.
    length_ += delta;
}
