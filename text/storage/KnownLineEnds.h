#pragma once

#include <cstdint>

// The line ends of a text about to be inserted, where the one inserting it
// knows them already (it wrote the text line by line), so that the storage
// does not read the text again to find them. Every line end lies inside the
// text and is a line feed, alone or after a CR, and the text ends with one:
// no CR waits for a byte beyond it.
class KnownLineEnds {
public:
    virtual ~KnownLineEnds() = default;
    // How many line ends the text holds.
    virtual int64_t count() const = 0;
    // Writes the places just after the next n line ends, counted from the
    // text's first byte: the first n, then the n after them, and so on.
    virtual void next(int64_t* out, int64_t n) = 0;
};
