/*
 * Forwards each call to the FileTransferAccess side of the object passed in.
 */
#include "panes/TransferRequests.h"

#include "panes/FileTransferAccess.h"

#include <QObject>

namespace {

// A cross cast from QObject to the interface: null, or an object without it, gives null, and the
// callers then do nothing or return an empty path or false.
FileTransferAccess* accessOf(QObject* transfer)
{
    return dynamic_cast<FileTransferAccess*>(transfer);
}

} // namespace

void TransferRequests::post(QObject* transfer, int code, const QVariant& first, const QVariant& second)
{
    if (FileTransferAccess* access = accessOf(transfer))
        access->postRequest(code, first, second);
}

QString TransferRequests::rootPath(QObject* transfer)
{
    FileTransferAccess* access = accessOf(transfer);
    return access ? access->rootPath() : QString();
}

bool TransferRequests::isLocal(QObject* transfer)
{
    FileTransferAccess* access = accessOf(transfer);
    return access && access->isLocal();
}
