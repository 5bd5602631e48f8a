#pragma once

#include "lang/grammar/LanguageRuleSet.h"
#include "text/document/DocumentLanguage.h"
#include "text/layout/ScopeTextSource.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class DeluxeRegex;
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
    // The companion files, in the order they are read.
    enum RuleSetKind { CompleteRules, FoldRules, IndentRules, MarkRules, OutlineRules, PairRules, SnippetRules,
                       RuleSetKindCount };

    // What the language features plug in: the reader of a folder's companion
    // files (base is the folder path and its own name; the terminal's kit
    // reads no indentation or snippet files) and the token classes and
    // engines that a document builds from the rule sets. Unset, a language
    // has grammars only.
    struct FeatureHooks {
        std::function<void(Language& language, const QString& base, bool editorKit)> readCompanionFiles;
        std::function<std::unique_ptr<DocumentTokenClasses>(Language& language, Document& document,
                                                            ::LexingDriver* lexer)>
            createTokenClasses;
        std::function<std::unique_ptr<LanguageEngine>(Language& language, EngineKind kind, Document& document,
                                                      DocumentTokenClasses* tokenClasses)>
            createEngine;
        std::function<bool(Language& language, Document& document, int64_t start, int64_t end)> allowsWordMark;
    };
    static void setFeatureHooks(FeatureHooks hooks);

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
    // Reads a ".lexer" file and links its root when it is the main grammar.
    std::unique_ptr<Lexer> parseGrammar(const QString& path);
    // Reads a ".lexer" file into a grammar that nothing links or knows yet,
    // without the loader mutex (seconds for one of many rules), and adds
    // such a grammar, linked as parseGrammar links it; null adds nothing.
    std::unique_ptr<Lexer> readGrammar(const QString& path);
    void addGrammar(std::unique_ptr<Lexer> grammar);
    // Links a rule once: resolves its pattern and capture keys for this
    // language (the document language, or the one whose grammar was read).
    void linkRule(GrammarRule* rule);
    GrammarRule* resolveInclude(Lexer* grammar, const QByteArray& reference);
    bool embedsOtherLanguages() const { return (flags.load() & EmbedsOtherLanguages) != 0; }
    const std::vector<std::unique_ptr<Lexer>>& grammars() const { return grammars_; }

    // Reads the companion files through the features' hook, under the loader mutex.
    void readCompanionFiles(const QString& base, bool editorKit);
    LanguageRuleSet* ruleSet(RuleSetKind kind) const { return ruleSets_[kind].get(); }
    // Replaces (and destroys) the rule set of that kind.
    void setRuleSet(RuleSetKind kind, std::unique_ptr<LanguageRuleSet> rules);
    // The position of a language in the dependency list, 0 when absent.
    int dependencyIndex(const Language* language) const;
    // The language among the dependencies whose main scope is one of the
    // names (space-separated; "source.js.embedded" names "source.js"), null
    // for none.
    Language* dependencyNamedIn(const QByteArray& names) const;

    // The description's name, under which the language's tools are filed;
    // a terminal view has this language itself, with no editor wrapper.
    QString schemeName() const override;
    std::unique_ptr<::LexingDriver> createLexer(Document& document) override;
    std::unique_ptr<DocumentTokenClasses> createTokenClasses(Document& document, ::LexingDriver* lexer) override;
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document& document,
                                                 DocumentTokenClasses* tokenClasses) override;
    int embeddedIndexOfStyle(uint32_t style) const override;
    bool embedsLanguages() const override;
    DocumentLanguage* embeddedLanguage(uint32_t index) override;
    bool isTokenBoundary(uint32_t style) const override;
    bool allowsWordMark(Document& document, int64_t start, int64_t end) override;
    QByteArray scopeText(uint32_t styleWord) const override;
    uint32_t scopeEpoch() const override;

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
    // The sibling patterns compared while linking, over the process (for tests).
    static std::atomic<uint64_t> siblingComparisons;

private:
    // Whether every pattern of the rule (it has some) names a rule that is
    // not there, or one left out for this same reason: such a rule is left
    // out of its parent's patterns, as in the format the grammars come from.
    // Another language's rules count as there when the directory has the
    // language: nothing is loaded for the question.
    bool patternsAllMissing(GrammarRule* rule, std::vector<GrammarRule*>& seen);
    bool includeMissing(Lexer* grammar, const QByteArray& reference, std::vector<GrammarRule*>& seen);
    // The patterns of the children linked so far into one rule: a grammar
    // may give a rule a great many children, each checked against those
    // before it.
    struct SamePattern {
        bool operator()(const DeluxeRegex* a, const DeluxeRegex* b) const;
    };
    using LinkedPatterns = std::unordered_set<const DeluxeRegex*, std::hash<const DeluxeRegex*>, SamePattern>;
    void linkPatterns(GrammarRule* rule, Lexer* grammar, const std::vector<QByteArray>& keys,
                      std::vector<GrammarRule*>* containers, LinkedPatterns* linked);
    void linkCaptures(GrammarRule* rule, int side);
    // Under the loader mutex.
    void linkRootIfMain(Lexer& grammar);
    void addDependency(Language* language);

    mutable std::atomic<Lexer*> mainGrammarCache_{nullptr};
    std::vector<std::unique_ptr<Lexer>> grammars_;
    // Destroyed before the grammars, last kind first.
    std::array<std::unique_ptr<LanguageRuleSet>, RuleSetKindCount> ruleSets_;
};

} // namespace Lang
