/*
 * Splits the stored forwarding string into table rows and leftovers and joins them again;
 * leftovers come out behind the records, so a round trip may change the order but drops no
 * non-empty part.
 */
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
        // These replace substrings, so a suffix outlives the type word: "Direct(Local)" becomes
        // "Local(Local)", then "Local(localhost)".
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
