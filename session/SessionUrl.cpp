/*
 * Builds a lower-case URL from a session's fields and splits a typed URL into its parts. The two
 * are not exact inverses: a masked target added by the builder has no part of its own in the
 * parser.
 */
#include "session/SessionUrl.h"

#include "session/SessionFields.h"
#include "session/SessionNames.h"

#include <QRegularExpression>

namespace {

bool isDefaultPort(const QString& protocol, int port)
{
    return port == -1 || (port == 22 && protocol.compare("SSH", Qt::CaseInsensitive) == 0) ||
           (port == 23 && protocol.compare("Telnet", Qt::CaseInsensitive) == 0);
}

} // namespace

QString makeSessionUrl(const Json::Value& session, bool withTarget)
{
    const QString label = readSessionLabel(session);
    const QString target = readMaskedSessionTarget(session);
    const QString group = SessionFields::text(session, "session.group");
    const QString protocol = SessionFields::text(session, "session.protocol");
    const QString portText = SessionFields::text(session, "session.port");

    QString url = protocol + "://" + (group.isEmpty() ? label : group + '/' + label);
    bool isNumber = false;
    const int port = portText.toInt(&isNumber);
    // Port text that is not a number is left out too.
    if (isNumber && !isDefaultPort(protocol, port))
        url += ':' + QString::number(port);
    // Without a label, readSessionLabel() has already given the masked target, which would then
    // appear twice.
    if (withTarget && !target.isEmpty() && label.toUtf8() != target.toUtf8())
        url += " - " + target;
    return url.toLower();
}

ParsedSessionUrl parseSessionUrl(const QString& url)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:(\\w+)://)?(?:([^/]+)/)?(.+?)(?::(\\d+))?$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    ParsedSessionUrl parsed;
    const QRegularExpressionMatch match = pattern.match(url);
    if (!match.hasMatch())
        return parsed;
    parsed.matched = true;
    parsed.protocol = match.captured(1);
    parsed.group = match.captured(2);
    parsed.label = match.captured(3);
    parsed.port = match.captured(4);
    return parsed;
}
