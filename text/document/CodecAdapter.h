#pragma once

#include "text/regex/ByteReader.h"

#include <QString>

#include <cstdint>
#include <string>

class Document;
class GraphemeCodecTable;
class QTextCodec;
struct CodecDescriptor;

// Ties a document's bytes to their encoding twice over: the regex engine's
// CodecDescriptor (character lengths, heads, code points, classes) and a
// QTextCodec (conversion to and from Unicode). A character, as stepping,
// measuring and deleting forwards take it, is what a person sees as one:
// Unicode's extended grapheme cluster (GraphemeBreak), such as a letter with
// its marks, a syllable of jamo, a flag or an emoji sequence; a CR LF pair is
// one step when the caller asks. The stored bytes are never converted.
//
// Read by the GUI thread and the document's worker threads; the descriptor
// changes only on the GUI thread while no worker runs.
class CodecAdapter {
public:
    explicit CodecAdapter(Document* document);
    ~CodecAdapter();
    CodecAdapter(const CodecAdapter&) = delete;
    CodecAdapter& operator=(const CodecAdapter&) = delete;

    const CodecDescriptor* codecDescriptor() const { return descriptor_; }
    QTextCodec* textCodec() const { return codec_; }
    bool setCodecDescriptor(const CodecDescriptor* descriptor);
    // The reader that the descriptor's subject operations take.
    const ByteReader* subject() const { return &reader_; }

    int charLength(int64_t position) const;
    // The bytes of the code point at the position when it belongs to the
    // character before it (a mark, a joiner, a flag's second half, a vowel
    // of a syllable...); 0 where a character begins.
    int combiningLength(int64_t position) const;
    int characterLength(int64_t position, bool joinCrLf, bool aheadOnly = false) const;
    int clusterLength(const char* bytes, int length) const;
    bool isCrLfAt(int64_t position) const;

    int64_t movePositionOutsideChar(int64_t position, int direction, bool keepCrLf) const;
    int64_t movePosition(int64_t position, int64_t count) const;
    int64_t headOfCharacter(int64_t position) const;
    // Whether the bytes below 0x80 are ASCII characters wherever they stand.
    bool asciiStandsAlone() const;

    uint32_t codePointAt(int64_t position) const;
    // The code at the head of the character that holds the position.
    uint32_t codeAtHead(int64_t position) const;
    bool isCharType(int64_t position, int ctype) const;
    int characterClassAt(int64_t position) const;

    QString toUnicode(const char* bytes, int64_t length) const;
    std::string toUtf8(const std::string& bytes) const;
    std::string fromUtf8(const std::string& utf8) const;
    // Modes: 0 lower, 1 upper, 2 title, 3 invert.
    std::string changeCase(const std::string& bytes, int mode) const;

private:
    uint8_t byteAt(int64_t position) const;
    int64_t length() const;
    int64_t charHead(int64_t position) const;
    int64_t previousHead(int64_t position) const;
    // charLength of bytes in memory, of which available may be read.
    int memoryCharLength(const uint8_t* bytes, int available) const;
    // The grapheme property of the character at the position (or in memory)
    // and its byte length.
    uint8_t propertyAt(int64_t position, int* byteLength) const;
    uint8_t memoryProperty(const uint8_t* bytes, int available, int* byteLength) const;
    // Whether a character begins at the head of a code point.
    bool isClusterBoundary(int64_t position) const;
    // The end of the character that begins at the position. Read ahead only,
    // it takes the position for a character's start whatever stands before
    // it (a flag's pair is then counted from there).
    int64_t clusterEnd(int64_t position, bool aheadOnly = false) const;
    // The walks back for the rules that look past the neighbour before a
    // position, each stopping after GraphemeBreak::kLookBack code points: the
    // regional indicators in a row before the position; whether the joiner
    // at the head follows a pictograph and its marks; whether a consonant at
    // the position follows a consonant, marks and a virama.
    int regionalRunBefore(int64_t position) const;
    bool pictographBeforeJoiner(int64_t joinerHead) const;
    bool linkedConsonantBefore(int64_t position) const;

    const GraphemeCodecTable* graphemes_ = nullptr;
    ByteReader reader_;
    Document* document_;
    const CodecDescriptor* descriptor_ = nullptr;
    QTextCodec* codec_ = nullptr;
};
