#pragma once

#include <QByteArray>

#include <cstdint>

// A language that can name the scopes of the style words its lexer writes.
// The language layer's languages implement it beside DocumentLanguage; the view
// style finds it on a document's language to colour lexed text by scope.
class ScopeTextSource {
public:
    virtual ~ScopeTextSource() = default;

    // The space-separated scope names that the main grammar gives a style
    // word; empty when it names none.
    virtual QByteArray scopeText(uint32_t styleWord) const = 0;
    // Changes when the scopes of style words may have changed (their ids
    // were recycled): what was cached by style word is to be asked again.
    virtual uint32_t scopeEpoch() const { return 0; }
};
