#pragma once

#include <QByteArray>
#include <QString>

namespace Json {
class Value;
}

// Typed members of the language features' rule files. A reader answers false
// for a member of the wrong type, so that the caller drops the element and
// says why in the diagnostic log: a rule file is written by hand and must
// never stop a language from loading, nor throw out of a loader. A missing
// member is not an error: the output keeps the caller's default.
namespace RuleJson {

const Json::Value* member(const Json::Value& object, const char* key);
// A string member.
bool text(const Json::Value& object, const char* key, QByteArray* out);
// A bool member; a present null reads as false.
bool flag(const Json::Value& object, const char* key, bool* out);
// "scope": a string, or an array of strings joined with "," (no spaces added).
// An empty result means no selector: the rule applies in every scope.
bool scopeText(const Json::Value& object, QByteArray* out);
// An array member; null when absent, and when it is not an array (with a
// diagnostic line naming the file and the key).
const Json::Value* array(const Json::Value& object, const char* key, const QString& file);
// One line of the diagnostic log about an element that was left out.
void dropped(const QString& file, const QString& element, const QString& why);

} // namespace RuleJson
