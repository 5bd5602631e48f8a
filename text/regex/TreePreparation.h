#pragma once

// Rewrites and annotates the syntax tree between parsing and code
// generation: group renumbering, call binding and recursion checks, case-fold
// expansion, string unrolling, automatic atomic loops, look-behind checks and
// the length facts.

#include <cstdint>

struct Node;
struct ParseEnv;

constexpr int64_t LengthInfinite = INT64_MAX / 4;

// Driver steps: renumbering when only named groups capture, then calls.
int renumberNamedGroups(Node** root, ParseEnv* env);
int resolveCalls(Node* root, ParseEnv* env);
// The preparation walk over the whole tree.
int prepareTree(Node** root, ParseEnv* env);

// Length facts (bytes): minimum, maximum (LengthInfinite when unbounded).
int64_t nodeMinLength(Node* node, ParseEnv* env);
int64_t nodeMaxLength(Node* node, ParseEnv* env);
// How far past the match start the matcher may read (bytes), look-ahead
// and the character after an anchor included; LengthInfinite when unbounded.
int64_t nodeMaxReach(Node* node, ParseEnv* env);
// Fixed character length: >= 0, or -1 variable, or -2 when the top-level
// alternatives have different fixed lengths.
int64_t nodeCharLength(Node* node, ParseEnv* env);
