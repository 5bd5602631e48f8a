/*
 * Takes one hop apart from the outside in: scheme, user, then host and port, with each piece
 * checked before it is accepted. The result is built in a local value and copied out only at the
 * end, so a failed parse leaves the caller's hop as it was.
 */
#include "session/SshJumpHop.h"

#include <QRegularExpression>

bool SshJumpHop::parse(const QString& text, SshJumpHop* hop)
{
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1String("ssh://")))
        rest = rest.mid(6);
    SshJumpHop parsed;
    // Splitting at the last "@" gives "a@b@gw" the user "a@b", which the user pattern below then
    // refuses.
    const int at = rest.lastIndexOf('@');
    if (at >= 0) {
        parsed.user = rest.left(at);
        rest = rest.mid(at + 1);
        if (parsed.user.isEmpty())
            return false;
    }
    QString portText;
    bool hasPort = false;
    if (rest.startsWith('[')) {
        const int close = rest.indexOf(']');
        if (close < 0)
            return false;
        parsed.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(':'))
                return false;
            hasPort = true;
            portText = after.mid(1);
        }
        static const QRegularExpression address("^[0-9A-Fa-f:.]+$");
        if (!address.match(parsed.host).hasMatch())
            return false;
    } else {
        // More than one colon is an IPv6 address without a port.
        const int colon = rest.indexOf(':');
        // "gw:2222" has one colon and splits into host and port; "::1" has two and is kept whole
        // as the host.
        if (colon >= 0 && colon == rest.lastIndexOf(':')) {
            parsed.host = rest.left(colon);
            hasPort = true;
            portText = rest.mid(colon + 1);
        } else {
            parsed.host = rest;
        }
        static const QRegularExpression name("^([A-Za-z0-9._-]+|[0-9A-Fa-f:]+)$");
        if (!name.match(parsed.host).hasMatch())
            return false;
    }
    static const QRegularExpression user("^[^\\s%@]+$");
    if (!parsed.user.isEmpty() && !user.match(parsed.user).hasMatch())
        return false;
    // A colon with nothing after it, as in "gw:", counts as a port and fails here; without a colon
    // the port stays 0.
    if (hasPort) {
        bool ok = false;
        parsed.port = portText.toInt(&ok);
        if (!ok || parsed.port < 1 || parsed.port > 65535)
            return false;
    }
    *hop = parsed;
    return true;
}
