#include "session/SshConfigImport.h"

#include "session/CTerminalConfig.h"

#include <json/value.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>

Q_LOGGING_CATEGORY(sshConfigImportLog, "ardvane.session.import.openssh")

const char* const SshConfigImport::groupName = "Openssh sessions";

namespace {

bool isPlainHostName(const QString& text)
{
    static const QRegularExpression plain("^[A-Za-z0-9.]+$");
    return plain.match(text).hasMatch();
}

QString unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

QString expandHome(const QString& path)
{
    if (path == "~")
        return QDir::homePath();
    if (path.startsWith("~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

bool SshConfigImport::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    readText(file.readAll());
    return true;
}

void SshConfigImport::readText(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i)
        readLine(QString::fromUtf8(lines[i]), i + 1);
    finishHost();
    resolveJumpHosts();
}

void SshConfigImport::skip(int number, const QString& reason)
{
    const QString entry = QString("line %1: %2").arg(number).arg(reason);
    qCInfo(sshConfigImportLog).noquote() << entry;
    skipped_.append(entry);
}

void SshConfigImport::readLine(const QString& rawLine, int number)
{
    QString line = rawLine;
    const int comment = line.indexOf('#');
    if (comment >= 0)
        line.truncate(comment);
    line = line.trimmed();
    if (line.isEmpty())
        return;
    // "Keyword value" or "Keyword=value", the keyword in any case.
    static const QRegularExpression split("^([A-Za-z]+)(?:\\s*=\\s*|\\s+)(.*)$");
    const QRegularExpressionMatch parts = split.match(line);
    if (!parts.hasMatch()) {
        skip(number, "no value");
        return;
    }
    const QString keyword = parts.captured(1).toLower();
    const QString value = unquoted(parts.captured(2));

    if (keyword == "host") {
        finishHost();
        inMatch_ = false;
        if (value.contains('*') || value.contains('?') || value.contains('!'))
            skip(number, "a Host pattern stands for many hosts");
        else
            host_.label = value;
        return;
    }
    if (keyword == "match") {
        finishHost();
        inMatch_ = true;
        skip(number, "Match blocks are not imported");
        return;
    }
    if (keyword == "include") {
        skip(number, "Include is not followed");
        return;
    }
    if (host_.label.isEmpty()) {
        if (inMatch_)
            skip(number, "inside a Match block");
        return;
    }

    if (keyword == "hostname") {
        if (value.contains('%')) {
            skip(number, "a HostName made of tokens drops the whole Host block");
            host_ = Host();
        } else {
            host_.target = value;
        }
    } else if (keyword == "port") {
        bool ok = false;
        const int port = value.toInt(&ok);
        if (ok && port > 0 && port < 65536)
            host_.port = port;
        else
            skip(number, "not a port number");
    } else if (keyword == "user") {
        host_.user = value;
    } else if (keyword == "dynamicforward") {
        host_.tunnels += tunnelRule("Dynamic", value, "Any");
    } else if (keyword == "localforward" || keyword == "remoteforward") {
        const QStringList sides = value.split(' ', Qt::SkipEmptyParts);
        const QString rule = sides.size() == 2
            ? tunnelRule(keyword == "localforward" ? "Local" : "Remote", sides[0], sides[1])
            : QString();
        if (rule.isEmpty())
            skip(number, "a forwarding this import cannot express");
        host_.tunnels += rule;
    } else if (keyword == "identityfile") {
        host_.identityFile = expandHome(value);
    } else if (keyword == "proxycommand") {
        const QStringList words = value.split(' ', Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[0].compare("ssh", Qt::CaseInsensitive) == 0) {
            for (int i = 1; i < words.size(); ++i) {
                if (isPlainHostName(words[i])) {
                    host_.jumpHosts.append(words[i]);
                    break;
                }
            }
        }
    } else if (keyword == "proxyjump") {
        QStringList hosts;
        bool plain = true;
        for (const QString& part : value.split(',', Qt::SkipEmptyParts)) {
            hosts.append(part.trimmed());
            plain = plain && isPlainHostName(hosts.last());
        }
        if (!plain) {
            skip(number, "jump hosts with a user or a port are not imported");
            hosts.clear();
        }
        host_.jumpHosts = hosts;
    }
}

void SshConfigImport::finishHost()
{
    if (!host_.label.isEmpty() && !host_.target.isEmpty() && host_.port > 0) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Json::Value session(Json::objectValue);
        session["session.protocol"] = "SSH";
        session["session.label"] = host_.label.toStdString();
        session["session.icon"] = CTerminalConfig::randomSessionIcon("square").toStdString();
        session["session.group"] = groupName;
        session["session.target"] = (host_.user.isEmpty() ? host_.target : host_.user + '@' + host_.target).toStdString();
        session["session.port"] = host_.port;
        session["session.uuid"] = uuid.toStdString();
        if (!host_.tunnels.isEmpty())
            session["ssh.tunnels"] = host_.tunnels.toStdString();
        if (!host_.identityFile.isEmpty())
            session["ssh.identityFilePath"] = host_.identityFile.toStdString();
        if (!host_.jumpHosts.isEmpty())
            jumpHosts_[sessions_.size()] = host_.jumpHosts;
        uuidByLabel_[host_.label] = uuid;
        sessions_.push_back(std::move(session));
    }
    host_ = Host();
}

void SshConfigImport::resolveJumpHosts()
{
    for (const auto& [index, names] : jumpHosts_) {
        if (names.size() > 4)
            continue;
        QStringList values;
        for (const QString& name : names) {
            const auto found = uuidByLabel_.find(name);
            if (found == uuidByLabel_.end()) {
                values.clear();
                break;
            }
            values.append(QString("%1,%2 / %3").arg(found->second, groupName, name));
        }
        if (values.isEmpty())
            continue;
        Json::Value& session = sessions_[index];
        session["session.proxy"] = "JumpServers";
        for (int i = 0; i < values.size(); ++i)
            session["session.proxyJumpServer" + std::to_string(i + 1)] = values[i].toStdString();
    }
    jumpHosts_.clear();
}

QString SshConfigImport::tunnelRule(const QString& kind, const QString& listenSpec, const QString& destination)
{
    const int colon = listenSpec.lastIndexOf(':');
    bool ok = false;
    const uint port = listenSpec.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return QString();
    bool localOnly = true;
    if (colon >= 0) {
        QString address = listenSpec.left(colon).trimmed();
        address.remove('[').remove(']');
        if (address == "*" || (!address.isEmpty() && address.compare("localhost", Qt::CaseInsensitive) != 0
                                && !QHostAddress(address).isLoopback()))
            localOnly = false;
    }
    return QString("%1%2,%3,%4;").arg(kind, localOnly ? "(localhost)" : "", QString::number(port), destination);
}
