#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

class QTextCodec;

// The grapheme properties (GraphemeBreak) of the characters of one encoding,
// keyed by their bytes: every code point whose property is not that of a
// plain character, and that the codec writes in at most four bytes and reads
// back unchanged. For the encodings whose bytes are not UTF-8, where the code
// point cannot be read off the bytes themselves.
//
// Built once per codec, on first use, and shared by every document in that
// codec until the process ends; only read once built, by any thread.
class GraphemeCodecTable {
public:
    // The codec's table; null for a codec that writes none of those characters.
    static const GraphemeCodecTable* of(QTextCodec* codec);

    // The property of the character made of these bytes (a plain character's
    // when the table does not hold them).
    uint8_t propertyOf(const uint8_t* bytes, int length) const;

private:
    GraphemeCodecTable() = default;
    static std::unique_ptr<GraphemeCodecTable> build(QTextCodec* codec);

    std::array<uint8_t, 256> single_{};
    // By first byte: the bytes shifted in from the right (first byte highest) to the property.
    std::array<std::unique_ptr<std::unordered_map<uint32_t, uint8_t>>, 256> lead_;
};
