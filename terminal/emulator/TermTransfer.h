#pragma once

#include <QByteArray>
#include <QObject>

// A file transfer that owns the session's line while it runs (X/Y/ZMODEM):
// received bytes go to it and nothing typed is sent. The transfer layer
// implements it; the commander owns the current one.
class TermTransfer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Bytes received from the remote side.
    virtual void write(const QByteArray& bytes) = 0;
};
