#pragma once

#include "app/CKitConfig.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class EditorLanguage;

// The configuration of the editor kit: the kit configuration's menus, tool
// bars and history lists, and the editor's languages, one per folder of the
// kit's "schemes" folder, described by the folder's ".scheme" file and read
// once. A language's grammar and companion files are loaded on its first use
// through the language layer's loader (setFilesLoader), which lives above this
// one; without a loader a language gives its description's settings only.
//
// The list of languages is built on the GUI thread before any file is loaded
// and never changes afterwards, so file loaders read it on their threads
// without a lock; adding a language's files to it takes the language lock.
class CEditorConfig : public CKitConfig {
public:
    // Reads the grammars ("*.lexer" paths, in name order) without the
    // language lock, and returns what adds them and the companion files
    // (fileBase + ".complete", ".fold", ...) to the language: run once per
    // language, under the lock (null: nothing to add).
    using FilesLoader = std::function<std::function<void()>(EditorLanguage& language, const QString& fileBase,
                                                            const QStringList& grammarFiles)>;

    // The program's configuration, made on first use; null once it was
    // destroyed at exit.
    static CEditorConfig* instance();
    // The configuration whose languages the file loader matches files with:
    // the editor window publishes the program's; tests put their own.
    static CEditorConfig* inUse();
    static void setInUse(CEditorConfig* config);
    static void setFilesLoader(FilesLoader loader);
    // The program-wide lock under which languages load their files; recursive,
    // since a grammar may include another language's.
    static std::recursive_mutex& languageLock();

    // A configuration of its own (tests); the program uses instance().
    CEditorConfig();
    ~CEditorConfig() override;

    const char* kitName() const override { return kitNameOf(KitKind::Editor).data(); }
    bool loadData() override { return loadConfig(); }

    // Reads the language descriptions on the first call; always true.
    bool loadConfig();
    void scanSchemes();
    bool readScheme(const QString& folderPath, const QString& folderName);
    // Loads the language's grammar and companion files once; false for null.
    bool loadLanguageFiles(EditorLanguage* language);
    // The two halves of that: the grammar and companion files, which any
    // thread may read (EditorLanguage::ready tells when they are), and the
    // language's tools, which the GUI thread adds. A thread that asks while
    // another reads the same language waits for it. Only a thread that does
    // not hold the language lock may ask: one that does (a grammar that
    // includes another language) asks readLanguageFilesHeld, which reads
    // under the lock and waits for no one.
    void readLanguageFiles(EditorLanguage* language);
    void readLanguageFilesHeld(EditorLanguage* language);
    void loadLanguageTools(EditorLanguage* language);
    // Exact, case-sensitive name.
    EditorLanguage* findLanguage(const QString& name) const;
    // The names of the languages in order, without empty and internal ("::") names.
    QStringList languageNames() const;
    const std::vector<EditorLanguage*>& languages() const { return languages_; }

private:
    // Guards EditorLanguage::reading; readerDone tells when a read ended.
    static std::mutex& readerLock();
    static std::condition_variable& readerDone();
    // The loader's read of the language's files, and adding it under the language lock.
    std::function<void()> readFiles(EditorLanguage* language);
    void addFiles(EditorLanguage* language, const std::function<void()>& add);

    bool schemesRead_ = false;
    std::vector<EditorLanguage*> languages_;
};

// The stem of a language folder's companion files: folder path + "/" + folder name.
QString languageFileBase(const QString& folder);
