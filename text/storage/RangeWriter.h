#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class CSuperBufferBase;
class QTextCodec;

// The byte-order mark for a codec name ("UTF-8", "UTF-16BE", "UTF-16LE",
// "UTF-32BE", "UTF-32LE", any case); empty for every other name.
QByteArray byteOrderMarkForCodec(const QByteArray& codecName);

// Saves a range of a storage's text to a file, converting from the codec the
// storage holds to the codec chosen for the file, through a FileRewriter: the
// file is replaced whole or not at all, and keeps its links, owner, mode and
// attributes. Memory stays bounded by one 1,024,000-byte piece whatever the
// text's size.
//
// A text that could not be read faithfully (its file changed underneath it) is
// never written. A file whose folder refuses the temporary file is written in
// place, with its copies kept in the profile; a new file there is refused.
// After a successful save the storage learns whether the file now holds
// exactly its text (whole range, same codec, no mark), which alone lets it
// rebind to the file.
class RangeWriter {
public:
    static constexpr int64_t kPieceSize = 1024000;

    RangeWriter(CSuperBufferBase& storage, QTextCodec* sourceCodec);

    // Empty on success, else the error text with the system's reason; the
    // existing file is then as it was (or the text names its safe copy).
    QString write(const QString& fileName, bool writeByteOrderMark, QTextCodec* targetCodec, int64_t start,
                  int64_t end) const;

private:
    CSuperBufferBase& storage_;
    QTextCodec* sourceCodec_;
};
