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
// forwardings and jump hosts, each as the ssh client itself settles it for
// that host: every block whose patterns match the name counts, in file
// order, the first value of a keyword wins (forwardings and identity files
// add up), and the lines before the first Host line hold for every host.
//
// Each name of a Host line that is not a pattern (no wildcard, no negation)
// becomes a session of its own; hosts without a HostName, or whose HostName
// is built from tokens, are left out. Match and Include are not followed, and
// what they would have changed is not guessed: their lines are skipped, each
// with a reason in skipped().
class SshConfigImport {
public:
    static const char* const groupName;

    // False when the file cannot be read; nothing is collected then.
    bool readFile(const QString& path);
    void readText(const QByteArray& text);

    // The sessions in file order, each with a new uuid; jump hosts that name
    // other imported hosts are already resolved.
    const std::vector<Json::Value>& sessions() const { return sessions_; }
    // "line N: reason" for each line that was not imported, in line order.
    QStringList skipped() const;

    // One "ssh.tunnels" rule. Only a listening side that asks for every
    // interface ("*", an empty address, 0.0.0.0 or ::) opens the port to
    // others; without an address, or with any other one, it binds to the
    // loopback interface, as the ssh client does by default. Empty when the
    // port is not a 16-bit number.
    static QString tunnelRule(const QString& kind, const QString& listenSpec, const QString& destination);

private:
    struct Line {
        int number = 0;
        QString keyword;
        QStringList arguments;
        QString rest;
    };
    struct Block {
        // Empty for the lines before the first Host line, which hold for all.
        QStringList patterns;
        std::vector<Line> lines;
    };
    struct Host {
        QString label;
        QString target;
        QString user;
        QStringList tunnels;
        QString identityFile;
        QStringList jumpHosts;
        int port = 0;
        bool proxySet = false;
        bool dropped = false;
    };

    void readLine(const QString& text, int number);
    bool checkLine(const Line& line);
    void importHost(const QString& name);
    void apply(const Line& line, Host& host);
    void resolveJumpHosts();
    void skip(int number, const QString& reason);

    std::vector<Block> blocks_{Block()};
    // Inside a Match block, whose lines apply to other hosts or to none.
    bool inMatch_ = false;
    QStringList names_;
    std::vector<Json::Value> sessions_;
    std::map<size_t, QStringList> jumpHosts_;
    std::map<QString, QString> uuidByLabel_;
    std::map<int, QString> skipped_;
};
