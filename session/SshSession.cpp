/*
 * Puts an SSH transport behind the session interface: most calls fetch the current transport, give
 * a neutral answer when there is none, and otherwise pass the request on. The calls that send
 * credentials first go through one host-key check. The automatic login takes the stored
 * credentials out of the session, starts with the none method and then runs the same per-method
 * calls that a manual login uses. When it fails, the connection is opened afresh so that the user
 * can log in by hand.
 */
#include "session/SshSession.h"

#include "transport/ForwardingHandler.h"
#include "transport/SshBridge.h"
#include "transport/SshCommander.h"
#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshHostKeyFingerprint.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>

SshBridge* SshSession::ssh() const
{
    // The cast gives null for a missing transport or one of another kind, so callers test the
    // result before they use it.
    return qobject_cast<SshBridge*>(bridge());
}

void SshSession::open()
{
    SshBridge* transport = openBridge<SshBridge>(true);
    if (!transport)
        return;
    // The server ended one terminal's shell: that terminal's view is told,
    // while the connection may carry other terminals on.
    connect(transport, &SshBridge::channelClosed, this, [this](void* channel) {
        // Several terminals can share the connection, so the closed channel is matched against the
        // shell channel of each commander. Commanders that are not SSH ones fail the cast and are
        // passed over.
        for (SuperCommander* commander : commanders()) {
            auto* shell = qobject_cast<SshCommander*>(commander);
            if (shell && shell->shellChannel() == channel) {
                Q_EMIT shell->error(
                    -1, QCoreApplication::translate("SshSession", "The shell on the server has ended."));
            }
        }
    });
}

void SshSession::sendKeepAlive()
{
    // Before the library session exists there is nothing to send on, and the timer's tick passes
    // without effect.
    if (SshBridge* transport = ssh(); transport && transport->librarySession())
        transport->sendIgnore();
}

// Runs at the end of each SuperSession::onBridgeReadyRead, whether or not the commanders read
// anything there.
void SshSession::pollBridge()
{
    if (SshBridge* transport = ssh())
        transport->pollChannels();
}

ForwardingHandler* SshSession::forwarding()
{
    // The transport keeps the handler with its library session, so a reopen
    // never finds one built on the connection before.
    SshBridge* transport = ssh();
    return transport ? transport->forwardingHandler() : nullptr;
}

// ---- authentication

bool SshSession::hostKeyTrusted()
{
    SshBridge* transport = ssh();
    if (!transport)
        return false;
    // Starts as unknown, so a transport without a handle counts as not trusted.
    int known = Tovik::ServerUnknown;
    try {
        if (SshHandle* handle = transport->handle())
            known = handle->isServerKnown();
    } catch (const Ssh::Exception& e) {
        // The transport reports this failure; returning here keeps the host-key message below from
        // being added to it.
        transport->reportError(e);
        return false;
    }
    if (known == Tovik::ServerKnown)
        return true;
    Q_EMIT error(-1, QCoreApplication::translate("SuperSession",
                         "The server's host key is not trusted, so no credentials were sent to it."));
    return false;
}

int SshSession::authNone(const QByteArray& user)
{
    SshBridge* transport = ssh();
    if (!transport)
        return -1;
    // Stored before the request goes out, because the agent and GSSAPI calls below pass no user
    // name on themselves.
    setOption("session.user", user);
    return transport->authNone(user);
}

int SshSession::authPassword(const QByteArray& password, const QByteArray& user)
{
    SshBridge* transport = ssh();
    // The -1 stands for a missing transport as well as for an untrusted key. The key is checked
    // again on each call, so a key accepted in between takes effect at the next attempt.
    return transport && hostKeyTrusted() ? transport->authPassword(password, user) : -1;
}

int SshSession::authPublicKey(const QString& identityFilePath, const QByteArray& passphrase, const QByteArray& user)
{
    SshBridge* transport = ssh();
    return transport && hostKeyTrusted() ? transport->authPublicKey(identityFilePath, passphrase, user) : -1;
}

// The user argument is ignored: the name has to be in "session.user" already, where authNone puts
// it.
int SshSession::authAgent(const QByteArray&)
{
    SshBridge* transport = ssh();
    return transport && hostKeyTrusted() ? transport->authAgent() : -1;
}

int SshSession::authGssapiWithMic(const QByteArray&)
{
    SshBridge* transport = ssh();
    return transport && hostKeyTrusted() ? transport->authGssapiWithMic() : -1;
}

