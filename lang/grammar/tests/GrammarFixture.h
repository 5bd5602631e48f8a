#pragma once

#include "lang/grammar/Language.h"
#include "lang/grammar/LanguageDirectory.h"
#include "text/document/DocWatcher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Lets failing comparisons show the runs as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class Document;

// Language folders written into a temporary folder, loaded as the program's
// loaders do, and a directory that finds them by main scope name.
class GrammarFixture : public Lang::LanguageDirectory {
public:
    GrammarFixture();
    ~GrammarFixture() override;

    // Writes "<folder>/<file>" and returns its path.
    QString write(const QString& folder, const QString& file, const QByteArray& content);
    // A language of the folder (below the temporary folder unless absolute)
    // whose main grammar has the scope name; loads
    // every "*.lexer" file of the folder on first use.
    Lang::Language* language(const QString& folder, const QByteArray& mainScope, const QByteArray& catalog = {});
    Lang::Language* loadLanguage(const QByteArray& mainScopeName, const Lang::Language* except) override;
    bool hasLanguage(const QByteArray& mainScopeName) const override;
    void load(Lang::Language* language);

    QTemporaryDir dir;
    std::vector<std::unique_ptr<Lang::Language>> languages;
};

// Stops a document's lexer task at the first restyle it announces whose
// range [start, end) the condition takes, as an edit would stop it there;
// it watches the document while it lives.
class StopsLexingAtARestyle : public DocWatcher {
public:
    StopsLexingAtARestyle(Document& document, std::function<bool(int64_t start, int64_t end)> stopsAt);
    ~StopsLexingAtARestyle() override;
    bool isActive() const override { return false; }
    void editGroupStarted() override {}
    void documentDestroyed(Document*) override {}
    void documentEvent(const QSharedPointer<QEvent>&) override {}
    void rangeEvent(const QSharedPointer<QEvent>& event) override;
    void modified(const ChangeRecord&) override {}
    void changed(const ChangeRecord&) override {}
    void restoreSelectionAfter(const QByteArray&) override {}
    void restoreSelectionBefore(const QByteArray&) override {}
    void restoreSelectionResetX(const QByteArray&) override {}

private:
    Document& document_;
    const std::function<bool(int64_t, int64_t)> stopsAt_;
};

// Collects the lines of the grammar diagnostics category while it lives.
class DiagnosticLines {
public:
    DiagnosticLines();
    ~DiagnosticLines();
    QStringList lines() const;
};

// The runs of a lexed document as "text=scope names" (content runs marked
// with a leading "~"), for comparing against what a grammar should give.
QStringList scopeRuns(Document& document);
// Lexes a document synchronously on the calling thread: the way its lexer task would.
void lexNow(Document& document);
// Inserts without queueing the background lexing an edit starts, which
// would take a share of the bytes the next lexNow counts.
void insertQuietly(Document& document, int64_t at, const QByteArray& bytes);
// Makes a document of the text in the language and lexes it.
std::shared_ptr<Document> lexedDocument(Lang::Language* language, const QByteArray& text);
// How many runs a test of lexing ahead makes before it says the workers gave
// nothing: a run does not wait for them, and on busy cores they may get no
// core before the lexer passes their chunks. Three, not more: a worker that
// misses chunks it was given (a fault once found here) still fails a run in
// four. One where the process may use a single core, which has no workers.
int runsToTakeAhead();
// What a run took from the lexing-ahead workers: something where there are
// workers, nothing where there are none.
void expectTakenAhead(int64_t taken);
// A grammar whose root includes the given number of distinct match rules
// ("w<i>" as "k<i>"), and the first of them once more.
QByteArray grammarOfManyRules(const QByteArray& scopeName, int rules);
