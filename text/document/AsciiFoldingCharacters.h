#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSuperBufferBase;
struct CodecDescriptor;

// The characters of an encoding, outside ASCII, that case folding turns into
// ASCII letters alone: sharp s into "ss", long s into "s", the Kelvin sign
// into "k", the Latin ligatures into "ff", "fi", "st"... A case-blind search
// folds them as the regex engine does; the byte search of an ASCII text,
// which folds ASCII letters among themselves, is exact wherever none of them
// stands, and only there.
//
// Taken from the engine's own fold list, once per encoding; shared by every
// thread for the life of the process.
class AsciiFoldingCharacters {
public:
    static const AsciiFoldingCharacters& of(const CodecDescriptor* codec);

    // Whether any of the characters folds to a letter of the ASCII text.
    bool reachesLettersOf(const std::string& ascii) const;
    // Whether one of them folds to a stretch of the ASCII text: only then
    // can it stand in a case-blind match of the text as a whole (the long s
    // in "mask", the st ligature in "last", never in "mutex").
    bool foldsInto(const std::string& ascii) const;
    // Where the first of the characters begins in [start, end) of the text, or -1.
    int64_t findIn(const CSuperBufferBase& storage, int64_t start, int64_t end) const;
    // Where the first of those that fold to a letter of the ASCII text
    // begins in a run of bytes, or -1.
    int64_t findIn(const char* bytes, int64_t length, const std::string& ascii) const;

private:
    explicit AsciiFoldingCharacters(const CodecDescriptor* codec);

    // Each character's bytes in the encoding, and the letters it folds to.
    std::vector<std::string> encoded_;
    std::vector<std::string> foldsTo_;
    // Every fold of every character, one a line, in lower case.
    std::vector<std::string> folds_;
    bool leads_[256] = {};
    // Some character begins with an ASCII byte, so ASCII cannot be skipped.
    bool asciiLead_ = false;
    bool letters_[128] = {};
};
