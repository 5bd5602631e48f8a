/*
 * Turns an OpenSSH client configuration into saved sessions. Reading comes first: it fills blocks_
 * in file order, each block with its conditions and checked lines, and collects the plain Host
 * names. Each name is then resolved against the blocks and may become a session. Jump hosts come
 * last, because a hop refers to a session by the uuid recorded in uuidByLabel_ and may add
 * sessions of its own. Lines that cannot be used are noted in skipped_ with file and line number,
 * and reading goes on.
 */
#include "session/SshConfigImport.h"

#include "session/CTerminalConfig.h"
#include "session/SshConfigLine.h"
#include "session/SshJumpHop.h"

#include <json/value.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>

#include <glob.h>

Q_LOGGING_CATEGORY(sshConfigImportLog, "ardvane.session.import.openssh")

const char* const SshConfigImport::groupName = "Openssh sessions";

namespace {

// As deep as the ssh client follows Include lines.
constexpr int maxIncludeDepth = 16;

bool isPlainHostName(const QString& text)
{
    static const QRegularExpression plain("^[A-Za-z0-9.]+$");
    return plain.match(text).hasMatch();
}

bool isPattern(const QString& name)
{
    return name.contains('*') || name.contains('?') || name.startsWith('!');
}

// Only the current user's home is expanded; "~bob/key" comes back as it stands.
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

// An empty result means that the forwarding cannot be expressed. checkLine() drops such lines, so
// apply() gets a real rule from the same call.
QString forwardRule(const QString& keyword, const QStringList& arguments)
{
    if (keyword == "dynamicforward")
        return arguments.size() == 1 ? SshConfigImport::tunnelRule("Dynamic", arguments[0], "Any") : QString();
    if (arguments.size() != 2)
        return QString();
    return SshConfigImport::tunnelRule(keyword == "localforward" ? "Local" : "Remote", arguments[0], arguments[1]);
}

// The hops of a ProxyJump value read whole, as the client reads it; empty
// for "none".
QStringList jumpHostsOf(QString value)
{
    // Cut before trimming, so that "a,b # note" leaves "a,b" without the blank.
    const int comment = value.indexOf('#');
    if (comment >= 0)
        value.truncate(comment);
    value = value.trimmed();
    QStringList hops;
    if (value.compare("none", Qt::CaseInsensitive) == 0)
        return hops;
    for (const QString& part : value.split(',', Qt::SkipEmptyParts))
        hops.append(part.trimmed());
    return hops;
}

// The files an Include argument names: under ~/.ssh unless absolute, with
// wildcards expanded in lexical order; none when nothing matches.
QStringList includedFiles(const QString& argument)
{
    QString pattern = expandHome(argument);
    if (!QDir::isAbsolutePath(pattern))
        pattern = QDir::homePath() + "/.ssh/" + pattern;
    QStringList files;
    glob_t found{};
    // The result is freed on failure as well, since glob may have stored some paths before it gave
    // up.
    if (::glob(QFile::encodeName(pattern).constData(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i)
            files.append(QFile::decodeName(found.gl_pathv[i]));
    }
    ::globfree(&found);
    return files;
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
    // All lines are read before a host is resolved, as a block further down, such as a closing
    // "Host *", can still add values to a name met earlier.
    readLines(text, 0, 0, Block());
    for (const QString& name : names_)
        importHost(name);
    resolveJumpHosts();
}

QStringList SshConfigImport::skipped() const
{
    QStringList entries;
    for (const auto& [where, reason] : skipped_) {
        const QString line = QString("line %1: %2").arg(where.second).arg(reason);
        entries.append(where.first == 0 ? line : files_[size_t(where.first)] + ' ' + line);
    }
    return entries;
}

void SshConfigImport::skip(int file, int number, const QString& reason)
{
    const std::pair<int, int> where(file, number);
    // The first reason for a line stands and is logged once. Without this, a HostName line with
    // tokens would be reported again for each host it applies to.
    if (skipped_.count(where))
        return;
    skipped_[where] = reason;
    const QString line = QString("line %1: %2").arg(number).arg(reason);
    qCInfo(sshConfigImportLog).noquote() << (file == 0 ? line : files_[size_t(file)] + ' ' + line);
}

void SshConfigImport::readLines(const QByteArray& text, int file, int depth, const Block& base)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i)
        readLine(QString::fromUtf8(lines[i]), file, i + 1, depth, base);
}

