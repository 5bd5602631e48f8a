#pragma once

namespace Lang {

// A rule set that the language features read from one companion file of a
// language folder (completion, folds, indentation, marks, outline, pairs,
// snippets). The language owns it and knows nothing else of it; the features
// layer casts it back to its own class.
class LanguageRuleSet {
public:
    LanguageRuleSet() = default;
    virtual ~LanguageRuleSet();
    LanguageRuleSet(const LanguageRuleSet&) = delete;
    LanguageRuleSet& operator=(const LanguageRuleSet&) = delete;
};

} // namespace Lang
