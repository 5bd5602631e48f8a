#pragma once

#include <QString>

#include <memory>

class Document;

// Reads a file into a new Document the way a loader appends it: in large
// pieces at the end, the 32-bit storage for texts below 2 GiB. Null when the
// file cannot be read.
std::shared_ptr<Document> loadDocument(const QString& path);
