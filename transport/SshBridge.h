#pragma once

#include "transport/SuperBridge.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

class ForwardingHandler;
class QThread;
class SftpHandle;
class SshChannelHandle;
class SshHandle;
class SshSocket;
struct ssh_callbacks_struct;
struct ssh_channel_struct;
struct ssh_session_struct;

namespace Ssh {
class Exception;
}

// The transport of SSH sessions: owns the socket relay and its thread, the
// SSH library session, the options that reach both, and the library's
// callbacks. Sets the library session up once the relay has reached the
// server, and offers the session object the steps it runs: host-key checks,
// each authentication method, the shell channel and the SFTP subsystem.
//
// Lives in the session's thread; every library call runs there and blocks
// it (the relay thread keeps moving bytes meanwhile). interrupt() alone may
// be called from any thread. Library failures are caught here and reported
// through error(); a message that shows the connection gone sets Unconnected
// first.
//
// Shell channels are owned by whoever opened them (the protocol handler); the
// bridge only remembers which ones are shells, so that it can tell when the
// server ends one and send what their writes left waiting for the window.
class SshBridge : public SuperBridge {
    Q_OBJECT

public:
    explicit SshBridge(QObject* session);
    ~SshBridge() override;

    // SuperBridge.
    QString peerAddress() const override;
    QString peerName() const override;
    using SuperBridge::error; // keeps the signal visible beside the override
    int error() const override;
    QByteArray errorString() const override;
    QByteArray readAll(void* channel) override;
    void applyOption(const QByteArray& key, const QVariant& value) override;
    void setProxy(int type, bool proxyDns, const QString& host, quint16 port, const QString& user,
        const QString& password) override;
    using SuperBridge::write;
    int64_t write(const QByteArray& data, QObject* sender, void* channel) override;
    int64_t waitingBytes(void* channel) const override;
    void open(const QString& host, quint16 port) override;
    void close() override;

    // The profile's SSH folder, ending with "/": where "known_hosts" lives.
    // Set by the session before open; empty leaves the library's own folder.
    void setSshFolder(const QString& folder) { sshFolder_ = folder; }
    QString sshFolder() const { return sshFolder_; }
    // For tests and tools that need a login without the user's agent.
    void setAgentSocket(const QString& path) { agentSocket_ = path; }

    // The cipher order of a session that has none of its own ("ssh.ciphers").
    static QStringList defaultCipherOrder();

    // Set-up. fd is the library's end of the relay's socket pair; the bridge
    // owns it from here on.
    void setupSession(const QString& host, quint16 port, int fd);
    void freeSession();
    // Safe from any thread: ends the relay's side of the connection, so a
    // library call blocked on it returns now with an error.
    void interrupt();

    // The raw library session for the few calls the session makes itself;
    // null before set-up.
    ssh_session_struct* librarySession() const;
    SshHandle* handle() const { return handle_.get(); }
    int connectTimeout() const { return connectTimeout_; }
    int rekeyTimeLimit() const { return rekeyTimeLimit_; }
    int64_t rekeyDataLimit() const { return rekeyDataLimit_; }
    bool verboseLog() const { return verboseLog_; }
    const QVariantMap& options() const { return options_; }

    // Authentication; each answers a Tovik::SessionAuthState and reports it.
    // Once logged in, none goes to the server any more: each answers success.
    int authNone(const QByteArray& user);
    int authPassword(const QByteArray& password, const QByteArray& user);
    int authPublicKey(const QString& identityFilePath, const QByteArray& passphrase, const QByteArray& user);
    int authAgent(const QByteArray& user = QByteArray());
    int authGssapiWithMic(const QByteArray& user = QByteArray());
    // The prompts still to answer (QStringList), or the result (int).
    QVariant authKeyboardInteractive(const QList<QByteArray>& answers, const QByteArray& user);
    QStringList authMethods() const;
    QByteArray interactiveInstruction() const;
    QByteArray interactiveName() const;
    QByteArray serverBanner() const;
    QByteArray opensshVersion() const;
    void sendIgnore();
    // Throws Ssh::Exception when the library refuses.
    void setVerboseLog(bool on);

    void reportError(const Ssh::Exception& exception);
    void reportAuthResult(const QString& method, int result);
    // Whether a library message says the connection is gone.
    static bool meansConnectionLost(const QByteArray& message);

    // Host keys.
    QByteArray hostKeyFingerprint(int type);
    int checkKnownHost();
    int updateKnownHost(int knownState);
    // The SHA256 fingerprint of the key the known hosts hold for this server
    // (the one a changed key replaces); empty when they hold none.
    QByteArray knownHostFingerprint() const;

    // Channels; the caller owns what it gets.
    std::unique_ptr<SshChannelHandle> newChannel();
    std::unique_ptr<SshChannelHandle> openShellChannel(bool x11, const QString& x11Display,
        const QString& x11Protocol, const QByteArray& term, int rows, int columns);
    bool resizePty(SshChannelHandle* channel, int rows, int columns);
    std::unique_ptr<SftpHandle> openSftp();
    // The owner is about to free a shell channel: forget it.
    void forgetChannel(SshChannelHandle* channel);
    QString x11Display() const { return x11Display_; }

    // Forwarding. The handler is made on first use, on the current library
    // session, with the session's "ssh.x11Display"; null without a library
    // session. It goes with the library session (close, a new set-up).
    ForwardingHandler* forwardingHandler();
    // Remote forwarding; the port the server listens on, or 0 after a report.
    int listenForward(ushort listenPort, const QString& remoteHost, ushort remotePort, bool localHostOnly);
    // Sends what the shells' writes left waiting, moves the forwards' data
    // and takes the server's new forwarded connections; the session calls it
    // after each read of the connection, which brings the window's growth.
    void pollChannels();
    // Bytes received on the shells that their terminals have not read yet.
    int64_t shellBytesHeld() const;
    // Body of the library's X11 channel-open callback: null refuses.
    ssh_channel_struct* openX11Channel();

Q_SIGNALS:
    // The server ended a shell channel (end of file or close). When it was
    // the last shell, the transport then closes.
    void channelClosed(void* channel);

private:
    void onSocketError(QAbstractSocket::SocketError socketError);
    void applyAlgorithms();
    void noticeChannelEnd(SshChannelHandle* channel);
    int runAuth(const char* method, const std::function<int()>& call, const QByteArray& user);
    // The server's host field in the known hosts: "[host]:port" off port 22.
    QByteArray knownHostName() const;
    QString knownHostsFolder() const;

    QPointer<SshSocket> relay_;
    QThread* relayThread_ = nullptr;
    QVariantMap options_;
    std::unique_ptr<SshHandle> handle_;
    std::unique_ptr<ssh_callbacks_struct> callbacks_;
    QString sshFolder_;
    QString agentSocket_;
    bool verboseLog_ = false;
    int connectTimeout_ = 10;
    int rekeyTimeLimit_ = -1;
    int64_t rekeyDataLimit_ = -1;
    QString x11Display_;
    QSet<SshChannelHandle*> shells_;
    QPointer<ForwardingHandler> forwarding_;
};
