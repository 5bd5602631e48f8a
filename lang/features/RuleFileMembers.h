#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class ScopeSelector;
namespace Json {
class Value;
}

// Typed reads of the members of one element of a rule file. Each returns true
// when the member is absent (or null), leaving *out as it was, or holds the
// type asked for; false, with a line in the diagnostic log naming the file and
// the key, when it holds another type: the caller then drops the element.
// Nothing here throws, whatever the file holds.
struct RuleFileMembers {
    static bool readString(const Json::Value& element, const char* key, QByteArray* out, const QString& file);
    static bool readBool(const Json::Value& element, const char* key, bool* out, const QString& file);
    static bool readInt(const Json::Value& element, const char* key, int* out, const QString& file);
    // "scope": a string, or an array of strings joined with ",".
    static bool readScopeText(const Json::Value& element, QByteArray* out, const QString& file);
    // The member as an object or array, or null when absent; a member of
    // another type is reported and reads as null.
    static const Json::Value* object(const Json::Value& element, const char* key, const QString& file);
    static const Json::Value* array(const Json::Value& element, const char* key, const QString& file);
    // The selector of a scope text; null (every scope) for an empty text.
    static std::unique_ptr<ScopeSelector> selectorOf(const QByteArray& text);
    static void report(const QString& file, const QString& text);
};
