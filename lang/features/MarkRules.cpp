/*
 * Decides whether the word at a position may be marked, and reads the rules for that from a JSON
 * file. The static check finds the language that owns the word's start, inside an embedded
 * language if need be, and passes the word to that language's rules. These first use a scope
 * bitmap to pick the rules that apply there, then run their patterns over the word. Rules and
 * selectors are filled together while reading and share one numbering, which the bitmap tests rely
 * on.
 */
#include "lang/features/MarkRules.h"

#include "app/JsonFile.h"
#include "lang/features/ProbeRegex.h"
#include "lang/features/RuleFileMembers.h"
#include "lang/features/ScopeBitmapContainer.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/regex/MatchContext.h"
#include "text/regex/RegexFacade.h"

#include <json/value.h>

#include <mutex>

namespace Lang {

namespace {

constexpr unsigned MarkRegexOptions = 0x80A0;

} // namespace

MarkRules::MarkRules() = default;
MarkRules::~MarkRules() = default;

// The cast is unchecked: only a MarkRules object may be stored in this slot. An empty slot gives
// null.
MarkRules* MarkRules::of(const Language& language)
{
    return static_cast<MarkRules*>(language.ruleSet(Language::MarkRules));
}

// Creates the bitmap on first use, keyed by the language's address. The lock covers only the map
// lookup; the caller gets its own shared pointer and works on the bitmap after the lock is
// released.
std::shared_ptr<ScopeBitmapData> MarkRules::bitmapFor(const Language& documentLanguage)
{
    SpinLockGuard guard(bitmapsLock_);
    auto& bitmap = bitmaps_[&documentLanguage];
    if (!bitmap)
        bitmap = std::make_shared<ScopeBitmapData>(false);
    return bitmap;
}

bool MarkRules::wordMayBeMarked(Language& documentLanguage, Document& document, int64_t start, int64_t end)
{
    const uint32_t word = document.styleAt(start);
    Lang::Lexer* grammar = documentLanguage.mainGrammar();
    const int index = languageIndexOfWord(documentLanguage, grammar, word);
    Language* owner = &documentLanguage;
    {
        // The dependency list is read under the loader mutex, which is released before any pattern
        // runs. Index 0, a negative index or one past the list leaves the document's own language
        // as owner.
        std::lock_guard<std::recursive_mutex> guard(Language::loaderMutex());
        if (index > 0 && static_cast<size_t>(index) < documentLanguage.dependencies.size())
            owner = documentLanguage.dependencies[static_cast<size_t>(index)];
    }
    MarkRules* rules = of(*owner);
    return !rules || rules->allowsWord(documentLanguage, document, start, end);
}

bool MarkRules::allowsWord(Language& documentLanguage, Document& document, int64_t start, int64_t end)
{
    const uint32_t word = document.styleAt(start);
    // Without rules, or with bit 0 of the style word clear, the word is allowed before any bitmap
    // or match context is made.
    if (rules.empty() || (word & 1) == 0)
        return true;
    Lexer* grammar = documentLanguage.mainGrammar();
    const int index = languageIndexOfWord(documentLanguage, grammar, word);
    const std::shared_ptr<ScopeBitmapData> bitmap = bitmapFor(documentLanguage);
    if (!bitmap->matches(index, selectors, grammar, word))
        return true;
    std::unique_ptr<MatchContext> context = document.createMatchContext(false, false);
    for (const Rule& rule : rules) {
        if (!bitmap->test(index, static_cast<size_t>(rule.index), word))
            continue;
        // The result is used as a length from start: for the word [10, 14) only 4 allows it. With
        // 3 the sum is 13, and the loop goes on, so a later rule that applies can still allow the
        // word.
        if (start + matchEngineRegex(rule.pattern, *context, start, end) == end)
            return true;
    }
    return false;
}

bool readMarkFile(Language& language, const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || root.isNull())
        return false;
    auto set = std::make_unique<MarkRules>();
    bool autoMark = true;
    // A value that does not read counts as true, whatever was left in the variable.
    if (root.isObject() && !RuleFileMembers::readBool(root, "autoMark", &autoMark, path))
        autoMark = true;
    if (autoMark)
        language.flags.fetch_or(Language::AutoMark);
    else
        language.flags.fetch_and(~static_cast<uint32_t>(Language::AutoMark));
    if (const Json::Value* marks = root.isObject() ? RuleFileMembers::array(root, "marks", path) : nullptr) {
        for (Json::ArrayIndex i = 0; i < marks->size(); ++i) {
            const Json::Value& element = (*marks)[i];
            QByteArray text;
            QByteArray scope;
            // A bad entry is skipped on its own; the entries after it are still read.
            if (!element.isObject() || !RuleFileMembers::readString(element, "match", &text, path) ||
                !RuleFileMembers::readScopeText(element, &scope, path) || text.isEmpty())
                continue;
            MarkRules::Rule rule;
            rule.pattern = compileProbeRegex(text, MarkRegexOptions);
            if (!rule.pattern)
                continue;
            // The index is the position in both rules and selectors, so the two pushes must stay
            // together. Skipped entries use no number: if the second of three fails to compile,
            // the third gets index 1.
            rule.index = static_cast<int32_t>(set->rules.size());
            set->rules.push_back(rule);
            set->selectors.push_back(RuleFileMembers::selectorOf(scope));
        }
    }
    language.setRuleSet(Language::MarkRules, std::move(set));
    return true;
}

} // namespace Lang
