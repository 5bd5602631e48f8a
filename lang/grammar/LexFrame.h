#pragma once

#include "lang/grammar/PatternSearchAhead.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DeluxeRegex;
struct GrammarRule;

// One open rule on the tokenizer's frame stack.
struct LexFrame {
    LexFrame(int64_t position, std::shared_ptr<DeluxeRegex> endPattern, GrammarRule* rule)
        : position(position), endPattern(std::move(endPattern)), rule(rule)
    {
    }

    // Cached id of the path; 0 until computed.
    uint32_t scopeId = 0;
    QByteArray path;
    // The \G anchor of the end pattern and the children: the end of the begin match.
    int64_t position;
    std::shared_ptr<DeluxeRegex> endPattern;
    // Opened by a begin that matched empty, at `position`. Noted on the frame
    // itself: a place noted apart outlives the frame, and a later run would
    // take another frame's empty end met there for this one's.
    bool emptyBegin = false;
    // Where the end pattern can next match: set when the frame is first lexed
    // in; an end pattern made from the begin match keeps its own, freed with the frame.
    Lang::PatternSearchAhead* endSearch = nullptr;
    std::unique_ptr<Lang::PatternSearchAhead> ownEndSearch;
    GrammarRule* rule;
    // Ids of this path followed by a suffix (token and capture rules).
    std::vector<std::pair<QByteArray, uint32_t>> suffixIds;
    // The paths of frames of these rules opened in this one, and their ids
    // once known (0 before): a block opens call after call of the same
    // rules, each of whose paths would otherwise be built and looked up anew.
    struct ChildPath {
        const GrammarRule* rule;
        QByteArray path;
        uint32_t id;
    };
    std::vector<ChildPath> childPaths;
    // The depth of the nearest frame below this one whose language is not
    // that of the frame above it (-1: none), or EmbedUnknown until asked.
    // Like the path, it holds while the frame stays on its stack.
    static constexpr int32_t EmbedUnknown = -2;
    int32_t embedBelow = EmbedUnknown;
};

// The open rules, the bottom (root) frame first and the top last.
using LexFrameStack = std::vector<std::unique_ptr<LexFrame>>;
