#pragma once

// Which operators and behaviours the syntax record of the pattern being
// parsed turns on; asked by the tokenizers and the parsers alike.

#include "text/regex/ParseEnv.h"
#include "text/regex/PatternSyntax.h"

#include <cstdint>

inline bool isOp(const ParseEnv* env, uint32_t bit) { return (env->syntax->operators & bit) != 0; }
inline bool isOp2(const ParseEnv* env, uint32_t bit) { return (env->syntax->operators2 & bit) != 0; }
inline bool isBehavior(const ParseEnv* env, uint32_t bit) { return (env->syntax->behavior & bit) != 0; }
