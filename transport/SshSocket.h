#pragma once

#include "app/SpinLock.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class KernelPipe;
class QSocketNotifier;
class QTcpSocket;
class QTimer;

// The network side of one SSH connection. Runs on a thread of its own: opens
// the TCP connection to the server (directly or through the HTTP or SOCKS5
// proxy named in the options) and then hands the SSH library one end of a
// local socket pair, which it pumps both ways to the server. The library never
// touches the real connection, and no listening port exists that another local
// process could reach first.
//
// Made by SshBridge in the bridge's thread, moved to the relay thread, deleted
// through that thread's finished signal. connectHost and the pump run in the
// relay thread; the accessors, setHostSocketOption and shutdownLibrarySide may
// be called from any thread and take the lock.
class SshSocket : public QObject {
    Q_OBJECT

public:
    // options: the bridge's option map as it stood when the relay was made.
    explicit SshSocket(const QVariantMap& options);
    ~SshSocket() override;

    QString peerAddress() const;
    QString peerName() const;
    // The host socket's code, else the library side's; -1 with neither.
    int errorCode() const;
    QByteArray errorText() const;
    QAbstractSocket::SocketState hostState() const;
    // Kept until the host socket is connected, then applied: the socket
    // drops options set while it has no descriptor.
    void setHostSocketOption(QAbstractSocket::SocketOption option, const QVariant& value);
    // The option as the host socket has it now; invalid before it is connected.
    QVariant hostSocketOption(QAbstractSocket::SocketOption option) const;
    // Ends the library's side of the pair at once, so that a library call
    // blocked on it returns; safe from any thread.
    void shutdownLibrarySide();
    // Set while a libraryDataReady waits to be taken up. The reader of the
    // library's side clears it as it takes one up, before it reads: bytes put
    // into the pair from then on are announced again. Shared, so that an
    // announcement still queued when the relay has gone can clear it.
    std::shared_ptr<std::atomic<bool>> announcedFlag() const { return announced_; }

public Q_SLOTS:
    void connectHost(const QString& host, int port);

Q_SIGNALS:
    // The server is reached: fd is the library's end of the socket pair, now
    // owned by the receiver.
    void ready(int fd);
    // Bytes for the library were put into the pair. While one announcement
    // waits to be taken up (announcedFlag), more bytes raise no other: the
    // reader takes everything that is there anyway.
    void libraryDataReady();
    void disconnected();
    void error(QAbstractSocket::SocketError socketError);

private:
    void onHostConnected();
    void keepHostOption(QAbstractSocket::SocketOption option, const QVariant& value);
    void onHostDisconnected();
    void onHostFailed();
    void relayToLibrary();
    // Passes the server's bytes on through the kernel pipe; true once the
    // pipe holds none and the server has nothing more for it, false while the
    // library has no room (or has gone).
    bool spliceToLibrary(int fd, bool& moved);
    void onLibraryWritable();
    void relayToHost();
    // Sends what is held for the library; true once nothing is held. Sets
    // moved when any byte went.
    bool sendHeld(int fd, bool& moved);
    void onHostBytesWritten();
    char* buffer(std::vector<char>& which);
    void freeBuffer();
    void closePair();
    void announce();

    QVariantMap options_;
    // Low delay and keep-alive as the host socket is to have them; set on it
    // once connected. Low delay matters for bulk transfers too: the small
    // requests that keep a download going would otherwise wait behind an
    // unanswered segment for the server's delayed acknowledgement.
    std::vector<std::pair<QAbstractSocket::SocketOption, QVariant>> hostOptions_;
    QTcpSocket* host_ = nullptr;
    // The relay's end of the pair; -1 until connected and after closing.
    std::atomic<int> fd_{-1};
    std::shared_ptr<std::atomic<bool>> announced_ = std::make_shared<std::atomic<bool>>(false);
    QSocketNotifier* readable_ = nullptr;
    QSocketNotifier* writable_ = nullptr;
    // The server's bytes as read, and the library's on their way to the
    // server; each allocated on first use and freed by the buffer timer.
    std::vector<char> fromHost_;
    std::vector<char> toHost_;
    // The part of fromHost_ the library has not taken yet; the host is not
    // read while any is held, so memory stays bounded when the library is
    // slow, and nothing is copied or allocated to hold it.
    int64_t heldAt_ = 0;
    int64_t heldEnd_ = 0;
    // On a direct connection the server's bytes go from its socket to the
    // pair as references to the kernel's pages, never copied through the
    // relay's memory; as with the buffer, the host is not read while the
    // pipe holds any. Null through a proxy, whose framing the socket's own
    // buffer reads.
    std::unique_ptr<KernelPipe> pipe_;
    QTimer* bufferTimer_;
    QByteArray lastError_;
    mutable SpinLock lock_;
};
