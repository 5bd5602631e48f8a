#include "panes/TransferRequests.h"

#include <QMetaObject>
#include <QObject>

void TransferRequests::post(QObject* transfer, int code, const QVariant& first, const QVariant& second)
{
    if (transfer)
        QMetaObject::invokeMethod(transfer, "asyncMessage", Qt::DirectConnection, Q_ARG(int, code),
                                  Q_ARG(QVariant, first), Q_ARG(QVariant, second));
}

QString TransferRequests::rootPath(QObject* transfer)
{
    QString path;
    if (transfer)
        QMetaObject::invokeMethod(transfer, "rootPath", Qt::DirectConnection, Q_RETURN_ARG(QString, path));
    return path;
}

bool TransferRequests::isLocal(QObject* transfer)
{
    bool local = false;
    if (transfer)
        QMetaObject::invokeMethod(transfer, "isLocal", Qt::DirectConnection, Q_RETURN_ARG(bool, local));
    return local;
}
