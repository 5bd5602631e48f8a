/*
 * Collects the completion items for the word that ends at a position. A completion engine that can
 * supply lists answers alone; without one, the language's own rules are matched against the typed
 * prefix. Null means that there is nothing to offer, so a list made from the rules is never empty.
 */
#include "text/editor/CompletionItemList.h"

#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/document/DocumentLanguage.h"
#include "text/editor/CompletionListSource.h"
#include "text/editor/CompletionRules.h"
#include "widgets/FuzzyMatcher.h"

std::shared_ptr<CompletionItemList> CompletionItemList::fromLanguage(Document& document, bool exactOnly,
                                                                     int64_t position)
{
    // A completion engine knows the document's words as well as the language's.
    if (auto* source = dynamic_cast<CompletionListSource*>(document.completeEngine())) {
        // An exact request goes straight to the snippets; otherwise they are the fallback when the
        // engine has no list.
        std::shared_ptr<CompletionItemList> list = exactOnly ? nullptr : source->completionList(position);
        return list ? list : source->snippetList(position, exactOnly);
    }
    const int32_t index = document.languageIndexAt(position, 0);
    DocumentLanguage* language = index == 0 ? document.language() : document.languageByIndex(uint32_t(index));
    // The cast of a null language is null as well, so this one test covers a missing language and
    // one without rules.
    const auto* rules = dynamic_cast<const CompletionRules*>(language);
    if (!rules)
        return nullptr;
    const int64_t wordStart = document.nextWordBoundary(position, -1, true);
    if (wordStart >= position)
        return nullptr;
    const QByteArray raw = QByteArray::fromStdString(document.textRange(wordStart, position));
    // Matching is done in UTF-8, while prefixLength below counts bytes of the document, so the two
    // lengths can differ.
    const QByteArray prefix = QByteArray::fromStdString(document.toUtf8(raw.toStdString()));
    const uint32_t style = document.styleAt(wordStart);
    if (prefix.isEmpty() || !rules->completesAt(index, style))
        return nullptr;
    std::shared_ptr<CompletionItemList> list;
    FuzzyMatcher matcher(prefix.toStdString(), FuzzyMatcher::FuzzyAnchored);
    // The least value a rule item needs is the matcher's own weight for it.
    const int32_t least = matcher.weight(5);
    const auto& items = rules->completionItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (!rules->itemAppliesAt(i, index, style))
            continue;
        const int32_t value = matcher.match(items[i].key.toStdString());
        // An exact item must pass both tests, the matcher's threshold and equality with the
        // prefix.
        if (value < least || (exactOnly && items[i].key != prefix))
            continue;
        // Made at the first match, which keeps the result null when no item fits.
        if (!list) {
            list = std::make_shared<CompletionItemList>();
            list->position = position;
            list->prefixLength = static_cast<int32_t>(position - wordStart);
            list->prefix = prefix;
        }
        CompletionItem item;
        item.displayText = QString::fromUtf8(items[i].key);
        item.key = items[i].key;
        item.detail = items[i].detail;
        item.insertText = items[i].insertText;
        // The match value travels in the flags, where matchValue() reads it back; every rule item
        // is marked as a snippet.
        item.flags = CompletionItem::makeFlags(index, CompletionItem::kLanguageRuleKind, value, true);
        list->items.push_back(std::move(item));
    }
    return list;
}
