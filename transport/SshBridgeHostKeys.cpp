// The server's host key against the profile's known-hosts file.
#include "transport/SshBridge.h"

#include "transport/SshException.h"
#include "transport/SshHandle.h"
#include "transport/SshKnownHosts.h"
#include "transport/SshKnownHostsAppend.h"

#include <QFileInfo>

#include <libssh/libssh.h>

// The folder of the file the library checks against, ending with "/".
QString SshBridge::knownHostsFolder() const
{
    if (!sshFolder_.isEmpty())
        return sshFolder_;
    const QString file = QString::fromLocal8Bit(handle_->getSshOption(SSH_OPTIONS_KNOWNHOSTS));
    return QFileInfo(file).path() + QLatin1Char('/');
}

QByteArray SshBridge::knownHostName() const
{
    QByteArray host = handle_->getSshOption(SSH_OPTIONS_HOST);
    const int port = handle_->getSshOption(SSH_OPTIONS_PORT).toInt();
    if (port != 22)
        host = "[" + host + "]:" + QByteArray::number(port);
    return host;
}

QByteArray SshBridge::knownHostFingerprint() const
{
    if (!handle_)
        return QByteArray();
    try {
        return knownHostKeySha256(knownHostsFolder(), knownHostName());
    } catch (const Ssh::Exception&) {
        return QByteArray();
    }
}

QByteArray SshBridge::hostKeyFingerprint(int type)
{
    if (!handle_)
        return QByteArray();
    try {
        return handle_->serverKeyHash(type == Tovik::Sha1 ? SSH_PUBLICKEY_HASH_SHA1 : SSH_PUBLICKEY_HASH_MD5);
    } catch (const Ssh::Exception& e) {
        reportError(e);
        return QByteArray();
    }
}

int SshBridge::checkKnownHost()
{
    int result = Tovik::ServerUnknown;
    if (handle_) {
        try {
            result = handle_->isServerKnown();
        } catch (const Ssh::Exception& e) {
            reportError(e);
            result = Tovik::ServerUnknown;
        }
    }
    // A check after login leaves the state at HostAuthed: a second view
    // shares a connection only in that state.
    if (state() != Tovik::HostAuthed)
        setState(Tovik::HostVerified, result);
    return result;
}

int SshBridge::updateKnownHost(int knownState)
{
    int current = -1;
    if (handle_) {
        try {
            current = handle_->isServerKnown();
        } catch (const Ssh::Exception&) {
            current = -1;
        }
    }
    if (knownState == current)
        return current;
    if (!handle_)
        return -1;

    int result = current;
    bool removed = false;
    QString folder;
    try {
        folder = knownHostsFolder();
        if (knownState == Tovik::ServerUnknown || current != Tovik::ServerUnknown) {
            result = removeKnownHostEntry(folder, knownHostName());
            removed = true;
        }
        if (knownState != Tovik::ServerKnown)
            return result;
        // The library would append to the file in place; the line is taken
        // from it and the file replaced whole instead.
        char* entry = nullptr;
        if (ssh_session_export_known_hosts_entry(handle_->session(), &entry) != SSH_OK)
            throw Ssh::Exception(handle_->session());
        const QByteArray line(entry);
        ssh_string_free_char(entry);
        return appendKnownHostEntry(folder, line) == 0 ? 0 : -1;
    } catch (const Ssh::Exception& e) {
        reportError(e);
        return removed ? result : current;
    }
}
