#pragma once

#include "text/editor/CompletionItem.h"

#include <QMetaType>

#include <cstdint>
#include <memory>
#include <vector>

class Document;

// The items offered for the prefix typed before a position. Handed to the
// editor as a shared handle (never an address), so a script can pass one on
// but never forge one.
struct CompletionItemList {
    int64_t position = 0;
    int32_t prefixLength = 0;
    QByteArray prefix;
    // By value, in one block: a list of tens of thousands of words costs an
    // allocation for each item otherwise, and as many to let them go.
    std::vector<CompletionItem> items;

    // The language's items for the word before position (exactOnly: only
    // the items whose key is that word); null when there are none.
    static std::shared_ptr<CompletionItemList> fromLanguage(Document& document, bool exactOnly, int64_t position);
};

Q_DECLARE_METATYPE(std::shared_ptr<CompletionItemList>)
