#pragma once

#include <QString>

// The destination field of a port forwarding: "host:port", or
// "[address]:port" for an IPv6 address, whose own colons would otherwise
// split it. The session dialog writes it and the session opens it, so both
// read it with the same rule.
class TunnelDestination {
public:
    static QString join(const QString& host, quint16 port);
    // The host (without brackets) and port; false, and nothing set, when the
    // text has no host, no numeric port or colons it cannot place.
    static bool split(const QString& text, QString* host, quint16* port);
};
