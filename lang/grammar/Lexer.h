#pragma once

#include "app/SpinLock.h"
#include "lang/grammar/ScopePathTable.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

struct GrammarRule;

namespace Lang {

class Language;
class LexingDriver;

// One grammar, read from one ".lexer" file: its rules by key and the scope ids
// that documents of its language write. It does not own its rules (the
// GrammarRuleTable does). Built under the loader mutex; afterwards the rule map
// is read without a lock, the scope ids and the kind cache under their locks.
class Lexer {
public:
    static constexpr uint32_t MaxDerivedRules = 4096;
    // How many scope ids a grammar made from now on holds at most (for tests).
    static std::atomic<uint32_t> scopeIdCapacity;

    explicit Lexer(Language* owner);
    ~Lexer();
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    // The first rule registered under a key keeps it.
    void addRule(const QByteArray& key, GrammarRule* rule);
    GrammarRule* ruleByName(const QByteArray& key) const;
    int ruleCount() const { return rules_.size(); }
    GrammarRule* rootRule() const { return ruleByName(scopeName); }
    // Unique among every grammar the process ever made (addresses are reused).
    uint64_t serial() const { return serial_; }
    // The language whose documents this grammar serves: the includer of a
    // copy, else the owner.
    Language* servedLanguage() const { return includer ? includer : owner; }

    uint32_t scopeIdOf(const QByteArray& path, bool* fellBack = nullptr) { return scopeIds_.idOf(path, fellBack); }
    QByteArray scopePath(uint32_t id) const { return scopeIds_.pathOf(id); }
    bool scopeIdLent(uint32_t id) const { return scopeIds_.isLent(id); }
    uint32_t scopeCount() const { return scopeIds_.count(); }
    // Counts the recycles of scope ids: a cache keyed by scope id or word
    // that saw another epoch starts again.
    uint32_t scopeEpoch() const { return scopeIds_.epoch(); }

    // The drivers whose stores hold this grammar's scope ids, and the gate
    // their task runs hold shared while they lex (recycling holds it alone).
    void addDriver(LexingDriver* driver);
    void removeDriver(LexingDriver* driver);
    std::shared_mutex& lexingGate() { return lexingGate_; }
    // When few ids are left or the ids in use doubled since the last look,
    // no task run of the grammar is lexing and no path got a prefix's id,
    // frees the ids that no driver's store holds. Called at the start and
    // the end of a task run. Marking the ids held walks every word of every
    // store (0.1 s for 100 MB of C): it stops at cancel, freeing nothing, and
    // a run an edit waits for leaves it to a run in the background unless
    // few ids are left.
    void recycleScopeIdsWhenLow(const std::atomic<uint8_t>& cancel, bool editWaits);

    GrammarRule* innermostRule(uint32_t word) const;
    // The scope names of the word's rules, outermost first, one space apart.
    QByteArray scopeNames(uint32_t word) const;
    // 0 none, 1 code, 2 comment, 3 string, of the innermost language.
    int scopeKind(uint32_t word);
    Language* scopeLanguage(uint32_t word) const;
    bool isTokenBoundary(uint32_t word) const;
    // How far before its position a pattern tried on this grammar's text
    // looks at most, in bytes, over the patterns tried so far (INT32_MAX: one
    // with no known bound): what a relex must re-lex past an edit before the
    // words that follow can hold again.
    void noteLookbehind(int32_t bytes);
    int32_t lookbehindMet() const { return lookbehindMet_.load(std::memory_order_acquire); }

    // Counts one more derived rule of this grammar; false once there are enough.
    bool takeDerivedRuleSlot();
    bool hasDerivedRuleRoom() const { return derivedRules_.load(std::memory_order_relaxed) < MaxDerivedRules; }

    QByteArray scopeName;
    Language* owner = nullptr;
    Language* includer = nullptr;
    bool usesBase = false;
    QString fileBaseName;
    std::map<QByteArray, QByteArray> refs;
    // A line whose attempts spent their budget has been reported.
    std::atomic<bool> budgetReported{false};

private:
    QHash<QByteArray, GrammarRule*> rules_;
    ScopePathTable scopeIds_;
    std::mutex driversLock_;
    std::vector<LexingDriver*> drivers_;
    std::shared_mutex lexingGate_;
    // The ids in use at which the next task run looks for ids to free.
    static constexpr uint32_t MinRecycleAt = 1u << 16;
    std::atomic<uint32_t> recycleAt_{MinRecycleAt};
    SpinLock kindLock_;
    std::vector<uint8_t> scopeKinds_;
    const uint64_t serial_;
    std::atomic<uint32_t> derivedRules_{0};
    std::atomic<int32_t> lookbehindMet_{0};
};

} // namespace Lang
