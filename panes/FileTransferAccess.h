#pragma once

#include <QString>
#include <QVariant>

// A file-transfer back end, made above this layer, as the filer pane and its
// browser use it: numbered requests that run on the transfer's thread in
// posting order, and the two facts the GUI thread may read at once.
class FileTransferAccess {
public:
    virtual ~FileTransferAccess() = default;

    // Queues the request for the transfer's thread.
    virtual void postRequest(int code, const QVariant& first, const QVariant& second) = 0;
    // Any thread.
    virtual QString rootPath() const = 0;
    // Any thread: it never changes.
    virtual bool isLocal() const = 0;
};
