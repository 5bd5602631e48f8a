/*
 * Answers a document's requests for a lexer, token classes and engines by passing them to the
 * language object that setEngines installed. Until that happens the DocumentLanguage defaults
 * answer instead. The name stays this language's own, and an embedded language is mapped back by
 * name to the matching entry of the owner's list.
 */
#include "editor/EditorLanguage.h"

#include "text/document/DocumentTokenClasses.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingDriver.h"

EditorLanguage::EditorLanguage() = default;

EditorLanguage::~EditorLanguage() = default;

void EditorLanguage::setEngines(std::unique_ptr<DocumentLanguage> engines)
{
    // Takes ownership and destroys the engines set before; null returns the language to the
    // defaults, with both flags below false.
    engines_ = std::move(engines);
    // Documents ask the language they were given, which is this one.
    hasIndentRules = engines_ && engines_->hasIndentRules;
    indentKeepsLines = engines_ && engines_->indentKeepsLines;
}

QString EditorLanguage::schemeName() const
{
    return name;
}

std::unique_ptr<LexingDriver> EditorLanguage::createLexer(Document& document)
{
    // The qualified name calls the base version directly; a plain call would come back to this
    // override without end.
    return engines_ ? engines_->createLexer(document) : DocumentLanguage::createLexer(document);
}

std::unique_ptr<DocumentTokenClasses> EditorLanguage::createTokenClasses(Document& document, LexingDriver* lexer)
{
    return engines_ ? engines_->createTokenClasses(document, lexer)
                    : DocumentLanguage::createTokenClasses(document, lexer);
}

std::unique_ptr<LanguageEngine> EditorLanguage::createEngine(EngineKind kind, Document& document,
                                                             DocumentTokenClasses* tokenClasses)
{
    return engines_ ? engines_->createEngine(kind, document, tokenClasses)
                    : DocumentLanguage::createEngine(kind, document, tokenClasses);
}

int EditorLanguage::embeddedIndexOfStyle(uint32_t style) const
{
    return engines_ ? engines_->embeddedIndexOfStyle(style) : DocumentLanguage::embeddedIndexOfStyle(style);
}

bool EditorLanguage::embedsLanguages() const
{
    return engines_ ? engines_->embedsLanguages() : DocumentLanguage::embedsLanguages();
}

DocumentLanguage* EditorLanguage::embeddedLanguage(uint32_t index)
{
    if (!engines_)
        return DocumentLanguage::embeddedLanguage(index);
    // The engines answer with a language object of their own, of which only the name is used
    // below.
    const DocumentLanguage* inner = engines_->embeddedLanguage(index);
    // No inner language, the engines' main language or no list to search: all three mean this
    // language.
    if (!inner || inner == engines_.get() || !ownerList)
        return this;
    const QString innerName = inner->schemeName();
    for (EditorLanguage* language : *ownerList) {
        if (language->name == innerName)
            return language;
    }
    // A name missing from the list falls back to the outer language, so with engines set the
    // result is never null.
    return this;
}

bool EditorLanguage::isTokenBoundary(uint32_t style) const
{
    return engines_ ? engines_->isTokenBoundary(style) : DocumentLanguage::isTokenBoundary(style);
}

bool EditorLanguage::allowsWordMark(Document& document, int64_t start, int64_t end)
{
    return engines_ ? engines_->allowsWordMark(document, start, end)
                    : DocumentLanguage::allowsWordMark(document, start, end);
}

QByteArray EditorLanguage::scopeText(uint32_t styleWord) const
{
    // Engines need not offer scope texts: the cast gives null for those that do not, and also when
    // no engines are set.
    const auto* scopes = dynamic_cast<const ScopeTextSource*>(engines_.get());
    return scopes ? scopes->scopeText(styleWord) : QByteArray();
}

uint32_t EditorLanguage::scopeEpoch() const
{
    const auto* scopes = dynamic_cast<const ScopeTextSource*>(engines_.get());
    // 0 is also the answer when there is no source of scope texts.
    return scopes ? scopes->scopeEpoch() : 0;
}
