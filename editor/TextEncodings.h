#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class QTextCodec;
struct CodecDescriptor;

// The program's one place for text encodings: encoding names to codecs, codecs
// to the regular-expression engine's records, byte-order marks, the binary
// test, the detection of a sample's encoding and the names shown in the
// encoding menus. The file loader, the editor view, the insertion of files and
// find in files decide with these functions alone, so that they agree.
//
// Free functions without state beyond caches built once; any thread. They
// live in a namespace of their own because the document layer keeps a
// narrower codecForName of its own for the codec of a bare document.
namespace Encoding {

// The codec of an encoding name, never null. "SYSTEM" and "ASCII" (any case)
// stand for the locale's codec, UTF-8 when the locale has none; a name the
// toolkit does not know, and an empty one, give the locale's codec.
QTextCodec* codecForName(const QByteArray& name);

QTextCodec* latin1Codec();
QTextCodec* utf8Codec();
QTextCodec* utf16BECodec();
QTextCodec* utf16LECodec();
QTextCodec* utf32BECodec();
QTextCodec* utf32LECodec();

// The engine's record for the encoding of that name or of one of the
// toolkit's aliases of it; null when the engine has none.
const CodecDescriptor* codecDescriptorForName(const char* name);
// Whether text in this encoding is kept as UTF-8: the engine has no record
// for it, or searches it only as UTF-16 or UTF-32.
bool needsUtf8Transcoding(QTextCodec* codec);

// The byte-order mark of a Unicode encoding, empty for any other name.
QByteArray bomForCodecName(const QByteArray& name);
// The length of the codec's mark at the start of the bytes, 0 when they do
// not start with it.
int bomLength(const QByteArray& bytes, QTextCodec* codec);

// Whether the bytes are binary data rather than text: NUL and other control
// bytes decide, a UTF-16 or UTF-32 byte-order mark makes text.
bool isBinaryData(const char* bytes, int64_t length);

// The encoding of a sample, never null: what the character-set detector
// reports; the default (else the locale's codec) when it reports nothing or
// pure ASCII.
QTextCodec* detectCodec(const QByteArray& sample, QTextCodec* defaultCodec);

// A name as shown to users: "_" becomes "-", the first letter upper case.
QString displayEncodingName(const QString& name);
// The region of a shown encoding name ("Western European"), empty when none.
QString encodingRegion(const QString& displayName);
// The encoding menu: "System", "Hexadecimal", the five Unicode encodings, then
// the others sorted; detail adds regions, separator adds empty entries
// between the three parts.
QStringList encodingNames(bool detail, bool separator);

} // namespace Encoding
