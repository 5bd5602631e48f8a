#pragma once

#include <QString>

#include <memory>

class Document;

// Opens a file in the huge-file storage the way the file loader does: chunk by
// chunk with each chunk's packed line ends, the bytes staying in the file, so
// that edits go to small memory blocks between file blocks. Undo collection is
// on afterwards; null when the file cannot be read.
std::shared_ptr<Document> loadFileBacked(const QString& path);
