#pragma once

#include "lang/features/ScopeBitmapContainer.h"
#include "lang/grammar/LanguageRuleSet.h"

#include <memory>
#include <vector>

class ScopeBitmapData;
class ScopeSelector;
struct CompletionRegion;
struct CompletionTrigger;
struct WordList;

namespace Lang {

// The completion rules of one language, read from its ".complete" file
// (CompleteFileReader): the regions that pick completable tokens out of the
// text, the triggers that open a list before the caret, and the word lists.
// Built once per language load and read-only afterwards, except the scope
// bits cached in the two bitmap stores. Owned by the language; every document
// of the language shares it.
//
// The base's bitmaps (no lock of their own) hold the regions' scope tests and
// are computed only by the completion passes; triggerBitmaps takes its own
// lock, since the list builder computes it on the GUI thread.
class Complete : public LanguageRuleSet, public ScopeBitmapContainer {
public:
    // Region indexes plus 2 must fit the engine's 9-bit region field.
    static constexpr int MaxRegions = 510;
    static constexpr int MaxTriggers = 512;

    Complete();
    ~Complete() override;

    // The rules of the language, or null.
    static Complete* of(const Language* language);

    // Every list read, top-level lists first, then each region's own.
    std::vector<std::unique_ptr<WordList>> lists;
    std::vector<std::unique_ptr<CompletionRegion>> regions;
    std::vector<std::unique_ptr<CompletionTrigger>> triggers;
    // Parallel to regions and triggers; null where the rule has no "scope".
    std::vector<std::unique_ptr<ScopeSelector>> regionScopes;
    std::vector<std::unique_ptr<ScopeSelector>> triggerScopes;
    std::shared_ptr<ScopeBitmapData> triggerBitmaps;
};

} // namespace Lang
