/*
 * Steps through the packed rule indexes of one path, fetched once in the constructor, with offset_
 * marking where the next index starts.
 */
#include "lang/grammar/ScopeRuleCursor.h"

#include "lang/grammar/GrammarRuleTable.h"
#include "lang/grammar/Lexer.h"
#include "text/storage/PackedInteger.h"

ScopeRuleCursor::ScopeRuleCursor(const Lang::Lexer* grammar, uint32_t word)
{
    // Words below 8 have id 0, the empty path, so hasNext() is false at once.
    if (grammar && word >= 8)
        path_ = grammar->scopePath(word >> 3);
}

GrammarRule* ScopeRuleCursor::next()
{
    const uint64_t index = readPackedInteger(path_, offset_);
    GrammarRuleTable* table = GrammarRuleTable::instance();
    return table && index <= UINT32_MAX ? table->ruleAt(static_cast<uint32_t>(index)) : nullptr;
}
