/*
 * Loads a file into a document in 4 MiB chunks, with the file attached to its storage and undo
 * collection off until the last chunk is in.
 */
#include "FileBackedLoader.h"

#include "text/document/Document.h"
#include "text/storage/LineEndScanner.h"

#include <QFile>

std::shared_ptr<Document> loadFileBacked(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto document = std::make_shared<Document>();
    document->setUndoCollection(false);
    document->setStorageKind(true);
    document->attachFile(path);
    LineEndScanner scanner(true);
    constexpr qint64 kChunk = 4 << 20;
    for (int64_t offset = 0; !file.atEnd(); offset += kChunk) {
        const QByteArray chunk = file.read(kChunk);
        // An empty read before the end of the file counts as a failure and gives null, while an
        // empty file gives an empty document.
        if (chunk.isEmpty()
            || !document->appendLoadedChunk(offset, true, true, chunk, scanner.scan(0, chunk.constData(), chunk.size())))
            return nullptr;
    }
    document->setUndoCollection(true);
    return document;
}
