#pragma once

#include <QString>

#include <memory>

class Document;

// Opens a file into a new Document as the program's reader does: below the
// huge-file threshold its bytes are read into memory, from it on they stay in
// the file (see FileBackedLoader). Null when the file cannot be read.
std::shared_ptr<Document> loadDocument(const QString& path);
