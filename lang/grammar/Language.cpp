/*
 * Turns grammar files into lexers, keeps them in a list under the loader mutex, and answers
 * documents' questions from the one whose scope name equals mainScopeName. A file is read into a
 * free-standing grammar first, then its root is linked if it is the main one, and only then is it
 * listed. mainScopeName therefore has to be set before grammars are added. Lexer creation, style
 * and scope queries all go through the cached main grammar, while token classes, engines and word
 * marks go to the feature hooks when these are set.
 */
#include "lang/grammar/Language.h"

#include "app/JsonFile.h"
#include "lang/grammar/GrammarDiagnostics.h"
#include "lang/grammar/GrammarFileReader.h"
#include "lang/grammar/GrammarPatterns.h"
#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/LexingDriver.h"
#include "lang/grammar/Lexer.h"
#include "text/document/DocumentTokenClasses.h"
#include "text/document/LanguageEngine.h"

#include <json/value.h>

#include <QFile>
#include <QFileInfo>

namespace {

// Borrowed, not owned; while it is null, loaderMutex hands out its own static one.
std::recursive_mutex* sharedLoaderMutex = nullptr;

Lang::Language::FeatureHooks& languageFeatureHooks()
{
    // Built on first use, so hooks can be set from static initialisers in any order.
    static Lang::Language::FeatureHooks hooks;
    return hooks;
}

} // namespace

