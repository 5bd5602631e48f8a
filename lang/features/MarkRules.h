#pragma once

#include "app/SpinLock.h"
#include "lang/features/ScopeBitmapData.h"
#include "lang/grammar/LanguageRuleSet.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Document;
namespace RegexEngine {
struct re_pattern_buffer;
}

namespace Lang {

class Language;

// The mark rules of a language, read from its ".mark" file: in scopes whose
// selectors they name, a word at the caret is marked only when one rule's
// pattern covers exactly that word. Shared read-only by the documents of the
// language; the scope bitmap locks itself.
class MarkRules : public LanguageRuleSet {
public:
    struct Rule {
        int32_t index = 0;
        std::shared_ptr<RegexEngine::re_pattern_buffer> pattern;
    };

    MarkRules();
    ~MarkRules() override;

    static MarkRules* of(const Language& language);
    // Whether the editor may mark the word [start, end) of a document of the
    // language: the mark rules of the language at the word's start decide.
    static bool wordMayBeMarked(Language& documentLanguage, Document& document, int64_t start, int64_t end);

    // Whether the word may be marked by these rules: true when no rule speaks
    // for its scope, else when the first rule whose scope applies matches
    // exactly the word.
    bool allowsWord(Language& documentLanguage, Document& document, int64_t start, int64_t end);

    std::vector<Rule> rules;
    ScopeSelectorList selectors;

private:
    // Scope ids belong to the main grammar of a document's language, so an
    // embedded language's rules keep their bits per document language.
    std::shared_ptr<ScopeBitmapData> bitmapFor(const Language& documentLanguage);

    SpinLock bitmapsLock_;
    std::map<const Language*, std::shared_ptr<ScopeBitmapData>> bitmaps_;
};

// Reads a ".mark" file into a new rule set and the language's auto-mark
// flag; false (the language keeps what it had) when it does not read.
bool readMarkFile(Language& language, const QString& path);

} // namespace Lang
