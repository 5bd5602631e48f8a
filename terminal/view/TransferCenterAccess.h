#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QObject;

// The program's transfer centre as the windows and panes below its layer use
// it: the list of transfers as a model (one row per transfer, its uuid in
// column 0), the user's commands on one transfer by uuid, and the news of
// rows and states. Installed through TerminalServices. GUI thread only.
class TransferCenterAccess {
public:
    virtual ~TransferCenterAccess() = default;

    // The object whose end ends this interface.
    virtual QObject* centerObject() = 0;
    virtual QAbstractItemModel* model() const = 0;
    // 2 pausing and 3 paused among the states.
    virtual int transferState(const QString& uuid) const = 0;
    virtual bool targetDirectoryExists(const QString& uuid) const = 0;
    virtual void openTargetDirectory(const QString& uuid) = 0;
    virtual void pauseTransfer(const QString& uuid) = 0;
    virtual void resumeTransfer(const QString& uuid) = 0;
    virtual void removeTransfer(const QString& uuid) = 0;

    // A row changed (action 0 added, 2 removed, 4 progress); the handler runs
    // in the context's thread while the context lives.
    using ChangeHandler = std::function<void(const QString& uuid, int actionOrState)>;
    virtual QMetaObject::Connection onTransferChanged(QObject* context, ChangeHandler handler,
                                                      Qt::ConnectionType type) = 0;
    // A transfer's state changed.
    virtual QMetaObject::Connection onTransferStateChanged(QObject* context, ChangeHandler handler,
                                                           Qt::ConnectionType type) = 0;
};
