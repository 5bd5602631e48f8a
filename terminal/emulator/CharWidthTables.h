#pragma once

#include <cstdint>

// Constant range tables behind widthClass(); only CharWidth.cpp reads them.
namespace CharWidthTables {

struct CodePointRange {
    uint32_t first;
    uint32_t last;
};

struct WidthTable {
    const CodePointRange* ranges;
    int count;
    int widthClass;
};

// In the order in which they are tested: the first table that holds a code point decides.
extern const WidthTable tables[];
extern const int tableCount;

} // namespace CharWidthTables