QVariant SshSession::authInteractive(const QByteArrayList& answers, const QByteArray& user)
{
    SshBridge* transport = ssh();
    if (!transport)
        return QVariant(-1);
    // Without answers the call only fetches the server's prompts.
    if (!answers.isEmpty() && !hostKeyTrusted())
        return QVariant(-1);
    return transport->authKeyboardInteractive(answers, user);
}

QString SshSession::authInteractiveInstruction()
{
    SshBridge* transport = ssh();
    return transport ? QString::fromUtf8(transport->interactiveInstruction()) : QString();
}

QString SshSession::authInteractiveUser()
{
    SshBridge* transport = ssh();
    return transport ? QString::fromUtf8(transport->interactiveName()) : QString();
}

QStringList SshSession::authMethods()
{
    SshBridge* transport = ssh();
    return transport ? transport->authMethods() : QStringList();
}

// Returns true when result is to be judged by the caller, false when the method could not be
// completed from what is stored; result then keeps its earlier value.
bool SshSession::runStoredMethod(const QString& method, QJsonObject& creds, const QByteArray& user, int* result)
{
    if (method == QLatin1String("Public Key")) {
        const QJsonObject key = creds.value(method).toObject();
        const QString path = key.value(QStringLiteral("path")).toString();
        // An empty path keeps the result of the method before.
        if (!path.isEmpty())
            *result = authPublicKey(path, key.value(QStringLiteral("pass")).toString().toUtf8(), user);
        return true;
    }
    if (method == QLatin1String("Agent")) {
        *result = authAgent(user);
        return true;
    }
    if (method == QLatin1String("Password")) {
        *result = authPassword(creds.value(method).toString().toUtf8(), user);
        return true;
    }
    if (method == QLatin1String("Keyboard Interactive")) {
        QByteArrayList answers;
        for (const QJsonValue& answer : creds.value(method).toArray())
            answers.append(answer.toString().toUtf8());
        // An empty list would turn the call below into a mere request for prompts, so the method
        // is given up first.
        if (answers.isEmpty())
            return false;
        const QVariant reply = authInteractive(answers, user);
        // A string list in place of a number means that the server has further prompts, which the
        // stored answers do not cover.
        if (reply.userType() == QMetaType::QStringList)
            return false;
        *result = reply.toInt();
        return true;
    }
    if (method == QLatin1String("Gssapi With Mic")) {
        *result = authGssapiWithMic(user);
        return true;
    }
    return false;
}

// Runs through the stored methods until one settles the login. Example: the server offers Public
// Key and Password and both are stored. If the key gives 2, its entry is removed, the methods are
// asked for again, Password is tried, and a 0 from it makes the login a success.
bool SshSession::autoLogin()
{
    bool success = false;
    // Stored credentials are used once per connection, whatever comes of it.
    QJsonObject creds = takeAutoLogin();
    if (SshBridge* transport = ssh()) {
        const QByteArray user = creds.value(QStringLiteral("session.user")).toString().toUtf8();
        // The key is checked before the none request too, although authNone alone would not ask
        // for it: with an untrusted key the chain does not start.
        if (!user.isEmpty() && hostKeyTrusted()) {
            // Each method's own report would show the login pane's messages
            // for a login nobody typed; the chain reports once at its end.
            const bool wasBlocked = transport->blockSignals(true);
            int result = authNone(user);
            if (result == 0) {
                success = true;
            } else if (result == 1 || result == 2) {
                static const struct {
                    const char* method;
                    const char* allowKey;
                } switches[] = {
                    {"Public Key", "ssh.authPublicKey"},
                    {"Agent", "ssh.authAgent"},
                    {"Password", "ssh.authPassword"},
                    {"Keyboard Interactive", "ssh.authKeyboardInteractive"},
                    {"Gssapi With Mic", "ssh.authGssapiWithMic"},
                };
                for (;;) {
                    // Asked anew in each round, since a server may offer other methods after a
                    // partial success.
                    QStringList methods = authMethods();
                    // Agent is not a method a server lists: the agent signs for public key
                    // authentication. It is therefore tried wherever that is offered, after the
                    // listed methods.
                    if (methods.contains(QStringLiteral("Public Key")))
                        methods.append(QStringLiteral("Agent"));
                    QString method;
                    for (const QString& name : methods) {
                        if (creds.contains(name)) {
                            method = name;
                            break;
                        }
                    }
                    if (method.isEmpty())
                        break;
                    // A stored method whose switch is off ends the chain; it is not passed over in
                    // favour of the next one.
                    bool allowed = true;
                    for (const auto& entry : switches) {
                        if (method == QLatin1String(entry.method))
                            allowed = option(entry.allowKey).toBool();
                    }
                    if (!allowed)
                        break;
                    if (runStoredMethod(method, creds, user, &result)) {
                        success = result == 0;
                        // Both 0 and 1 end the chain. With another result, such as 2 or -1, the
                        // next round goes on without this method.
                        if (result == 0 || result == 1)
                            break;
                    }
                    // Each further round has one entry fewer, so the loop ends even if the server
                    // keeps offering the same methods.
                    creds.remove(method);
                }
            }
            // Must be reached on every path out of the chain, which is why the loop leaves by
            // break and not by return; otherwise the transport would stay silent.
            transport->blockSignals(wasBlocked);
        }
    }
    if (success) {
        // The transport's signals were blocked during the chain, so the session announces the
        // login itself.
        Q_EMIT stateChanged(Tovik::HostAuthed, QVariant());
        return true;
    }
    // The new connection is opened before the error goes out, so that the message asking for
    // another try finds a transport being set up.
    markAutoLoginFailed(true);
    beforeReopen();
    open();
    Q_EMIT error(-1, QCoreApplication::translate("SuperSession", "Auto login failed, please try again."));
    return false;
}

