/*
 * Creates one language's completion rules and finds them again through the language.
 */
#include "lang/features/Complete.h"

#include "lang/features/CompletionRegion.h"
#include "lang/features/CompletionTrigger.h"
#include "lang/features/ScopeBitmapData.h"
#include "lang/features/WordList.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/ScopeSelector.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/RegexRecord.h"

namespace Lang {

Complete::Complete()
    : triggerBitmaps(std::make_shared<ScopeBitmapData>(false))
{
}

// Defined here because deleting the owned lists, regions and triggers needs their complete types,
// which the header only declares.
Complete::~Complete() = default;

Complete* Complete::of(const Language* language)
{
    return language ? static_cast<Complete*>(language->ruleSet(Language::CompleteRules)) : nullptr;
}

} // namespace Lang
