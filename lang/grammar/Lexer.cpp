#include "lang/grammar/Lexer.h"

#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/LexingDriver.h"
#include "lang/grammar/ScopeRuleCursor.h"

#include <algorithm>

#include <atomic>
#include <vector>

namespace {

uint64_t nextLexerSerial()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

bool startsWithAsciiCaseless(const QByteArray& text, const char* prefix)
{
    for (int i = 0; prefix[i]; ++i) {
        if (i >= text.size())
            return false;
        char a = text[i];
        char b = prefix[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

int kindOfName(const QByteArray& name, int kind)
{
    if (startsWithAsciiCaseless(name, "comment."))
        return 2;
    if (startsWithAsciiCaseless(name, "string."))
        return 3;
    return kind == 0 ? 1 : kind;
}

std::vector<GrammarRule*> rulesOfWord(const Lang::Lexer* grammar, uint32_t word)
{
    std::vector<GrammarRule*> rules;
    ScopeRuleCursor cursor(grammar, word);
    while (cursor.hasNext())
        rules.push_back(cursor.next());
    return rules;
}

// Whether the rule's content names the text: the rule after it is no capture
// rule, or, last on the path, the text is its content.
bool contentApplies(const std::vector<GrammarRule*>& rules, size_t i, int mode)
{
    if (i + 1 < rules.size())
        return !rules[i + 1] || rules[i + 1]->isStandalone();
    return mode == 2;
}

} // namespace

namespace Lang {

std::atomic<uint32_t> Lexer::scopeIdCapacity{ScopePathTable::DefaultCapacity};

Lexer::Lexer(Language* owner)
    : owner(owner), scopeIds_(scopeIdCapacity.load(std::memory_order_relaxed)), serial_(nextLexerSerial())
{
}

Lexer::~Lexer() = default;

void Lexer::addRule(const QByteArray& key, GrammarRule* rule)
{
    if (!rules_.contains(key))
        rules_.insert(key, rule);
}

GrammarRule* Lexer::ruleByName(const QByteArray& key) const
{
    return rules_.value(key, nullptr);
}

GrammarRule* Lexer::innermostRule(uint32_t word) const
{
    GrammarRule* last = nullptr;
    ScopeRuleCursor cursor(this, word);
    while (cursor.hasNext())
        last = cursor.next();
    return last;
}

QByteArray Lexer::scopeNames(uint32_t word) const
{
    QByteArray names;
    const std::vector<GrammarRule*> rules = rulesOfWord(this, word);
    const int mode = static_cast<int>((word >> 1) & 3);
    auto append = [&names](const QByteArray& name) {
        if (name.isEmpty())
            return;
        if (!names.isEmpty())
            names += ' ';
        names += name;
    };
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!rules[i])
            continue;
        append(rules[i]->name);
        if (contentApplies(rules, i, mode))
            append(rules[i]->contentName);
    }
    return names;
}

int Lexer::scopeKind(uint32_t word)
{
    if (word < 8)
        return 0;
    const uint32_t id = word >> 3;
    {
        SpinLockGuard guard(kindLock_);
        if (id < scopeKinds_.size() && scopeKinds_[id] != 0)
            return scopeKinds_[id];
    }
    const std::vector<GrammarRule*> rules = rulesOfWord(this, word);
    const int mode = static_cast<int>((word >> 1) & 3);
    int kind = 0;
    Language* previous = nullptr;
    for (size_t i = 0; i < rules.size(); ++i) {
        const GrammarRule* rule = rules[i];
        if (!rule)
            continue;
        Language* language = rule->grammar ? rule->grammar->servedLanguage() : nullptr;
        if (i > 0 && language != previous)
            kind = 0;
        previous = language;
        kind = kindOfName(rule->name, kind);
        if (contentApplies(rules, i, mode) && !rule->contentName.isEmpty())
            kind = kindOfName(rule->contentName, kind);
    }
    SpinLockGuard guard(kindLock_);
    if (scopeKinds_.size() <= id)
        scopeKinds_.resize(id + 1, 0);
    scopeKinds_[id] = static_cast<uint8_t>(kind);
    return kind;
}

Language* Lexer::scopeLanguage(uint32_t word) const
{
    if (word < 8)
        return servedLanguage();
    // A grammar that embeds another language often lexes that language's
    // text with rules of its own (a script's comments and blanks) inside one
    // that names the text by the embedded language's scope, so the
    // innermost rule that belongs to another language or names one decides.
    const std::vector<GrammarRule*> rules = rulesOfWord(this, word);
    const int mode = static_cast<int>((word >> 1) & 3);
    for (size_t i = rules.size(); i-- > 0;) {
        const GrammarRule* rule = rules[i];
        if (!rule || !rule->grammar)
            continue;
        Language* language = rule->grammar->servedLanguage();
        if (language != servedLanguage())
            return language;
        if (!language)
            continue;
        if (contentApplies(rules, i, mode)) {
            if (Language* named = language->dependencyNamedIn(rule->contentName))
                return named;
        }
        if (Language* named = language->dependencyNamedIn(rule->name))
            return named;
    }
    return servedLanguage();
}

bool Lexer::isTokenBoundary(uint32_t word) const
{
    const std::vector<GrammarRule*> rules = rulesOfWord(this, word);
    const int innermostMode = static_cast<int>((word >> 1) & 3);
    for (size_t i = 0; i < rules.size(); ++i) {
        const GrammarRule* rule = rules[i];
        if (!rule || !rule->isStandalone())
            return false;
        const int mode = i + 1 == rules.size() ? innermostMode : 2;
        if (mode == 1 || mode == 3) {
            if (rule->capturesFor(mode))
                return false;
        }
    }
    return true;
}

void Lexer::noteLookbehind(int32_t bytes)
{
    int32_t met = lookbehindMet_.load(std::memory_order_relaxed);
    while (bytes > met && !lookbehindMet_.compare_exchange_weak(met, bytes, std::memory_order_acq_rel)) {
    }
}

void Lexer::addDriver(LexingDriver* driver)
{
    std::lock_guard<std::mutex> guard(driversLock_);
    drivers_.push_back(driver);
}

void Lexer::removeDriver(LexingDriver* driver)
{
    std::lock_guard<std::mutex> guard(driversLock_);
    drivers_.erase(std::remove(drivers_.begin(), drivers_.end(), driver), drivers_.end());
    if (drivers_.empty())
        scopeIds_.forgetLentPrefixIds();
}

void Lexer::recycleScopeIdsWhenLow(const std::atomic<uint8_t>& cancel, bool editWaits)
{
    // Room for what a task run of ordinary edits adds, with a margin. An
    // edit that opens a frame in a big file (a parenthesis in 100 MB of C)
    // gives all the text after it paths of its own: the ids of the old ones
    // are freed once the ids in use doubled since they were last counted,
    // not only when the table runs low. Those can wait for the run after
    // the edit, off the edit's thread.
    const uint32_t inUse = scopeIds_.capacity() - scopeIds_.room();
    const bool low = scopeIds_.room() < scopeIds_.capacity() / 8;
    if ((!low && (editWaits || inUse < recycleAt_.load(std::memory_order_relaxed))) || scopeIds_.lentPrefixIds())
        return;
    // Another document lexing holds ids in its frames that no store shows yet.
    std::unique_lock<std::shared_mutex> gate(lexingGate_, std::try_to_lock);
    if (!gate.owns_lock())
        return;
    std::vector<bool> live(scopeIds_.count(), false);
    {
        std::lock_guard<std::mutex> guard(driversLock_);
        for (LexingDriver* driver : drivers_) {
            if (!driver->markLiveScopeIds(live, cancel))
                return;
        }
    }
    const uint32_t freed = scopeIds_.recycle(live);
    recycleAt_.store(std::max(2 * (inUse - freed), MinRecycleAt), std::memory_order_relaxed);
    if (freed == 0)
        return;
    SpinLockGuard guard(kindLock_);
    std::fill(scopeKinds_.begin(), scopeKinds_.end(), 0);
}

bool Lexer::takeDerivedRuleSlot()
{
    uint32_t count = derivedRules_.load(std::memory_order_relaxed);
    while (count < MaxDerivedRules) {
        if (derivedRules_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

} // namespace Lang
