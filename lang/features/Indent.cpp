/*
 * Sets up the state words that indentation runs refer to and answers small queries on a language's
 * indentation rules.
 */
#include "lang/features/Indent.h"

#include "lang/grammar/Language.h"

namespace Lang {

Indent::Indent()
{
    states.idOf(0);
    plainState = states.idOf(PlainWord) << 2;
}

Indent::~Indent() = default;

Indent* Indent::of(const Language& language)
{
    return static_cast<Indent*>(language.ruleSet(Language::IndentRules));
}

uint32_t Indent::plainRunValue(int languageIndex)
{
    if (languageIndex == 0)
        return plainState;
    // Two low bits stay free below the id; index 2 interns the word 0x2000002.
    return states.idOf(static_cast<uint32_t>(languageIndex & 0x1F) | PlainWord) << 2;
}

bool Indent::hasNonMaskItem() const
{
    for (const auto& item : items) {
        if (item->kind != IndentMask)
            return true;
    }
    return false;
}

} // namespace Lang
