/*
 * Turns JSON rule objects into grammar rules, descending through "patterns" and captures. A parent
 * stores the keys of its children, not pointers, and nested rules are registered before the rule
 * that holds them. A finished rule goes both to its grammar and to the GrammarRuleTable. An
 * element that cannot be used is reported and left out, while its siblings are still read.
 */
#include "lang/grammar/GrammarFileReader.h"

#include "lang/grammar/GrammarDiagnostics.h"
#include "lang/grammar/GrammarPatterns.h"
#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/GrammarRuleTable.h"
#include "lang/grammar/Lexer.h"

#include <json/value.h>

#include <cstring>
#include <memory>

namespace {

// A plain integer that relies on the loader mutex. It is never reset, so names stay distinct
// across files.
uint64_t anonymousRuleCounter = 0;

const Json::Value* ruleMember(const Json::Value& object, const char* key)
{
    return object.find(key, key + std::strlen(key));
}

// Reads a string member: true when absent (text stays empty) or a string.
bool readRuleText(const Json::Value& object, const char* key, QByteArray* text)
{
    const Json::Value* value = ruleMember(object, key);
    if (!value)
        return true;
    // A member present as null is no string either and gives false.
    if (!value->isString())
        return false;
    *text = QByteArray::fromStdString(value->asString());
    return true;
}

// A decimal group number of at least 0, or -1.
int32_t captureGroupNumber(const std::string& key)
{
    // Nine digits at most keep the number within int32_t: 999999999 still fits. "12" is read as 1,
    // then 1 * 10 + 2.
    if (key.empty() || key.size() > 9)
        return -1;
    int32_t number = 0;
    for (const char c : key) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace

GrammarFileReader::GrammarFileReader(Lang::Lexer* grammar, const QString& file)
    : grammar_(grammar), file_(file)
{
}

QByteArray GrammarFileReader::nextRuleName()
{
    return "^" + QByteArray::number(static_cast<qulonglong>(++anonymousRuleCounter));
}

void GrammarFileReader::drop(const QByteArray& key, const QString& why) const
{
    grammarDiagnostic(file_, QStringLiteral("rule %1 dropped: %2").arg(QString::fromUtf8(key), why));
}

bool GrammarFileReader::readCaptures(const Json::Value& object, const char* key, const char* fallback,
                                     std::vector<std::pair<int32_t, QByteArray>>* out)
{
    const Json::Value* captures = ruleMember(object, key);
    // The fallback is used only when the key is absent; a key of the wrong type is reported below
    // and not replaced.
    if (!captures)
        captures = ruleMember(object, fallback);
    if (!captures)
        return false;
    if (!captures->isObject()) {
        grammarDiagnostic(file_, QStringLiteral("captures that are not an object ignored"));
        return false;
    }
    // Member order is by key, so "10" comes before "2", as the file's readers expect.
    for (auto it = captures->begin(); it != captures->end(); ++it) {
        const int32_t group = captureGroupNumber(it.name());
        if (group < 0)
            continue;
        // A capture is a full rule, so it may hold patterns of its own or be an include.
        const QByteArray name = parseRule(*it, nextRuleName());
        if (!name.isEmpty())
            out->emplace_back(group, name);
    }
    return true;
}

QByteArray GrammarFileReader::parseRule(const Json::Value& value, const QByteArray& key)
{
    if (!value.isObject()) {
        drop(key, QStringLiteral("not an object"));
        return QByteArray();
    }
    // An include takes precedence over the other members. Nothing is registered under the key; the
    // parent stores the reference itself as the child's key.
    if (const Json::Value* include = ruleMember(value, "include")) {
        if (!include->isString()) {
            drop(key, QStringLiteral("\"include\" is not a string"));
            return QByteArray();
        }
        const QByteArray reference = QByteArray::fromStdString(include->asString());
        if (reference == "$base")
            grammar_->usesBase = true;
        return reference;
    }
    QByteArray beginText;
    QByteArray endText;
    QByteArray name;
    QByteArray contentName;
    // "match" excludes "begin" and "end", which are then not even read, so endText stays empty for
    // such a rule.
    const bool hasMatch = ruleMember(value, "match") != nullptr;
    const bool typed = hasMatch ? readRuleText(value, "match", &beginText)
                                : readRuleText(value, "begin", &beginText) && readRuleText(value, "end", &endText);
    if (!typed || !readRuleText(value, "name", &name) || !readRuleText(value, "contentName", &contentName)) {
        drop(key, QStringLiteral("a pattern or name is not a string"));
        return QByteArray();
    }

    auto rule = std::make_unique<GrammarRule>();
    auto body = std::make_unique<GrammarRuleBody>();
    rule->grammar = grammar_;
    uint32_t flags = GrammarRule::InitialFlags;
    if (!beginText.isEmpty() && patternHasGAnchor(beginText))
        flags |= GrammarRule::BeginUsesG;
    if (!endText.isEmpty()) {
        // An end such as "\1" depends on what the begin pattern matched, so its text is kept and
        // not compiled here.
        if (patternHasBackReference(endText))
            body->rawEnd = std::make_unique<QByteArray>(endText);
        if (patternHasGAnchor(endText))
            flags |= GrammarRule::EndUsesG;
    }
    std::string error;
    if (!beginText.isEmpty()) {
        // A failed compilation leaves a null entry, so the next rule with the same text tries
        // again and gets its own error message.
        std::shared_ptr<DeluxeRegex>& shared = beginRegexes_[beginText];
        if (!shared)
            shared = compileRulePattern(beginText, grammar_->refs, GrammarRegexOptions, &error);
        rule->regex = shared;
        rule->pattern = beginText;
    }
    // Skipped after a begin error, so that the message reported below stays that of the begin
    // pattern.
    if (!body->rawEnd && !endText.isEmpty() && error.empty())
        body->endRegex = compileRulePattern(endText, grammar_->refs, GrammarRegexOptions, &error);
    // A "while" pattern beside the end: checked at line starts. One that
    // refers to the begin's groups, or does not compile, leaves the end alone.
    QByteArray whileText;
    if (!hasMatch && !endText.isEmpty() && readRuleText(value, "while", &whileText) && !whileText.isEmpty()
        && error.empty() && !patternHasBackReference(whileText)) {
        // A separate message, because a failing "while" must not make the rule itself count as
        // failed.
        std::string whileError;
        body->whileRegex = compileRulePattern(whileText, grammar_->refs, GrammarRegexOptions, &whileError);
        if (body->whileRegex)
            flags |= GrammarRule::WhileRule;
    }
    if ((!beginText.isEmpty() && !rule->regex) || (!endText.isEmpty() && !body->endRegex && !body->rawEnd)) {
        const QByteArray& failed = !beginText.isEmpty() && !rule->regex ? beginText : endText;
        drop(key, QStringLiteral("its pattern does not compile (%1): %2")
                      .arg(QString::fromStdString(error), QString::fromUtf8(failed.left(160))));
        // The key is returned although no rule is registered under it; the parent then lists a key
        // without a rule. Children have not been parsed yet.
        return key;
    }
    rule->name = name;
    rule->contentName = contentName;
    if (name.contains('$') || contentName.contains('$'))
        flags |= GrammarRule::NameHasCaptures;
    // Accepts true or a non-zero whole number; other values leave the flag unset.
    if (const Json::Value* last = ruleMember(value, "applyEndPatternLast")) {
        if ((last->isBool() && last->asBool()) || (last->isIntegral() && last->asInt64() != 0))
            flags |= GrammarRule::EndPatternLast;
    }

    if (const Json::Value* patterns = ruleMember(value, "patterns")) {
        if (patterns->isArray()) {
            for (Json::ArrayIndex i = 0; i < patterns->size(); ++i) {
                const QByteArray child = parseRule((*patterns)[i], nextRuleName());
                if (!child.isEmpty()) {
                    body->patternKeys.push_back(child);
                    // A rule that names others by key cannot count as linked until those keys are
                    // resolved.
                    flags &= ~uint32_t(GrammarRule::Linked);
                }
            }
        } else {
            grammarDiagnostic(file_, QStringLiteral("\"patterns\" of rule %1 is not an array; ignored")
                                         .arg(QString::fromUtf8(key)));
        }
    }
    // With only "captures" given, a begin/end rule reads it twice, so group 1 appears in both
    // lists under two different anonymous names.
    readCaptures(value, "beginCaptures", "captures", &body->beginCaptureKeys);
    // A "while" rule's end only ever matches empty: its end captures are
    // those of the while match, which falls back to "captures" as well.
    if (!endText.isEmpty())
        readCaptures(value, (flags & GrammarRule::WhileRule) ? "whileCaptures" : "endCaptures", "captures",
                     &body->endCaptureKeys);
    if (!body->beginCaptureKeys.empty() || !body->endCaptureKeys.empty())
        flags &= ~uint32_t(GrammarRule::Linked);
    // A raw end needs the text of the begin's groups, so the flag is set even when no begin
    // capture has a rule.
    if (body->rawEnd || !body->beginCaptureKeys.empty())
        flags |= GrammarRule::BeginCaptures;
    if (!body->endCaptureKeys.empty())
        flags |= GrammarRule::EndCaptures;
    // Relaxed order is enough here: the rule is not reachable from elsewhere until it is
    // registered below.
    rule->flags.store(flags, std::memory_order_relaxed);
    // An empty body is not attached, so body may be null. whileRegex needs no test, as it exists
    // only beside an end pattern.
    if (!body->patternKeys.empty() || !body->beginCaptureKeys.empty() || !body->endCaptureKeys.empty() ||
        body->endRegex || body->rawEnd)
        rule->body = body.release();

    // Checked before registering, so that without a table the rule does not go to the grammar
    // alone.
    GrammarRuleTable* table = GrammarRuleTable::instance();
    if (!table)
        return key;
    GrammarRule* added = rule.release();
    grammar_->addRule(key, added);
    table->add(added);
    return key;
}
