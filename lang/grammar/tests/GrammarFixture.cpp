/*
 * Lets tests build languages from files they write, lex text on the calling thread and read the
 * result back as strings. The usual order is write, language, load, then lexedDocument and
 * scopeRuns; the fixture owns the languages and also serves as the directory through which they
 * find each other. Diagnostics are caught by a message handler for the whole process, so its state
 * is global and shared by successive DiagnosticLines objects.
 */
#include "GrammarFixture.h"

#include "lang/grammar/LexAheadChunks.h"
#include "lang/grammar/Lexer.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/document/TaskRecord.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

namespace {

// Guards diagnosticLines, since Qt may call a message handler from whichever thread logs.
QMutex diagnosticMutex;
QStringList diagnosticLines;
QtMessageHandler previousHandler = nullptr;

// Keeps lines of the one category and does not pass them on, so expected complaints stay out of
// the test output. Other messages go to the handler that was installed before. The category
// pointer can be null, so it is tested before the comparison.
void collectDiagnostic(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && QByteArray(context.category) == "ardvane.lang.grammar") {
        QMutexLocker locker(&diagnosticMutex);
        diagnosticLines.append(text);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

GrammarFixture::GrammarFixture() = default;
GrammarFixture::~GrammarFixture() = default;

QString GrammarFixture::write(const QString& folder, const QString& file, const QByteArray& content)
{
    QDir(dir.path()).mkpath(folder);
    const QString path = dir.path() + "/" + folder + "/" + file;
    // Truncating makes a second write to the same path replace the content. The file is closed
    // when this object is destroyed on return, so a load after that reads all of it.
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    return path;
}

// Only describes the language; no file is read until load. Without a catalog the last part of the
// folder path is used, so "host" and "guest" share a catalog only if a test gives both the same
// one. The vector holds pointers, so a returned language stays valid as more are added, for as
// long as the fixture lives.
Lang::Language* GrammarFixture::language(const QString& folder, const QByteArray& mainScope, const QByteArray& catalog)
{
    auto language = std::make_unique<Lang::Language>();
    language->folder = folder.startsWith('/') ? folder : dir.path() + "/" + folder;
    language->name = QFileInfo(folder).fileName();
    language->catalog = catalog.isEmpty() ? language->name : QString::fromUtf8(catalog);
    language->mainScopeName = mainScope;
    language->allLanguages = this;
    languages.push_back(std::move(language));
    return languages.back().get();
}

void GrammarFixture::load(Lang::Language* language)
{
    // The mutex is recursive, so a thread that already holds it can come back here through
    // loadLanguage without blocking itself.
    std::lock_guard<std::recursive_mutex> guard(Lang::Language::loaderMutex());
    if (language->loaded)
        return;
    // Set before the files are read, so that a request for this language during its own load
    // returns at once instead of starting over.
    language->loaded = true;
    const QDir folder(language->folder);
    // The sorting matters: when two files have the same scope name the later one wins, so b.lexer
    // must come after a.lexer on every file system.
    for (const QFileInfo& file : folder.entryInfoList({"*.lexer"}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        language->addGrammarFile(file.absoluteFilePath());
}

bool GrammarFixture::hasLanguage(const QByteArray& mainScopeName) const
{
    for (const auto& language : languages) {
        if (language->mainScopeName == mainScopeName)
            return true;
    }
    return false;
}

// Gives the first match in order of creation, loaded before it is returned, or null. A language
// passed as except is skipped, so it can look for another one with its own scope name.
Lang::Language* GrammarFixture::loadLanguage(const QByteArray& mainScopeName, const Lang::Language* except)
{
    for (const auto& language : languages) {
        if (language.get() != except && language->mainScopeName == mainScopeName) {
            load(language.get());
            return language.get();
        }
    }
    return nullptr;
}

// Keep only one alive at a time: a second would clear the first one's lines and save the collector
// itself as the previous handler.
DiagnosticLines::DiagnosticLines()
{
    QMutexLocker locker(&diagnosticMutex);
    diagnosticLines.clear();
    previousHandler = qInstallMessageHandler(collectDiagnostic);
}

DiagnosticLines::~DiagnosticLines()
{
    qInstallMessageHandler(previousHandler);
}

QStringList DiagnosticLines::lines() const
{
    QMutexLocker locker(&diagnosticMutex);
    return diagnosticLines;
}

QStringList scopeRuns(Document& document)
{
    QStringList runs;
    // Without a language, or with one of another class, the cast gives null, and the runs are
    // still listed but with empty names.
    auto* language = dynamic_cast<Lang::Language*>(document.language());
    Lang::Lexer* grammar = language ? language->mainGrammar() : nullptr;
    for (int64_t position = 0; position < document.length();) {
        const int32_t run = document.styleRunFromPosition(position);
        const int64_t start = document.styleRunStart(run);
        const int64_t end = document.styleRunEnd(run);
        // A run that does not reach past the position would keep the loop here forever.
        if (end <= position)
            break;
        position = end;
        const uint32_t word = document.styleOfRun(run);
        const QByteArray text = document.textBytes(start, end - start);
        const QByteArray names = grammar ? grammar->scopeNames(word) : QByteArray();
        // Bits 1 and 2 of the style word hold the value 2 for content: a word ending in binary 100
        // or 101 gets the "~", one ending in 110 does not.
        runs << QString::fromUtf8((((word >> 1) & 3) == 2 ? "~" : "") + text + "=" + names);
    }
    return runs;
}

StopsLexingAtARestyle::StopsLexingAtARestyle(Document& document, std::function<bool(int64_t, int64_t)> stopsAt)
    : document_(document), stopsAt_(std::move(stopsAt))
{
    document_.addWatcher(this);
}

StopsLexingAtARestyle::~StopsLexingAtARestyle()
{
    document_.removeWatcher(this);
}

void StopsLexingAtARestyle::rangeEvent(const QSharedPointer<QEvent>& event)
{
    // The cast below is unchecked, so the type must be tested first.
    if (static_cast<int>(event->type()) != SciEventType::ScopeChange)
        return;
    const auto* change = static_cast<const SciSchemeChangeEvent*>(event.data());
    if (stopsAt_(change->start, change->end))
        document_.lexerTask()->cancel.store(1);
}

void lexNow(Document& document)
{
    // Background work is stopped first so that it cannot lex the same document alongside this run.
    // The cancel flag is cleared after that, as one left set, for instance by
    // StopsLexingAtARestyle, would otherwise carry over into this run.
    document.stopBackgroundTasks();
    document.lexerTask()->cancel.store(0);
    document.runLexerTask();
}

void insertQuietly(Document& document, int64_t at, const QByteArray& bytes)
{
    document.enterEditGroup();
    document.insertBytes(at, bytes.constData(), bytes.size());
    document.leaveEditGroup();
    document.flushPendingModification();
}

// Does not load the language; the tests do that beforehand.
std::shared_ptr<Document> lexedDocument(Lang::Language* language, const QByteArray& text)
{
    auto document = std::make_shared<Document>();
    document->insertBytes(0, text.constData(), text.size());
    document->setLanguage(language);
    lexNow(*document);
    return document;
}

// With two rules the root includes r0, r1 and r0 again; that last include also ends the list,
// whose other entries each leave a trailing comma. The \b after each number matters because w9 is
// tried before w99999 and would otherwise match its first two characters.
QByteArray grammarOfManyRules(const QByteArray& scopeName, int rules)
{
    QByteArray patterns;
    QByteArray repository;
    for (int i = 0; i < rules; ++i) {
        const QByteArray n = QByteArray::number(i);
        patterns += "{\"include\": \"#r" + n + "\"},";
        repository += (i ? ",\"r" : "\"r") + n + "\": {\"match\": \"w" + n + "\\\\b\", \"name\": \"k" + n + "\"}";
    }
    return "{\"scopeName\": \"" + scopeName + "\", \"patterns\": [" + patterns + "{\"include\": \"#r0\"}], "
           "\"repository\": {" + repository + "}}";
}

int runsToTakeAhead()
{
    return Lang::LexAheadChunks::workersForMachine() > 0 ? 3 : 1;
}

// Tests the same condition as runsToTakeAhead, so on a machine without workers one run is made and
// exactly zero is expected.
void expectTakenAhead(int64_t taken)
{
    if (Lang::LexAheadChunks::workersForMachine() > 0)
        EXPECT_GT(taken, 0) << "no words were taken from the workers";
    else
        EXPECT_EQ(taken, 0) << "one usable core, so no workers, yet words were taken";
}
