#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The port forwardings of a session as "ssh.tunnels" stores them: records of
// three fields "type,listen port,destination", each ended by ";". The session
// dialog's table shows one row per record; what does not split into three
// fields is carried along verbatim, so that editing the table never loses a
// record written by someone else.
class TunnelRecords {
public:
    struct Record {
        QString type; // "Local", "Remote" or "Dynamic", with "(localhost)" for local-only
        QString listenPort;
        QString destination;
    };
    struct Parsed {
        QList<Record> records;
        QStringList kept; // parts that are not records, as they stood
    };

    // Older type words are read as their replacements ("Direct", "Reverse",
    // "(Local)").
    static Parsed parse(const QString& text);
    // Every record, then every kept part, each ended by ";"; empty for none.
    static QString format(const QList<Record>& records, const QStringList& kept);
};
