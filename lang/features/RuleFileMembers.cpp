/*
 * Reads members of a JSON element with a type check and reports mismatches to the grammar
 * diagnostics. The lookups go through ruleMember, which folds absent and null into one case; the
 * scalar readers treat that case as success and leave the output alone, so a caller sets its
 * defaults first and then tests for false.
 */
#include "lang/features/RuleFileMembers.h"

#include "lang/grammar/GrammarDiagnostics.h"
#include "lang/grammar/ScopeSelector.h"

#include <json/value.h>

#include <cstring>

namespace {

const Json::Value* ruleMember(const Json::Value& element, const char* key)
{
    // Checked first because jsoncpp's find raises an error on a value that is neither an object
    // nor null.
    if (!element.isObject())
        return nullptr;
    const Json::Value* value = element.find(key, key + std::strlen(key));
    return value && !value->isNull() ? value : nullptr;
}

bool ruleMemberTypeError(const QString& file, const char* key, const char* expected)
{
    RuleFileMembers::report(file, QStringLiteral("\"%1\" is not %2; element dropped")
                                      .arg(QString::fromUtf8(key), QString::fromUtf8(expected)));
    // The constant false lets a reader report and fail in one return statement.
    return false;
}

} // namespace

void RuleFileMembers::report(const QString& file, const QString& text)
{
    grammarDiagnostic(file, text);
}

bool RuleFileMembers::readString(const Json::Value& element, const char* key, QByteArray* out, const QString& file)
{
    const Json::Value* value = ruleMember(element, key);
    if (!value)
        return true;
    if (!value->isString())
        return ruleMemberTypeError(file, key, "a string");
    *out = QByteArray::fromStdString(value->asString());
    return true;
}

bool RuleFileMembers::readBool(const Json::Value& element, const char* key, bool* out, const QString& file)
{
    const Json::Value* value = ruleMember(element, key);
    if (!value)
        return true;
    if (!value->isBool())
        return ruleMemberTypeError(file, key, "true or false");
    *out = value->asBool();
    return true;
}

bool RuleFileMembers::readInt(const Json::Value& element, const char* key, int* out, const QString& file)
{
    const Json::Value* value = ruleMember(element, key);
    if (!value)
        return true;
    // isInt goes by value, not spelling: 3.0 passes, while 3.5 and numbers outside the int range
    // do not.
    if (!value->isInt())
        return ruleMemberTypeError(file, key, "a whole number");
    *out = value->asInt();
    return true;
}

bool RuleFileMembers::readScopeText(const Json::Value& element, QByteArray* out, const QString& file)
{
    const Json::Value* value = ruleMember(element, "scope");
    if (!value)
        return true;
    if (value->isString()) {
        *out = QByteArray::fromStdString(value->asString());
        return true;
    }
    if (!value->isArray())
        return ruleMemberTypeError(file, "scope", "a string or an array of strings");
    // Joined in a local, so a bad part halfway through leaves the caller's text untouched.
    QByteArray text;
    for (Json::ArrayIndex i = 0; i < value->size(); ++i) {
        const Json::Value& part = (*value)[i];
        if (!part.isString())
            return ruleMemberTypeError(file, "scope", "a string or an array of strings");
        // ["a", "b"] becomes "a,b"; an empty array gives an empty text, which selectorOf turns
        // into null.
        if (i > 0)
            text += ',';
        text += QByteArray::fromStdString(part.asString());
    }
    *out = text;
    return true;
}

const Json::Value* RuleFileMembers::object(const Json::Value& element, const char* key, const QString& file)
{
    const Json::Value* value = ruleMember(element, key);
    // A wrong type costs just this member: the caller gets null as if it were absent and is not
    // told to drop the element.
    if (value && !value->isObject()) {
        report(file, QStringLiteral("\"%1\" is not an object; ignored").arg(QString::fromUtf8(key)));
        return nullptr;
    }
    return value;
}

const Json::Value* RuleFileMembers::array(const Json::Value& element, const char* key, const QString& file)
{
    const Json::Value* value = ruleMember(element, key);
    if (value && !value->isArray()) {
        report(file, QStringLiteral("\"%1\" is not an array; ignored").arg(QString::fromUtf8(key)));
        return nullptr;
    }
    return value;
}

std::unique_ptr<ScopeSelector> RuleFileMembers::selectorOf(const QByteArray& text)
{
    return text.isEmpty() ? nullptr : std::make_unique<ScopeSelector>(text);
}
