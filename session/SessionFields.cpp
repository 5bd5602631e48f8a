/*
 * Gives single members of a session's JSON object as text, stores them from text and tells whether
 * they exist; the two reads add nothing to the object.
 */
#include "session/SessionFields.h"

#include <json/value.h>

#include <cstring>

namespace SessionFields {

QString text(const Json::Value& session, const char* key)
{
    // JsonCpp's find accepts only an object or null, so arrays and scalars must be turned away
    // first.
    if (!session.isObject())
        return QString();
    const Json::Value* member = session.find(key, key + std::strlen(key));
    if (!member)
        return QString();
    switch (member->type()) {
    case Json::stringValue:
        return QString::fromStdString(member->asString());
    case Json::intValue:
        return QString::number(member->asInt64());
    case Json::uintValue:
        return QString::number(member->asUInt64());
    case Json::realValue:
    case Json::booleanValue:
        return QString::fromStdString(member->asString());
    default:
        return QString();
    }
}

void setText(Json::Value& session, const char* key, const QString& value)
{
    // An absent member is added, and a null session becomes an object.
    session[key] = value.toStdString();
}

bool has(const Json::Value& session, const char* key)
{
    return session.isObject() && session.find(key, key + std::strlen(key)) != nullptr;
}

} // namespace SessionFields
