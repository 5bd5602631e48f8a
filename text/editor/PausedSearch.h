#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DeluxeRegex;

// Where a find or replace request of the editor stopped when one of its
// searches ran past the GUI thread's share of steps: that search (for the
// document to run on a thread of its own), and for find all, replace all and
// count the walk so far, so that the request goes on from there once the
// search has its answer. The text version tells whether the text changed in
// between (then the request cannot go on). Owned by the editor.
struct PausedSearch {
    std::shared_ptr<DeluxeRegex> regex;
    int64_t end = 0;
    int64_t start = 0;
    int64_t range = 0;
    int32_t textVersion = 0;
    // The request's kind when it paused: a request changed since is another one.
    uint8_t kind = 0;

    // The walk of runSearchAll: its ranges, the one it is in, the position
    // there, that range's end, what replacing has added to the text's length
    // so far, and the matches counted.
    bool walking = false;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    size_t rangeIndex = 0;
    int64_t position = 0;
    int64_t rangeEnd = 0;
    int64_t shift = 0;
    int32_t found = 0;
    // Whether the walk has replaced a match: its undo action is then the
    // newest, and what it replaces after the pause joins that action.
    bool replaced = false;
};
