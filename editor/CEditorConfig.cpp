/*
 * Builds the list of editor languages from the scheme folders and loads a language's grammar files
 * on demand. loadConfig scans the folders once, and readScheme turns one description into an
 * EditorLanguage that the configuration owns. loadLanguageFiles then has the files read and added,
 * and the tools loaded. The reader lock guards the flag that a language is being read, the
 * language lock its loaded state and the adding. A thread must not hold the language lock when it
 * enters readLanguageFiles, since it may wait there for a reader that needs that lock.
 */
#include "editor/CEditorConfig.h"

#include "app/CGlobalConfig.h"
#include "app/JsonFile.h"
#include "editor/EditorLanguage.h"

#include <json/value.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cctype>

namespace {

// Stands outside the configuration so that instance() can still ask it after the configuration is
// destroyed.
std::atomic<bool> programConfigGone{false};
// Not owned; the destructor clears it when it points to the configuration that goes.
CEditorConfig* configInUse = nullptr;

CEditorConfig::FilesLoader& filesLoader()
{
    // Built on first use, so a loader can be set from another file's static initialiser, whatever
    // the order.
    static CEditorConfig::FilesLoader loader;
    return loader;
}

// Members of another type than the description expects keep their default.
QString stringMember(const Json::Value& object, const char* key, const QString& fallback = QString())
{
    // find is meant for objects, so another kind of value counts as having no such member.
    const Json::Value* value = object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
    if (!value || !value->isString())
        return fallback;
    return QString::fromStdString(value->asString());
}

int intMember(const Json::Value& object, const char* key, int fallback)
{
    const Json::Value* value = object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
    // JsonCpp's isInt also takes a real number without a fraction: 4.0 gives 4, while 4.5 gives
    // the fallback.
    if (!value || !value->isInt())
        return fallback;
    return value->asInt();
}

bool boolMember(const Json::Value& object, const char* key, bool fallback)
{
    const Json::Value* value = object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
    if (!value || !value->isBool())
        return fallback;
    return value->asBool();
}

const Json::Value* objectMember(const Json::Value& object, const char* key)
{
    const Json::Value* value = object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
    return value && value->isObject() ? value : nullptr;
}

QRegularExpression matcherOf(const QString& text)
{
    const QString pattern = text.trimmed();
    if (pattern.isEmpty())
        return QRegularExpression();
    // With the multiline option ^ and $ match at every line of the text searched, not just at its
    // two ends.
    return QRegularExpression(pattern, QRegularExpression::MultilineOption);
}

} // namespace

CEditorConfig* CEditorConfig::instance()
{
    if (programConfigGone.load())
        return nullptr;
    struct ProgramConfig {
        // This body runs before the member config is destroyed, so instance() already gives null
        // while the languages are being deleted.
        ~ProgramConfig() { programConfigGone.store(true); }
        CEditorConfig config;
    };
    static ProgramConfig program;
    return &program.config;
}

CEditorConfig* CEditorConfig::inUse()
{
    return configInUse;
}

void CEditorConfig::setInUse(CEditorConfig* config)
{
    configInUse = config;
}

void CEditorConfig::setFilesLoader(FilesLoader loader)
{
    filesLoader() = std::move(loader);
}

std::recursive_mutex& CEditorConfig::languageLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::mutex& CEditorConfig::readerLock()
{
    static std::mutex lock;
    return lock;
}

std::condition_variable& CEditorConfig::readerDone()
{
    static std::condition_variable done;
    return done;
}

CEditorConfig::CEditorConfig() = default;

CEditorConfig::~CEditorConfig()
{
    if (configInUse == this)
        configInUse = nullptr;
    for (EditorLanguage* language : languages_)
        delete language;
}

bool CEditorConfig::loadConfig()
{
    // Set before the scan and never reset: a folder that was missing or empty is not scanned
    // again.
    if (!schemesRead_) {
        schemesRead_ = true;
        scanSchemes();
    }
    return true;
}

void CEditorConfig::scanSchemes()
{
    const QDir folder(systemFilePath(QStringLiteral("/schemes")));
    // The name order decides the languages' indexes and which of two equal names findLanguage
    // meets first.
    const QFileInfoList entries = folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries)
        readScheme(entry.absoluteFilePath(), entry.fileName());
}

bool CEditorConfig::readScheme(const QString& folderPath, const QString& folderName)
{
    Json::Value root;
    // A folder "cpp" must hold "cpp.scheme"; otherwise it adds no language and the scan goes on
    // with the next folder.
    if (!readJsonFile(QStringLiteral("%1/%2.scheme").arg(folderPath, folderName), root) || !root.isObject())
        return false;
    auto* language = new EditorLanguage;
    language->folderPath = folderPath;
    language->ownerList = &languages_;
    // Taken before the push_back below, so the first language gets 0 and languages_[index] is the
    // language itself.
    language->index = static_cast<uint16_t>(languages_.size());
    language->name = stringMember(root, "Language");
    language->catalog = stringMember(root, "Catalog", language->name);
    language->abbreviation = stringMember(root, "Abbreviation");
    language->description = stringMember(root, "Description");
    std::string matcher = stringMember(root, "FileMatcher").toStdString();
    // Works on UTF-8 bytes; the cast keeps bytes above 127 from reaching tolower as negative
    // values. "*.CPP" becomes "*.cpp".
    for (char& c : matcher)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    language->fileMatcher = QString::fromStdString(matcher);
    language->lineMatcher = matcherOf(stringMember(root, "LineMatcher"));
    language->codecMatcher = matcherOf(stringMember(root, "CodecMatcher"));
    language->caseSensitive = boolMember(root, "CaseSensitive", true);
    const QByteArray continuation = stringMember(root, "LineContinuation").toUtf8();
    // Only the first UTF-8 byte is kept, and 0 stands for no continuation character.
    language->continuationCharacter = continuation.isEmpty() ? 0 : continuation.at(0);
    if (const Json::Value* comment = objectMember(root, "Comment")) {
        language->lineComment = stringMember(*comment, "SingleLine").toUtf8();
        const Json::Value* block = objectMember(*comment, "MultiLines");
        if (block && block->size() > 0) {
            language->blockCommentStart = stringMember(*block, "Start").toUtf8();
            language->blockCommentMiddle = stringMember(*block, "Middle").toUtf8();
            language->blockCommentEnd = stringMember(*block, "End").toUtf8();
        }
    }
    language->lexerScope = stringMember(root, "lexer");
    // The dot is part of the member's name, not a path into a nested object. -1 marks a setting
    // the description does not give.
    language->tabSize = intMember(root, "text.tabSize", -1);
    language->indentSize = intMember(root, "text.indentSize", -1);
    language->useTabPosition = intMember(root, "text.useTabPosition", -1);
    language->useTabStop = intMember(root, "text.useTabStop", -1);
    language->ownLanguages.push_back(language);
    language->embedded.push_back(language);
    languages_.push_back(language);
    return true;
}