namespace Lang {

LanguageRuleSet::~LanguageRuleSet() = default;

Language::Language()
{
    // Both lists start with this language and addDependency appends to both, so one index means
    // the same language in each.
    dependencies.push_back(this);
    embedded.push_back(this);
}

// Defined where Lexer is a complete type, which destroying the owned grammars needs.
Language::~Language() = default;

std::recursive_mutex& Language::loaderMutex()
{
    static std::recursive_mutex own;
    return sharedLoaderMutex ? *sharedLoaderMutex : own;
}

void Language::setLoaderMutex(std::recursive_mutex* mutex)
{
    // Belongs before the first lock: threads holding the old and the new mutex would not exclude
    // each other.
    sharedLoaderMutex = mutex;
}

void Language::setFeatureHooks(FeatureHooks hooks)
{
    languageFeatureHooks() = std::move(hooks);
}

void Language::readCompanionFiles(const QString& base, bool editorKit)
{
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    // The hook runs with the mutex held; being recursive, it lets the hook call methods that lock
    // it again.
    if (languageFeatureHooks().readCompanionFiles)
        languageFeatureHooks().readCompanionFiles(*this, base, editorKit);
}

void Language::setRuleSet(RuleSetKind kind, std::unique_ptr<LanguageRuleSet> rules)
{
    ruleSets_[kind] = std::move(rules);
}

int Language::dependencyIndex(const Language* language) const
{
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    for (size_t i = 0; i < dependencies.size(); ++i) {
        if (dependencies[i] == language)
            return static_cast<int>(i);
    }
    // The same value as for this language itself, so callers cannot tell an absent language from
    // it.
    return 0;
}

Language* Language::dependencyNamedIn(const QByteArray& names) const
{
    if (names.isEmpty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    for (const QByteArray& name : names.split(' ')) {
        for (Language* language : dependencies) {
            const QByteArray& scope = language->mainScopeName;
            // The scope must end at a dot or at the end of the name: source.js accepts
            // source.js.embedded but not source.json, whose character 9 is an o.
            if (!scope.isEmpty() && name.startsWith(scope) &&
                (name.size() == scope.size() || name.at(scope.size()) == '.'))
                return language;
        }
    }
    return nullptr;
}

Lexer* Language::mainGrammar() const
{
    // Once found, the main grammar is returned without the mutex. A failed search is not cached,
    // so a grammar added later is still found.
    if (Lexer* cached = mainGrammarCache_.load(std::memory_order_acquire))
        return cached;
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    for (const auto& grammar : grammars_) {
        if (grammar->scopeName == mainScopeName) {
            mainGrammarCache_.store(grammar.get(), std::memory_order_release);
            return grammar.get();
        }
    }
    return nullptr;
}

bool Language::addGrammarFile(const QString& path)
{
    // Read before any lock is taken; only addGrammar holds the mutex, so a long file does not
    // block other loaders.
    std::unique_ptr<Lexer> grammar = readGrammar(path);
    if (!grammar)
        return false;
    addGrammar(std::move(grammar));
    return true;
}

void Language::addGrammar(std::unique_ptr<Lexer> grammar)
{
    if (!grammar)
        return;
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    // Linked before it is in the list, as parseGrammar links it.
    linkRootIfMain(*grammar);
    for (auto& existing : grammars_) {
        if (existing->scopeName == grammar->scopeName) {
            // The assignment below destroys the old grammar, so a cache pointing at it is cleared
            // first and the next mainGrammar call searches again.
            if (mainGrammarCache_.load() == existing.get())
                mainGrammarCache_.store(nullptr);
            existing = std::move(grammar);
            return;
        }
    }
    grammars_.push_back(std::move(grammar));
}

// The result is not put in grammars_; the caller owns it, as resolveInclude does when it makes a
// private copy for an including language.
std::unique_ptr<Lexer> Language::parseGrammar(const QString& path)
{
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    std::unique_ptr<Lexer> grammar = readGrammar(path);
    if (grammar)
        linkRootIfMain(*grammar);
    return grammar;
}

void Language::linkRootIfMain(Lexer& grammar)
{
    if (grammar.scopeName != mainScopeName)
        return;
    if (GrammarRule* root = grammar.rootRule())
        linkRule(root);
}

std::unique_ptr<Lexer> Language::readGrammar(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    // A file that does not read as JSON (a syntax error, nesting past the
    // reader's depth) is left out with a line saying why.
    QString error;
    const Json::Value root = parseJson(file.readAll(), &error);
    if (root.isNull()) {
        grammarDiagnostic(path, QStringLiteral("not read as JSON; no grammar: %1").arg(error.simplified()));
        return nullptr;
    }
    if (!root.isObject()) {
        grammarDiagnostic(path, QStringLiteral("not a JSON object; no grammar"));
        return nullptr;
    }
    // find takes the start and end of the key, hence the 9 characters of scopeName. An absent key
    // gives a null pointer and later an empty scope name, while a value of another type rejects
    // the file.
    const Json::Value* scope = root.find("scopeName", "scopeName" + 9);
    if (scope && !scope->isString()) {
        grammarDiagnostic(path, QStringLiteral("\"scopeName\" is not a string; no grammar"));
        return nullptr;
    }
    auto grammar = std::make_unique<Lexer>(this);
    const QFileInfo info(path);
    // For a.b.lexer this is a.b. A file called just .lexer has an empty base name and keeps its
    // full name instead.
    grammar->fileBaseName = info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
    // Filled before the reader runs, so the fragments are in the grammar when its rules are
    // parsed.
    if (const Json::Value* refs = root.find("refs", "refs" + 4))
        readGrammarRefs(*refs, &grammar->refs, path);
    grammar->scopeName = scope ? QByteArray::fromStdString(scope->asString()) : QByteArray();

    GrammarFileReader reader(grammar.get(), path);
    // The file's top level becomes a rule of its own, stored under the scope name. An include of a
    // bare scope such as source.js looks up that very key and so reaches the root.
    Json::Value rootRule(Json::objectValue);
    rootRule["name"] = grammar->scopeName.toStdString();
    if (const Json::Value* patterns = root.find("patterns", "patterns" + 8))
        rootRule["patterns"] = *patterns;
    reader.parseRule(rootRule, grammar->scopeName);
    if (const Json::Value* repository = root.find("repository", "repository" + 10)) {
        if (repository->isObject()) {
            for (auto it = repository->begin(); it != repository->end(); ++it)
                reader.parseRule(*it, QByteArray::fromStdString(it.name()));
        } else {
            grammarDiagnostic(path, QStringLiteral("\"repository\" is not an object; ignored"));
        }
    }
    return grammar;
}

QString Language::schemeName() const
{
    return name;
}

std::unique_ptr<::LexingDriver> Language::createLexer(Document& document)
{
    Lexer* grammar = mainGrammar();
    // With a rule count of one or less the document gets no lexer at all.
    if (!grammar || grammar->ruleCount() <= 1)
        return nullptr;
    return std::make_unique<Lang::LexingDriver>(document, grammar);
}

std::unique_ptr<DocumentTokenClasses> Language::createTokenClasses(Document& document, ::LexingDriver* lexer)
{
    // A hook that is set decides alone: even a null result is returned, with no fallback to
    // DocumentLanguage.
    if (languageFeatureHooks().createTokenClasses)
        return languageFeatureHooks().createTokenClasses(*this, document, lexer);
    return DocumentLanguage::createTokenClasses(document, lexer);
}

std::unique_ptr<LanguageEngine> Language::createEngine(EngineKind kind, Document& document,
                                                       DocumentTokenClasses* tokenClasses)
{
    if (languageFeatureHooks().createEngine)
        return languageFeatureHooks().createEngine(*this, kind, document, tokenClasses);
    return DocumentLanguage::createEngine(kind, document, tokenClasses);
}

bool Language::allowsWordMark(Document& document, int64_t start, int64_t end)
{
    if (languageFeatureHooks().allowsWordMark)
        return languageFeatureHooks().allowsWordMark(*this, document, start, end);
    return DocumentLanguage::allowsWordMark(document, start, end);
}

int Language::embeddedIndexOfStyle(uint32_t style) const
{
    Lexer* grammar = mainGrammar();
    if (!grammar)
        return 0;
    // A style whose language is not among the dependencies yields 0, this language.
    return dependencyIndex(grammar->scopeLanguage(style));
}

bool Language::embedsLanguages() const
{
    return embedsOtherLanguages();
}

DocumentLanguage* Language::embeddedLanguage(uint32_t index)
{
    // The lexer's thread adds languages as it links the rules that include them.
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    // An index past the end gives null; the lock covers the read because addDependency may
    // reallocate the list.
    return index < embedded.size() ? embedded[index] : nullptr;
}

bool Language::isTokenBoundary(uint32_t style) const
{
    Lexer* grammar = mainGrammar();
    // Without a main grammar every style counts as a boundary.
    return !grammar || grammar->isTokenBoundary(style);
}

QByteArray Language::scopeText(uint32_t styleWord) const
{
    Lexer* grammar = mainGrammar();
    return grammar ? grammar->scopeNames(styleWord) : QByteArray();
}

uint32_t Language::scopeEpoch() const
{
    const Lexer* grammar = mainGrammar();
    return grammar ? grammar->scopeEpoch() : 0;
}

} // namespace Lang
