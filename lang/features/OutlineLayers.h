#pragma once

#include <cstdint>
#include <memory>

class AdaptiveRunStyles;

namespace Lang {

class Outline;
class OutlineItemLayer;

// The run stores of one document's outline engine: the match store (per
// position the stored token value: token code id << 2 plus two phase bits,
// 0 not matched yet) and three item-layer slots: 0 the layer behind the
// current model, 1 the one a rebuild is writing, 2 one a finished rebuild
// published and no view has taken yet. Text changes shift the match store
// and the layers of slots 0 and 2, so that neither the current nor the
// pending symbols drift. The engine guards it with its lock.
class OutlineLayers {
public:
    enum Slot { Current = 0, Building = 1, Pending = 2 };

    OutlineLayers(int64_t length, Outline& rules);
    ~OutlineLayers();
    OutlineLayers(const OutlineLayers&) = delete;
    OutlineLayers& operator=(const OutlineLayers&) = delete;

    AdaptiveRunStyles& matchStore() { return *matchStore_; }
    const AdaptiveRunStyles& matchStore() const { return *matchStore_; }
    // The token code of a match-store run (0 for an id without a value).
    uint32_t tokenCodeOfRun(int32_t run) const;
    // A plain fill merges with equal neighbours; a match fill stays a run of its own.
    void storeMatch(int64_t position, int64_t length, uint32_t value, bool plain);

    OutlineItemLayer* slot(Slot slot) const { return slots_[slot].get(); }
    void resetBuilding(int64_t length);
    // Slot 1 becomes slot 2 (a pending layer no one took is dropped).
    void publishBuilding();
    // Slot 2 becomes slot 0; false when nothing was pending.
    bool takePending();

    void applyLengthChange(int64_t position, int64_t delta);

private:
    Outline& rules_;
    std::unique_ptr<AdaptiveRunStyles> matchStore_;
    std::unique_ptr<OutlineItemLayer> slots_[3];
    uint32_t phase_ = 0;
};

} // namespace Lang