bool CEditorConfig::loadLanguageFiles(EditorLanguage* language)
{
    if (!language)
        return false;
    // Comes before the guard: waiting for another reader with the language lock held would block
    // that reader for good.
    readLanguageFiles(language);
    std::lock_guard<std::recursive_mutex> guard(languageLock());
    loadLanguageTools(language);
    return true;
}

void CEditorConfig::readLanguageFiles(EditorLanguage* language)
{
    {
        // One thread reads a language at a time: the others wait here
        // without the language lock, which the reader takes to add what it read.
        std::unique_lock<std::mutex> reader(readerLock());
        // The wait gives up the reader lock while it sleeps, so the reading thread can clear the
        // flag.
        readerDone().wait(reader, [language] { return !language->reading; });
        language->reading = true;
    }
    bool loaded = false;
    {
        // readLanguageFilesHeld sets loaded without touching the reading flag, so only this lock
        // makes the look at it sound.
        std::lock_guard<std::recursive_mutex> guard(languageLock());
        loaded = language->loaded;
    }
    if (!loaded) {
        // Reading a grammar of many rules takes seconds: meanwhile the
        // language lock stays free for the threads that ask loaded languages
        // (marks, find in files, other languages loading).
        const std::function<void()> add = readFiles(language);
        std::lock_guard<std::recursive_mutex> guard(languageLock());
        // A grammar that includes this language may have added it meanwhile.
        if (!language->loaded)
            addFiles(language, add);
    }
    {
        // Cleared under the reader lock, so a waiter cannot test the flag and then miss the
        // wake-up below.
        std::lock_guard<std::mutex> reader(readerLock());
        language->reading = false;
    }
    // Readers of all languages share one condition, so waking a single thread could pick one that
    // waits for another language.
    readerDone().notify_all();
}

void CEditorConfig::readLanguageFilesHeld(EditorLanguage* language)
{
    // Taken again when the caller already holds it, which the recursive mutex allows; it stays
    // held through both the read and the add.
    std::lock_guard<std::recursive_mutex> guard(languageLock());
    if (!language->loaded)
        addFiles(language, readFiles(language));
}

std::function<void()> CEditorConfig::readFiles(EditorLanguage* language)
{
    // Without a loader addFiles gets an empty function, and the language still ends up loaded and
    // ready.
    if (!filesLoader())
        return nullptr;
    const QDir folder(language->folderPath);
    QStringList grammars;
    for (const QFileInfo& file :
         folder.entryInfoList({QStringLiteral("*.lexer")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        grammars.append(file.absoluteFilePath());
    return filesLoader()(*language, languageFileBase(language->folderPath), grammars);
}

void CEditorConfig::addFiles(EditorLanguage* language, const std::function<void()>& add)
{
    // Marked first: a grammar that includes this language again finds it loading.
    language->loaded = true;
    if (add)
        add();
    // Stored last, with release order: a thread that sees true through an acquire load also sees
    // what add wrote.
    language->ready.store(true, std::memory_order_release);
}

void CEditorConfig::loadLanguageTools(EditorLanguage* language)
{
    // exchange sets the flag and returns its old value in one step, so of several callers only the
    // first goes on.
    if (language->toolsLoaded.exchange(true))
        return;
    if (CGlobalConfig* global = globalConfig())
        global->loadSchemeTools(languageFileBase(language->folderPath) + QStringLiteral(".tools"), language->name);
}

EditorLanguage* CEditorConfig::findLanguage(const QString& name) const
{
    for (EditorLanguage* language : languages_) {
        if (language->name == name)
            return language;
    }
    // Null tells that no language has the name.
    return nullptr;
}

QStringList CEditorConfig::languageNames() const
{
    QStringList names;
    for (const EditorLanguage* language : languages_) {
        // Names such as "::inner" are left out here, but findLanguage still finds them.
        if (!language->name.isEmpty() && !language->name.startsWith(QLatin1String("::")))
            names.append(language->name);
    }
    return names;
}

// "/kit/schemes/cpp" gives "/kit/schemes/cpp/cpp", to which callers add an ending such as
// ".tools". The folder must not end in a slash, or the file name would be empty.
QString languageFileBase(const QString& folder)
{
    const QFileInfo info(folder);
    return info.absoluteFilePath() + QLatin1Char('/') + info.fileName();
}
