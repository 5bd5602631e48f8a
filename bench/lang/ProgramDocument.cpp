/*
 * Picks a document's storage by comparing the file's size with the default threshold: smaller
 * files go to openBenchDocument, the others are loaded file-backed here and then given their
 * language.
 */
#include "ProgramDocument.h"

#include "FileBackedLoader.h"
#include "bench/lex/SchemeFolders.h"
#include "lang/grammar/Language.h"
#include "text/document/Document.h"
#include "text/storage/HugeFileThreshold.h"

#include <QFileInfo>

#include <cstdio>

std::shared_ptr<Document> openAsProgram(SchemeFolders& folders, const QStringList& arguments, const char* tool)
{
    // The shipped default of "editor.hugeFileThreshold", in MiB.
    constexpr int64_t kDefaultThresholdMiB = 20;
    // QFileInfo reports size 0 for a file that does not exist, so such a path goes to
    // openBenchDocument too.
    if (QFileInfo(arguments.at(3)).size() < hugeFileThresholdBytes(kDefaultThresholdMiB)) {
        std::printf("storage memory\n");
        return openBenchDocument(folders, arguments, tool);
    }
    Lang::Language* language = folders.byName(arguments.at(2));
    std::shared_ptr<Document> document = language ? loadFileBacked(arguments.at(3)) : nullptr;
    if (!document) {
        std::fprintf(stderr, "%s: no language %s or no file %s\n", tool, qPrintable(arguments.at(2)),
                     qPrintable(arguments.at(3)));
        return nullptr;
    }
    std::printf("storage file-backed\n");
    document->setLanguage(language);
    return document;
}
