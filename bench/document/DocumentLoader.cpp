#include "DocumentLoader.h"

#include "FileBackedLoader.h"

#include "text/document/Document.h"
#include "text/storage/HugeFileThreshold.h"

#include <QFile>

std::shared_ptr<Document> loadDocument(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The program's reader leaves a file from the shipped threshold on in
    // the file, read as the view needs it; copied whole, a 5 GiB file took
    // as much memory, and its searches were of memory the program never has.
    if (file.size() >= hugeFileThresholdBytes(0))
        return loadFileBacked(path);
    auto document = std::make_shared<Document>();
    document->setUndoCollection(false);
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return nullptr;
    if (!bytes.isEmpty() && !document->insertBytes(0, bytes.constData(), bytes.size()))
        return nullptr;
    document->setUndoCollection(true);
    return document;
}
