#pragma once

#include "transport/SyncInputMember.h"

#include <QString>
#include <QWidget>

// A widget standing in for a terminal view in synchronized-input tests: it
// records what its session would have been sent.
class TestView : public QWidget, public SyncInputMember {
    Q_OBJECT
    Q_INTERFACES(SyncInputMember)

public:
    // Typing: what the view's session would be sent, then the signal.
    void type(const QString& text, Tovik::WriteReason reason = Tovik::UserWriteReason)
    {
        sent += text;
        emit textWritten(text, reason);
    }
    void syncWrite(const QString& text, Tovik::WriteReason reason) override { type(text, reason); }
    QMetaObject::Connection connectTextWritten(QObject* context, WriteHandler handler) override
    {
        return connect(this, &TestView::textWritten, context, std::move(handler), Qt::DirectConnection);
    }
    QString sent;

Q_SIGNALS:
    void textWritten(QString text, Tovik::WriteReason writeReason);
};
