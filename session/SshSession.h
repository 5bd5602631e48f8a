#pragma once

#include "session/SuperSession.h"

#include <QJsonObject>

class ForwardingHandler;
class SshBridge;

// An SSH session: opens an SSH transport at "session.target" and
// "session.port", sends SSH ignore messages as keep-alives, and carries the
// session's side of authentication (one method per call, or the automatic
// login chain over the stored credentials), host-key checks and port
// forwarding. No credential leaves before the server's host key is known and
// matches; only the none method, which carries the user name alone, goes
// first. The transport does the protocol work; everything here runs on
// the session's thread.
class SshSession : public SuperSession {
    Q_OBJECT

public:
    using SuperSession::SuperSession;

    int authAgent(const QByteArray& user = QByteArray()) override;
    QStringList authMethods() override;
    int authNone(const QByteArray& user = QByteArray()) override;
    int authGssapiWithMic(const QByteArray& user = QByteArray()) override;
    QVariant authInteractive(const QByteArrayList& answers = QByteArrayList(),
        const QByteArray& user = QByteArray()) override;
    QString authInteractiveInstruction() override;
    QString authInteractiveUser() override;
    int authPassword(const QByteArray& password, const QByteArray& user = QByteArray()) override;
    int authPublicKey(const QString& identityFilePath, const QByteArray& passphrase,
        const QByteArray& user = QByteArray()) override;
    bool autoLogin() override;
    QString fingerprint(Tovik::FingerprintType type = Tovik::Sha1) override;
    QString fingerprintSha256() override;
    QString knownHostFingerprint() override;
    void openDynamicForwarding(const QString& serverUuid, ushort localPort, bool localHostOnly) override;
    void openLocalForwarding(const QString& serverUuid, ushort localPort, const QString& remoteHost,
        ushort remotePort, bool localHostOnly) override;
    void openRemoteForwarding(ushort localPort, const QString& remoteHost, ushort remotePort,
        bool localHostOnly) override;
    QString opensshVersion() override;
    QString serverBanner() override;
    int verifyKnownHost() override;
    int writeKnownHost(Tovik::ServerKnownState knownState) override;

protected:
    void open() override;
    void sendKeepAlive() override;
    void pollBridge() override;

private:
    SshBridge* ssh() const;
    // The forwarding handler of the current transport, made on first need;
    // null without a connected transport.
    ForwardingHandler* forwarding();
    // Whether the server's host key is in the known-hosts file and matches
    // it: credentials go nowhere else. Says why when it is not.
    bool hostKeyTrusted();
    // One method of the automatic login; the result, or none to go on.
    bool runStoredMethod(const QString& method, QJsonObject& creds, const QByteArray& user, int* result);
};
