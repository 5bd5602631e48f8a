/*
 * Builds a language description from JSON in two stages. load reads the ".system" file into plain
 * fields and leaves complete_ false; complete later runs the installed loader on the object, at
 * most once with success. One process-wide mutex guards the loader, the flag and the whole of the
 * loader's run, so isComplete waits while another thread is completing a language.
 */
#include "session/LanguageSystem.h"

#include "app/JsonFile.h"

#include <json/value.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

LanguageSystem::Loader& installedLoader()
{
    static LanguageSystem::Loader loader;
    return loader;
}

// A missing key and a value that is not a string both give an empty text, so one malformed entry
// does not fail the load.
QString text(const Json::Value& object, const char* key)
{
    const Json::Value& value = object[key];
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

} // namespace

void LanguageSystem::setLoader(Loader loader)
{
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    installedLoader() = std::move(loader);
}

std::recursive_mutex& LanguageSystem::loaderMutex()
{
    // Recursive because complete holds it while the loader runs; a loader that takes it again on
    // the same thread would deadlock on a plain mutex.
    static std::recursive_mutex mutex;
    return mutex;
}

std::unique_ptr<LanguageSystem> LanguageSystem::load(const QString& folderPath, const QString& folderName,
                                                     QString* problem)
{
    const QString path = QString("%1/%2.system").arg(folderPath, folderName);
    QFile file(path);
    QString error;
    const Json::Value root = file.open(QIODevice::ReadOnly) ? parseJson(file.readAll(), &error) : Json::Value();
    // A file that did not open leaves root null, so this one test covers it as well as a top level
    // that is not an object. isOpen then decides which error text is reported.
    if (!root.isObject()) {
        if (problem)
            *problem = QCoreApplication::translate("LanguageSystem", "The language system %1 cannot be read: %2")
                           .arg(QDir::toNativeSeparators(path), file.isOpen() ? error : file.errorString());
        return nullptr;
    }
    auto language = std::make_unique<LanguageSystem>();
    language->folderPath = folderPath;
    language->folderName = folderName;
    language->system = text(root, "System");
    // Only an absent key falls back to the system name; a "Catalog" that is present but empty
    // stays empty.
    language->catalog = root.isMember("Catalog") ? text(root, "Catalog") : language->system;
    language->abbreviation = text(root, "Abbreviation");
    language->description = text(root, "Description");
    language->commands = text(root, "Commands");
    language->clearScreen = text(root, "clearScreen");
    const Json::Value& caseSensitive = root["CaseSensitive"];
    language->caseSensitive = caseSensitive.isBool() ? caseSensitive.asBool() : true;
    const QString continuation = text(root, "LineContinuation");
    // Only the first UTF-16 unit is kept. Without the key the field stays a null QChar.
    if (!continuation.isEmpty())
        language->lineContinuation = continuation[0];
    const Json::Value& comment = root["Comment"];
    if (comment.isObject()) {
        language->singleLineComment = text(comment, "SingleLine");
        const Json::Value& multi = comment["MultiLines"];
        if (multi.isObject() && !multi.getMemberNames().empty()) {
            language->multiLineStart = text(multi, "Start");
            language->multiLineMiddle = text(multi, "Middle");
            language->multiLineEnd = text(multi, "End");
        }
    }
    language->lexer = text(root, "lexer");
    return language;
}

bool LanguageSystem::isComplete() const
{
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    return complete_;
}

bool LanguageSystem::complete()
{
    std::lock_guard<std::recursive_mutex> guard(loaderMutex());
    if (complete_)
        return false;
    if (installedLoader())
        installedLoader()(*this);
    // Set after the loader returns: if it throws, the flag stays false and a later call tries
    // again. With no loader installed the language counts as complete too.
    complete_ = true;
    return true;
}

QStringList LanguageSystem::grammarFiles() const
{
    QStringList files;
    const QFileInfoList found = QDir(folderPath).entryInfoList({"*.lexer"}, QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : found)
        files.append(file.absoluteFilePath());
    return files;
}

QString LanguageSystem::companionPath(const char* suffix) const
{
    return QDir(folderPath).absolutePath() + '/' + folderName + QLatin1String(suffix);
}
