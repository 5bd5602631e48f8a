#pragma once

#include "lang/features/IndentItem.h"
#include "lang/features/ScopeBitmapContainer.h"
#include "lang/grammar/LanguageRuleSet.h"
#include "text/storage/Bimap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Lang {

class Language;

// The indentation rules of a language, read from its ".indent" file: the
// items (masks, statements, streams, blocks, branches, tags) whose tokens open
// and close indentation levels, the delimiter settings and the triggers.
// Built once under the loader mutex and shared read-only by the documents of
// the language, except the state map and the two scope-bitmap stores, which
// lock themselves.
class Indent : public LanguageRuleSet, public ScopeBitmapContainer {
public:
    // The state word of plain text of the main language.
    static constexpr uint32_t PlainWord = 0x2000000;

    Indent();
    ~Indent() override;

    static Indent* of(const Language& language);

    // The run value of plain text of a language index.
    uint32_t plainRunValue(int languageIndex);
    bool hasNonMaskItem() const;

    IndentDelimiter delimiter;
    std::vector<std::unique_ptr<IndentItem>> items;
    std::vector<std::unique_ptr<IndentTrigger>> triggers;
    ScopeSelectorList itemScopes;
    ScopeSelectorList triggerScopes;
    Uint32Bimap states;
    uint32_t plainState = 0;
    ScopeBitmapData triggerBitmaps{false};
};

} // namespace Lang
