#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class Document;
class DocumentTokenClasses;
class LanguageEngine;
class LexingDriver;

// What a document needs of a language: its settings, its embedded languages,
// its comment markers and the engines it builds over a document. The language
// layer derives its loaded languages from it; a language that builds nothing
// still gives a document its settings. Owned by the language layer, outliving
// every document that uses it.
class DocumentLanguage {
public:
    enum EngineKind { RegionEngine, IndentEngine, FoldEngine, OutlineEngine, CompleteEngine };

    DocumentLanguage();
    virtual ~DocumentLanguage();

    // -1 where the language file gives no value.
    int tabSize = -1;
    int indentSize = -1;
    int useTabPosition = -1;
    int useTabStop = -1;
    char continuationCharacter = 0;
    bool hasEmbeddedLanguages = false;
    // The language defines indentation rules of its own.
    bool hasIndentRules = false;
    // Its rules only give a new line its width: a line that holds text keeps
    // its own, where moving it to another block would change what it means.
    bool indentKeepsLines = false;
    QByteArray lineComment;
    QByteArray blockCommentStart;
    QByteArray blockCommentMiddle;
    QByteArray blockCommentEnd;
    // Index 0 stands for the language itself.
    std::vector<DocumentLanguage*> embedded;

    // The name scripts and tool lists know the language by; empty for one
    // that has none.
    virtual QString schemeName() const;
    // Null where the language's rules call for no such engine.
    virtual std::unique_ptr<LexingDriver> createLexer(Document& document);
    virtual std::unique_ptr<DocumentTokenClasses> createTokenClasses(Document& document, LexingDriver* lexer);
    virtual std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document& document,
                                                         DocumentTokenClasses* tokenClasses);
    // The embedded language index that the main grammar gives a style value.
    virtual int embeddedIndexOfStyle(uint32_t style) const;
    // Whether style values may stand for other languages. A grammar that
    // links its rules as the lexer reaches them learns it only then.
    virtual bool embedsLanguages() const;
    // The language of an index embeddedIndexOfStyle gives, null for none.
    virtual DocumentLanguage* embeddedLanguage(uint32_t index);
    // Whether a style run with this value begins a token.
    virtual bool isTokenBoundary(uint32_t style) const;
    // Whether the word [start, end) at the caret may be marked through the
    // document; a language's mark rules may refuse words of some scopes.
    virtual bool allowsWordMark(Document& document, int64_t start, int64_t end);
};
