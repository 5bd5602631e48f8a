#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

// One terminal language system ("linux", "cmd", "powershell", ...): the
// description that a folder of the kit's "schemes" folder gives in its
// ".system" file, and, once a view first selects it, its grammars and rule
// files. Reading those belongs to the language engines, which sit above the
// session layer: the program installs them as the loader.
//
// Descriptions are read by the session store on the GUI thread; completion
// may run on any view's thread, serialised by loaderMutex.
class LanguageSystem {
public:
    // Reads the grammars ("*.lexer", grammarFiles) and the companions
    // (companionPath) into the language object the engines keep in engineData.
    using Loader = std::function<void(LanguageSystem& language)>;
    static void setLoader(Loader loader);
    // Taken by every loader of grammars, the editor's too, so that two
    // threads never read grammars at the same time.
    static std::recursive_mutex& loaderMutex();

    // Null, with the reason in problem, when "<folder>/<name>.system" is not
    // a readable JSON object.
    static std::unique_ptr<LanguageSystem> load(const QString& folderPath, const QString& folderName, QString* problem);

    // Reads the grammars and companions the first time; true only then.
    bool complete();
    bool isComplete() const;

    // The folder's "*.lexer" files in directory order, as absolute paths.
    QStringList grammarFiles() const;
    // The folder's path, "/", its name and the suffix (".complete", ".fold",
    // ".mark", ".outline", ".pair" or ".tools").
    QString companionPath(const char* suffix) const;

    QString folderPath;
    QString folderName;
    // The position in the store's list.
    int index = -1;

    QString system;
    QString catalog;
    QString abbreviation;
    QString description;
    QString commands;
    QString clearScreen;
    bool caseSensitive = true;
    QChar lineContinuation;
    QString singleLineComment;
    QString multiLineStart;
    QString multiLineMiddle;
    QString multiLineEnd;
    QString lexer;

    // What the language engines made of the files; theirs to interpret.
    std::shared_ptr<void> engineData;

private:
    bool complete_ = false;
};
