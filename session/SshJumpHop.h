#pragma once

#include <QString>

// One hop of an OpenSSH ProxyJump list: [user@]host[:port], optionally as an
// ssh:// address, the host as a name or address, an IPv6 address in brackets
// when a port follows.
struct SshJumpHop {
    QString user;
    QString host;
    int port = 0; // 0: none given

    // False for text that names no host this way (tokens, blanks, a port
    // that is no number from 1 to 65535).
    static bool parse(const QString& text, SshJumpHop* hop);
};
