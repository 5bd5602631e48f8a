#pragma once

#include <cstdint>

// Case mapping one code point to one code point (Unicode's simple mappings):
// a character whose full mapping takes several code points (İ lower-cased is
// i and a combining dot) still maps to its single-code-point form, and one
// without a simple mapping stays as it is.
namespace SimpleCaseMapping {

uint32_t toLower(uint32_t code);
uint32_t toUpper(uint32_t code);
uint32_t toTitle(uint32_t code);

} // namespace SimpleCaseMapping
