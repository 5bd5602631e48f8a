/*
 * Reads typed members of a rule file's JSON objects, with member as the shared lookup. Unlike a
 * missing member, a present null comes back as a value, and the readers differ on it: text rejects
 * it, flag takes it as false. These two and scopeText return just a bool, so reporting is left to
 * the caller through dropped; array reports by itself.
 */
#include "lang/features/RuleJson.h"

#include "lang/grammar/GrammarDiagnostics.h"

#include <json/value.h>

#include <cstring>

namespace RuleJson {

const Json::Value* member(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return nullptr;
    return object.find(key, key + std::strlen(key));
}

bool text(const Json::Value& object, const char* key, QByteArray* out)
{
    const Json::Value* value = member(object, key);
    if (!value)
        return true;
    if (!value->isString())
        return false;
    *out = QByteArray::fromStdString(value->asString());
    return true;
}

bool flag(const Json::Value& object, const char* key, bool* out)
{
    const Json::Value* value = member(object, key);
    if (!value)
        return true;
    // Tested before isBool, which is false for null and would reject the member.
    if (value->isNull()) {
        *out = false;
        return true;
    }
    if (!value->isBool())
        return false;
    *out = value->asBool();
    return true;
}

bool scopeText(const Json::Value& object, QByteArray* out)
{
    const Json::Value* value = member(object, "scope");
    // An earlier value does not survive here, in contrast to text and flag: a missing scope yields
    // an empty text.
    out->clear();
    if (!value)
        return true;
    if (value->isString()) {
        *out = QByteArray::fromStdString(value->asString());
        return true;
    }
    if (!value->isArray())
        return false;
    for (Json::ArrayIndex i = 0; i < value->size(); ++i) {
        const Json::Value& element = (*value)[i];
        if (!element.isString()) {
            // Parts before the bad one were already appended: ["a", 1] would otherwise leave "a"
            // behind.
            out->clear();
            return false;
        }
        if (i > 0)
            out->append(',');
        out->append(QByteArray::fromStdString(element.asString()));
    }
    return true;
}

const Json::Value* array(const Json::Value& object, const char* key, const QString& file)
{
    const Json::Value* value = member(object, key);
    if (!value)
        return nullptr;
    if (!value->isArray()) {
        dropped(file, QString::fromLatin1(key), QStringLiteral("not an array"));
        return nullptr;
    }
    return value;
}

void dropped(const QString& file, const QString& element, const QString& why)
{
    grammarDiagnostic(file, QStringLiteral("%1 left out: %2").arg(element, why));
}

} // namespace RuleJson
