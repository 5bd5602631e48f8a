#pragma once

#include "app/Tovik.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <libssh/libssh.h>

#include <cstdint>
#include <memory>

// One SSH library session: the connection, its authentication, the server's
// host key and the session's options. Held by the SSH transport through a
// std::unique_ptr; destroying it disconnects and frees the library session.
//
// Used on one thread only, the session thread that owns the transport. Every
// failure of the library arrives as Ssh::Exception; calls the library may ask
// to repeat run through callWithRetry under a fixed operation name.
//
// Channels, SFTP sessions and SCP transfers made on this session keep a weak
// link to it: once the session is freed (which frees its channels inside the
// library) they no longer touch library objects.
class SshHandle {
public:
    // A handle with a new library session; Ssh::Exception (-1, "Session init
    // failed.") when the library gives none.
    static std::unique_ptr<SshHandle> create();
    // Takes ownership of the library session (null allowed: every operation
    // then does nothing and returns its neutral value).
    explicit SshHandle(ssh_session session = nullptr);
    ~SshHandle();
    SshHandle(const SshHandle&) = delete;
    SshHandle& operator=(const SshHandle&) = delete;

    ssh_session session() const { return session_; }
    // Bytes from the server waiting on the session's connection that the
    // library has not taken yet; 0 when none or unknown.
    static int inputBytes(ssh_session session);
    const QByteArray& user() const { return user_; }
    // Prompts of a keyboard-interactive request still waiting for answers.
    const QStringList& prompts() const { return prompts_; }
    // Expires when this handle frees its session.
    std::weak_ptr<void> lifetime() const { return alive_; }

    // Options. Each does nothing without a session and throws the session's
    // Ssh::Exception when the library refuses the value.
    void setSshOption(ssh_options_e code, const void* value);
    void setSshIntOption(ssh_options_e code, int value);
    void setSshRekeyDataLimit(int64_t bytes);
    // The first non-empty user name set on a connection stays.
    void setSshUser(const QByteArray& user);
    // Code SSH_OPTIONS_PORT as decimal text; other codes as the library's text.
    // Without a session "0" for the port, empty otherwise.
    QByteArray getSshOption(ssh_options_e code) const;

    int sshErrorCode() const;
    QByteArray sshErrorText() const;
    // -1 when the session holds an error, else 0.
    int sshHasError() const;

    // Connection.
    void connect();
    int sshSetCallbacks(struct ssh_callbacks_struct* callbacks);
    // The keep-alive: an ignore message with empty data.
    int sshSendIgnore();
    // The server's identification text, as received.
    QByteArray sshServerBanner() const;
    // "major.minor.patch" of an OpenSSH server, empty for any other.
    QByteArray openSshVersionText() const;

    // Authentication. Each maps the library's answer to a SessionAuthState
    // (AuthError without a session) and throws the session's Ssh::Exception on
    // a library error. Those with a user apply it first as setSshUser does.
    QStringList listAuthMethods() const;
    Tovik::SessionAuthState authNone(const QByteArray& user);
    Tovik::SessionAuthState authPassword(const QByteArray& password, const QByteArray& user);
    Tovik::SessionAuthState authPublicKey(const QString& keyFile, const QByteArray& passphrase,
        const QByteArray& user);
    Tovik::SessionAuthState authAgent();
    Tovik::SessionAuthState authGssapiWithMic();
    // One keyboard-interactive step: the prompts still to answer (QStringList),
    // or the mapped state (int) once the server asks nothing more. Answers are
    // sent only when there is one for every pending prompt.
    QVariant authInteractive(const QList<QByteArray>& answers, const QByteArray& user);
    QByteArray kbdintName() const;
    QByteArray kbdintInstruction() const;

    // Host keys. type is the library's hash type (SSH_PUBLICKEY_HASH_SHA1,
    // SSH_PUBLICKEY_HASH_MD5); the result is colon-separated hex.
    QByteArray serverKeyHash(int type) const;
    Tovik::ServerKnownState isServerKnown() const;
    // Appends the server's key to the known-hosts file: 0 on success, -1 on a
    // refusal, and the session's Ssh::Exception on a library error.
    int writeKnownHost();

private:
    int collectInteractivePrompts();

    ssh_session session_ = nullptr;
    QByteArray user_;
    QStringList prompts_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
