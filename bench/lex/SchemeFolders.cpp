/*
 * Lists the languages of a schemes folder and opens documents in them for the bench tools.
 * Construction reads just each folder's description; the grammars are read when a language is
 * first asked for, by name or by scope, under a loader lock. Opening a document looks up its
 * language, fills in the text whole or chunk by chunk, and sets the language last. The lexer task
 * then runs when the caller asks for it, on the calling thread.
 */
#include "bench/lex/SchemeFolders.h"

#include "app/JsonFile.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/document/TaskRecord.h"
#include "text/storage/FileChunkScanner.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/TextChange.h"

#include <json/value.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

#include <mutex>

SchemeFolders::SchemeFolders(const QString& schemes, bool companions) : companions_(companions)
{
    for (const QFileInfo& folder : QDir(schemes).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        Json::Value description;
        const QString base = folder.absoluteFilePath() + "/" + folder.fileName();
        // A folder "x" counts as a language when "x/x.scheme" can be read or, failing that,
        // "x/x.system"; with neither it is skipped.
        if (!readJsonFile(base + ".scheme", description) && !readJsonFile(base + ".system", description))
            continue;
        auto language = std::make_unique<Lang::Language>();
        language->folder = folder.absoluteFilePath();
        language->name = folder.fileName();
        language->catalog = language->name;
        // A description without a "lexer" entry leaves the scope name empty, and the language can
        // still be found by its folder name.
        language->mainScopeName = QByteArray::fromStdString(description.get("lexer", "").asString());
        // The language keeps a raw pointer back to this object, so this object has to stay at its
        // address while its languages are in use.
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

// Skipping `except` lets a language ask for another one that has its own scope name; the first
// match in folder order wins.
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
    // The mutex is recursive, so a load that asks for another language on the same thread does not
    // lock itself out.
    std::lock_guard<std::recursive_mutex> guard(Lang::Language::loaderMutex());
    if (language->loaded)
        return;
    // Set before the files are read, so that a nested request for this same language returns at
    // once instead of loading it again.
    language->loaded = true;
    for (const QFileInfo& file : QDir(language->folder).entryInfoList({"*.lexer"}, QDir::Files, QDir::Name))
        language->addGrammarFile(file.absoluteFilePath());
    if (companions_)
        language->readCompanionFiles(language->folder + "/" + language->name, true);
}

namespace {

// As the editor loads a file from the huge-file threshold on: block storage
// with the file attached, the first chunk's bytes inserted, and of the chunks
// after it only their line ends and first and last byte, their text left in the file.
bool loadHuge(Document& document, QFile& file, const char* tool)
{
    constexpr int64_t FirstChunk = 1 << 20;
    constexpr int64_t Chunk = 4 << 20;
    const QString path = file.fileName();
    document.setStorageKind(true);
    document.attachFile(path);
    const int64_t size = file.size();
    FileChunkScanner chunks(path);
    // A 10 MiB file goes in as chunks of 1, 4, 4 and 1 MiB, at 0, 1, 5 and 9 MiB. An empty file
    // skips the loop, so front() and back() always have a byte.
    for (int64_t position = 0; position < size;) {
        const int64_t length = std::min(size - position, position == 0 ? FirstChunk : Chunk);
        QByteArray bytes;
        QByteArray lines;
        char first = 0;
        char last = 0;
        if (position == 0) {
            bytes = file.read(length);
            if (bytes.size() != length) {
                std::fprintf(stderr, "%s: cannot read %s\n", tool, qPrintable(path));
                return false;
            }
            first = bytes.front();
            last = bytes.back();
            lines = LineEndScanner(true).scan(0, bytes.constData(), bytes.size());
        } else {
            ChunkLineEnds ends;
            QString why;
            if (chunks.scan(position, length, &ends, &why) != length) {
                std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, qPrintable(path), qPrintable(why));
                return false;
            }
            // Only the two end bytes are set; the array otherwise just carries the chunk's length.
            // For a chunk of one byte both writes hit the same place.
            bytes = QByteArray(static_cast<int>(length), Qt::Uninitialized);
            bytes[0] = first = ends.firstByte;
            bytes[bytes.size() - 1] = last = ends.lastByte;
            lines = ends.compressedLineEnds;
        }
        if (!document.appendLoadedChunk(position, first != 0, last != 0, bytes, lines)) {
            std::fprintf(stderr, "%s: the text did not take the chunk at %lld\n", tool, static_cast<long long>(position));
            return false;
        }
        position += length;
    }
    return true;
}

} // namespace

void runLexerTask(Document& document)
{
    document.stopBackgroundTasks();
    // Cleared after the stop, so that a cancel request left from earlier does not end the run
    // below.
    document.lexerTask()->cancel.store(0);
    document.runLexerTask();
}

std::shared_ptr<Document> openBenchDocument(SchemeFolders& folders, const QStringList& arguments, const char* tool)
{
    // Needs at least four arguments, which the callers check first.
    return openBenchDocument(folders, arguments.at(2), arguments.at(3), tool, arguments.contains("--huge"));
}

std::shared_ptr<Document> openBenchDocument(SchemeFolders& folders, const QString& languageName, const QString& path,
                                            const char* tool, bool huge)
{
    Lang::Language* language = folders.byName(languageName);
    QFile file(path);
    if (!language || !language->mainGrammar() || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: no language %s or no file %s\n", tool, qPrintable(languageName), qPrintable(path));
        return nullptr;
    }
    auto document = std::make_shared<Document>();
    if (huge) {
        if (!loadHuge(*document, file, tool))
            return nullptr;
    } else {
        const QByteArray text = file.readAll();
        document->insertBytes(0, text.constData(), text.size());
    }
    // The document gets a raw pointer to a language that `folders` owns, so `folders` must outlive
    // its use there.
    document->setLanguage(language);
    return document;
}
