#include "dialogs/session/SessionValues.h"

#include "session/SessionFields.h"

#include <QString>

namespace SessionValues {

int toInt(const Json::Value& session, const char* key, int fallback)
{
    if (!SessionFields::has(session, key))
        return fallback;
    bool ok = false;
    const int value = SessionFields::text(session, key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool toBool(const Json::Value& session, const char* key, bool fallback)
{
    if (!SessionFields::has(session, key))
        return fallback;
    const QString text = SessionFields::text(session, key).trimmed();
    if (text == QLatin1String("true"))
        return true;
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && number != 0;
}

} // namespace SessionValues
