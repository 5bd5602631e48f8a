#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace Json {
class Value;
}

// Turns the Host blocks of an OpenSSH client configuration into saved
// sessions of the group "Openssh sessions": host, user, port, identity file,
// forwardings and jump hosts. Blocks that stand for many hosts (wildcards,
// negations) and hosts whose name is built from tokens are left out; Match
// and Include are not followed, and what they would have changed is not
// guessed: their lines are skipped, each with a reason in skipped().
class SshConfigImport {
public:
    static const char* const groupName;

    // False when the file cannot be read; nothing is collected then.
    bool readFile(const QString& path);
    void readText(const QByteArray& text);

    // The sessions in file order, each with a new uuid; jump hosts that name
    // other imported hosts are already resolved.
    const std::vector<Json::Value>& sessions() const { return sessions_; }
    // "line N: reason" for each line that was not imported.
    const QStringList& skipped() const { return skipped_; }

    // One "ssh.tunnels" rule. A listening side without an address binds to
    // the loopback interface, as the ssh client does; only an explicit
    // non-loopback address opens the port to others. Empty when the port is
    // not a 16-bit number.
    static QString tunnelRule(const QString& kind, const QString& listenSpec, const QString& destination);

private:
    struct Host {
        QString label;
        QString target;
        QString user;
        QString tunnels;
        QString identityFile;
        QStringList jumpHosts;
        int port = 22;
    };

    void readLine(const QString& line, int number);
    void finishHost();
    void resolveJumpHosts();
    void skip(int number, const QString& reason);

    Host host_;
    // While inside a Match block, whose lines apply to other hosts or to none.
    bool inMatch_ = false;
    std::vector<Json::Value> sessions_;
    std::map<size_t, QStringList> jumpHosts_;
    std::map<QString, QString> uuidByLabel_;
    QStringList skipped_;
};
