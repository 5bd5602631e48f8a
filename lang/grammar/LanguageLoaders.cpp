/*
 * Joins grammar-based languages to two lists, the editor's languages and the terminal's language
 * systems. Once the hooks are installed, an editor language loads in two steps: its grammars are
 * read into a private object without the loader mutex, then a returned function links and
 * registers them under it. A terminal system is built in one call that holds the mutex throughout
 * and keeps the result in the system. While grammars are linked, a directory for each side finds
 * other languages by main scope name and loads them on demand.
 */
#include "lang/grammar/LanguageLoaders.h"

#include "editor/CEditorConfig.h"
#include "editor/EditorLanguage.h"
#include "lang/grammar/Language.h"
#include "lang/grammar/LanguageDirectory.h"
#include "session/CTerminalConfig.h"
#include "session/LanguageSystem.h"
#include "session/SuperSession.h"
#include "session/SessionConnector.h"
#include "terminal/view/TerminalWidget.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// Companion files are named after their folder.
QString companionBase(const QString& folder)
{
    const QFileInfo info(folder);
    // A folder "/langs/cpp" gives "/langs/cpp/cpp", to which a companion file's ending can be
    // added. The folder must come without a trailing slash, or fileName() is empty.
    return info.absoluteFilePath() + QLatin1Char('/') + info.fileName();
}

// The grammar side of every editor language loaded so far.
std::map<const EditorLanguage*, Lang::Language*>& editorGrammarLanguages()
{
    // Holds plain pointers and owns nothing: the language object itself is handed to its editor
    // language through setEngines.
    static std::map<const EditorLanguage*, Lang::Language*> languages;
    return languages;
}

// The editor's languages as grammar includes see them.
class EditorLanguageDirectory : public Lang::LanguageDirectory {
public:
    explicit EditorLanguageDirectory(const std::vector<EditorLanguage*>* list)
        : list_(list)
    {
    }

    Lang::Language* loadLanguage(const QByteArray& mainScopeName, const Lang::Language* except) override
    {
        CEditorConfig* config = CEditorConfig::inUse() ? CEditorConfig::inUse() : CEditorConfig::instance();
        if (!list_ || !config)
            return nullptr;
        for (EditorLanguage* language : *list_) {
            if (language->lexerScope.toUtf8() != mainScopeName)
                continue;
            // Passes over the asking language, so that a later entry with the same scope name can
            // still answer. An entry not yet in the map cannot be `except` and is taken.
            const auto known = editorGrammarLanguages().find(language);
            if (known != editorGrammarLanguages().end() && known->second == except)
                continue;
            // Asked while linking, under the loader mutex.
            config->readLanguageFilesHeld(language);
            config->loadLanguageTools(language);
            // Looked up afresh, because `known` was taken before the files were read and may be
            // the end iterator.
            const auto loaded = editorGrammarLanguages().find(language);
            return loaded != editorGrammarLanguages().end() ? loaded->second : nullptr;
        }
        return nullptr;
    }

    // Compares scope names only and loads nothing, so true does not promise that loadLanguage will
    // return a language.
    bool hasLanguage(const QByteArray& mainScopeName) const override
    {
        if (!list_)
            return false;
        return std::any_of(list_->begin(), list_->end(), [&](const EditorLanguage* language) {
            return language->lexerScope.toUtf8() == mainScopeName;
        });
    }

private:
    const std::vector<EditorLanguage*>* list_;
};

Lang::LanguageDirectory* editorDirectory(const std::vector<EditorLanguage*>* list)
{
    // One directory for each list, kept until the program ends, because languages hold plain
    // pointers to it in allLanguages.
    static std::map<const std::vector<EditorLanguage*>*, std::unique_ptr<EditorLanguageDirectory>> directories;
    auto& directory = directories[list];
    if (!directory)
        directory = std::make_unique<EditorLanguageDirectory>(list);
    return directory.get();
}

// The terminal's language systems; each is given its grammars when a view first asks.
class TerminalLanguageDirectory : public Lang::LanguageDirectory {
public:
    Lang::Language* loadLanguage(const QByteArray& mainScopeName, const Lang::Language* except) override;
    bool hasLanguage(const QByteArray& mainScopeName) const override;
};

} // namespace

