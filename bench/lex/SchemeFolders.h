#pragma once

#include "lang/grammar/LanguageDirectory.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Document;

namespace Lang {
class Language;
}

// Every language folder of a schemes folder, found by its name or its main
// scope name, loaded on first use as the program loads a shipped language
// (with its companion files when asked: the language features read them).
class SchemeFolders : public Lang::LanguageDirectory {
public:
    explicit SchemeFolders(const QString& schemes, bool companions = false);
    ~SchemeFolders() override;

    Lang::Language* byName(const QString& name);
    Lang::Language* loadLanguage(const QByteArray& scope, const Lang::Language* except) override;
    bool hasLanguage(const QByteArray& scope) const override;

private:
    void load(Lang::Language* language);

    std::vector<std::unique_ptr<Lang::Language>> languages_;
    bool companions_;
};

// The lexer task as the document's thread pool runs it, on this thread.
void runLexerTask(Document& document);

// A document holding the text of the file named by arguments[3] in the
// language named by arguments[2], or null after telling why on stderr. With
// "--huge" among the arguments the file is loaded as the editor loads one
// from the huge-file threshold on: its text kept in the file where it can be.
std::shared_ptr<Document> openBenchDocument(SchemeFolders& folders, const QStringList& arguments, const char* tool);
// The same for a language and a file named apart.
std::shared_ptr<Document> openBenchDocument(SchemeFolders& folders, const QString& languageName, const QString& path,
                                            const char* tool, bool huge = false);