// Sorts one line: Host and Match open a block, Include reads other files, and other keywords go to
// the block opened last if they pass checkLine(). Blank lines are passed over without a report.
void SshConfigImport::readLine(const QString& text, int file, int number, int depth, const Block& base)
{
    SshConfigLine parsed;
    QString problem;
    if (!parsed.parse(text, &problem)) {
        skip(file, number, problem);
        return;
    }
    if (parsed.keyword.isEmpty())
        return;
    if (parsed.arguments.isEmpty()) {
        skip(file, number, "no value");
        return;
    }
    if (parsed.keyword == "host" || parsed.keyword == "match") {
        // A block of an included file is bound by the block that the
        // Include line stands in, too.
        Block block;
        block.conditions = base.conditions;
        block.skipped = base.skipped;
        if (parsed.keyword == "host") {
            block.conditions.push_back(SshConfigCondition::host(parsed.arguments));
            for (const QString& name : parsed.arguments) {
                // A pattern names no single host, so it makes no session. A name that stands in
                // several Host lines is listed once, and resolve() still goes through all its
                // blocks.
                if (!isPattern(name) && !names_.contains(name))
                    names_.append(name);
            }
        } else {
            SshConfigCondition condition;
            if (SshConfigCondition::match(parsed.arguments, &condition, &problem)) {
                block.conditions.push_back(condition);
            } else {
                skip(file, number, problem);
                // The block is kept although its criteria are unknown: its lines must be caught
                // and reported here instead of falling to the block before it.
                block.skipped = true;
            }
        }
        blocks_.push_back(block);
        return;
    }
    const Line line{file, number, parsed.keyword, parsed.arguments, parsed.rest};
    // Lines ahead of the first Host or Match go to the block that is already there, so blocks_
    // must not be empty when reading starts.
    if (blocks_.back().skipped) {
        skip(file, number, "inside a Match block that is not imported");
        return;
    }
    if (parsed.keyword == "include") {
        include(line, depth);
        return;
    }
    if (checkLine(line))
        blocks_.back().lines.push_back(line);
}

void SshConfigImport::include(const Line& line, int depth)
{
    // The main text is read at depth 0, so files are read down to depth 16 and an Include found
    // there is refused. This also ends a file that includes itself.
    if (depth >= maxIncludeDepth) {
        skip(line.file, line.number, "Include nested too deeply");
        return;
    }
    // The conditions are copied before reading, because the included files push blocks of their
    // own and blocks_.back() is then a different one.
    Block context;
    context.conditions = blocks_.back().conditions;
    for (const QString& argument : line.arguments) {
        for (const QString& path : includedFiles(argument)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                skip(line.file, line.number, QString("cannot read %1").arg(path));
                continue;
            }
            // The index of the path is the file number that skip() and skipped() turn back into a
            // path for their messages.
            files_.push_back(path);
            readLines(file.readAll(), int(files_.size() - 1), depth + 1, context);
        }
    }
    // What follows the Include line belongs to the block it stands in.
    blocks_.push_back(context);
}

// Tests values while reading, when each line is seen once, so that apply() can use ports and
// forwardings without testing them again. False keeps the line out of its block.
bool SshConfigImport::checkLine(const Line& line)
{
    if (line.keyword == "port") {
        bool ok = false;
        const int port = line.arguments[0].toInt(&ok);
        // Zero is refused as well: in a Host it means that no port has been set yet.
        if (!ok || port <= 0 || port > 65535) {
            skip(line.file, line.number, "not a port number");
            return false;
        }
    } else if (isForward(line.keyword)) {
        if (forwardRule(line.keyword, line.arguments).isEmpty()) {
            skip(line.file, line.number, "a forwarding this import cannot express");
            return false;
        }
    } else if (line.keyword == "proxyjump") {
        for (const QString& hop : jumpHostsOf(line.rest)) {
            SshJumpHop jump;
            if (!SshJumpHop::parse(hop, &jump)) {
                // Reported, yet the line is kept: it still settles the host's route against later
                // proxy lines. hopSession() fails on the same hop later, and the session then gets
                // no jump servers.
                skip(line.file, line.number, QString("a jump host this import cannot read: %1").arg(hop));
                break;
            }
        }
    }
    return true;
}

