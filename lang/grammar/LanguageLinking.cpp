// Linking grammar rules: include references resolved within a grammar, to the
// language's own or the document language's main grammar, and to other
// languages, which are loaded on demand.

#include "lang/grammar/Language.h"

#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/LanguageDirectory.h"
#include "lang/grammar/Lexer.h"
#include "lang/grammar/SharedPrefixGates.h"

#include <QFileInfo>

#include <algorithm>

namespace {

bool startsWithScopePrefix(const QByteArray& text)
{
    const QByteArray lower = text.left(7).toLower(); // ASCII only, whatever the locale
    return lower.startsWith("source.") || lower.startsWith("text.");
}

} // namespace

namespace Lang {

void Language::linkRule(GrammarRule* rule)
{
    if (!rule)
        return;
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    if (rule->hasFlag(GrammarRule::Linked | GrammarRule::Linking))
        return;
    // Marked before the work, so that a rule reached again while linking is
    // left alone; linked only after it, since lexers on other threads read
    // the rule without the mutex once they see it linked.
    rule->flags.fetch_or(GrammarRule::Linking, std::memory_order_acq_rel);
    if (rule->body) {
        std::vector<GrammarRule*> containers;
        LinkedPatterns linked;
        linkPatterns(rule, rule->grammar, rule->body->patternKeys, &containers, &linked);
        rule->body->childGates = sharedPrefixGates(rule->body->children);
        linkCaptures(rule, 0);
        linkCaptures(rule, 1);
    }
    rule->flags.fetch_or(GrammarRule::Linked, std::memory_order_acq_rel);
}

std::atomic<uint64_t> Language::siblingComparisons{0};

bool Language::SamePattern::operator()(const DeluxeRegex* a, const DeluxeRegex* b) const
{
    siblingComparisons.fetch_add(1, std::memory_order_relaxed);
    return a == b;
}

void Language::linkPatterns(GrammarRule* rule, Lexer* grammar, const std::vector<QByteArray>& keys,
                            std::vector<GrammarRule*>* containers, LinkedPatterns* linked)
{
    for (const QByteArray& key : keys) {
        std::vector<GrammarRule*> seen;
        GrammarRule* target = resolveInclude(grammar, key);
        if (!target || patternsAllMissing(target, seen))
            continue;
        if (target->regex) {
            // A later sibling with the same begin pattern is tried only where
            // the earlier one failed, at the same position and \G: it never matches.
            if (!linked->insert(target->regex.get()).second)
                continue;
            rule->body->children.push_back(target);
            uint32_t set = GrammarRule::HasChildren;
            if (target->hasFlag(GrammarRule::BeginUsesG))
                set |= GrammarRule::ChildUsesG;
            rule->flags.fetch_or(set, std::memory_order_acq_rel);
        } else if (target->body) {
            // Containers that include each other end here: each is flattened once per path.
            if (std::find(containers->begin(), containers->end(), target) != containers->end())
                continue;
            containers->push_back(target);
            linkPatterns(rule, target->grammar, target->body->patternKeys, containers, linked);
            containers->pop_back();
        }
    }
}

bool Language::patternsAllMissing(GrammarRule* rule, std::vector<GrammarRule*>& seen)
{
    // A match rule stands by its pattern alone.
    if (!rule->body || rule->body->patternKeys.empty() || (rule->regex && !rule->hasEndPattern()))
        return false;
    if (rule->hasFlag(GrammarRule::MissingKnown))
        return rule->hasFlag(GrammarRule::PatternsMissing);
    // A rule met again on the way is there (it includes itself).
    if (std::find(seen.begin(), seen.end(), rule) != seen.end())
        return false;
    seen.push_back(rule);
    bool missing = true;
    for (const QByteArray& key : rule->body->patternKeys) {
        if (!includeMissing(rule->grammar, key, seen)) {
            missing = false;
            break;
        }
    }
    seen.pop_back();
    // Asked once per rule (under the loader mutex): a rule is linked into every parent that includes it.
    rule->flags.fetch_or(GrammarRule::MissingKnown | (missing ? GrammarRule::PatternsMissing : 0),
                         std::memory_order_acq_rel);
    return missing;
}

bool Language::includeMissing(Lexer* grammar, const QByteArray& reference, std::vector<GrammarRule*>& seen)
{
    if (!grammar)
        return true;
    if (reference == "$base" || reference == "$self")
        return false;
    Lexer* target = grammar;
    QByteArray key = reference;
    if (startsWithScopePrefix(reference)) {
        const int hash = reference.indexOf('#');
        const QByteArray scope = hash < 0 ? reference : reference.left(hash);
        key = hash < 0 ? reference : reference.mid(hash + 1);
        target = nullptr;
        for (const auto& own : grammars_) {
            if (own->scopeName == scope)
                target = own.get();
        }
        if (!target)
            return !allLanguages || !allLanguages->hasLanguage(scope);
    }
    if (key.startsWith('#'))
        key.remove(0, 1);
    GrammarRule* rule = target->ruleByName(key);
    return !rule || patternsAllMissing(rule, seen);
}

void Language::linkCaptures(GrammarRule* rule, int side)
{
    const auto& keys = side == 0 ? rule->body->beginCaptureKeys : rule->body->endCaptureKeys;
    auto& list = side == 0 ? rule->body->beginCaptureRules : rule->body->endCaptureRules;
    for (const auto& entry : keys) {
        if (entry.second.isEmpty())
            continue;
        GrammarRule* target = resolveInclude(rule->grammar, entry.second);
        if (!target)
            continue;
        const uint32_t group = static_cast<uint32_t>(std::min(entry.first, 15));
        uint32_t flags = target->flags.load(std::memory_order_relaxed);
        flags = (flags & ~uint32_t(GrammarRule::GroupMask | GrammarRule::Standalone)) | group;
        target->flags.store(flags, std::memory_order_release);
        if (!list)
            list = std::make_unique<std::vector<CaptureRuleEntry>>();
        list->emplace_back(entry.first, target);
    }
    // Files list groups by key text ("10" before "2"); enclosing groups must come first.
    if (list)
        std::stable_sort(list->begin(), list->end(),
                         [](const CaptureRuleEntry& a, const CaptureRuleEntry& b) { return a.first < b.first; });
}

void Language::addDependency(Language* language)
{
    if (std::find(dependencies.begin(), dependencies.end(), language) != dependencies.end())
        return;
    dependencies.push_back(language);
    embedded.push_back(language);
}

GrammarRule* Language::resolveInclude(Lexer* grammar, const QByteArray& reference)
{
    if (!grammar)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    QByteArray text = reference;
    Lexer* target = grammar;
    if (text == "$base" || text == "$self") {
        Language* owner = grammar->owner;
        Language* chosen = text == "$base" && owner->catalog == catalog ? this : owner;
        Lexer* main = chosen->mainGrammar();
        if (!main)
            return nullptr;
        text = main->scopeName;
    }
    QByteArray key = text;
    if (startsWithScopePrefix(text)) {
        const int hash = text.indexOf('#');
        const QByteArray scope = hash < 0 ? text : text.left(hash);
        key = hash < 0 ? text : text.mid(hash + 1);
        Lexer* found = nullptr;
        for (const auto& own : grammars_) {
            if (own->scopeName == scope)
                found = own.get();
        }
        if (found) {
            target = found;
        } else if (Language* other = allLanguages ? allLanguages->loadLanguage(scope, this) : nullptr) {
            addDependency(other);
            target = other->mainGrammar();
            if (!target)
                return nullptr;
            if (target->usesBase && target->owner->catalog == catalog) {
                // The other grammar's "$base" must mean this language: it gets a copy of its own.
                const QString path = QStringLiteral("%1/%2.lexer").arg(other->folder, target->fileBaseName);
                std::unique_ptr<Lexer> copy = other->parseGrammar(path);
                if (!copy)
                    return nullptr;
                copy->includer = this;
                target = copy.get();
                grammars_.push_back(std::move(copy));
            }
        }
        if (target->servedLanguage() != this) {
            flags.fetch_or(EmbedsOtherLanguages);
            hasEmbeddedLanguages = true;
        }
    }
    if (key.startsWith('#'))
        key.remove(0, 1);
    return target->ruleByName(key);
}

} // namespace Lang
