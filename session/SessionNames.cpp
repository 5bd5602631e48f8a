/*
 * Picks the text shown for a session. All three functions prefer the label; they differ in the
 * fallback, since only sessionDisplayName() shows the target unmasked.
 */
#include "session/SessionNames.h"

#include "session/SessionFields.h"
#include "text/layout/VisibleText.h"

#include <QFileInfo>

QString readMaskedSessionTarget(const Json::Value& session)
{
    QString target = SessionFields::text(session, "session.target");
    const int at = target.indexOf('@');
    // Covers no "@" (-1), an empty name (0) and a one-letter name (1). "bob@host" has at = 3 and
    // becomes "b**@host".
    if (at <= 1)
        return target;
    for (int i = 1; i < at; ++i)
        target[i] = '*';
    return target;
}

QString readSessionLabel(const Json::Value& session)
{
    const QString label = SessionFields::text(session, "session.label");
    return label.isEmpty() ? readMaskedSessionTarget(session) : label;
}

QString sessionDisplayName(const Json::Value& session)
{
    const QString label = SessionFields::text(session, "session.label");
    if (!label.isEmpty())
        return visibleText(label);
    QString target = SessionFields::text(session, "session.target");
    if (target.contains('/') || target.contains('\\')) {
        const QFileInfo info(target);
        if (info.exists() && !info.baseName().isEmpty())
            return info.baseName();
        return target;
    }
    // Without "@" indexOf gives -1, so remove(0, 0) leaves the target whole.
    if (SessionFields::text(session, "session.protocol").compare("SSH", Qt::CaseInsensitive) == 0)
        target.remove(0, target.indexOf('@') + 1);
    return target;
}
