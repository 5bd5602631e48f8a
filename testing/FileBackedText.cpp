/*
 * Puts bytes on disk, attaches the document to that file, then hands it the same bytes piece by
 * piece.
 */
#include "testing/FileBackedText.h"

#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/storage/LineEndScanner.h"

namespace TestSupport {

bool loadFileBacked(Document& document, const QString& path, const QByteArray& bytes, int chunkSize)
{
    if (!writeFile(path, bytes))
        return false;
    document.setStorageKind(true);
    document.attachFile(path);
    LineEndScanner scanner(true);
    // Ten bytes with a chunkSize of 4 go in at offsets 0, 4 and 8, the last piece holding two;
    // chunkSize must be above zero or the offset never advances.
    for (int offset = 0; offset < bytes.size(); offset += chunkSize) {
        const QByteArray piece = bytes.mid(offset, chunkSize);
        if (!document.appendLoadedChunk(offset, true, true, piece, scanner.scan(0, piece.constData(), piece.size())))
            return false;
    }
    document.deleteUndoHistory();
    return true;
}

} // namespace TestSupport
