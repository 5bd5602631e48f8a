#pragma once

#include "app/Tovik.h"

#include <QMetaObject>
#include <QString>
#include <QtPlugin>

#include <functional>

// What synchronized input needs of a terminal view, which lives in a higher
// layer: a QObject that implements this interface, declared with
// Q_INTERFACES(SyncInputMember) so that the centre can find it with qobject_cast.
class SyncInputMember {
public:
    using WriteHandler = std::function<void(const QString& text, Tovik::WriteReason writeReason)>;

    virtual ~SyncInputMember() = default;
    // Sends the text to the view's session as typed input, then tells the
    // handlers of connectTextWritten.
    virtual void syncWrite(const QString& text, Tovik::WriteReason writeReason) = 0;
    // Runs the handler at once after each write, with the writer's reason,
    // until the view or the context goes.
    virtual QMetaObject::Connection connectTextWritten(QObject* context, WriteHandler handler) = 0;
};

#define SyncInputMember_iid "ardvane.SyncInputMember"
Q_DECLARE_INTERFACE(SyncInputMember, SyncInputMember_iid)
