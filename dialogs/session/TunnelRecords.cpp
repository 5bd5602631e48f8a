#include "dialogs/session/TunnelRecords.h"

TunnelRecords::Parsed TunnelRecords::parse(const QString& text)
{
    Parsed parsed;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(','));
        if (fields.size() != 3) {
            parsed.kept.append(part);
            continue;
        }
        QString type = fields[0];
        type.replace(QLatin1String("Direct"), QLatin1String("Local"));
        type.replace(QLatin1String("Reverse"), QLatin1String("Remote"));
        type.replace(QLatin1String("(Local)"), QLatin1String("(localhost)"));
        parsed.records.append({type, fields[1], fields[2]});
    }
    return parsed;
}

QString TunnelRecords::format(const QList<Record>& records, const QStringList& kept)
{
    QString text;
    for (const Record& record : records)
        text += QStringLiteral("%1,%2,%3;").arg(record.type, record.listenPort, record.destination);
    for (const QString& part : kept)
        text += part + QLatin1Char(';');
    return text;
}

QString TunnelRecords::joinDestination(const QString& host, quint16 port)
{
    const bool bracketed = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'));
    if (host.contains(QLatin1Char(':')) && !bracketed)
        return QStringLiteral("[%1]:%2").arg(host).arg(port);
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

bool TunnelRecords::splitDestination(const QString& destination, QString* host, quint16* port)
{
    QString hostPart;
    QString portPart;
    if (destination.startsWith(QLatin1Char('['))) {
        const int close = destination.indexOf(QLatin1String("]:"));
        if (close < 0 || destination.indexOf(QLatin1Char(':'), close + 2) >= 0)
            return false;
        hostPart = destination.mid(1, close - 1);
        portPart = destination.mid(close + 2);
    } else {
        // An IPv6 address without brackets cannot be told from its port.
        const QStringList parts = destination.split(QLatin1Char(':'));
        if (parts.size() != 2)
            return false;
        hostPart = parts[0];
        portPart = parts[1];
    }
    *host = hostPart.trimmed();
    *port = portPart.toUShort();
    return true;
}
