#pragma once

// What every match must contain and where: an exact string at a known
// distance from the match start, or the set of possible first bytes, with
// anchors and the length range. Fills the search fields of the record.

struct Node;
struct ParseEnv;
namespace RegexEngine {
struct re_pattern_buffer;
}
#ifndef _REGEX_H
using RegexEngine::re_pattern_buffer;
#endif

int setOptimizeInfo(re_pattern_buffer* reg, Node* root, ParseEnv* env);
