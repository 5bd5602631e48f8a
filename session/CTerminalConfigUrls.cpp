// Session URLs, display names and icons of the store.

#include "session/CTerminalConfig.h"

#include "app/ApplicationTheme.h"
#include "session/SessionFields.h"
#include "session/SessionIcons.h"
#include "session/SessionList.h"
#include "session/SessionNames.h"
#include "session/SessionUrl.h"

#include <json/value.h>

#include <QUuid>

// Empty when findSession() has no session for the uuid.
QString CTerminalConfig::sessionUrl(const QString& uuid, bool withTarget) const
{
    const Json::Value* session = findSession(uuid);
    return session ? makeSessionUrl(*session, withTarget) : QString();
}

// Works in two stages. A stored session whose own URL, made without the target, equals the given
// one is returned as a copy. Otherwise, unless lookupOnly is set, a session is built from the
// parts of the URL and added to urlSessions(), not to the user sessions.
Json::Value CTerminalConfig::sessionFromUrl(const QString& url, bool lookupOnly)
{
    if (userSessions_) {
        for (int i = 0; i < userSessions_->size(); ++i) {
            // Each session parsed for its URL and let go: none is kept.
            Json::Value session = userSessions_->copy(i);
            // A stored session without a uuid is passed over even if its URL would match.
            if (!SessionFields::text(session, "session.uuid").isEmpty()
                && makeSessionUrl(session, false).compare(url, Qt::CaseInsensitive) == 0)
                return session;
        }
    }
    // The null value tells the caller that nothing matched; urlSessions() is left as it was.
    if (lookupOnly)
        return Json::Value();

    const ParsedSessionUrl parsed = parseSessionUrl(url);
    QString protocol = parsed.protocol;
    Json::Value result(Json::objectValue);
    // The label may name a local shell. If the URL gives no protocol, such a match makes it Shell;
    // if it gives another, such as SSH, the match changes nothing and the label becomes the target
    // below.
    if (parsed.matched && userSessions_) {
        for (int i = 0; i < userSessions_->size(); ++i) {
            if (userSessions_->text(i, "session.protocol").compare("Shell", Qt::CaseInsensitive) != 0 ||
                userSessions_->text(i, "session.label").compare(parsed.label, Qt::CaseInsensitive) != 0)
                continue;
            if (protocol.isEmpty())
                protocol = QStringLiteral("Shell");
            if (protocol.compare("Shell", Qt::CaseInsensitive) == 0) {
                SessionFields::setText(result, "session.system", userSessions_->text(i, "session.system"));
                SessionFields::setText(result, "session.target", userSessions_->text(i, "session.target"));
                break;
            }
        }
    }
    // This default has to wait until after the shell search, which depends on seeing that the URL
    // named no protocol.
    if (protocol.isEmpty())
        protocol = QStringLiteral("SSH");

    // Empty or non-numeric text fails to convert, and the protocol then decides: 22 for SSH, 23
    // for Telnet, 0 for the rest, Shell included. A port that converts is kept whatever the
    // protocol.
    bool hasPort = false;
    int port = parsed.port.toInt(&hasPort);
    if (!hasPort) {
        if (protocol.compare("SSH", Qt::CaseInsensitive) == 0)
            port = 22;
        else if (protocol.compare("Telnet", Qt::CaseInsensitive) == 0)
            port = 23;
        else
            port = 0;
    }

    if (!parsed.group.isEmpty())
        SessionFields::setText(result, "session.group", parsed.group);
    if (!result.isMember("session.target"))
        SessionFields::setText(result, "session.target", parsed.label);
    result["session.port"] = port;
    SessionFields::setText(result, "session.protocol", protocol);
    SessionFields::setText(result, "session.uuid", QUuid::createUuid().toString(QUuid::WithoutBraces));
    urlSessions().append(result);
    return result;
}

// Creates the array on first use. The reference is to the member itself, so appending through it
// changes the store.
Json::Value& CTerminalConfig::urlSessions()
{
    if (!urlSessions_)
        urlSessions_ = std::make_unique<Json::Value>(Json::arrayValue);
    return *urlSessions_;
}

// Text that matches no session comes back unchanged.
QString CTerminalConfig::sessionDisplayNameForUuid(const QString& text) const
{
    const Json::Value* session = findSession(text);
    return session ? sessionDisplayName(*session) : text;
}

// Without a theme instance the list is empty; the icon lookups below all choose from this list.
QStringList CTerminalConfig::sessionIconIds()
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme ? theme->iconNames(QStringLiteral("session")) : QStringList();
}

QString CTerminalConfig::randomSessionIcon(const QString& filter)
{
    return SessionIcons::randomIcon(sessionIconIds(), filter);
}

QString CTerminalConfig::sessionIconByName(const QString& name)
{
    return SessionIcons::iconByName(sessionIconIds(), name);
}

QString CTerminalConfig::groupIconName(const QString& group)
{
    return SessionIcons::groupIcon(sessionIconIds(), group);
}