// ---- host keys and server facts

int SshSession::verifyKnownHost()
{
    SshBridge* transport = ssh();
    return transport ? transport->checkKnownHost() : 0;
}

int SshSession::writeKnownHost(Tovik::ServerKnownState knownState)
{
    SshBridge* transport = ssh();
    return transport ? transport->updateKnownHost(int(knownState)) : 0;
}

QString SshSession::fingerprint(Tovik::FingerprintType type)
{
    SshBridge* transport = ssh();
    return transport ? QString::fromLatin1(transport->hostKeyFingerprint(int(type))) : QString();
}

QString SshSession::fingerprintSha256()
{
    SshBridge* transport = ssh();
    if (!transport || !transport->librarySession())
        return QString();
    try {
        return QString::fromLatin1(sha256HostKeyFingerprint(transport->librarySession()));
    } catch (const Ssh::Exception& e) {
        transport->reportError(e);
        return QString();
    }
}

QString SshSession::knownHostFingerprint()
{
    SshBridge* transport = ssh();
    return transport ? QString::fromLatin1(transport->knownHostFingerprint()) : QString();
}

QString SshSession::serverBanner()
{
    SshBridge* transport = ssh();
    return transport && transport->librarySession() ? QString::fromUtf8(transport->serverBanner()) : QString();
}

QString SshSession::opensshVersion()
{
    SshBridge* transport = ssh();
    return transport && transport->librarySession() ? QString::fromLatin1(transport->opensshVersion()) : QString();
}

// ---- forwarding

void SshSession::openDynamicForwarding(const QString& serverUuid, ushort localPort, bool localHostOnly)
{
    // The 1 selects dynamic forwarding and the 0 in openLocalForwarding a fixed destination. Here
    // host and port stay empty, because each client names its own destination when it connects.
    if (ForwardingHandler* handler = forwarding())
        handler->requestForwardingServer(serverUuid, 1, localPort, QString(), 0, localHostOnly);
}

void SshSession::openLocalForwarding(const QString& serverUuid, ushort localPort, const QString& remoteHost,
    ushort remotePort, bool localHostOnly)
{
    // A rule without a destination is dropped silently, before a handler is asked for.
    if (remoteHost.trimmed().isEmpty() || remotePort == 0)
        return;
    if (ForwardingHandler* handler = forwarding())
        handler->requestForwardingServer(serverUuid, 0, localPort, remoteHost, remotePort, localHostOnly);
}

void SshSession::openRemoteForwarding(ushort localPort, const QString& remoteHost, ushort remotePort,
    bool localHostOnly)
{
    // The listening side is on the server, so the request goes to the transport and not to the
    // local forwarding handler.
    if (SshBridge* transport = ssh())
        transport->listenForward(localPort, remoteHost, remotePort, localHostOnly);
}
