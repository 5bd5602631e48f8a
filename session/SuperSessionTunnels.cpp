#include "session/SuperSession.h"

#include <QSet>
#include <QUuid>

namespace {

// "host:port", or "[address]:port" for an IPv6 address, whose own colons
// would otherwise split it.
bool splitTunnelDestination(const QString& text, QString& host, ushort& port)
{
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1String("]:"));
        if (close < 2)
            return false;
        bool isNumber = false;
        port = text.mid(close + 2).toUShort(&isNumber);
        host = text.mid(1, close - 1);
        return isNumber;
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    host = parts[0];
    port = parts[1].toUShort();
    return true;
}

} // namespace

void SuperSession::openTunnels(const QString& rules)
{
    QSet<ushort> usedPorts;
    for (const QString& rule : rules.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = rule.split(QLatin1Char(','));
        if (fields.size() != 3)
            continue;
        QString kind = fields[0];
        bool isNumber = false;
        const ushort port = fields[1].toUShort(&isNumber);
        kind.replace(QLatin1String("Direct"), QLatin1String("Local"));
        kind.replace(QLatin1String("Reverse"), QLatin1String("Remote"));
        kind.replace(QLatin1String("(Local)"), QLatin1String("(localhost)"));
        // The listen port is taken by the first rule that names it, even when
        // that rule then does nothing.
        const ushort listenPort = isNumber ? port : ushort(0);
        if (usedPorts.contains(listenPort))
            continue;
        usedPorts.insert(listenPort);
        // Without the mark the rule asks for every interface, which the
        // session dialog warns about: a forward open to the network hands
        // the remote side to anyone who can reach the port.
        const bool localOnly = kind.endsWith(QLatin1String("(localhost)"));
        kind.remove(QLatin1String("(localhost)"));
        const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (kind.compare(QLatin1String("Dynamic"), Qt::CaseInsensitive) == 0) {
            openDynamicForwarding(newId, listenPort, localOnly);
            continue;
        }
        QString host;
        ushort destinationPort = 0;
        if (!splitTunnelDestination(fields[2], host, destinationPort))
            continue;
        if (kind.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
            openLocalForwarding(newId, listenPort, host, destinationPort, localOnly);
        else if (kind.compare(QLatin1String("Remote"), Qt::CaseInsensitive) == 0)
            openRemoteForwarding(listenPort, host, destinationPort, localOnly);
    }
}
