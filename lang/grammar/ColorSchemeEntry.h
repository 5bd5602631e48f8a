#pragma once

#include <QByteArray>

#include <memory>

class ScopeSelector;
class TextStyle;

// One "scopes" item of a colour scheme: the style for text whose scope names
// the selector matches. Held by the ColorScheme in file order.
struct ColorSchemeEntry {
    ColorSchemeEntry();
    ~ColorSchemeEntry();
    ColorSchemeEntry(ColorSchemeEntry&&) noexcept;
    ColorSchemeEntry& operator=(ColorSchemeEntry&&) noexcept;

    QByteArray name;
    // Null when the item gave no selector text: the entry then matches every
    // scope with the lowest score.
    std::unique_ptr<ScopeSelector> selector;
    // Owned by the scheme's name map; by ownStyle when an earlier style
    // already held the name.
    TextStyle* style = nullptr;
    std::unique_ptr<TextStyle> ownStyle;
};
