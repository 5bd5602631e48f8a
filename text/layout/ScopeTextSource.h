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
};
