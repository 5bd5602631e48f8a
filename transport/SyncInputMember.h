#pragma once

#include "app/Tovik.h"

#include <QString>
#include <QtPlugin>

// What synchronized input needs of a terminal view, which lives in a higher
// layer: a QObject that implements this interface and has the signal
//     void textWritten(QString text, Tovik::WriteReason writeReason);
// emitted after each write with the writer's reason. Declared with
// Q_INTERFACES(SyncInputMember) so that the centre can find it with qobject_cast.
class SyncInputMember {
public:
    virtual ~SyncInputMember() = default;
    // Sends the text to the view's session as typed input, then emits textWritten.
    virtual void syncWrite(const QString& text, Tovik::WriteReason writeReason) = 0;
};

#define SyncInputMember_iid "ardvane.SyncInputMember"
Q_DECLARE_INTERFACE(SyncInputMember, SyncInputMember_iid)
