/*
 * Frees a rule's body unless the rule is derived and only borrows it, and picks its begin or end
 * captures.
 */
#include "lang/grammar/GrammarRule.h"

#include "text/regex/DeluxeRegex.h"

GrammarRule::~GrammarRule()
{
    if (!hasFlag(Derived))
        delete body;
}

const std::vector<CaptureRuleEntry>* GrammarRule::capturesFor(int mode) const
{
    if (!body)
        return nullptr;
    const auto& list = mode == 3 ? body->endCaptureRules : body->beginCaptureRules;
    return list && !list->empty() ? list.get() : nullptr;
}
