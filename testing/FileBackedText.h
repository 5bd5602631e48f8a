#pragma once

#include <QByteArray>
#include <QString>

class Document;

namespace TestSupport {

// Writes the bytes to the path and makes them the document's text, kept in
// the file as a huge file's is: loaded the way the file loader loads one,
// chunk by chunk, each with its packed line ends, and with no undo history.
// False when a step fails.
bool loadFileBacked(Document& document, const QString& path, const QByteArray& bytes, int chunkSize);

} // namespace TestSupport
