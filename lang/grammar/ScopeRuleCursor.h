#pragma once

#include <QByteArray>

#include <cstdint>

struct GrammarRule;
namespace Lang {
class Lexer;
}

// Reads the rules of a scope word's path, outermost first.
class ScopeRuleCursor {
public:
    ScopeRuleCursor(const Lang::Lexer* grammar, uint32_t word);

    bool hasNext() const { return offset_ < path_.size(); }
    // The next rule; null for an index that names no rule.
    GrammarRule* next();

private:
    QByteArray path_;
    int64_t offset_ = 0;
};
