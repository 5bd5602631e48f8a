#pragma once

#include "session/SshConfigCondition.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace Json {
class Value;
}

// Turns the Host blocks of an OpenSSH client configuration into saved
// sessions of the group "Openssh sessions": host, user, port, identity file,
// forwardings and jump hosts, each as the ssh client itself settles it for
// that host: every block whose Host patterns or Match criteria hold for the
// name counts, in file order, the first value of a keyword wins (forwardings
// and identity files add up), and the lines before the first Host line hold
// for every host. Included files are read where their Include line stands
// (relative paths under ~/.ssh, wildcards in lexical order), under the block
// the line is in.
//
// Each name of a Host line that is not a pattern (no wildcard, no negation)
// becomes a session of its own; hosts without a HostName, or whose HostName
// is built from tokens, are left out. A ProxyJump hop that is not plainly one
// of those sessions ("user@gateway:2222", a host without a block of its own)
// becomes a session too, labelled as the hop is written, settled as the
// client settles the hop with that user and port. Match blocks whose criteria
// depend on more than the file (exec, user, localnetwork, ...) are not
// guessed at: they are skipped, each with a reason in skipped() and a line in
// the log.
class SshConfigImport {
public:
    static const char* const groupName;

    // False when the file cannot be read; nothing is collected then.
    bool readFile(const QString& path);
    void readText(const QByteArray& text);

    // The sessions in file order, then the jump hops made for them, each with
    // a new uuid; jump hosts are already resolved.
    const std::vector<Json::Value>& sessions() const { return sessions_; }
    // "line N: reason" for each line of the main file that was not imported,
    // then "FILE line N: reason" for those of included files, file by file
    // in the order they were read.
    QStringList skipped() const;

    // One "ssh.tunnels" rule. Only a listening side that asks for every
    // interface ("*", an empty address, 0.0.0.0 or ::) opens the port to
    // others; without an address, or with any other one, it binds to the
    // loopback interface, as the ssh client does by default. Empty when the
    // port is not a 16-bit number.
    static QString tunnelRule(const QString& kind, const QString& listenSpec, const QString& destination);

private:
    struct Line {
        int file = 0;
        int number = 0;
        QString keyword;
        QStringList arguments;
        QString rest;
    };
    struct Block {
        // All must hold; none for the lines before the first Host line.
        std::vector<SshConfigCondition> conditions;
        // A Match block that is not imported: its lines hold for no host.
        bool skipped = false;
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

    // base: the block an included file's blocks are bound by (none for the main file).
    void readLines(const QByteArray& text, int file, int depth, const Block& base);
    void readLine(const QString& text, int file, int number, int depth, const Block& base);
    void include(const Line& line, int depth);
    bool checkLine(const Line& line);
    Host resolve(const QString& name);
    void importHost(const QString& name);
    void apply(const Line& line, Host& host);
    void appendSession(const Host& host, bool withTunnels);
    void resolveJumpHosts();
    // The uuid and label of the session for one ProxyJump hop; empty when
    // the hop cannot be had.
    std::pair<QString, QString> hopSession(const QString& text);
    void skip(int file, int number, const QString& reason);

    std::vector<Block> blocks_{Block()};
    std::vector<QString> files_{QString()};
    QStringList names_;
    std::vector<Json::Value> sessions_;
    std::map<size_t, QStringList> jumpHosts_;
    std::map<QString, QString> uuidByLabel_;
    std::map<std::pair<int, int>, QString> skipped_;
};
