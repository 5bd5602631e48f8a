#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DeluxeRegex;

enum PairItemKind : uint8_t { PairMask = 1, PairBarrier = 2, PairBlock = 3, PairBranch = 4, PairTag = 5 };
enum PairRole : uint8_t {
    PairBegin = 1,
    PairMiddle = 2,
    PairEnd = 3,
    PairKeyword = 4,
    PairOpen = 5,
    PairSelf = 6,
    PairClose = 7,
};

// One item of a ".pair" file: what opens and closes a block, the parts of a
// branch or of a tag, text that hides pairs (a mask) or that pairs may not
// cross (a barrier). Owned by Lang::Pair; its id is its index there.
struct PairItem {
    uint32_t id = 0;
    uint8_t kind = 0;
    bool endMustExist = true;
    bool ignoreComment = true;
    bool ignoreString = true;
    bool isolable = false;
    bool nested = true;
    bool hasOpen = false;
    // The block named by a branch's "endInBlock"; -1 when none.
    int32_t endBlockId = -1;
    std::vector<std::pair<std::shared_ptr<DeluxeRegex>, uint8_t>> patterns;
};
