/*
 * Owns one libssh session and carries it from options through connecting, checking the server's
 * key and authenticating. Calls that may answer "again" run through callWithRetry, library errors
 * become Ssh::Exception, and authentication results are translated by authState. The user name is
 * set once as a session option, which is why the authentication calls pass null for it.
 * Keyboard-interactive login takes several calls of authInteractive, with prompts_ holding the
 * open questions between them. Channel handles watch the session's lifetime and stop using it once
 * the destructor has begun.
 */
#include "transport/SshHandle.h"

#include "transport/SshException.h"
#include "transport/SshRetry.h"

#include <QFile>

#include <libssh/callbacks.h>

#include <sys/ioctl.h>

namespace {

// The library has two codes for "call again": authentication calls use SSH_AUTH_AGAIN, the others
// SSH_AGAIN. With the wrong one a request to repeat would pass for a final result.
constexpr int kAuthAgain = SSH_AUTH_AGAIN;
constexpr int kCallAgain = SSH_AGAIN;

Tovik::SessionAuthState authState(int result)
{
    switch (result) {
    case SSH_AUTH_SUCCESS:
        return Tovik::AuthSuccess;
    case SSH_AUTH_DENIED:
        return Tovik::AuthDenied;
    case SSH_AUTH_PARTIAL:
        return Tovik::AuthPartial;
    case SSH_AUTH_AGAIN:
        return Tovik::AuthAgain;
    // Every code not listed above lands here, including the -1 that authInteractive starts from.
    default:
        return Tovik::AuthError;
    }
}

QByteArray takeLibraryText(char* text)
{
    if (!text)
        return QByteArray();
    // The text belongs to the library's allocator, so it is copied and then released with the
    // library's own function.
    QByteArray bytes(text);
    ssh_string_free_char(text);
    return bytes;
}

} // namespace

std::unique_ptr<SshHandle> SshHandle::create()
{
    ssh_session session = ssh_new();
    if (!session)
        throw Ssh::Exception(-1, "Session init failed.");
    return std::make_unique<SshHandle>(session);
}

SshHandle::SshHandle(ssh_session session)
    : session_(session)
{
}

SshHandle::~SshHandle()
{
    // Channels and SFTP sessions still held elsewhere must learn before the
    // library frees them with the session.
    alive_.reset();
    if (session_) {
        // The server is told of the end while the session still exists; ssh_free then releases it
        // together with its channels.
        ssh_disconnect(session_);
        ssh_free(session_);
        session_ = nullptr;
    }
}

void SshHandle::setSshOption(ssh_options_e code, const void* value)
{
    if (!session_)
        return;
    if (ssh_options_set(session_, code, value) == SSH_ERROR)
        throw Ssh::Exception(session_);
}

void SshHandle::setSshIntOption(ssh_options_e code, int value)
{
    // The library reads the number through the pointer during the call, so the address of a
    // parameter is enough.
    setSshOption(code, &value);
}

void SshHandle::setSshRekeyDataLimit(int64_t bytes)
{
    // This option is read as an unsigned 64-bit number, so the pointer must lead to exactly that
    // type.
    const uint64_t value = static_cast<uint64_t>(bytes);
    setSshOption(SSH_OPTIONS_REKEY_DATA, &value);
}

void SshHandle::setSshUser(const QByteArray& user)
{
    // The first name that is not empty wins and later ones are ignored, because SSH servers need
    // not accept a change of user between attempts.
    if (!user_.isEmpty() || user.isEmpty())
        return;
    user_ = user;
    setSshOption(SSH_OPTIONS_USER, user_.constData());
}

QByteArray SshHandle::getSshOption(ssh_options_e code) const
{
    // The port has a library call of its own that fills in a number; the other options come back
    // as allocated text.
    if (code == SSH_OPTIONS_PORT) {
        if (!session_)
            return "0";
        unsigned int port = 0;
        if (ssh_options_get_port(session_, &port) == SSH_ERROR)
            throw Ssh::Exception(session_);
        return QByteArray::number(port);
    }
    if (!session_)
        return QByteArray();
    char* text = nullptr;
    if (ssh_options_get(session_, code, &text) == SSH_ERROR)
        throw Ssh::Exception(session_);
    return takeLibraryText(text);
}

int SshHandle::sshErrorCode() const
{
    return session_ ? ssh_get_error_code(session_) : 0;
}

QByteArray SshHandle::sshErrorText() const
{
    return session_ ? QByteArray(ssh_get_error(session_)) : QByteArray();
}

int SshHandle::sshHasError() const
{
    return sshErrorCode() != 0 ? -1 : 0;
}

void SshHandle::connect()
{
    if (!session_)
        return;
    const int result = callWithRetry("connect", [this] { return ssh_connect(session_); }, kCallAgain);
    if (result == SSH_ERROR)
        throw Ssh::Exception(session_);
}

// The library keeps the pointer and does not copy the structure, so the caller must keep it alive
// while the session may use it.
int SshHandle::sshSetCallbacks(struct ssh_callbacks_struct* callbacks)
{
    return session_ ? ssh_set_callbacks(session_, callbacks) : SSH_ERROR;
}

