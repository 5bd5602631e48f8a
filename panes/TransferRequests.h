#pragma once

#include <QStringList>
#include <QVariant>

class QObject;

// Requests to a file-transfer back end (a FileTransferAccess; any other
// object takes none and tells nothing): numbered messages that run on the
// transfer's thread in posting order, and the two facts the GUI thread may
// read at once.
namespace TransferRequests {

enum Code { EnterFolder = 1, FollowLink = 2, ParentFolder = 3, Download = 5, HighSpeed = 6, Refresh = 14,
            Remove = 15, HiddenEntries = 18, ChangeFolder = 19, Upload = 20 };

void post(QObject* transfer, int code, const QVariant& first = QVariant(), const QVariant& second = QVariant());
QString rootPath(QObject* transfer);
bool isLocal(QObject* transfer);

} // namespace TransferRequests
