/*
 * Reads PuTTY session files and maps their values onto this program's session settings. readFolder
 * sends each file through readValues, checks the protocol, decodes the file name and calls
 * addSession, which appends to sessions_; a file that fails the check adds a line to refused_
 * instead. Both lists grow from call to call. addSession checks no protocol itself, so a direct
 * caller has to pass a sensible one.
 */
#include "session/PuttyImport.h"

#include "session/CTerminalConfig.h"

#include <json/value.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

const char* const PuttyImport::groupName = "Putty sessions";

QString PuttyImport::defaultFolder()
{
    const QString classic = QDir::homePath() + "/.putty/sessions";
    if (QDir(classic).exists())
        return classic;
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    return (xdg.isEmpty() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(xdg)) + "/putty/sessions";
}

QMap<QString, QString> PuttyImport::readValues(const QString& path)
{
    QMap<QString, QString> values;
    QFile file(path);
    // An unreadable file gives an empty map, which readFolder then refuses for having no protocol.
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Only the first equals sign separates, since values may hold more:
        // "PortForwardings=L8080=db:5432" gives the value "L8080=db:5432". Lines with nothing
        // before the sign are skipped, and a repeated name keeps its last value.
        const int equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        QByteArray value = line.mid(equals + 1);
        if (value.endsWith('\r'))
            value.chop(1);
        values.insert(QString::fromLocal8Bit(line.left(equals)), QString::fromLocal8Bit(value));
    }
    return values;
}

bool PuttyImport::readFolder(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        return false;
    // The protocols PuTTY writes into its session files.
    static const QStringList protocols{"raw", "telnet", "rlogin", "ssh", "serial", "supdup", "ssh-connection"};
    for (const QFileInfo& file : files) {
        const QMap<QString, QString> values = readValues(file.absoluteFilePath());
        const QString protocol = values.value("Protocol");
        if (!protocols.contains(protocol, Qt::CaseInsensitive)) {
            refused_.append(protocol.isEmpty() ? QString("%1: no protocol, not a PuTTY session").arg(file.fileName())
                                               : QString("%1: unknown protocol \"%2\"").arg(file.fileName(), protocol));
            continue;
        }
        // Decoded as bytes before the conversion to text, because an escape stands for one byte
        // and a character may need several. "My%20Box" becomes "My Box".
        const QString name = QString::fromLocal8Bit(QByteArray::fromPercentEncoding(QFile::encodeName(file.fileName())));
        addSession(name, values);
    }
    return true;
}

// Builds one entry of "ssh.tunnels"; the closing semicolon lets entries be joined as they are.
// "Local", "8080", "db:5432" and localOnly give "Local(localhost),8080,db:5432;".
QString PuttyImport::tunnelRule(const QString& kind, const QString& port, const QString& destination, bool localOnly)
{
    if (destination.isEmpty())
        return QString();
    return QString("%1%2,%3,%4;").arg(kind, localOnly ? "(localhost)" : "", port, destination);
}

void PuttyImport::addSession(const QString& name, const QMap<QString, QString>& values)
{
    Json::Value session(Json::objectValue);
    const QString protocol = values.value("Protocol");
    session["session.protocol"] = (protocol.compare("raw", Qt::CaseInsensitive) == 0 ? QString("Tcp") : protocol).toStdString();

    if (protocol.compare("serial", Qt::CaseInsensitive) != 0) {
        QString target = values.value("HostName");
        // Only "ssh" gets a user name and tunnels; the other network protocols, "ssh-connection"
        // among them, take just host and port.
        if (protocol.compare("ssh", Qt::CaseInsensitive) == 0) {
            const QString user = values.value("UserName");
            if (!user.isEmpty())
                target = user + '@' + target;
            // An absent value converts to 0, so forwardings are local unless the file says
            // otherwise.
            const bool localOnly = values.value("LocalPortAcceptAll").toInt() == 0;
            // Accepts an optional leading digit, the type letter and a bare port: "4L8080" gives
            // type L and port 8080. An entry with a listening address before the port does not
            // match and is skipped.
            static const QRegularExpression listen("^\\d?(?<type>[LDR])(?<port>\\d+)$",
                                                   QRegularExpression::CaseInsensitiveOption);
            QString tunnels;
            for (const QString& entry : values.value("PortForwardings").split(',')) {
                const QStringList sides = entry.split('=', Qt::SkipEmptyParts);
                if (sides.isEmpty())
                    continue;
                const QRegularExpressionMatch match = listen.match(sides[0]);
                if (!match.hasMatch())
                    continue;
                const QString type = match.captured("type").toUpper();
                // Without exactly two sides there is no destination, so tunnelRule returns an
                // empty rule for a local or remote entry and it is dropped. A dynamic entry such
                // as "D1080" needs none and passes "Any".
                const QString destination = sides.size() == 2 ? sides[1] : QString();
                const QString rule = type == "D"
                    ? tunnelRule("Dynamic", match.captured("port"), "Any", localOnly)
                    : tunnelRule(type == "L" ? "Local" : "Remote", match.captured("port"), destination, localOnly);
                // The same forwarding may be listed twice, for instance as "L8080=db:5432" and
                // "4L8080=db:5432", which give equal rules once the digit is gone.
                if (!rule.isEmpty() && !tunnels.contains(rule))
                    tunnels += rule;
            }
            if (!tunnels.isEmpty())
                session["ssh.tunnels"] = tunnels.toStdString();
        }
        session["session.target"] = target.toStdString();
        session["session.port"] = values.value("PortNumber").toInt();
    } else {
        session["session.target"] = values.value("SerialLine").toStdString();
        session["serial.baudRate"] = values.value("SerialSpeed").toInt();
        session["serial.dataBits"] = values.value("SerialDataBits").toInt();
        const int flow = values.value("SerialFlowControl").toInt();
        session["serial.flowControl"] = flow == 1 ? "XON/XOFF" : flow == 2 ? "RTS/CTS" : "None";
        static const char* const parities[] = {"None", "Odd", "Even", "Mark", "Space"};
        const int parity = values.value("SerialParity").toInt();
        // The range check keeps a damaged number from indexing past the table; 0, an absent value
        // and anything outside 1 to 4 mean "None".
        session["serial.parity"] = parities[parity >= 1 && parity <= 4 ? parity : 0];
        // The value counts half bits, so 3 is 1.5 stop bits and 4 is 2; anything else becomes 1.
        const int stop = values.value("SerialStopHalfbits").toInt();
        session["serial.stopBits"] = stop == 3 ? "1.5" : stop == 4 ? "2" : "1";
    }
    session["session.label"] = name.toStdString();
    session["session.icon"] = CTerminalConfig::randomSessionIcon("arrow").toStdString();
    session["session.group"] = groupName;
    // A new uuid on each import, so importing the same folder twice gives separate sessions.
    session["session.uuid"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    sessions_.push_back(std::move(session));
}
