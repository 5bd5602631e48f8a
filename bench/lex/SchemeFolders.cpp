#include "bench/lex/SchemeFolders.h"

#include "app/JsonFile.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/document/TaskRecord.h"

#include <json/value.h>

#include <QDir>
#include <QFile>

#include <cstdio>

#include <mutex>

SchemeFolders::SchemeFolders(const QString& schemes, bool companions) : companions_(companions)
{
    for (const QFileInfo& folder : QDir(schemes).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        Json::Value description;
        const QString base = folder.absoluteFilePath() + "/" + folder.fileName();
        if (!readJsonFile(base + ".scheme", description) && !readJsonFile(base + ".system", description))
            continue;
        auto language = std::make_unique<Lang::Language>();
        language->folder = folder.absoluteFilePath();
        language->name = folder.fileName();
        language->catalog = language->name;
        language->mainScopeName = QByteArray::fromStdString(description.get("lexer", "").asString());
        language->allLanguages = this;
        languages_.push_back(std::move(language));
    }
}

SchemeFolders::~SchemeFolders() = default;

Lang::Language* SchemeFolders::byName(const QString& name)
{
    for (auto& language : languages_) {
        if (language->name == name) {
            load(language.get());
            return language.get();
        }
    }
    return nullptr;
}

Lang::Language* SchemeFolders::loadLanguage(const QByteArray& scope, const Lang::Language* except)
{
    for (auto& language : languages_) {
        if (language.get() != except && language->mainScopeName == scope) {
            load(language.get());
            return language.get();
        }
    }
    return nullptr;
}

bool SchemeFolders::hasLanguage(const QByteArray& scope) const
{
    for (const auto& language : languages_) {
        if (language->mainScopeName == scope)
            return true;
    }
    return false;
}

void SchemeFolders::load(Lang::Language* language)
{
    std::lock_guard<std::recursive_mutex> guard(Lang::Language::loaderMutex());
    if (language->loaded)
        return;
    language->loaded = true;
    for (const QFileInfo& file : QDir(language->folder).entryInfoList({"*.lexer"}, QDir::Files, QDir::Name))
        language->addGrammarFile(file.absoluteFilePath());
    if (companions_)
        language->readCompanionFiles(language->folder + "/" + language->name, true);
}

void runLexerTask(Document& document)
{
    document.stopBackgroundTasks();
    document.lexerTask()->cancel.store(0);
    document.runLexerTask();
}

std::shared_ptr<Document> openBenchDocument(SchemeFolders& folders, const QStringList& arguments, const char* tool)
{
    return openBenchDocument(folders, arguments.at(2), arguments.at(3), tool);
}

std::shared_ptr<Document> openBenchDocument(SchemeFolders& folders, const QString& languageName, const QString& path,
                                            const char* tool)
{
    Lang::Language* language = folders.byName(languageName);
    QFile file(path);
    if (!language || !language->mainGrammar() || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: no language %s or no file %s\n", tool, qPrintable(languageName), qPrintable(path));
        return nullptr;
    }
    const QByteArray text = file.readAll();
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(language);
    return document;
}
