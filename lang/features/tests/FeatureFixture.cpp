/*
 * Builds Language objects from folders below a temporary directory, lexes documents of them on the
 * calling thread, and gathers one logging category's messages through a process-wide Qt handler.
 * Files have to be written before language() is called, because load() lists the folder once and
 * later calls return early. Each language joins languages_, where loadLanguage() looks it up by
 * main scope. The diagnostics half shares three globals, so only one FeatureDiagnostics may live
 * at a time: a second would take the collector as its own previous handler.
 */
#include "FeatureFixture.h"

#include "lang/features/LanguageFeatures.h"
#include "text/document/Document.h"
#include "text/document/TaskRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <gtest/gtest.h>

namespace {

// Guards the collected lines only, since Qt runs the message handler on whichever thread logs.
QMutex featureDiagnosticMutex;
QStringList featureDiagnosticLines;
QtMessageHandler previousFeatureHandler = nullptr;

void collectFeatureDiagnostic(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && QByteArray(context.category) == "ardvane.lang.grammar") {
        QMutexLocker locker(&featureDiagnosticMutex);
        featureDiagnosticLines.append(text);
        return;
    }
    if (previousFeatureHandler)
        previousFeatureHandler(type, context, text);
}

} // namespace

FeatureFixture::FeatureFixture()
{
    installLanguageFeatures();
}

FeatureFixture::~FeatureFixture() = default;

QString FeatureFixture::write(const QString& folder, const QString& file, const QByteArray& content)
{
    QDir(dir.path()).mkpath(folder);
    const QString path = dir.path() + "/" + folder + "/" + file;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    return path;
}

Lang::Language* FeatureFixture::language(const QString& folder, const QByteArray& mainScope, bool editorKit)
{
    auto language = std::make_unique<Lang::Language>();
    language->folder = folder.startsWith(QLatin1Char('/')) ? folder : dir.path() + "/" + folder;
    language->name = QFileInfo(folder).fileName();
    language->catalog = language->name;
    language->mainScopeName = mainScope;
    language->allLanguages = this;
    // Listed before loading, so a lookup through allLanguages during the load already finds it.
    // The unique_ptr keeps returned pointers valid when the vector grows.
    languages_.push_back(std::move(language));
    load(languages_.back().get(), editorKit);
    return languages_.back().get();
}

void FeatureFixture::load(Lang::Language* language, bool editorKit)
{
    std::lock_guard<std::recursive_mutex> guard(Lang::Language::loaderMutex());
    if (language->loaded)
        return;
    // Set before any file is read: a nested load of the same language passes the recursive mutex
    // on this thread and returns above instead of looping.
    language->loaded = true;
    const QDir folder(language->folder);
    for (const QFileInfo& file : folder.entryInfoList({"*.lexer"}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        language->addGrammarFile(file.absoluteFilePath());
    // Companion files share a base path named after the folder, so a folder /tmp/x/c gives
    // /tmp/x/c/c.
    language->readCompanionFiles(folder.absolutePath() + "/" + folder.dirName(), editorKit);
}

Lang::Language* FeatureFixture::loadLanguage(const QByteArray& mainScopeName, const Lang::Language* except)
{
    for (const auto& language : languages_) {
        if (language.get() != except && language->mainScopeName == mainScopeName) {
            // Has no effect on a language already loaded, even one loaded with editorKit false.
            load(language.get(), true);
            return language.get();
        }
    }
    return nullptr;
}

std::shared_ptr<Document> FeatureFixture::document(Lang::Language* language, const QByteArray& text)
{
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(language);
    runLexerTaskNow(*document);
    return document;
}

void runLexerTaskNow(Document& document)
{
    document.stopBackgroundTasks();
    // Reset after the stop, so that a cancel request left set does not carry over into the run on
    // this thread.
    document.lexerTask()->cancel.store(0);
    document.runLexerTask();
}

FeatureDiagnostics::FeatureDiagnostics()
{
    QMutexLocker locker(&featureDiagnosticMutex);
    featureDiagnosticLines.clear();
    previousFeatureHandler = qInstallMessageHandler(collectFeatureDiagnostic);
}

FeatureDiagnostics::~FeatureDiagnostics()
{
    qInstallMessageHandler(previousFeatureHandler);
}

QStringList FeatureDiagnostics::lines() const
{
    QMutexLocker locker(&featureDiagnosticMutex);
    return featureDiagnosticLines;
}
