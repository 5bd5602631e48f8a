#pragma once

#include <cstdint>
#include <memory>

class AdaptiveRunStyles;
class StyleLayerVector;

// The run stores of one document's fold engine: the token marks (what the
// scan found at each position: 0 unscanned, else a token code id << 2 plus
// two alternation bits), the published fold layers (slot 0, read by the
// queries under the engine's lock) and the layers a pass is building (slot
// 1, private to the pass). Every value that must stay a run of its own is
// written with alternation: the two low bits change until the fill no
// longer merges with an equal neighbour.
class FoldLayers {
public:
    explicit FoldLayers(int64_t length);
    ~FoldLayers();
    FoldLayers(const FoldLayers&) = delete;
    FoldLayers& operator=(const FoldLayers&) = delete;

    AdaptiveRunStyles& tokenMarks() { return *tokenMarks_; }
    const AdaptiveRunStyles& tokenMarks() const { return *tokenMarks_; }
    // Plain text and scope spans merge with their neighbours; tokens do not.
    void fillTokens(int64_t start, int64_t end, uint32_t stored, bool alternate);

    const StyleLayerVector& published() const { return *published_; }
    StyleLayerVector* building() const { return building_.get(); }
    void startBuilding(int64_t length);
    void dropBuilding();
    // Slot 1 becomes slot 0; the caller holds the engine's lock.
    void publish();
    // Only [start, end) of slot 1 replaces the same stretch of slot 0, and
    // slot 1 goes; no region of either crosses the bounds. The caller holds
    // the engine's lock.
    void splice(int64_t start, int64_t end);
    // Writes a span value into a layer of the building set, kept apart from equal neighbours.
    void writeSpan(AdaptiveRunStyles& layer, int64_t start, int64_t end, uint32_t stored);

    // Follows a text change: the token marks and the published layers.
    void applyLengthChange(int64_t position, int64_t delta);

private:
    void fillAlternating(AdaptiveRunStyles& store, int64_t start, int64_t end, uint32_t stored, uint32_t* turn);

    std::unique_ptr<AdaptiveRunStyles> tokenMarks_;
    std::unique_ptr<StyleLayerVector> published_;
    std::unique_ptr<StyleLayerVector> building_;
    uint32_t tokenTurn_ = 0;
    uint32_t spanTurn_ = 0;
};
