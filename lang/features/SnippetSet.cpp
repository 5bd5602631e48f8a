/*
 * Turns a JSON array of snippets into a rule set that a language then owns. Each element is read
 * into a fresh Snippet, checked, and appended to snippets together with its scope selector, so
 * that both vectors stay parallel. A faulty element costs only itself, while a file that cannot be
 * read leaves the previous set in place.
 */
#include "lang/features/SnippetSet.h"

#include "app/JsonFile.h"
#include "lang/features/RuleFileMembers.h"
#include "lang/features/ScopeBitmapData.h"
#include "lang/features/Snippet.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/ScopeSelector.h"

#include <json/value.h>

namespace {

void snippetElementDropped(const QString& file, const QString& element, const QString& why)
{
    RuleFileMembers::report(file, QStringLiteral("%1 left out: %2").arg(element, why));
}

// "template": one string, or an array of strings joined with nothing between
// them (a null element adds nothing). False for any other type.
bool readSnippetTemplate(const Json::Value& element, QByteArray* out)
{
    // JsonCpp's find takes the key as a begin and end pointer, hence the 8 for the length of
    // "template". It expects an object, which the caller has tested first. A missing or null
    // member leaves the output empty and still counts as success.
    const Json::Value* value = element.find("template", "template" + 8);
    if (value && value->isNull())
        return true;
    if (!value)
        return true;
    if (value->isString()) {
        *out = QByteArray::fromStdString(value->asString());
        return true;
    }
    if (!value->isArray())
        return false;
    for (Json::ArrayIndex i = 0; i < value->size(); ++i) {
        const Json::Value& piece = (*value)[i];
        if (piece.isNull())
            continue;
        // Pieces already appended stay in the output; the caller drops the whole snippet on false.
        if (!piece.isString())
            return false;
        out->append(QByteArray::fromStdString(piece.asString()));
    }
    return true;
}

} // namespace

SnippetSet::SnippetSet()
    : snippetBitmaps(std::make_shared<ScopeBitmapData>(false))
{
}

SnippetSet::~SnippetSet() = default;

SnippetSet* SnippetSet::of(const Lang::Language* language)
{
    // The cast is unchecked, so the SnippetRules slot must hold nothing but a SnippetSet.
    return language ? static_cast<SnippetSet*>(language->ruleSet(Lang::Language::SnippetRules)) : nullptr;
}

bool SnippetSet::readSnippetFile(Lang::Language& language, const QString& path)
{
    // Read into a local first, so that a failed read does not touch the set the language already
    // has.
    std::unique_ptr<SnippetSet> set;
    if (!readSnippetFile(set, path))
        return false;
    language.setRuleSet(Lang::Language::SnippetRules, std::move(set));
    return true;
}

bool SnippetSet::readSnippetFile(std::unique_ptr<SnippetSet>& slot, const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root))
        return false;
    // Replaces and destroys the set the slot held before, so pointers into the old one end here.
    slot = std::make_unique<SnippetSet>();
    SnippetSet& set = *slot;
    if (!root.isArray()) {
        snippetElementDropped(path, QStringLiteral("the whole file"), QStringLiteral("not an array"));
        return true;
    }
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
        const Json::Value& element = root[i];
        auto snippet = std::make_unique<Snippet>();
        QByteArray scope;
        if (!element.isObject() || !RuleFileMembers::readString(element, "trigger", &snippet->trigger, path) ||
            !readSnippetTemplate(element, &snippet->templateText) || !RuleFileMembers::readString(element, "name", &snippet->name, path) ||
            !RuleFileMembers::readScopeText(element, &scope, path)) {
            snippetElementDropped(path, QStringLiteral("snippet %1").arg(i),
                              QStringLiteral("not an object, or a member has the wrong type"));
            continue;
        }
        // Left out without a report, unlike the wrong types above: an absent template arrives here
        // as an empty text.
        if (snippet->trigger.isEmpty() || snippet->templateText.isEmpty())
            continue;
        // The position among the kept snippets, not the one in the file: if the second of three
        // elements is left out, the third gets index 1. Its selector is pushed in the same step
        // and so has the same position.
        snippet->index = static_cast<int32_t>(set.snippets.size());
        set.snippets.push_back(std::move(snippet));
        set.snippetScopes.push_back(scope.isEmpty() ? nullptr : std::make_unique<ScopeSelector>(scope));
    }
    return true;
}
