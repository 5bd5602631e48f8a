#pragma once

#include "lang/grammar/LanguageRuleSet.h"

#include <QString>

#include <memory>
#include <vector>

class ScopeBitmapData;
class ScopeSelector;
struct Snippet;
namespace Lang {
class Language;
}

// The snippets of one language, read once from its ".snippet" file (editor
// languages only) and shared read-only by every document of the language.
// snippetBitmaps caches, per language index and scope word, which snippets'
// selectors match; it takes its own lock, since completion lists compute it
// on the GUI thread. The bitmaps of the document's language hold the tests of
// the languages it embeds too, under their language indexes.
class SnippetSet : public Lang::LanguageRuleSet {
public:
    SnippetSet();
    ~SnippetSet() override;

    // The snippets of the language, or null.
    static SnippetSet* of(const Lang::Language* language);
    // The language's ".snippet" file into its snippet set (see below).
    static bool readSnippetFile(Lang::Language& language, const QString& path);

    // False when the file is missing or not valid JSON: the slot keeps what it
    // held. Otherwise the slot gets a new set, filled from the file; elements
    // without a trigger or template, or with a member of the wrong type, are
    // left out (the latter with a diagnostic line).
    static bool readSnippetFile(std::unique_ptr<SnippetSet>& slot, const QString& path);

    std::vector<std::unique_ptr<Snippet>> snippets;
    // Parallel to snippets; null where a snippet applies in every scope.
    std::vector<std::unique_ptr<ScopeSelector>> snippetScopes;
    std::shared_ptr<ScopeBitmapData> snippetBitmaps;
};
