#pragma once

#include <cstdint>

// The line-end style of a file read chunk by chunk: the style of the first
// chunk that holds a line end, however long the line before it, so that a
// file whose first line is longer than a chunk is not taken for one without
// line ends. A CR that ends a chunk is weighed with the byte after it, which
// may be the LF of a pair.
class EolSearch {
public:
    // Takes the next bytes of the text, in order; true once the style is known.
    bool feed(const char* bytes, int64_t length);
    // The last bytes ended in a CR alone: the next ones decide, even without a
    // line end of their own.
    bool awaitsNextByte() const { return carriedCr_; }
    // The style found, a Tovik::Eol value; SYSTEM (0) while no line end was
    // seen. At the end of the text a CR that ended it counts.
    int finish();
    int eol() const { return eol_; }

private:
    int eol_ = 0;
    bool carriedCr_ = false;
};