// Merges the blocks that hold for a name, in file order. With "Port 2222" under "Host web" and
// "Port 22" under a later "Host *", web gets 2222, because apply() keeps the first value.
SshConfigImport::Host SshConfigImport::resolve(const QString& name)
{
    Host host;
    host.label = name;
    for (const Block& block : blocks_) {
        if (block.skipped)
            continue;
        bool holds = true;
        // host.target holds only what earlier blocks have set, so the order of the blocks also
        // decides what a "Match host" line is compared with.
        for (const SshConfigCondition& condition : block.conditions)
            holds = holds && condition.holds(name, host.target);
        if (!holds)
            continue;
        for (const Line& line : block.lines)
            apply(line, host);
    }
    return host;
}

void SshConfigImport::importHost(const QString& name)
{
    const Host host = resolve(name);
    // A name without a HostName makes no session here; used as a jump host it can still get one in
    // hopSession().
    if (host.dropped || host.target.isEmpty())
        return;
    appendSession(host, true);
}

void SshConfigImport::appendSession(const Host& host, bool withTunnels)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json::Value session(Json::objectValue);
    session["session.protocol"] = "SSH";
    session["session.label"] = host.label.toStdString();
    session["session.icon"] = CTerminalConfig::randomSessionIcon("square").toStdString();
    session["session.group"] = groupName;
    session["session.target"] = (host.user.isEmpty() ? host.target : host.user + '@' + host.target).toStdString();
    session["session.port"] = host.port > 0 ? host.port : 22;
    session["session.uuid"] = uuid.toStdString();
    // Each rule ends in ";", so the rules are joined without a separator.
    if (withTunnels && !host.tunnels.isEmpty())
        session["ssh.tunnels"] = host.tunnels.join(QString()).toStdString();
    if (!host.identityFile.isEmpty())
        session["ssh.identityFilePath"] = host.identityFile.toStdString();
    // The key is the index that the session gets from the push_back below, so this has to come
    // before it.
    if (!host.jumpHosts.isEmpty())
        jumpHosts_[sessions_.size()] = host.jumpHosts;
    uuidByLabel_[host.label] = uuid;
    sessions_.push_back(std::move(session));
}

