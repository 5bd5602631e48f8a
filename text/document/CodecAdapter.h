#pragma once

#include "text/regex/ByteReader.h"

#include <QString>

#include <cstdint>
#include <string>

class Document;
class QTextCodec;
struct CodecDescriptor;
struct CombiningTable;

// Ties a document's bytes to their encoding twice over: the regex engine's
// CodecDescriptor (character lengths, heads, code points, classes) and a
// QTextCodec (conversion to and from Unicode). A combining mark, and an emoji
// skin-tone modifier, belongs to the character before it; a zero-width joiner
// ties the characters on both sides into one; two regional indicators are one
// flag (in the first few hundred of a run); a CR LF pair is one step when the
// caller asks. The stored bytes are never converted.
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
    // The shared table of a codec, built on first use; null when the codec
    // encodes no combining mark that survives a round trip.
    static const CombiningTable* combiningTable(QTextCodec* codec);
    // The reader that the descriptor's subject operations take.
    const ByteReader* subject() const { return &reader_; }

    int charLength(int64_t position) const;
    // The bytes at the position that belong to the character before it: a
    // mark, a joiner with the character it joins, or a flag's second half.
    int combiningLength(int64_t position) const;
    int characterLength(int64_t position, bool joinCrLf) const;
    int clusterLength(const char* bytes, int length) const;
    bool isCrLfAt(int64_t position) const;

    int64_t movePositionOutsideChar(int64_t position, int direction, bool keepCrLf) const;
    int64_t movePosition(int64_t position, int64_t count) const;
    int64_t headOfCharacter(int64_t position) const;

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
    int64_t applyOutsideRules(int64_t position, int direction, bool keepCrLf, bool adjusted) const;
    // The joining kind of the character at the bytes (or position) and its
    // length, from the combining table; -1 when it joins nothing.
    int joinEntry(const uint8_t* bytes, int available, int* byteLength) const;
    // charLength of bytes in memory, of which available may be read.
    int memoryCharLength(const uint8_t* bytes, int available) const;
    int joinEntryAt(int64_t position, int* byteLength) const;
    // Whether an odd number of regional indicators ends at the position, so
    // that the one there completes a flag; false deep inside a very long run.
    bool oddRegionalRunBefore(int64_t position) const;
    // Whether the character at the position is tied to a joiner before it.
    bool followsJoiner(int64_t position) const;
    // How far forward the position lies inside a character cluster; 0 at a boundary.
    int insideLength(int64_t position) const;

    const CombiningTable* table_ = nullptr;
    ByteReader reader_;
    Document* document_;
    const CodecDescriptor* descriptor_ = nullptr;
    QTextCodec* codec_ = nullptr;
};
