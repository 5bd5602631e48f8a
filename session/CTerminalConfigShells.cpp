// The local shells of this machine as saved sessions.

#include "session/CTerminalConfig.h"

#include "session/SessionFields.h"
#include "session/SessionList.h"
#include "session/ShellSessions.h"

#include <json/value.h>

#include <QUuid>

// Each import hands out new uuids, so a uuid remembered from an earlier import does not name the
// new session for the same shell.
bool CTerminalConfig::importShellSessions(const QString& shellsFile)
{
    const QList<QVariantMap> shells = ShellSessions::detect(shellsFile);
    // Leaving before the group is removed keeps the sessions of an earlier import when nothing is
    // detected.
    if (shells.isEmpty())
        return false;
    removeSessionGroup(ShellSessions::groupName);
    for (const QVariantMap& shell : shells) {
        Json::Value session(Json::objectValue);
        for (auto it = shell.constBegin(); it != shell.constEnd(); ++it)
            session[it.key().toStdString()] = it.value().toString().toStdString();
        // Set after the detected fields are copied, so these three win over a detected field of
        // the same name.
        session["session.protocol"] = "Shell";
        session["session.group"] = ShellSessions::groupName;
        session["session.uuid"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        appendSession(session);
    }
    return true;
}

QString CTerminalConfig::defaultShellSessionUuid() const
{
    const QString label = ShellSessions::defaultShellLabel();
    if (label.isEmpty() || !userSessions_)
        return QString();
    // Matches by label alone, whatever the group or protocol; the first match in list order wins.
    for (int i = 0; i < userSessions_->size(); ++i) {
        if (userSessions_->text(i, "session.label").compare(label, Qt::CaseInsensitive) == 0)
            return userSessions_->text(i, "session.uuid");
    }
    return QString();
}
