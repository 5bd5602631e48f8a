#include "session/SuperSession.h"

#include "session/TunnelDestination.h"

#include <QSet>
#include <QUuid>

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
        quint16 destinationPort = 0;
        if (!TunnelDestination::split(fields[2], &host, &destinationPort))
            continue;
        if (kind.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
            openLocalForwarding(newId, listenPort, host, destinationPort, localOnly);
        else if (kind.compare(QLatin1String("Remote"), Qt::CaseInsensitive) == 0)
            openRemoteForwarding(listenPort, host, destinationPort, localOnly);
    }
}