int SshHandle::sshSendIgnore()
{
    return session_ ? ssh_send_ignore(session_, "") : 0;
}

QByteArray SshHandle::sshServerBanner() const
{
    if (!session_)
        return QByteArray();
    const char* banner = ssh_get_serverbanner(session_);
    return banner ? QByteArray(banner) : QByteArray();
}

QByteArray SshHandle::openSshVersionText() const
{
    // The version is packed one part to a byte: 0x080901 gives 8, 9 and 1, hence "8.9.1". Zero or
    // less means the server is not known to be OpenSSH, and the text stays empty.
    const int v = session_ ? ssh_get_openssh_version(session_) : 0;
    if (v <= 0)
        return QByteArray();
    return QByteArray::number((v >> 16) & 0xff) + '.' + QByteArray::number((v >> 8) & 0xff) + '.'
        + QByteArray::number(v & 0xff);
}

QStringList SshHandle::listAuthMethods() const
{
    QStringList names;
    if (!session_)
        return names;
    // The server names its methods in reply to a failed attempt, so authNone has to run first for
    // this mask to be filled.
    const int methods = ssh_userauth_list(session_, nullptr);
    static const struct {
        int bit;
        const char* name;
    } order[] = {
        {SSH_AUTH_METHOD_HOSTBASED, "Host Based"},
        {SSH_AUTH_METHOD_PUBLICKEY, "Public Key"},
        {SSH_AUTH_METHOD_GSSAPI_MIC, "Gssapi With Mic"},
        {SSH_AUTH_METHOD_PASSWORD, "Password"},
        {SSH_AUTH_METHOD_INTERACTIVE, "Keyboard Interactive"},
    };
    for (const auto& method : order) {
        if (methods & method.bit)
            names << QString::fromLatin1(method.name);
    }
    return names;
}

Tovik::SessionAuthState SshHandle::authNone(const QByteArray& user)
{
    // Set ahead of the request, since the null user name below makes the library take the one from
    // the options.
    setSshUser(user);
    if (!session_)
        return Tovik::AuthError;
    const int result = callWithRetry("authNone", [this] { return ssh_userauth_none(session_, nullptr); }, kAuthAgain);
    if (result == SSH_AUTH_ERROR)
        throw Ssh::Exception(session_);
    return authState(result);
}

Tovik::SessionAuthState SshHandle::authPassword(const QByteArray& password, const QByteArray& user)
{
    setSshUser(user);
    if (!session_)
        return Tovik::AuthError;
    const int result = callWithRetry(
        "authPassword", [&] { return ssh_userauth_password(session_, nullptr, password.constData()); }, kAuthAgain);
    if (result == SSH_AUTH_ERROR)
        throw Ssh::Exception(session_);
    return authState(result);
}

Tovik::SessionAuthState SshHandle::authPublicKey(const QString& keyFile, const QByteArray& passphrase,
    const QByteArray& user)
{
    setSshUser(user);
    if (!session_)
        return Tovik::AuthError;
    const QByteArray path = QFile::encodeName(keyFile);
    // Each repeat runs the whole chain again, importing the key anew. A step runs only if the one
    // before gave 0, which is the value of both SSH_OK and SSH_AUTH_SUCCESS, so the first other
    // code is the result of the attempt.
    auto attempt = [&]() -> int {
        ssh_key privateKey = nullptr;
        ssh_key publicKey = nullptr;
        int rc = ssh_pki_import_privkey_file(path.constData(), passphrase.isEmpty() ? nullptr : passphrase.constData(),
            nullptr, nullptr, &privateKey);
        if (rc == SSH_OK)
            rc = ssh_pki_export_privkey_to_pubkey(privateKey, &publicKey);
        // Offers the public half first: the private key signs only when the server says it would
        // accept this key.
        if (rc == SSH_OK)
            rc = ssh_userauth_try_publickey(session_, nullptr, publicKey);
        if (rc == SSH_AUTH_SUCCESS)
            rc = ssh_userauth_publickey(session_, nullptr, privateKey);
        // Freed on every round, also when the chain stopped early; a key never made is still null,
        // which the library accepts.
        ssh_key_free(publicKey);
        ssh_key_free(privateKey);
        return rc;
    };
    const int result = callWithRetry("authPublicKey", attempt, kAuthAgain);
    if (result == SSH_AUTH_ERROR)
        throw Ssh::Exception(session_);
    return authState(result);
}

Tovik::SessionAuthState SshHandle::authAgent()
{
    if (!session_)
        return Tovik::AuthError;
    const int result = callWithRetry("authAgent", [this] { return ssh_userauth_agent(session_, nullptr); }, kAuthAgain);
    if (result == SSH_AUTH_ERROR)
        throw Ssh::Exception(session_);
    return authState(result);
}

Tovik::SessionAuthState SshHandle::authGssapiWithMic()
{
    if (!session_)
        return Tovik::AuthError;
    const int result = callWithRetry("authGssapiWithMic", [this] { return ssh_userauth_gssapi(session_); }, kAuthAgain);
    if (result == SSH_AUTH_ERROR)
        throw Ssh::Exception(session_);
    return authState(result);
}

