// The style lookup half of ViewStyle: the text style of a document position.

#include "text/layout/ViewStyle.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/layout/LayoutColorScheme.h"
#include "text/layout/ScopeTextSource.h"

TextStyle* ViewStyle::styleAt(int64_t position)
{
    if (!colorScheme_)
        return nullptr;
    if (document_) {
        // Terminal attributes win over anything a lexer wrote.
        if (document_->attributes()) {
            const uint64_t attributes = document_->attributeAt(position);
            if (attributes != 0) {
                if (TextStyle* style = colorScheme_->styleForAttributes(attributes))
                    return style;
            }
        }
        if (document_->hasLexer()) {
            // Recycled scope ids may name other scopes now.
            if (const auto* scopes = dynamic_cast<const ScopeTextSource*>(document_->language())) {
                const uint32_t epoch = scopes->scopeEpoch();
                if (epoch != styleCacheEpoch) {
                    styleCache.clear();
                    cachedStyle = nullptr;
                    styleCacheEpoch = epoch;
                }
            }
            // Bit 0 set keeps every key away from 0, the memo's "nothing yet".
            const uint32_t key = document_->styleAt(position) | 1u;
            if (static_cast<int32_t>(key) != cachedStyleWord || !cachedStyle) {
                cachedStyle = styleOfWord(key);
                cachedStyleWord = static_cast<int32_t>(key);
            }
            if (cachedStyle)
                return cachedStyle;
        }
    }
    return colorScheme_->defaultStyle();
}

TextStyle* ViewStyle::styleOfWord(uint32_t key)
{
    const auto found = styleCache.find(key);
    if (found != styleCache.end())
        return found->second;

    TextStyle* style = nullptr;
    const DocumentLanguage* language = document_->language();
    if (language && (key & 0x6u) != 0) {
        if (const auto* scopes = dynamic_cast<const ScopeTextSource*>(language))
            style = colorScheme_->styleForScopeNames(scopes->scopeText(key));
    }
    if (!style)
        style = colorScheme_->defaultStyle();
    styleCache.emplace(key, style);
    return style;
}
