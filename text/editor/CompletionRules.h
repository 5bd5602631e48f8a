#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// What the editor needs of a language's completion rules. The language layer
// gives its languages this interface beside DocumentLanguage; the editor finds
// it by a cast, so this layer never needs to see the language layer.
class CompletionRules {
public:
    struct Item {
        QByteArray key;
        QByteArray detail;
        QByteArray insertText;
    };

    virtual ~CompletionRules() = default;
    virtual const std::vector<Item>& completionItems() const = 0;
    // The rule set's own scope test, at the style of the word start.
    virtual bool completesAt(int32_t languageIndex, uint32_t style) const = 0;
    virtual bool itemAppliesAt(size_t item, int32_t languageIndex, uint32_t style) const = 0;
};