// Advances the exchange until the server asks something or gives a verdict. New questions are left
// in prompts_ with SSH_AUTH_INFO as the result; any other result leaves prompts_ as it was.
int SshHandle::collectInteractivePrompts()
{
    auto step = [this] {
        const int r = callWithRetry(
            "authInteractive", [this] { return ssh_userauth_kbdint(session_, nullptr, nullptr); }, kAuthAgain);
        if (r == SSH_AUTH_ERROR)
            throw Ssh::Exception(session_);
        return r;
    };
    int result = step();
    // An information request without prompts (servers send one to carry a
    // message, or to close the exchange) is answered at once, without the user.
    while (result == SSH_AUTH_INFO) {
        const int count = ssh_userauth_kbdint_getnprompts(session_);
        for (int i = 0; i < count; ++i) {
            const char* prompt = ssh_userauth_kbdint_getprompt(session_, static_cast<unsigned int>(i), nullptr);
            prompts_ << QString::fromUtf8(prompt ? prompt : "");
        }
        if (!prompts_.isEmpty())
            break;
        result = step();
    }
    return result;
}

// Returns either a list of prompts still to be answered or, once none are open, the state as an
// int. The first call fetches the prompts; a later one passes the answers in the same order. A
// server that asks for a password and then a code thus takes three calls: the first returns one
// prompt, the second the next, the third the state.
QVariant SshHandle::authInteractive(const QList<QByteArray>& answers, const QByteArray& user)
{
    int result = -1;
    if (prompts_.isEmpty()) {
        setSshUser(user);
        if (session_)
            result = collectInteractivePrompts();
    }
    const int count = prompts_.size();
    // With too few answers nothing is sent and the same prompts are returned again; surplus
    // answers are ignored.
    if (count > 0 && answers.size() >= count && session_) {
        bool allSet = true;
        for (int i = 0; i < count; ++i) {
            if (ssh_userauth_kbdint_setanswer(session_, static_cast<unsigned int>(i), answers.at(i).constData()) < 0) {
                allSet = false;
                break;
            }
        }
        if (allSet) {
            // Cleared before the exchange goes on, or the old questions would be mixed with the
            // new ones and the count would no longer match the server's.
            prompts_.clear();
            result = collectInteractivePrompts();
        }
    }
    if (prompts_.isEmpty())
        return QVariant(static_cast<int>(authState(result)));
    return QVariant(prompts_);
}

QByteArray SshHandle::kbdintName() const
{
    const char* text = session_ ? ssh_userauth_kbdint_getname(session_) : nullptr;
    return text ? QByteArray(text) : QByteArray();
}

QByteArray SshHandle::kbdintInstruction() const
{
    const char* text = session_ ? ssh_userauth_kbdint_getinstruction(session_) : nullptr;
    return text ? QByteArray(text) : QByteArray();
}

QByteArray SshHandle::serverKeyHash(int type) const
{
    QByteArray result;
    ssh_key key = nullptr;
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (session_ && ssh_get_server_publickey(session_, &key) == SSH_OK
        && ssh_get_publickey_hash(key, static_cast<ssh_publickey_hash_type>(type), &hash, &length) == 0) {
        result = takeLibraryText(ssh_get_hexa(hash, length));
    }
    // Reached on success and failure alike, so the key and hash are released before the exception
    // below can leave the method.
    ssh_key_free(key);
    ssh_clean_pubkey_hash(&hash);
    if (result.isEmpty())
        throw Ssh::Exception(-1, "Failed to get public key from server.");
    return result;
}

Tovik::ServerKnownState SshHandle::isServerKnown() const
{
    if (!session_)
        return Tovik::ServerUnknown;
    switch (ssh_session_is_known_server(session_)) {
    case SSH_KNOWN_HOSTS_OK:
        return Tovik::ServerKnown;
    case SSH_KNOWN_HOSTS_CHANGED:
        return Tovik::ServerChanged;
    case SSH_KNOWN_HOSTS_OTHER:
        return Tovik::ServerMismatched;
    // A failed check throws, so that it cannot be taken for a host merely not seen before.
    case SSH_KNOWN_HOSTS_ERROR:
        throw Ssh::Exception(session_);
    // Covers both a host without an entry and a known-hosts file that does not exist.
    default:
        return Tovik::ServerUnknown;
    }
}

int SshHandle::writeKnownHost()
{
    if (!session_)
        return 0;
    const int result = ssh_session_update_known_hosts(session_);
    if (result == SSH_ERROR)
        throw Ssh::Exception(session_);
    return result == SSH_OK ? 0 : -1;
}

// Asks the kernel how many bytes have arrived on the session's socket that the library has not
// read. SshForward uses the count to decide whether another read is worthwhile, so a failure
// answers 0, the same as nothing waiting.
int SshHandle::inputBytes(ssh_session session)
{
    const socket_t fd = session ? ssh_get_fd(session) : SSH_INVALID_SOCKET;
    int count = 0;
    if (fd == SSH_INVALID_SOCKET || ::ioctl(fd, FIONREAD, &count) != 0)
        return 0;
    return count;
}
