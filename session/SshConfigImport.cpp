#include "session/SshConfigImport.h"

#include "session/CTerminalConfig.h"
#include "session/SshConfigLine.h"

#include <json/value.h>

#include <QDir>
#include <QFile>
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

bool isPattern(const QString& name)
{
    return name.contains('*') || name.contains('?') || name.startsWith('!');
}

// The client's wildcard match: "*" any run of characters, "?" any one.
bool matchesPattern(const QString& text, const QString& pattern)
{
    int t = 0;
    int p = 0;
    int star = -1;
    int resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A Host line holds for a name that one of its patterns matches and none of
// its negated ones does.
bool hostLineMatches(const QStringList& patterns, const QString& name)
{
    bool matched = false;
    for (const QString& pattern : patterns) {
        if (pattern.startsWith('!')) {
            if (matchesPattern(name, pattern.mid(1)))
                return false;
        } else if (matchesPattern(name, pattern)) {
            matched = true;
        }
    }
    return matched;
}

QString expandHome(const QString& path)
{
    if (path == "~")
        return QDir::homePath();
    if (path.startsWith("~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

bool isForward(const QString& keyword)
{
    return keyword == "localforward" || keyword == "remoteforward" || keyword == "dynamicforward";
}

QString forwardRule(const QString& keyword, const QStringList& arguments)
{
    if (keyword == "dynamicforward")
        return arguments.size() == 1 ? SshConfigImport::tunnelRule("Dynamic", arguments[0], "Any") : QString();
    if (arguments.size() != 2)
        return QString();
    return SshConfigImport::tunnelRule(keyword == "localforward" ? "Local" : "Remote", arguments[0], arguments[1]);
}

// The jump hosts of a ProxyJump value read whole, as the client reads it;
// empty for "none". False when one of them carries a user or a port.
bool jumpHostsOf(QString value, QStringList* hosts)
{
    const int comment = value.indexOf('#');
    if (comment >= 0)
        value.truncate(comment);
    value = value.trimmed();
    hosts->clear();
    if (value.compare("none", Qt::CaseInsensitive) == 0)
        return true;
    for (const QString& part : value.split(',', Qt::SkipEmptyParts)) {
        hosts->append(part.trimmed());
        if (!isPlainHostName(hosts->last())) {
            hosts->clear();
            return false;
        }
    }
    return true;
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
    for (const QString& name : names_)
        importHost(name);
    resolveJumpHosts();
}

QStringList SshConfigImport::skipped() const
{
    QStringList entries;
    for (const auto& [number, reason] : skipped_)
        entries.append(QString("line %1: %2").arg(number).arg(reason));
    return entries;
}

void SshConfigImport::skip(int number, const QString& reason)
{
    if (skipped_.count(number))
        return;
    qCInfo(sshConfigImportLog).noquote() << QString("line %1: %2").arg(number).arg(reason);
    skipped_[number] = reason;
}

void SshConfigImport::readLine(const QString& text, int number)
{
    SshConfigLine parsed;
    QString problem;
    if (!parsed.parse(text, &problem)) {
        skip(number, problem);
        return;
    }
    if (parsed.keyword.isEmpty())
        return;
    if (parsed.arguments.isEmpty()) {
        skip(number, "no value");
        return;
    }
    if (parsed.keyword == "host") {
        inMatch_ = false;
        Block block;
        block.patterns = parsed.arguments;
        blocks_.push_back(block);
        for (const QString& name : parsed.arguments) {
            if (!isPattern(name) && !names_.contains(name))
                names_.append(name);
        }
        return;
    }
    if (parsed.keyword == "match") {
        inMatch_ = true;
        skip(number, "Match blocks are not imported");
        return;
    }
    if (parsed.keyword == "include") {
        skip(number, "Include is not followed");
        return;
    }
    if (inMatch_) {
        skip(number, "inside a Match block");
        return;
    }
    Line line{number, parsed.keyword, parsed.arguments, parsed.rest};
    if (checkLine(line))
        blocks_.back().lines.push_back(line);
}

bool SshConfigImport::checkLine(const Line& line)
{
    if (line.keyword == "port") {
        bool ok = false;
        const int port = line.arguments[0].toInt(&ok);
        if (!ok || port <= 0 || port > 65535) {
            skip(line.number, "not a port number");
            return false;
        }
    } else if (isForward(line.keyword)) {
        if (forwardRule(line.keyword, line.arguments).isEmpty()) {
            skip(line.number, "a forwarding this import cannot express");
            return false;
        }
    } else if (line.keyword == "proxyjump") {
        QStringList hosts;
        if (!jumpHostsOf(line.rest, &hosts))
            skip(line.number, "jump hosts with a user or a port are not imported");
    }
    return true;
}

void SshConfigImport::importHost(const QString& name)
{
    Host host;
    host.label = name;
    for (const Block& block : blocks_) {
        if (!block.patterns.isEmpty() && !hostLineMatches(block.patterns, name))
            continue;
        for (const Line& line : block.lines)
            apply(line, host);
    }
    if (host.dropped || host.target.isEmpty())
        return;

    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json::Value session(Json::objectValue);
    session["session.protocol"] = "SSH";
    session["session.label"] = host.label.toStdString();
    session["session.icon"] = CTerminalConfig::randomSessionIcon("square").toStdString();
    session["session.group"] = groupName;
    session["session.target"] = (host.user.isEmpty() ? host.target : host.user + '@' + host.target).toStdString();
    session["session.port"] = host.port > 0 ? host.port : 22;
    session["session.uuid"] = uuid.toStdString();
    if (!host.tunnels.isEmpty())
        session["ssh.tunnels"] = host.tunnels.join(QString()).toStdString();
    if (!host.identityFile.isEmpty())
        session["ssh.identityFilePath"] = host.identityFile.toStdString();
    if (!host.jumpHosts.isEmpty())
        jumpHosts_[sessions_.size()] = host.jumpHosts;
    uuidByLabel_[host.label] = uuid;
    sessions_.push_back(std::move(session));
}

void SshConfigImport::apply(const Line& line, Host& host)
{
    const QString& keyword = line.keyword;
    const QString& value = line.arguments[0];
    if (keyword == "hostname") {
        if (!host.target.isEmpty() || host.dropped)
            return;
        if (value.contains('%')) {
            skip(line.number, "a HostName made of tokens drops its hosts");
            host.dropped = true;
        } else {
            host.target = value;
        }
    } else if (keyword == "port") {
        if (host.port == 0)
            host.port = value.toInt();
    } else if (keyword == "user") {
        if (host.user.isEmpty())
            host.user = value;
    } else if (isForward(keyword)) {
        const QString rule = forwardRule(keyword, line.arguments);
        if (!host.tunnels.contains(rule))
            host.tunnels.append(rule);
    } else if (keyword == "identityfile") {
        if (host.identityFile.isEmpty())
            host.identityFile = expandHome(value);
    } else if (keyword == "proxycommand") {
        // The first of ProxyCommand and ProxyJump decides how to get there.
        if (host.proxySet)
            return;
        host.proxySet = true;
        const QStringList words = line.rest.split(' ', Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[0].compare("ssh", Qt::CaseInsensitive) == 0) {
            for (int i = 1; i < words.size(); ++i) {
                if (isPlainHostName(words[i])) {
                    host.jumpHosts = QStringList{words[i]};
                    break;
                }
            }
        }
    } else if (keyword == "proxyjump") {
        if (host.proxySet)
            return;
        host.proxySet = true;
        jumpHostsOf(line.rest, &host.jumpHosts);
    }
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
    bool everyInterface = false;
    if (colon >= 0) {
        QString address = listenSpec.left(colon).trimmed();
        address.remove('[').remove(']');
        everyInterface = address.isEmpty() || address == "*" || address == "0.0.0.0" || address == "::";
    }
    return QString("%1%2,%3,%4;").arg(kind, everyInterface ? "" : "(localhost)", QString::number(port), destination);
}
