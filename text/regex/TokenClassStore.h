#pragma once

#include <cstdint>

// What masked reading needs of the language features: the token class at a
// position. Implemented by the language features' store of token-class runs.
class TokenClassStore {
public:
    virtual ~TokenClassStore() = default;

    // The class byte of the run that contains the position, with the run's
    // start and end (end exclusive). Bits 5-6 give the run's kind; bit 7 marks
    // a run that is always masked.
    virtual uint8_t runAt(int64_t position, int64_t* runStart, int64_t* runEnd) const = 0;
};
