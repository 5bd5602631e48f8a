#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// One row of a completion list. Every text here is shown as plain text: the
// list never reads markup out of an item, whatever a language file puts in it.
struct CompletionItem {
    // Flag bits: 0-3 embedded language, 4-11 kind, 12-30 match value, 31 snippet.
    static constexpr uint32_t kSnippet = 0x80000000u;
    static constexpr int kLanguageRuleKind = 2;

    QString displayText;
    QByteArray detail;
    // Rule items: the word matched against the typed prefix; shown items: an icon name.
    QByteArray key;
    // A snippet template when the item is a snippet; empty inserts displayText.
    QByteArray insertText;
    uint32_t flags = 0;

    int32_t matchValue() const { return static_cast<int32_t>((flags >> 12) & 0x7ffff); }
    bool isSnippet() const { return (flags & kSnippet) != 0; }
    static uint32_t makeFlags(int32_t languageIndex, int32_t kind, int32_t matchValue, bool snippet)
    {
        return (static_cast<uint32_t>(languageIndex) & 0xf) | ((static_cast<uint32_t>(kind) & 0xff) << 4) |
               ((static_cast<uint32_t>(matchValue) & 0x7ffff) << 12) | (snippet ? kSnippet : 0u);
    }
};
