#pragma once

#include <QString>

namespace Json {
class Value;
}

// Reading the members of a saved session object (a flat JSON object whose
// member names are dotted setting keys) the way every part of the store does.
namespace SessionFields {

// The member as text: a string as it is, a number in decimal, a boolean as
// "true"/"false"; empty when absent, null or not an object.
QString text(const Json::Value& session, const char* key);
void setText(Json::Value& session, const char* key, const QString& value);
bool has(const Json::Value& session, const char* key);

} // namespace SessionFields
