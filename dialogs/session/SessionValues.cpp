/*
 * Reads session members leniently, so that a number or a flag stored as text still counts. Both
 * readers look the member up, convert it by way of a double and return nothing when it is absent
 * or unusable, which leaves the fallback to the caller. They never change the session.
 */
#include "dialogs/session/SessionValues.h"

#include <QString>
#include <json/value.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace SessionValues {
namespace {

// The result points into the session and holds only as long as that member does.
const Json::Value* memberOf(const Json::Value& session, const char* key)
{
    return session.isObject() ? session.find(key, key + std::strlen(key)) : nullptr;
}

// Numbers and numeric texts alike, as a double; absent for anything else.
std::optional<double> numberOf(const Json::Value& member)
{
    if (member.isInt64())
        return double(member.asInt64());
    if (member.isUInt64())
        return double(member.asUInt64());
    if (member.isDouble())
        return member.asDouble();
    if (member.isString()) {
        bool ok = false;
        // Blanks around the number are allowed, so " 24 " gives 24. Qt also accepts "nan" here,
        // which is why both readers test for it.
        const double value = QString::fromStdString(member.asString()).trimmed().toDouble(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> readInt(const Json::Value& session, const char* key)
{
    const Json::Value* member = memberOf(session, key);
    if (!member || member->isBool())
        return std::nullopt;
    const std::optional<double> value = numberOf(*member);
    if (!value || std::isnan(*value))
        return std::nullopt;
    // Out-of-range numbers reach the control clamped; the control's own range
    // then clamps again and writes what it shows.
    if (*value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (*value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // The limits were dealt with above because converting an out-of-range double to int is
    // undefined. The fraction is cut towards zero: 80.9 gives 80.
    return int(*value);
}

std::optional<bool> readBool(const Json::Value& session, const char* key)
{
    const Json::Value* member = memberOf(session, key);
    if (!member)
        return std::nullopt;
    if (member->isBool())
        return member->asBool();
    if (member->isString()) {
        const QString text = QString::fromStdString(member->asString()).trimmed();
        // Letter case counts: "True" is no match, fails as a number too and ends as absent. "0"
        // gives false and "1" true by way of numberOf.
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return text == QLatin1String("true");
    }
    const std::optional<double> value = numberOf(*member);
    if (!value || std::isnan(*value))
        return std::nullopt;
    return *value != 0;
}

} // namespace SessionValues
