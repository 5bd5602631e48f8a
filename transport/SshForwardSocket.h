#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

class QSocketNotifier;
class QTcpSocket;

// The local end of one forward: a connected stream socket driven straight
// through its descriptor, because a forward needs what the toolkit's socket
// does not give: a half-close (shutdown of the write side while still
// reading) and reading that can be switched off while the SSH side cannot
// take more, so the kernel pushes back on the sender instead of memory growing.
//
// Owned by its forward, in the session's thread; every call in that thread.
class SshForwardSocket : public QObject {
    Q_OBJECT

public:
    // Takes over a connected descriptor; switches it to non-blocking mode.
    explicit SshForwardSocket(int fd, QObject* parent = nullptr);
    ~SshForwardSocket() override;

    // Takes a connected toolkit socket's descriptor and the bytes it has
    // already buffered; the toolkit socket is scheduled for deletion. Null
    // when the socket is not connected.
    static SshForwardSocket* adopt(QTcpSocket* socket, QObject* parent = nullptr);
    // A connected Unix-domain socket at path, or -1.
    static int connectUnix(const QString& path);

    // Up to max bytes that have arrived; empty when none are waiting.
    QByteArray read(int64_t max);
    // The peer will send nothing more (and all it sent has been read).
    bool atEnd() const { return atEnd_ && buffered_.isEmpty(); }
    void setReading(bool reading);

    // Sends what the kernel takes now and queues the rest.
    void write(const char* data, int64_t size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    int64_t bytesToWrite() const { return int64_t(outgoing_.size()) - outgoingAt_; }
    // Shuts the write side once everything queued is out.
    void shutdownWrite();
    bool writeShutRequested() const { return shutRequested_; }
    bool writeDone() const { return shut_; }

    // The connection broke (reset, or refused a write); nothing more moves.
    bool failed() const { return failed_; }

Q_SIGNALS:
    // Something changed: bytes or the end arrived, bytes went out, or it failed.
    void activity();

private:
    void onReadable();
    void flush();
    void fail();

    int fd_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QByteArray buffered_; // bytes the toolkit socket had read before adoption
    QByteArray incoming_; // read from the descriptor, not yet taken
    QByteArray outgoing_; // bytes from outgoingAt_ on wait for the kernel
    int64_t outgoingAt_ = 0;
    bool reading_ = true;
    bool atEnd_ = false;
    bool shutRequested_ = false;
    bool shut_ = false;
    bool failed_ = false;
};
