// Reading and writing the working copy. A sessions file written by hand or by
// an older version may hold any JSON type under any key: a member of the
// wrong type reads as absent, so that the dialog never throws on it, and it
// stays in the copy until a control writes that key.
#include "dialogs/session/SessionDialog.h"

#include "app/ConfigDocument.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"

#include <cstring>
#include <limits>

namespace {

const Json::Value* sessionMember(const Json::Value& session, const char* key)
{
    return session.isObject() ? session.find(key, key + std::strlen(key)) : nullptr;
}

} // namespace

QString SessionDialog::sessionText(const char* key) const { return SessionFields::text(session, key); }

bool SessionDialog::hasSessionValue(const char* key) const { return sessionMember(session, key) != nullptr; }

void SessionDialog::setSessionValue(const char* key, const Json::Value& value) { session[key] = value; }

void SessionDialog::removeSessionValue(const char* key) { session.removeMember(key); }

bool SessionDialog::sessionBool(const char* key, bool* ok) const
{
    const Json::Value* member = sessionMember(session, key);
    *ok = true;
    if (member && member->isBool())
        return member->asBool();
    if (member && member->isIntegral())
        return member->asLargestInt() != 0;
    if (member && member->isString()) {
        const QString text = QString::fromStdString(member->asString());
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return text == QLatin1String("true");
    }
    *ok = false;
    return false;
}

int SessionDialog::sessionInt(const char* key, bool* ok) const
{
    const Json::Value* member = sessionMember(session, key);
    *ok = false;
    if (!member)
        return 0;
    double value = 0;
    if (member->isInt64()) {
        value = double(member->asInt64());
    } else if (member->isUInt64()) {
        value = double(member->asUInt64());
    } else if (member->isDouble()) {
        value = member->asDouble();
    } else if (member->isBool()) {
        value = member->asBool() ? 1 : 0;
    } else if (member->isString()) {
        bool number = false;
        value = QString::fromStdString(member->asString()).trimmed().toDouble(&number);
        if (!number)
            return 0;
    } else {
        return 0;
    }
    if (value != value)
        return 0;
    *ok = true;
    // Out-of-range numbers reach the control clamped; the control's own range
    // then clamps again and writes what it shows.
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

QVariant SessionDialog::sessionDefault(const char* key) const
{
    const CTerminalConfig* config = store();
    const ConfigDocument* defaults = config ? config->sessionDefaults() : nullptr;
    return defaults ? defaults->value(key) : QVariant();
}
