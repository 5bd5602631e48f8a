#pragma once

#include "app/SpinLock.h"
#include "app/Tovik.h"
#include "terminal/emulator/TermTransport.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>

// The transport of one session: carries bytes between the session's protocol
// handlers and the host, and reports connection state, arriving data and
// failures through one set of signals.
//
// Created by its session, in the session's thread, with the session as QObject
// parent; every operation is called in that thread. state() alone may be read
// from any thread. The lock serialises start, stop and the destructor's close,
// so a connection lost by the peer (queued to stop) and a user's stop close the
// transport once.
//
// Subclasses implement the pure operations and call setState for each change;
// when a failure means the connection is gone they set Unconnected first and
// then emit error. A subclass that overrides error() adds
// `using SuperBridge::error;` so that the signal stays callable. Their destructors must call closeIfStarted(): the base's
// destructor can no longer reach the subclass's close.
class SuperBridge : public TermTransport {
    Q_OBJECT

public:
    explicit SuperBridge(QObject* session);
    ~SuperBridge() override;

    virtual QString peerAddress() const = 0;
    virtual QString peerName() const = 0;
    virtual int error() const = 0;
    // UTF-8 text of the current error.
    virtual QByteArray errorString() const = 0;
    // Every byte now available; channel is the reader's SSH channel handle on
    // SSH and ignored elsewhere.
    virtual QByteArray readAll(void* channel) = 0;
    // One session setting by its dotted key; unknown keys are ignored or kept.
    virtual void applyOption(const QByteArray& key, const QVariant& value) = 0;
    // type is a QNetworkProxy::ProxyType (1 SOCKS5, 3 HTTP); proxyDns false
    // resolves host names locally. Transports without proxies ignore it.
    virtual void setProxy(int type, bool proxyDns, const QString& host, quint16 port, const QString& user,
        const QString& password);
    // Sends the bytes; sender is the writing handler, channel its SSH channel.
    // The count written, below 1 when nothing was.
    virtual int64_t write(const QByteArray& data, QObject* sender, void* channel) = 0;
    // Starts connecting; success is announced by stateChanged and attached.
    virtual void open(const QString& host, quint16 port) = 0;
    // detaching, the transport's own shutdown, state Unconnected, detached.
    virtual void close() = 0;

    Tovik::SessionState state() const { return Tovik::SessionState(state_.load()); }
    bool isStarted() const { return started_; }
    QObject* session() const { return session_.data(); }

    // Emits stateChanged only when the state differs; info alone changing is no change.
    void setState(Tovik::SessionState state, const QVariant& info = QVariant());
    // Under the lock: open, then marks the transport started.
    void start(const QString& host, quint16 port);
    // Under the lock: close when started, then clears the mark.
    void stop();
    // Hands the text to the owning session's protocol log; nothing once the
    // session is gone.
    void writeLog(const QByteArray& text);

    // TermTransport: the commander's view of the same operations.
    QByteArray read(void* channel) final;
    int64_t write(const QByteArray& bytes, SuperCommander* commander, void* channel) final;

Q_SIGNALS:
    void attached();
    void detached();
    void detaching();
    void error(int code, QString info);
    void stateChanged(Tovik::SessionState state, QVariant info);

protected:
    // For the subclass destructors: closes a started transport once, under the lock.
    void closeIfStarted();
    // The name a host's terminal database knows for the session's terminal
    // type ("VT100" is "vt100" there), for TERM and an SSH pty request.
    static QByteArray terminalDatabaseName(const QByteArray& type);

private:
    SpinLock lock_;
    QPointer<QObject> session_;
    bool started_ = false;
    std::atomic<int> state_{Tovik::Unconnected};
};
