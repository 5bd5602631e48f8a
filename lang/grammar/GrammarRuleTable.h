#pragma once

#include "app/SpinLock.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct GrammarRule;

// Numbers every grammar rule of the process (index 0 is none) and keeps the
// rules, and the rules derived from them for substituted scope names, until
// exit. Each call takes the table's spin lock for itself.
class GrammarRuleTable {
public:
    // The table, made on first use; null once it was destroyed at exit.
    static GrammarRuleTable* instance();

    // Takes ownership and gives the rule the next index.
    void add(GrammarRule* rule);
    GrammarRule* ruleAt(uint32_t index);
    // The rule with the base rule's pattern, body and grammar under the
    // given names; one per pair of names, whatever the base. Null when a
    // counted rule would pass the base grammar's share of derived rules.
    GrammarRule* derivedRule(GrammarRule* rule, const QByteArray& name, const QByteArray& contentName,
                             bool counted = true);
    // The derived rule made before for the names, else null; `room` tells
    // whether the base grammar may still count one more, read under the same
    // lock, so that a rule missing while there is none will never be made.
    GrammarRule* knownDerivedRule(GrammarRule* rule, const QByteArray& name, const QByteArray& contentName,
                                  bool& room);
    uint32_t size();

    ~GrammarRuleTable();

private:
    GrammarRuleTable();
    static std::string derivedKey(const GrammarRule* rule, const QByteArray& name, const QByteArray& contentName);

    SpinLock lock_;
    std::vector<GrammarRule*> rules_;
    std::unordered_map<std::string, GrammarRule*> derived_;
};
