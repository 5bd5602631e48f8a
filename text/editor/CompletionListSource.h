#pragma once

#include <QString>

#include <cstdint>
#include <memory>

struct CompletionItemList;

// What the editor asks of a document's completion engine, beside the
// LanguageEngine queries: the list at the caret (triggers, document words,
// word lists and snippets, ranked), the language's snippets for the word
// before a position, and the items the user accepts. The language layer's
// engine implements it; the editor finds it by a cast, so this layer never
// needs to see the language layer. Called on the GUI thread.
class CompletionListSource {
public:
    virtual ~CompletionListSource() = default;
    // Null when nothing is offered there.
    virtual std::shared_ptr<CompletionItemList> completionList(int64_t position) = 0;
    // The snippets whose trigger matches the word before the position (only
    // those whose trigger is that word, with exactOnly); null when none.
    virtual std::shared_ptr<CompletionItemList> snippetList(int64_t position, bool exactOnly) = 0;
    virtual void recordAcceptedWord(const QString& text) = 0;
};
