/*
 * Supplies what a document gets from a language that overrides nothing: no lexer, no engines, no
 * embedded language beyond those listed, and no word refused for marking. Token classes are the
 * one part built by default, over the document's length and a lexer that may be null.
 */
#include "text/document/DocumentLanguage.h"

#include "text/document/Document.h"
#include "text/document/DocumentTokenClasses.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingDriver.h"

DocumentLanguage::DocumentLanguage() = default;
DocumentLanguage::~DocumentLanguage() = default;

QString DocumentLanguage::schemeName() const
{
    return QString();
}

std::unique_ptr<LexingDriver> DocumentLanguage::createLexer(Document&)
{
    return nullptr;
}

std::unique_ptr<DocumentTokenClasses> DocumentLanguage::createTokenClasses(Document& document, LexingDriver* lexer)
{
    return std::make_unique<DocumentTokenClasses>(document.length(), lexer);
}

std::unique_ptr<LanguageEngine> DocumentLanguage::createEngine(EngineKind, Document&, DocumentTokenClasses*)
{
    return nullptr;
}

int DocumentLanguage::embeddedIndexOfStyle(uint32_t) const
{
    return 0;
}

bool DocumentLanguage::embedsLanguages() const
{
    return hasEmbeddedLanguages;
}

// An index past the list, or any index while it is empty, gives null; Document::languageByIndex
// then falls back to the main language.
DocumentLanguage* DocumentLanguage::embeddedLanguage(uint32_t index)
{
    return index < embedded.size() ? embedded[index] : nullptr;
}

bool DocumentLanguage::isTokenBoundary(uint32_t) const
{
    return true;
}

bool DocumentLanguage::allowsWordMark(Document&, int64_t, int64_t)
{
    return true;
}
