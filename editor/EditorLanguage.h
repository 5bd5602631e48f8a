#pragma once

#include "text/document/DocumentLanguage.h"
#include "text/layout/ScopeTextSource.h"

#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// One language of the editor kit, as its folder's ".scheme" description says:
// its name and catalog, the file-name and first-line matchers, the encoding
// matcher, comment markers and indentation defaults. Its grammar and
// companion files are loaded once, when it is first used, by the language
// layer (CEditorConfig::loadLanguageFiles), which gives it the engines that a
// document builds from it; until then, and without that layer, it gives a
// document its settings and nothing more.
//
// Owned by CEditorConfig and alive until the program ends; after the
// configuration has read every description nothing changes but the loaded
// state and the engines, under the language lock, so other threads may read
// the description without a lock.
class EditorLanguage : public DocumentLanguage, public ScopeTextSource {
public:
    EditorLanguage();
    ~EditorLanguage() override;

    QString folderPath;
    QString name;
    QString catalog;
    QString abbreviation;
    QString description;
    // ';'-separated wildcards, lower case; a leading "-" excludes.
    QString fileMatcher;
    // An empty pattern stands for none, an invalid one never matches.
    QRegularExpression lineMatcher;
    QRegularExpression codecMatcher;
    bool caseSensitive = true;
    // The scope name of the main grammar.
    QString lexerScope;
    // The index in the owner's list and the list itself.
    uint16_t index = 0;
    const std::vector<EditorLanguage*>* ownerList = nullptr;
    // The languages whose grammars this one uses, itself first.
    std::vector<EditorLanguage*> ownLanguages;
    bool loaded = false;
    // Set once the grammar and companion files are read (loaded is set when
    // they are added); read without the language lock.
    std::atomic<bool> ready{false};
    // A thread reads the files without the language lock (CEditorConfig's
    // reader lock guards it).
    bool reading = false;
    std::atomic<bool> toolsLoaded{false};

    // What the language layer built from the grammar and companion files; the
    // engines below come from it, none while it is unset.
    void setEngines(std::unique_ptr<DocumentLanguage> engines);

    QString schemeName() const override;
    std::unique_ptr<LexingDriver> createLexer(Document& document) override;
    std::unique_ptr<DocumentTokenClasses> createTokenClasses(Document& document, LexingDriver* lexer) override;
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document& document,
                                                 DocumentTokenClasses* tokenClasses) override;
    int embeddedIndexOfStyle(uint32_t style) const override;
    bool embedsLanguages() const override;
    // The editor's own language of that name: its comment markers and
    // settings come from its description, not from the grammar.
    DocumentLanguage* embeddedLanguage(uint32_t index) override;
    bool isTokenBoundary(uint32_t style) const override;
    bool allowsWordMark(Document& document, int64_t start, int64_t end) override;
    // The scope names come from the engines' language, which the view style
    // cannot see behind this one.
    QByteArray scopeText(uint32_t styleWord) const override;
    uint32_t scopeEpoch() const override;

private:
    std::unique_ptr<DocumentLanguage> engines_;
};
