#pragma once

#include "editor/grep/ResultLines.h"
#include "editor/grep/ScanEncoding.h"
#include "editor/grep/ScanSource.h"
#include "text/regex/MatchContext.h"
#include "text/storage/FileRewriter.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DeluxeRegex;
class Grep;
struct GrepFolder;
struct AsisPattern;
namespace DocumentRegex {
struct LiteralMemo;
}
class GrepReplacement;
class GrepWorkList;
class QTextCodec;
class OpenViewAccess;
struct CodecDescriptor;
struct GrepWorkItem;

// The search of one file after another for one scanner thread: prepares a
// file (its text from disk or from the view that shows it, the binary test,
// the encoding), finds the matches, and writes the file's result text into
// its work item, or its new contents. Its buffers, match context and result
// state carry over from file to file.
class FileSearch {
public:
    FileSearch(Grep& request, GrepWorkList& workList, OpenViewAccess* views, int leading, int trailing,
               const std::atomic<bool>& cancel);
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // Searches the item's file; its output is handed to the work list.
    void run(GrepWorkItem* item);

private:
    bool prepare();
    // A handle on the folder (kept until the next folder), or -1.
    int folderHandle(const GrepFolder* folder);
    bool bytesRuleOut(const char* sample, int64_t length);
    ScanEncoding detectEncoding(const QByteArray& sample) const;
    // The request's forms for the codec (asked of the request only when it
    // changes from one file to the next: most files share one).
    void useFormsOf(QTextCodec* codec);
    const std::shared_ptr<DeluxeRegex>& regexFor(const CodecDescriptor* descriptor);
    bool needsEngine(const CodecDescriptor* descriptor);
    void searchWithEngine(const CodecDescriptor* descriptor);
    // The memo is shared by the lines: where a string every match holds lies
    // further on is looked for once, not again from each line to the end.
    // Whether [from, to) holds every line filter but the lead.
    bool holdsOtherFilters(int64_t from, int64_t to);
    void searchLines(const std::shared_ptr<DeluxeRegex>& regex, const CodecDescriptor* descriptor,
                     DocumentRegex::LiteralMemo* memo);
    // Matches that begin in [from, to] of the text that ends at end; false
    // when the file needs no more. memo: where the string that every match
    // holds lies, kept from one call to the next over later stretches of the
    // same file (null where end is not the file's).
    bool searchRange(const std::shared_ptr<DeluxeRegex>& regex, const CodecDescriptor* descriptor, int64_t from,
                     int64_t to, int64_t end, DocumentRegex::LiteralMemo* memo);
    // The line [lineStart, lineEnd) as if the file ended with its text (a
    // CR before the line feed, which the engine reads as part of the line
    // end, left out); false when the file needs no more.
    bool searchLine(const std::shared_ptr<DeluxeRegex>& regex, const CodecDescriptor* descriptor, int64_t lineStart,
                    int64_t lineEnd);
    // Each line that begins in [from, to], as searchLine.
    bool searchEachLine(const std::shared_ptr<DeluxeRegex>& regex, const CodecDescriptor* descriptor, int64_t from,
                        int64_t to);
    // The first line feed (a code unit of the encoding) in [position, limit),
    // or limit.
    int64_t lineEndFrom(int64_t position, int64_t limit);
    // The code unit of the file's encoding at the position.
    uint32_t codeUnitAt(int64_t position);
    void searchBytes();
    void installContext();
    // One match; false when the file needs no further matches.
    bool onMatch(int64_t start, int64_t end, const std::shared_ptr<DeluxeRegex>& regex);
    bool beginFile(const std::shared_ptr<DeluxeRegex>& regex);
    bool beginRewrite();
    QByteArray replacementText(int64_t start, int64_t end);
    void finishFile();
    void noteProblem(const QString& text);
    void handOver(bool all);

    Grep& request_;
    GrepWorkList& workList_;
    OpenViewAccess* views_;
    const std::atomic<bool>& cancel_;
    ScanSource source_;
    ResultLines lines_;
    MatchContext context_;
    MemorySubject memory_;
    FileRewriter writer_;
    // The request's byte prefilters (Grep::asciiPrefilters, asciiTextPrefilter, lineFilters).
    const std::vector<std::shared_ptr<AsisPattern>> prefilters_;
    const std::shared_ptr<AsisPattern> asciiTextPrefilter_;
    const std::vector<std::shared_ptr<AsisPattern>> lineFilters_;
    // The find text's letters, for the characters that fold to them.
    const std::string letters_;
    // Whether each line is searched on its own (Grep::searchesLineByLine).
    const bool lineByLine_;
    struct CodecForms {
        QTextCodec* codec = nullptr;
        const CodecDescriptor* descriptor = nullptr;
        bool needsEngine = false;
        std::shared_ptr<AsisPattern> asis;
        std::shared_ptr<DeluxeRegex> regex;
        bool regexKnown = false;
    };
    CodecForms forms_;

    // The folder handle that opens the files of the folder with that device and inode.
    int folderFd_ = -1;
    uint64_t folderDevice_ = 0;
    uint64_t folderInode_ = 0;
    // The file at hand.
    GrepWorkItem* item_ = nullptr;
    ScanEncoding encoding_;
    bool fromView_ = false;
    // In a run that rewrites files: the file's real path, and whether it lies
    // outside the places the user chose.
    QString realPath_;
    bool outside_ = false;
    // The file's bytes were found to hold the likely rarest required run
    // where they write ASCII as itself.
    bool bytesChecked_ = false;
    // The line filter that finds the lines to search: of the runs, the one
    // whose first place in the file lay furthest on (lineFilters() is
    // asciiPrefilters() where there are line filters).
    size_t lineLead_ = 0;
    bool matched_ = false;
    int64_t copiedUpTo_ = 0;
    std::shared_ptr<const GrepReplacement> template_;
    QByteArray literalReplacement_;
    // Why the file's search or replacement went wrong, listed after its lines.
    QString problem_;
};
