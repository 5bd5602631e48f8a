/*
 * Turns a forwarding's host and port into one text field and back. join brackets a host that has
 * colons of its own, and split takes the brackets off again.
 */
#include "session/TunnelDestination.h"

#include <QStringList>

QString TunnelDestination::join(const QString& host, quint16 port)
{
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (host.contains(QLatin1Char(':')) && !bracketed)
        return QStringLiteral("[%1]:%2").arg(host).arg(port);
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

bool TunnelDestination::split(const QString& text, QString* host, quint16* port)
{
    QString hostPart;
    QString portPart;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1String("]:"));
        // For "[::1]:80" close is 4 and the search from 6 finds no colon, leaving "::1" and "80";
        // "[::1]:80:90" is refused.
        if (close < 0 || text.indexOf(QLatin1Char(':'), close + 2) >= 0)
            return false;
        hostPart = text.mid(1, close - 1);
        portPart = text.mid(close + 2);
    } else {
        const QStringList parts = text.split(QLatin1Char(':'));
        if (parts.size() != 2)
            return false;
        hostPart = parts[0];
        portPart = parts[1];
    }
    hostPart = hostPart.trimmed();
    bool isNumber = false;
    // Above 65535 or empty, isNumber turns false; port 0 passes.
    const quint16 number = portPart.toUShort(&isNumber);
    if (hostPart.isEmpty() || !isNumber)
        return false;
    *host = hostPart;
    *port = number;
    return true;
}
