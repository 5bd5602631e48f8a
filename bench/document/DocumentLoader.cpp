#include "DocumentLoader.h"

#include "text/document/Document.h"

#include <QFile>

std::shared_ptr<Document> loadDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    auto document = std::make_shared<Document>();
    document->setUndoCollection(false);
    if (file.size() >= (int64_t(1) << 31) - 4096)
        document->setStorageKind(true);
    constexpr qint64 kPiece = 64 << 20;
    while (!file.atEnd()) {
        const QByteArray piece = file.read(kPiece);
        if (piece.isEmpty())
            return nullptr;
        if (!document->insertBytes(document->length(), piece.constData(), piece.size()))
            return nullptr;
    }
    document->setUndoCollection(true);
    return document;
}