// Adds one line to the host under the rule that the first value wins; only forwardings add up.
void SshConfigImport::apply(const Line& line, Host& host)
{
    const QString& keyword = line.keyword;
    const QString& value = line.arguments[0];
    if (keyword == "hostname") {
        // A HostName refused for its tokens counts as the first one too: a later HostName does not
        // bring the host back.
        if (!host.target.isEmpty() || host.dropped)
            return;
        if (value.contains('%')) {
            skip(line.file, line.number, "a HostName made of tokens drops its hosts");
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
        // The same forwarding may come in through several blocks and is kept once.
        if (!host.tunnels.contains(rule))
            host.tunnels.append(rule);
    } else if (keyword == "identityfile") {
        if (host.identityFile.isEmpty())
            host.identityFile = expandHome(value);
    } else if (keyword == "proxycommand") {
        // The first of ProxyCommand and ProxyJump decides how to get there.
        if (host.proxySet)
            return;
        // Set for commands other than ssh too: such a host gets no jump hosts, and a later
        // ProxyJump does not change that.
        host.proxySet = true;
        const QStringList words = line.rest.split(' ', Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[0].compare("ssh", Qt::CaseInsensitive) == 0) {
            // Takes the first word of only letters, digits and dots: in "ssh -W %h:%p bastion"
            // that is "bastion".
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
        // "none" gives an empty list but has still set proxySet, so a ProxyJump in a later block,
        // say under "Host *", has no effect.
        host.jumpHosts = jumpHostsOf(line.rest);
    }
}

// Finds or makes the session for one hop and returns its uuid and label. Both are empty when the
// hop cannot be read or its host is dropped.
std::pair<QString, QString> SshConfigImport::hopSession(const QString& text)
{
    SshJumpHop jump;
    if (!SshJumpHop::parse(text, &jump))
        return {};
    // A hop that names an imported host as it stands is that session.
    if (jump.user.isEmpty() && jump.port == 0) {
        const auto found = uuidByLabel_.find(jump.host);
        if (found != uuidByLabel_.end())
            return {found->second, jump.host};
    }
    const QString label = text.trimmed();
    // Two hosts that go through "bob@gate:2222" share the session made for the first. This also
    // ends circles of hops, as a hop met again adds no new session.
    const auto made = uuidByLabel_.find(label);
    if (made != uuidByLabel_.end())
        return {made->second, label};
    // The client reaches the hop as "ssh -l user -p port host": the hop's
    // own blocks apply, the user and port of the hop come first, and a host
    // without a HostName is reached by its name.
    Host hop = resolve(jump.host);
    if (hop.dropped)
        return {};
    // The whole hop text is the label, not just the host name, so that the lookup above finds this
    // session the next time.
    hop.label = label;
    if (hop.target.isEmpty())
        hop.target = jump.host;
    if (!jump.user.isEmpty())
        hop.user = jump.user;
    if (jump.port != 0)
        hop.port = jump.port;
    // A hop carries no forwardings: the client clears them for the hop.
    appendSession(hop, false);
    return {uuidByLabel_[label], label};
}

void SshConfigImport::resolveJumpHosts()
{
    // Hops made here may have jump hosts of their own, taken up in turn.
    while (!jumpHosts_.empty()) {
        const auto first = jumpHosts_.begin();
        const size_t index = first->first;
        const QStringList hops = first->second;
        // Taken out before the hops are looked up, since hopSession() may add entries to
        // jumpHosts_ for the sessions it makes.
        jumpHosts_.erase(first);
        // A chain of more than four hops is left out as a whole, not cut short, and the session
        // keeps no proxy setting.
        if (hops.size() > 4)
            continue;
        QStringList values;
        for (const QString& hop : hops) {
            const auto [uuid, label] = hopSession(hop);
            if (uuid.isEmpty()) {
                // One unusable hop voids the chain, as the remaining hops would be a different
                // route.
                values.clear();
                break;
            }
            values.append(QString("%1,%2 / %3").arg(uuid, groupName, label));
        }
        if (values.isEmpty())
            continue;
        // Fetched by index only now: hopSession() may have appended to sessions_, and a reference
        // taken before that could have become invalid.
        Json::Value& session = sessions_[index];
        session["session.proxy"] = "JumpServers";
        for (int i = 0; i < values.size(); ++i)
            session["session.proxyJumpServer" + std::to_string(i + 1)] = values[i].toStdString();
    }
}

// Builds one rule: "Local", "8080" and "db:5432" give "Local(localhost),8080,db:5432;", while
// "*:8080" leaves out "(localhost)". A listen side without a valid port, such as a socket path,
// gives an empty string.
QString SshConfigImport::tunnelRule(const QString& kind, const QString& listenSpec, const QString& destination)
{
    // The last colon is the one before the port, as an IPv6 address has its own: "[::]:8080"
    // splits into "[::]" and "8080". With no colon the result is -1, and mid(0) below takes the
    // whole text as the port.
    const int colon = listenSpec.lastIndexOf(':');
    bool ok = false;
    const uint port = listenSpec.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return QString();
    bool everyInterface = false;
    if (colon >= 0) {
        QString address = listenSpec.left(colon).trimmed();
        // Brackets go first, so that "[::]" compares equal to "::". An empty address, as in
        // ":8080", counts as every interface.
        address.remove('[').remove(']');
        everyInterface = address.isEmpty() || address == "*" || address == "0.0.0.0" || address == "::";
    }
    return QString("%1%2,%3,%4;").arg(kind, everyInterface ? "" : "(localhost)", QString::number(port), destination);
}
