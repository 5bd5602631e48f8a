/*
 * Owns grammar rules and hands them out by index, or by a text key for rules derived under other
 * names. A derived rule is looked up by key and made only when that fails, then stored in both the
 * list and the map, which therefore change together under the one spin lock. Callers that run late
 * at exit must expect instance to return null.
 */
#include "lang/grammar/GrammarRuleTable.h"

#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/Lexer.h"

#include <atomic>
#include <string>

namespace {

std::atomic<bool> ruleTableGone{false};

} // namespace

GrammarRuleTable* GrammarRuleTable::instance()
{
    if (ruleTableGone.load(std::memory_order_acquire))
        return nullptr;
    static GrammarRuleTable table;
    return &table;
}

GrammarRuleTable::GrammarRuleTable()
{
    // Fills slot 0, so the first rule added gets index 1 and ruleAt(0) gives null.
    rules_.push_back(nullptr);
    derived_.max_load_factor(1.0f);
}

GrammarRuleTable::~GrammarRuleTable()
{
    ruleTableGone.store(true, std::memory_order_release);
    SpinLockGuard guard(lock_);
    // A base rule may go before the rules derived from it, since their destructor leaves the
    // shared body alone.
    for (GrammarRule* rule : rules_)
        delete rule;
    rules_.clear();
    derived_.clear();
}

void GrammarRuleTable::add(GrammarRule* rule)
{
    SpinLockGuard guard(lock_);
    rule->index = static_cast<uint32_t>(rules_.size());
    rules_.push_back(rule);
}

GrammarRule* GrammarRuleTable::ruleAt(uint32_t index)
{
    SpinLockGuard guard(lock_);
    return index < rules_.size() ? rules_[index] : nullptr;
}

uint32_t GrammarRuleTable::size()
{
    SpinLockGuard guard(lock_);
    return static_cast<uint32_t>(rules_.size());
}

// With serial 7, name a and content name b the key is 7&a&b; without a grammar it is &a&b.
std::string GrammarRuleTable::derivedKey(const GrammarRule* rule, const QByteArray& name,
                                        const QByteArray& contentName)
{
    // Rules of one grammar share a derived rule by name; another grammar's
    // has its own patterns and grammar (which may be gone by now).
    std::string key = rule->grammar ? std::to_string(rule->grammar->serial()) : std::string();
    key += '&';
    key.append(name.constData(), static_cast<size_t>(name.size()));
    key += '&';
    key.append(contentName.constData(), static_cast<size_t>(contentName.size()));
    return key;
}

GrammarRule* GrammarRuleTable::knownDerivedRule(GrammarRule* rule, const QByteArray& name,
                                               const QByteArray& contentName, bool& room)
{
    const std::string key = derivedKey(rule, name, contentName);
    SpinLockGuard guard(lock_);
    room = rule->grammar && rule->grammar->hasDerivedRuleRoom();
    const auto found = derived_.find(key);
    return found != derived_.end() ? found->second : nullptr;
}

GrammarRule* GrammarRuleTable::derivedRule(GrammarRule* rule, const QByteArray& name, const QByteArray& contentName,
                                          bool counted)
{
    std::string key = derivedKey(rule, name, contentName);
    SpinLockGuard guard(lock_);
    const auto found = derived_.find(key);
    // Returned before a slot is taken, so known names cost nothing of the grammar's share.
    if (found != derived_.end())
        return found->second;
    // Every distinct tag name of a document would otherwise stay a rule for good.
    if (counted && rule->grammar && !rule->grammar->takeDerivedRuleSlot())
        return nullptr;
    auto* made = new GrammarRule;
    // Derived keeps the new rule's destructor off the borrowed body. NameHasCaptures goes because
    // the names passed in replace the base rule's.
    made->flags.store((rule->flags.load(std::memory_order_relaxed) | GrammarRule::Derived) &
                          ~uint32_t(GrammarRule::NameHasCaptures),
                      std::memory_order_relaxed);
    made->name = name;
    made->contentName = contentName;
    made->regex = rule->regex;
    made->body = rule->body;
    made->grammar = rule->grammar;
    // Numbered here because add would take the lock this call already holds.
    made->index = static_cast<uint32_t>(rules_.size());
    rules_.push_back(made);
    derived_.emplace(std::move(key), made);
    return made;
}
