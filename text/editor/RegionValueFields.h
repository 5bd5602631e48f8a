#pragma once

// The fields of a pair-rule value word (a region's, or a token's style) that
// the motion engine reads: the kind in bits 25-27 and the role in bits 28-30.

#include <cstdint>

inline uint32_t regionKind(uint32_t value) { return (value >> 25) & 7u; }
inline uint32_t regionRole(uint32_t value) { return (value >> 28) & 7u; }