Lang::Language* grammarLanguageOfSystem(LanguageSystem& system)
{
    // The mutex must be recursive: linking a grammar below may ask the directory for another
    // system, which enters this function again on the same thread.
    std::lock_guard<std::recursive_mutex> guard(Lang::Language::loaderMutex());
    // The cast holds only while engineData contains nothing but the Lang::Language stored below.
    if (system.engineData)
        return static_cast<Lang::Language*>(system.engineData.get());
    static TerminalLanguageDirectory directory;
    auto language = std::make_shared<Lang::Language>();
    language->folder = system.folderPath;
    language->name = system.system;
    language->catalog = system.catalog.isEmpty() ? system.system : system.catalog;
    language->mainScopeName = system.lexer.toUtf8();
    language->caseSensitive = system.caseSensitive;
    // A character outside Latin-1 also becomes 0, the same as none set.
    language->continuationCharacter = system.lineContinuation.isNull() ? 0 : char(system.lineContinuation.toLatin1());
    language->lineComment = system.singleLineComment.toUtf8();
    language->blockCommentStart = system.multiLineStart.toUtf8();
    language->blockCommentMiddle = system.multiLineMiddle.toUtf8();
    language->blockCommentEnd = system.multiLineEnd.toUtf8();
    language->allLanguages = &directory;
    language->loaded = true;
    // Stored before the grammars are added, so that an include leading back to this system gets
    // this object instead of building a second one.
    system.engineData = language;
    for (const QString& file : system.grammarFiles())
        language->addGrammarFile(file);
    language->readCompanionFiles(companionBase(system.folderPath), false);
    return language.get();
}

namespace {

Lang::Language* TerminalLanguageDirectory::loadLanguage(const QByteArray& mainScopeName, const Lang::Language* except)
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    if (!store)
        return nullptr;
    for (const auto& system : store->terminalLanguages()) {
        if (system->lexer.toUtf8() != mainScopeName)
            continue;
        if (system->engineData && system->engineData.get() == except)
            continue;
        // Must come before the next call, which copies the system's fields once and afterwards
        // returns the kept language unchanged.
        store->completeTerminalLanguage(system.get());
        return grammarLanguageOfSystem(*system);
    }
    return nullptr;
}

bool TerminalLanguageDirectory::hasLanguage(const QByteArray& mainScopeName) const
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    if (!store)
        return false;
    for (const auto& system : store->terminalLanguages()) {
        if (system->lexer.toUtf8() == mainScopeName)
            return true;
    }
    return false;
}

// Reads the grammars into a language of their own, which no other thread
// sees yet; what it returns adds that language to the editor's, under the
// loader mutex.
std::function<void()> readEditorGrammars(EditorLanguage& editorLanguage, const QString&, const QStringList& grammarFiles)
{
    struct Read {
        std::unique_ptr<Lang::Language> language;
        std::vector<std::unique_ptr<Lang::Lexer>> grammars;
    };
    // Shared because std::function needs a copyable callable, while Read holds unique_ptrs and can
    // only be moved.
    auto read = std::make_shared<Read>();
    read->language = std::make_unique<Lang::Language>();
    Lang::Language* language = read->language.get();
    language->folder = editorLanguage.folderPath;
    language->name = editorLanguage.name;
    language->catalog = editorLanguage.catalog;
    language->mainScopeName = editorLanguage.lexerScope.toUtf8();
    language->caseSensitive = editorLanguage.caseSensitive;
    // The token classes mark continued lines of embedded languages by it.
    language->continuationCharacter = editorLanguage.continuationCharacter;
    language->loaded = true;
    for (const QString& file : grammarFiles) {
        // A file that yields no grammar is skipped; the others keep their order.
        if (std::unique_ptr<Lang::Lexer> grammar = language->readGrammar(file))
            read->grammars.push_back(std::move(grammar));
    }
    // Run this once at most, since it moves the language and grammars out of `read`. The editor
    // language is captured by reference and must outlive the function.
    return [&editorLanguage, read] {
        std::lock_guard<std::recursive_mutex> guard(Lang::Language::loaderMutex());
        Lang::Language* language = read->language.get();
        language->allLanguages = editorDirectory(editorLanguage.ownerList);
        // Known before its grammars are linked, so that an include that comes back finds it loading.
        editorGrammarLanguages()[&editorLanguage] = language;
        for (std::unique_ptr<Lang::Lexer>& grammar : read->grammars)
            language->addGrammar(std::move(grammar));
        language->readCompanionFiles(companionBase(editorLanguage.folderPath), true);
        // Moving the unique_ptr leaves the object where it is, so the pointer registered above
        // stays valid.
        editorLanguage.setEngines(std::move(read->language));
    };
}

} // namespace

void installLanguageLoaders()
{
    // Set first, since both loaders installed below lock whatever loaderMutex() returns.
    Lang::Language::setLoaderMutex(&CEditorConfig::languageLock());
    CEditorConfig::setFilesLoader(readEditorGrammars);
    TerminalWidget::setSchemeResolver(grammarLanguageOfSystem);
}
