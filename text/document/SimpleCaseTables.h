#pragma once

#include <cstddef>
#include <cstdint>

// The simple case mappings as data, sorted by code point: each pair maps one
// code point to one other. Only SimpleCaseMapping reads them.
struct CasePair {
    uint32_t code;
    uint32_t mapped;
};

extern const CasePair kSimpleLower[];
extern const size_t kSimpleLowerCount;
extern const CasePair kSimpleUpper[];
extern const size_t kSimpleUpperCount;
// Only where the title case differs from the upper case.
extern const CasePair kSimpleTitle[];
extern const size_t kSimpleTitleCount;
