#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class AdaptiveRunStyles;

// The style layers of the language passes and the display lines: adaptive run
// stores of one common length that follow every text change together.
class StyleLayerVector {
public:
    StyleLayerVector();
    ~StyleLayerVector();

    // A new layer over the skip partition, all 0, of the common length.
    AdaptiveRunStyles* addLayer();
    // Drops every layer that is one run of value 0.
    void removeEmptyLayers();
    void clear();
    void applyLengthChange(int64_t position, int64_t delta);
    void setLength(int64_t length) { length_ = length; }

    int64_t length() const { return length_; }
    int count() const { return static_cast<int>(layers_.size()); }
    AdaptiveRunStyles* layer(int index) const { return layers_[static_cast<size_t>(index)].get(); }

private:
    std::vector<std::unique_ptr<AdaptiveRunStyles>> layers_;
    int64_t length_ = 0;
};
