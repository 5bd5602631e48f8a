#pragma once

#include "text/document/DocumentLanguage.h"
#include "text/layout/ScopeTextSource.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct GrammarRule;

namespace Lang {

class LanguageDirectory;
class Lexer;

// One language folder in memory: its description, its grammars (one per
// ".lexer" file, then private copies of other languages' grammars made for
// it) and the languages its grammars include. Loaded once under the loader
// mutex; afterwards documents on worker threads read it, and only the
// grammar and dependency lists grow, under the mutex. Never unloaded while
// documents may use it.
class Language : public DocumentLanguage, public ScopeTextSource {
public:
    enum Flag : uint32_t { AutoMark = 0x1, EmbedsOtherLanguages = 0x2 };

    Language();
    ~Language() override;

    // The one process-wide recursive mutex of every language loader.
    static std::recursive_mutex& loaderMutex();
    // Lets the program share the mutex of the configuration that loads
    // languages, so that two loaders never wait for each other.
    static void setLoaderMutex(std::recursive_mutex* mutex);

    Lexer* mainGrammar() const;
    // Reads a ".lexer" file; a grammar of the same scope name is replaced.
    bool addGrammarFile(const QString& path);
    std::unique_ptr<Lexer> parseGrammar(const QString& path);
    // Links a rule once: resolves its pattern and capture keys for this
    // language (the document language, or the one whose grammar was read).
    void linkRule(GrammarRule* rule);
    GrammarRule* resolveInclude(Lexer* grammar, const QByteArray& reference);
    bool embedsOtherLanguages() const { return (flags.load() & EmbedsOtherLanguages) != 0; }
    const std::vector<std::unique_ptr<Lexer>>& grammars() const { return grammars_; }

    std::unique_ptr<::LexingDriver> createLexer(Document& document) override;
    int embeddedIndexOfStyle(uint32_t style) const override;
    bool isTokenBoundary(uint32_t style) const override;
    QByteArray scopeText(uint32_t styleWord) const override;

    QString folder;
    QString name;
    QString catalog;
    QByteArray mainScopeName;
    bool caseSensitive = true;
    bool loaded = false;
    LanguageDirectory* allLanguages = nullptr;
    // Itself first, then every language an include reached, in order.
    std::vector<Language*> dependencies;
    std::atomic<uint32_t> flags{AutoMark};

private:
    void linkPatterns(GrammarRule* rule, Lexer* grammar, const std::vector<QByteArray>& keys,
                      std::vector<GrammarRule*>* containers);
    void linkCaptures(GrammarRule* rule, int side);
    void addDependency(Language* language);

    mutable std::atomic<Lexer*> mainGrammarCache_{nullptr};
    std::vector<std::unique_ptr<Lexer>> grammars_;
};

} // namespace Lang
