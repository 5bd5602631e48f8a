#pragma once

#include "lang/grammar/Language.h"
#include "lang/grammar/LanguageDirectory.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <vector>

class Document;

// Lets failing comparisons of texts show them as text.
inline void PrintTo(const QByteArray& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Language folders written into a temporary folder and loaded as the
// editor's loader does (grammars, then the companion files through the
// features' hooks), and documents of them lexed and classified on the
// calling thread.
class FeatureFixture : public Lang::LanguageDirectory {
public:
    FeatureFixture();
    ~FeatureFixture() override;

    // Writes "<folder>/<file>" below the temporary folder and returns its path.
    QString write(const QString& folder, const QString& file, const QByteArray& content);
    // The language of the folder (below the temporary folder unless absolute)
    // whose main grammar has the scope name,
    // loaded on first use; editorKit false loads it as the terminal does.
    Lang::Language* language(const QString& folder, const QByteArray& mainScope, bool editorKit = true);
    Lang::Language* loadLanguage(const QByteArray& mainScopeName, const Lang::Language* except) override;
    // A document of the text in the language, after one lexer task.
    std::shared_ptr<Document> document(Lang::Language* language, const QByteArray& text);

    QTemporaryDir dir;

private:
    void load(Lang::Language* language, bool editorKit);

    std::vector<std::unique_ptr<Lang::Language>> languages_;
};

// Runs the document's lexer task (lexer, token classes, indentation pass) on
// the calling thread, as its worker would.
void runLexerTaskNow(Document& document);

// Collects the lines of the language diagnostics while it lives.
class FeatureDiagnostics {
public:
    FeatureDiagnostics();
    ~FeatureDiagnostics();
    QStringList lines() const;
};
