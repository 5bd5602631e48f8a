#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

class QTextCodec;

// A find text encoded in one file encoding, prepared for the byte-wise search
// of find in files (literalSearch): the quick-search shift table and each
// pattern byte repeated over 16 bytes (both case forms of it when case is
// ignored), so that one compare decides 16 candidate starts. Made once per
// request and encoding, then shared read-only by every scanner thread.
struct AsisPattern {
    struct alignas(16) Lanes {
        uint8_t bytes[16];
    };

    // Null when the text is empty or the codec cannot write every character.
    static std::shared_ptr<AsisPattern> create(const QString& text, QTextCodec* codec, bool caseSensitive);

    // False when a character's two case forms are written differently enough
    // (other lengths, or more than one byte apart) that bytes cannot tell
    // them; the regex engine must search then.
    bool usable = true;
    bool caseSensitive = true;
    QByteArray bytes;
    int32_t length = 0;
    // Quick-search shift per byte value: length + 1 for bytes not in the
    // pattern, length - j for the last index j that holds the byte.
    int32_t shift[256] = {};
    // A match may only start where position & alignMask is 0 (code units of
    // UTF-16 and UTF-32 text).
    int64_t alignMask = 0;
    std::vector<Lanes> exact;
    std::vector<Lanes> lower;
    std::vector<Lanes> upper;
    // Where every character's two forms differ in bit 5 alone (ASCII
    // letters) or not at all: a byte is either form exactly when, with that
    // bit set, it equals the form with it set. One compare instead of two.
    bool caseBits = true;
    std::vector<Lanes> caseBit;
    std::vector<Lanes> withCaseBit;
    // The pattern indexes, rarest byte of ordinary text first: a block whose
    // candidates die at the first compare costs one compare. Any order keeps
    // the same candidates.
    std::vector<int32_t> testOrder;
    // How common its two rarest bytes are in ordinary text, added (a lone
    // byte counts twice): of two patterns, the lower likely stands less often.
    int32_t commonness = 0;
};
