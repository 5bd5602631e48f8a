#pragma once

#include "app/SpinLock.h"
#include "text/document/DocWatcher.h"
#include "text/document/EditedSpans.h"
#include "text/regex/MatchContext.h"
#include "text/regex/SubjectSource.h"
#include "text/storage/StorageHost.h"
#include "text/storage/TextChange.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class BackgroundSearch;
class AttributeLayer;
class CodecAdapter;
class CSuperBufferBase;
class DecorationLayers;
class DocumentLanguage;
class DocumentTokenClasses;
class KnownLineEnds;
class LanguageEngine;
class LexingDriver;
class LineMarkers;
class LineStateFlags;
class MarginTexts;
class MatchScanner;
class QAbstractItemModel;
class QEvent;
class QTextCodec;
class QThreadPool;
class SciTextMultiChangeEvent;
class Snapshot;
class TimestampLayer;
class UndoHistory;
class UndoModel;
class Uint32RunStyles;
class Uint32SkipRunStyles;
struct CodecDescriptor;
struct EncodedPattern;
struct FoldRange;
struct RegionRecord;
struct RegionsAt;
struct TaskRecord;
template <typename T>
class GapBuffer;
class DeluxeRegex;

// The editor text document: the bytes of one text (editor file, terminal
// scrollback, grep result, output pane) in a text storage, and everything kept
// per position or per line beside them: markers, margin texts, line states,
// attributes, styles, decorations, timestamps, the language engines and the
// undo history. Every change goes through replaceRange, on the GUI thread; the
// document's own thread pool runs lexing, the language passes and three match
// scanners, which an editing group stops before its first change and queues
// again when it closes. Views follow it as DocWatchers.
//
// Made with std::make_shared (code that holds a raw pointer can get a shared
// one back). Positions, lengths, lines and counts are 64-bit throughout.
class Document final : public StorageHost, public SubjectSource, public std::enable_shared_from_this<Document> {
public:
    static constexpr int kScannerSlots = 3;
    // The largest run of contiguous text that a match context is handed.
    static constexpr int64_t kSubjectRun = 256 * 1024;

    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- Storage and bytes ------------------------------------------------------
    void setStorageKind(bool huge);
    bool isHugeStorage() const;
    void attachFile(const QString& name);
    // From now on a huge text's file is copied into a file of the text's own
    // and read from there once the copy is whole (in the file's folder, else
    // in the folder that folder() names): a file that another program
    // appends to, cuts or writes over keeps the text readable and savable.
    void keepOwnCopyOfFile(std::function<QString()> folder);
    // True once the text reads its file from its own copy.
    bool readsOwnCopyOfFile() const;
    void resetLineIndex();
    int64_t length() const override;
    char charAt(int64_t position) const;
    void getCharRange(char* buffer, int64_t position, int64_t length) const;
    QByteArray textBytes(int64_t start, int64_t length) const;
    const char* rangePointer(int64_t start, int64_t end, int64_t* pieceStart, int64_t* pieceEnd) const;
    // Appends a chunk of the file being loaded, also to a read-only text.
    // False when the text refused it (a read error, a change under way, a
    // storage that cannot hold it): the load is then incomplete.
    bool appendLoadedChunk(int64_t fileOffset, bool firstFlag, bool lastFlag, const QByteArray& chunk,
                           const QByteArray& lineEnds);
    std::unique_ptr<Snapshot> createSnapshot() const;
    // Empty on success, else why nothing was written (the old file then stays as it was).
    // A range that the target codec cannot hold is refused unless acceptLoss is set.
    QString writeFile(const QString& fileName, bool writeByteOrderMark, QTextCodec* codec, int64_t start,
                      int64_t end, bool acceptLoss = false) const;
    // The first position in [start, end) whose character the target codec cannot
    // write back as it is; -1 when every character survives.
    int64_t firstUnencodablePosition(QTextCodec* target, int64_t start, int64_t end) const;
    CSuperBufferBase* storage() const override { return storage_.get(); }
    // The bytes of a huge text stay in its file; once a read of them failed
    // (the file changed or shrank underneath), what was read is not the text.
    // The document is then read-only until it is loaded anew, its searches
    // and saves refuse, and each watcher gets one SciDocumentNoticeEvent 1050
    // as a range event (it may come from a worker). Empty while all is well.
    QString readError() const;
    // Any thread: takes over a read error that the storage met; true when the
    // document has one.
    bool checkReadError() const;

    // ---- Editing ----------------------------------------------------------------
    // The one editing primitive. insertLength -1 with a text counts up to its NUL.
    bool replaceRange(int64_t position, int64_t insertLength, const char* text, int64_t deleteLength);
    bool insertString(int64_t position, const std::string& text);
    bool insertBytes(int64_t position, const char* text, int64_t length);
    // The same for a text whose line ends the caller knows (see KnownLineEnds).
    bool insertBytes(int64_t position, const char* text, int64_t length, KnownLineEnds& lineEnds);
    bool deleteChars(int64_t position, int64_t length);
    bool isReadOnly() const { return readOnly_ || readFailed_.load(std::memory_order_acquire); }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    void checkReadOnly();
    void flushPendingModification();
    void notifyEditGroupStart();
    void notifyEditGroupEnd();
    int32_t editGroupDepth() const { return editGroupDepth_; }
    // Used by UndoGroupGuard.
    void enterEditGroup() { ++editGroupDepth_; }
    void leaveEditGroup() { --editGroupDepth_; }
    bool shiftMode() const { return shiftMode_; }
    void setShiftMode(bool on) { shiftMode_ = on; }
    int32_t changeTag() const { return changeTag_; }
    void setChangeTag(int32_t tag) { changeTag_ = tag; }
    bool coalesceTextChanges() const { return coalesceTextChanges_; }
    void setCoalesceTextChanges(bool on) { coalesceTextChanges_ = on; }
    int32_t eolMode() const { return eolMode_; }
    void setEolMode(int32_t mode) { eolMode_ = mode; }

    // ---- Undo history (the parts the document and its guards need) ---------------
    UndoHistory* undoHistory() const { return undoHistory_.get(); }
    void beginUndoAction(const char* name);
    // UndoHistory::continueLastAction.
    bool continueUndoAction();
    void endUndoAction(bool mayMerge);
    bool isUndoCollectionEnabled() const;
    void setUndoCollection(bool collect);
    void deleteUndoHistory();
    // True once a change too large for the history was applied and the history
    // was dropped for it (a SciDocumentNoticeEvent 1049 said so); cleared
    // when the history is deleted.
    bool undoHistoryDropped() const { return undoDropped_; }
    bool canUndo() const;
    bool canRedo() const;
    void setSavePoint();
    // A text with nothing to save (a terminal's) is always at its save point:
    // its edits never leave it, so they neither report nor re-mark the lines.
    void setAlwaysSaved(bool on) { alwaysSaved_ = on; }
    int savePointRelation(bool countOpenAction) const;
    void reportSavePoint(bool atSavePoint);
    std::unique_ptr<UndoModel> createUndoModel(bool redo) const;
    // Replays one action backwards (undo) or forwards (redo) through the
    // normal change flow, handing the action's stored selections to the
    // watcher when restoreSelection is set. Refused (false) inside an open
    // undo group, on a read-only text, with nothing to replay, or when the
    // entry cannot be read (undoHistory()->replayError() says why). A replay
    // that cannot read the bytes it would remove from a changed file stops
    // there and drops the history, as a change it cannot record does.
    bool performUndoStep(bool redo, DocWatcher* watcher, bool restoreSelection);

    // ---- Watchers and notifications ---------------------------------------------
    // GUI thread. Once removeWatcher returns, the watcher is never called
    // again, not even by a worker that was posting a range event meanwhile.
    bool addWatcher(DocWatcher* watcher);
    bool removeWatcher(DocWatcher* watcher);
    DocWatcher* activeWatcher() const;
    std::vector<DocWatcher*> watchers() const;
    void setNotificationBits(uint64_t mask) { notificationMask_ |= mask; }
    void clearNotificationBits(uint64_t mask) { notificationMask_ &= ~mask; }
    bool testNotificationBits(uint64_t mask) const { return (notificationMask_ & mask) != 0; }
    uint64_t notificationMask() const { return notificationMask_; }
    // shown: the styles changed as drawn; only then is the range repainted.
    void restyleRange(int64_t start, int64_t end, bool shown = true);
    void notifyAttributesChanged(int64_t start, int64_t end);
    void notifyFoldChanged();
    void notifyOutlineChanged();
    void notifyRegionsChanged();
    void notifyDecorationChanged(int64_t start, int64_t end);
    void notifyHighlight(int kind);

    // ---- Background tasks -------------------------------------------------------
    bool stopBackgroundTasks();
    void restartMatchScanners();
    void queueTask(TaskRecord* task);
    bool prepareBackgroundPasses(TaskRecord* task);
    void invalidateLanguagePasses(int64_t start, int64_t end);
    bool waitForStyling(int64_t position, int32_t count);
    // The range is on screen: while the lexer is short of it, it is lexed first.
    void styleShownFirst(int64_t start, int64_t end);
    bool waitForStylingBefore(int64_t position, int32_t count);
    bool waitForStylingAt(int64_t position, int32_t count);
    // False when the lexer surely cannot style up to position within the budget.
    bool stylingCanReach(int64_t position, int32_t milliseconds);
    int32_t changeCounter() const { return changeCounter_.load(std::memory_order_acquire); }
    int32_t runningTasks() const { return runningTasks_.load(std::memory_order_acquire); }
    void taskStarted() { runningTasks_.fetch_add(1, std::memory_order_acq_rel); }
    void taskFinished() { runningTasks_.fetch_sub(1, std::memory_order_acq_rel); }
    QThreadPool* threadPool() const { return threadPool_.get(); }
    TaskRecord* lexerTask() const { return lexerTask_.get(); }
    TaskRecord* completeTask() const { return completeTask_.get(); }
    TaskRecord* foldTask() const { return foldTask_.get(); }
    TaskRecord* outlineTask() const { return outlineTask_.get(); }
    TaskRecord* scannerTask(int slot) const;
    bool languagePassesOn() const { return languagePassesOn_; }
    int64_t restyleFrom() const { return restyleFrom_; }
    // Task bodies. The lexer task queues the passes that follow it unless
    // queueFollowers is false (it runs on the thread that owns the text, and
    // its indentation pass goes no further than indentReach).
    bool runLexerTask(bool queueFollowers = true, int64_t indentReach = -1);
    // Inside an edit group: runs the lexer task on the calling thread, stopped
    // when the budget is spent; false outside an edit group. When the lexer
    // surely cannot style up to reach within the budget, it only takes the
    // edits in and leaves the lexing to the background. The indentation pass
    // runs only up to indentReach, for a wait on a line's indentation.
    bool runLexerTaskWithin(int32_t milliseconds, int64_t reach = -1, int64_t indentReach = -1);
    bool runCompleteTask();
    bool runFoldTask();
    bool runOutlineTask();
    bool runMatchScanner(int slot);

    // ---- Markers and lines ------------------------------------------------------
    int32_t addMarker(int64_t line, int32_t number);
    bool addMarkerSet(int64_t line, uint32_t mask);
    bool deleteMarker(int64_t line, int32_t number);
    int64_t deleteMarkerHandle(int32_t handle);
    bool deleteAllMarkers(int32_t number);
    int64_t markerNext(int64_t fromLine, uint32_t mask) const;
    uint32_t markerMask(int64_t line) const;
    int64_t lineFromMarkerHandle(int32_t handle) const;
    int64_t lineCount() const;
    int64_t positionFromLine(int64_t line) const;
    int64_t lineEnd(int64_t line) const;
    int64_t lineFromPosition(int64_t position) const;
    int64_t lineEndOfPosition(int64_t position) const;
    bool isLineEnd(int64_t position) const;
    QByteArray lineText(int64_t line) const;
    int64_t firstNonBlankOfLine(int64_t line) const;

    // ---- Line states ------------------------------------------------------------
    void resetLineStates();
    void markLinesSaved(int64_t count);
    bool lineStateBit0(int64_t line) const;
    bool lineStateBit1(int64_t line) const;
    bool lineStateNeedsLexing(int64_t line) const;
    uint8_t lineState(int64_t line) const;
    bool setLineStateBits(int64_t firstLine, uint8_t setMask, uint8_t clearMask, int64_t count);
    bool setLineStateBit1(int64_t firstLine, bool on, int64_t count);
    bool clearLexingMarks(int64_t firstLine, int64_t count);
    bool markAllLinesSavedAtSavePoint(int64_t count);
    int64_t nextChangedLine(int64_t line) const;
    int64_t changedLineInRange(int64_t firstLine, int64_t lastLine, bool* bit0, bool* bit1) const;

    // ---- Line limit and tail region ---------------------------------------------
    void setLineLimit(int64_t limit) { lineLimit_ = limit < 0 ? -1 : limit; }
    int64_t lineLimit() const { return lineLimit_; }
    int64_t countedLines() const { return countedLines_; }
    void countAppendedLines(int64_t lines, bool endsWithLineEnd);
    void trimCountedLines();
    int64_t removeTrailingNewline(int64_t position);
    void setTailLines(int64_t lines);
    int64_t tailStart() const { return tailStart_; }
    int64_t tailFirstLine() const { return tailFirstLine_; }
    int tailState() const { return tailState_.load(std::memory_order_acquire); }

    // ---- History in a temporary file (DocumentHistoryFile.cpp) -------------------
    // From now on the counted lines (a terminal's scrollback) keep about
    // memoryBudget bytes in memory at most: past it the oldest of them move
    // to a temporary file, made on first need in the folder that folder()
    // names, and are read back from it like the rest of the text. Switches
    // to block storage, so the document must be empty; false when it is not.
    bool keepHistoryInFile(std::function<QString()> folder, int64_t memoryBudget);

    // ---- Margin texts, decorations, attributes, timestamps -----------------------
    struct MarginTextView {
        int32_t length = 0;
        const char* text = nullptr;
        const char* styleKey = "text.default";
    };
    MarginTextView marginText(int64_t line) const;
    void setMarginText(int64_t line, const char* text);
    void setMarginStyle(int64_t line, int16_t style);
    void clearMarginTexts();
    MarginTexts* marginTexts() override { return marginTexts_.get(); }
    Uint32SkipRunStyles* decorationLayer(const QByteArray& name, bool placeLast);
    void removeDecorationLayer(const QByteArray& name);
    void removeDefaultDecorations();
    bool decorate(Uint32SkipRunStyles* layer, int64_t position, int64_t length, uint32_t value,
                  const QByteArray& name, const QByteArray& text, bool notify);
    int32_t decorationRunCount(const QByteArray& name);
    int32_t decorationRunFromPosition(const QByteArray& name, int64_t position);
    int64_t decorationRunStart(const QByteArray& name, int32_t run);
    int64_t decorationRunEnd(const QByteArray& name, int32_t run);
    uint32_t decorationRunValue(const QByteArray& name, int32_t run);
    std::string decorationRunText(const QByteArray& name, int32_t run);
    DecorationLayers* decorations() const { return decorations_.get(); }
    uint64_t attributeAt(int64_t position) const;
    int32_t attributeRunFromPosition(int64_t position) const;
    // The run of equal attributes that holds position, as [*start, *end); false outside the text.
    bool attributeRunAround(int64_t position, int64_t* start, int64_t* end) const;
    bool setAttributeRange(int64_t position, int64_t length, uint64_t value);
    AttributeLayer* attributes() const { return attributes_.get(); }
    void ensureTimestampLayer();
    int64_t localBaseTime() const;
    void setLocalBaseTime(int64_t epochMs);
    void setRemoteBaseTime(int64_t epochMs);
    bool stampEditTime(int64_t position, int64_t length);
    QString timestampText(int64_t start, int64_t end, int formatIndex) const;
    QString remoteTimestampText(int64_t start, int64_t end, int formatIndex) const;
    QString formatTimestamp(int64_t epochMs, int formatIndex) const;
    void setTimestampFormat(int index, const QByteArray& format);
    TimestampLayer* timestamps() const { return timestamps_.get(); }

    // ---- Scroll-bar mark sets ---------------------------------------------------
    void setScrollbarMarks(const QString& name, const QString& kind, const QVariantList& lines);
    void removeScrollbarMarks(const QString& name, bool notify);
    const QList<QByteArray>& scrollbarMarkRecords() const { return scrollbarMarks_; }

    // ---- Line reordering --------------------------------------------------------
    int64_t reorderLines(int64_t firstLine, const std::vector<int32_t>* order);

    // ---- Codec, characters, positions -------------------------------------------
    CodecAdapter* codecAdapter() const { return codecAdapter_.get(); }
    const CodecDescriptor* codecDescriptor() const;
    bool setCodecDescriptor(const CodecDescriptor* descriptor);
    QTextCodec* textCodec() const;
    int characterLength(int64_t position, bool joinCrLf) const;
    int64_t movePositionOutsideChar(int64_t position, int direction, bool keepCrLf) const;
    int64_t movePosition(int64_t position, int64_t count) const;
    // Where a walk over matches goes on after an empty match at the position:
    // past the character that begins there, read from there on (CR LF, a
    // letter and its marks, a flag's pair counted from the position). What
    // stands before the position plays no part, so that replacing earlier
    // matches never changes the step. Past the end for a position at it.
    int64_t stepPastEmptyMatch(int64_t position) const;
    uint32_t codePointAt(int64_t position) const;
    int scriptAt(int64_t position) const;
    bool isLatin1At(int64_t position) const;
    int characterClassAt(int64_t position) const override;
    bool isCharTypeAt(int64_t position, int ctype) const;
    bool isNewlineAt(int64_t position) const { return isCharTypeAt(position, 0); }
    bool isAlphaAt(int64_t position) const { return isCharTypeAt(position, 1); }
    bool isBlankAt(int64_t position) const { return isCharTypeAt(position, 2); }
    bool isControlAt(int64_t position) const { return isCharTypeAt(position, 3); }
    bool isDigitAt(int64_t position) const { return isCharTypeAt(position, 4); }
    bool isGraphAt(int64_t position) const { return isCharTypeAt(position, 5); }
    bool isLowerAt(int64_t position) const { return isCharTypeAt(position, 6); }
    bool isPrintAt(int64_t position) const { return isCharTypeAt(position, 7); }
    bool isPunctAt(int64_t position) const { return isCharTypeAt(position, 8); }
    bool isSpaceAt(int64_t position) const { return isCharTypeAt(position, 9); }
    bool isUpperAt(int64_t position) const { return isCharTypeAt(position, 10); }
    bool isHexDigitAt(int64_t position) const { return isCharTypeAt(position, 11); }
    bool isWordCharAt(int64_t position) const { return isCharTypeAt(position, 12); }
    bool isAlnumAt(int64_t position) const { return isCharTypeAt(position, 13); }
    bool insertSpace(int64_t position);
    int64_t deleteCharacter(int64_t position, bool forward);
    int64_t countCharacters(int64_t start, int64_t end) const;

    // ---- Blank tests and style-run scans ----------------------------------------
    int64_t skipSpaces(int64_t position, int64_t limit, bool forward) const;
    bool isLineBlank(int64_t line) const;
    bool isRangeBlank(int64_t a, int64_t b) const;
    int64_t skipBlanksAndComments(int64_t position, int64_t limit) const;
    bool isRangeBlankOrComment(int64_t a, int64_t b) const;
    bool rangeTouchesComment(int64_t a, int64_t b) const;
    // The stretch of text the lexer calls comment around the position, as
    // [first, second); empty (both the position) where it holds none.
    std::pair<int64_t, int64_t> commentAround(int64_t position) const;
    int64_t extendOverStyle(int64_t position, int32_t direction, bool stopAtLineEnd) const;

    // ---- Indentation, columns, line ends ----------------------------------------
    struct TabStopText {
        int64_t startColumn = 0;
        int64_t width = 0;
        int64_t position = 0;
        int64_t spaceCount = 0;
        int64_t requestedWidth = 0;
        std::string text;
    };
    int32_t tabSize() const { return tabSize_; }
    int32_t indentSize() const { return indentSize_; }
    int32_t useTabPosition() const { return useTabPosition_; }
    bool useTabStop() const { return useTabStop_; }
    bool indentFollowsTabSize() const { return indentFollowsTabSize_; }
    void setTabSize(int32_t n);
    void setIndentSize(int32_t n);
    void setUseTabPosition(int32_t mode) { useTabPosition_ = mode; }
    void setUseTabStop(bool on) { useTabStop_ = on; }
    int lineIndentation(int64_t line) const;
    int64_t lineIndentPosition(int64_t line) const;
    bool isBlankBeforePosition(int64_t position) const;
    int64_t columnOfPosition(int64_t position) const;
    // How far along the line of position the column counts have gone that a
    // later count goes on from (the line's start when none has).
    int64_t columnCountedTo(int64_t position) const;
    int64_t positionOfColumn(int64_t line, int64_t column) const;
    int64_t lastTabStopPosition(int64_t position) const;
    std::string indentationText(int64_t position, int64_t startColumn, int64_t width) const;
    TabStopText nextTabStopText(int64_t position, int64_t width) const;
    void setLineIndentation(int64_t line, int64_t width);
    int64_t backspaceToIndentStop(int64_t line, int64_t position);
    void tabifyRange(bool toTabs, int64_t start, int64_t end);
    void convertLineEndings(int32_t mode, int64_t lineCount);

    // ---- Words, sentences, paragraphs, tokens -----------------------------------
    const QString& wordSeparators() const { return wordSeparators_; }
    void setWordSeparators(const QString& separators) { wordSeparators_ = separators; }
    bool isWordBoundary(int64_t position) const;
    int64_t nextWordBoundary(int64_t position, int direction, bool wordsOnly) const;
    int64_t nextWordStart(int64_t position, int direction) const;
    int64_t nextWordEnd(int64_t position, int direction) const;
    bool isWordStartAt(int64_t position, bool requireWordChar) const;
    bool isWordEndAt(int64_t position, bool requireWordChar) const;
    int64_t nextWordPartPosition(int64_t position, int direction) const;
    int64_t nextBigWordStart(int64_t position, int direction) const;
    int64_t nextBigWordEnd(int64_t position, int direction) const;
    int64_t nextSentenceStart(int64_t position, int direction) const;
    bool isParagraphBoundary(int64_t line, int64_t offset) const;
    int64_t nextParagraphPosition(int64_t position, int direction) const;
    int64_t nextIndentationChange(int64_t position, int direction) const;
    bool isTokenBoundary(int64_t position) const;
    int64_t nextTokenBoundary(int64_t position, int direction) const;

    // ---- Search -----------------------------------------------------------------
    int64_t findBytes(int64_t start, int64_t end, const std::shared_ptr<EncodedPattern>& pattern) const;
    // Where the first character that case folding turns into ASCII letters of
    // the ASCII text (sharp s into "ss"...) begins in [start, end), or -1:
    // before it a case-blind byte search of the text finds what the engine does.
    int64_t findAsciiFoldingCharacter(const std::string& ascii, int64_t start, int64_t end) const;
    // The start of the first match in [start, range] (backwards when range <
    // start), -1 for none, DocumentRegex::kLimitExceeded when the whole
    // search ran out of its step budget (StepBudget::forPositions),
    // DocumentRegex::kReadError when the text could not be read (also from
    // findBytes and matchPatternAt). With a pause mark, a search that spends
    // more steps than that gives up with DocumentRegex::kPaused, for its
    // caller to run it with searchInBackground. A search that the background
    // one answered over the same text takes that answer (its groups from the
    // anchored match there).
    int64_t searchPattern(int64_t end, int64_t start, int64_t range, const std::shared_ptr<DeluxeRegex>& regex,
                          uint64_t pauseAt = UINT64_MAX);
    // Runs searchPattern's search on a thread of its own (stopping one that
    // runs); done gets the answer on that thread. An edit of the text stops
    // it first (the answer is then DocumentRegex::kStopped).
    void searchInBackground(int64_t end, int64_t start, int64_t range, const std::shared_ptr<DeluxeRegex>& regex,
                            std::function<void(int64_t)> done);
    // Stops the background search and waits for it (its done still runs).
    void stopBackgroundSearch();
    bool isSearchingInBackground() const;
    int64_t matchPatternAt(int64_t position, int64_t end,
                           const std::shared_ptr<DeluxeRegex>& regex);
    std::shared_ptr<DeluxeRegex> compileRangeAsPattern(int64_t start, int64_t end,
                                                                         std::string* error = nullptr) const;
    std::unique_ptr<MatchContext> createMatchContext(bool withRegion, bool maskTokens) const;
    MatchContext& matchContext() { return matchContext_; }

    // ---- Text ranges and conversion ---------------------------------------------
    std::string textRange(int64_t start, int64_t end) const;
    bool matchesText(int64_t start, int64_t end, const std::string& text) const;
    void appendRangeTo(GapBuffer<char>* buffer, int64_t start, int64_t end) const;
    int64_t commonPrefixLength(const char* bytes, int64_t length, int64_t start, int64_t end) const;
    QString decodeText(const std::string& bytes) const;
    QString decodeBytes(const char* bytes, int64_t length) const;
    std::string toUtf8(const std::string& bytes) const;
    // The length change; a position given is moved with the text (a
    // character's start stays that character's start).
    int32_t changeCaseOfRange(int64_t start, int64_t end, int mode, int64_t* follow = nullptr);

    // ---- Styles and language hooks ----------------------------------------------
    bool setLanguage(DocumentLanguage* language);
    void dropLanguage();
    DocumentLanguage* language() const { return language_; }
    DocumentLanguage* languageAt(int64_t position, int32_t count);
    int32_t languageIndexAt(int64_t position, int32_t count);
    int32_t languageIndex(const DocumentLanguage* language) const;
    DocumentLanguage* languageByIndex(uint32_t index) const;
    bool lineEndsWithContinuation(int64_t line);
    LexingDriver* lexer() const { return lexer_.get(); }
    DocumentTokenClasses* tokenClasses() const { return tokenClasses_.get(); }
    LanguageEngine* regionBuilder() const { return regionBuilder_.get(); }
    LanguageEngine* indentEngine() const { return indentEngine_.get(); }
    LanguageEngine* foldEngine() const { return foldEngine_.get(); }
    LanguageEngine* outlineEngine() const { return outlineEngine_.get(); }
    LanguageEngine* completeEngine() const { return completeEngine_.get(); }
    bool hasLexer() const { return lexer_ != nullptr; }
    int64_t styledEnd() const;
    uint32_t styleAt(int64_t position) const;
    int32_t styleRunFromPosition(int64_t position) const;
    uint32_t styleOfRun(int32_t run) const;
    int64_t styleRunStart(int32_t run) const;
    int64_t styleRunEnd(int32_t run) const;
    void copyStyles(int64_t start, int64_t end, Uint32RunStyles* target) const;
    int64_t tokenBlockEnd(int64_t position);
    bool hasRegionBuilder() const { return regionBuilder_ != nullptr; }
    void regionsAt(int64_t position, RegionsAt* out);
    RegionRecord pairPartner(int64_t position, bool forward);
    bool isRegionAt(int64_t position);
    bool hasIndentRulesAt(int64_t position);
    // Whether the rules there may re-indent lines that hold text (paste,
    // completion, Auto Format), not only give a new line its width.
    bool reindentsLinesAt(int64_t position);
    bool autoFormatLines(int64_t firstLine, int64_t lastLine, int32_t waitCount);
    bool autoFormatAt(int64_t position);
    int indentationForLine(int64_t line);
    bool hasFoldEngine() const { return foldEngine_ != nullptr; }
    void foldRangeAt(int64_t position, FoldRange* out, int flag);
    void foldRegionsInRange(int64_t start, int64_t end, int flag, std::vector<FoldRange>* out);
    bool hasOutlineEngine() const { return outlineEngine_ != nullptr; }
    QAbstractItemModel* outlineModel();
    void outlineItemRange(int id, int64_t* start, int64_t* end);
    int64_t outlineItemTextStart(int id);
    int outlineItemAt(int64_t position);
    bool hasCompleteEngine() const { return completeEngine_ != nullptr; }
    const std::vector<QByteArray>* completionWordsAt(int64_t position);
    bool isCompletionWord(int64_t start, int64_t end);

    // ---- Match scanners ---------------------------------------------------------
    MatchScanner* matchScanner(int slot) const;
    // Sets the slot's one pattern (none for an empty pointer); contextLines -1
    // makes every edit restart the whole scan.
    void setMatchScannerPattern(int slot, const std::shared_ptr<DeluxeRegex>& pattern,
                                int32_t contextLines, int64_t priorityStart, int64_t priorityEnd);
    void setScannerPriorityRange(int64_t start, int64_t end);
    int64_t nextScannerMatch(int slot, int64_t position) const;

    // ---- Settings and small state -----------------------------------------------
    bool snapshotsSuspended() const { return snapshotsSuspended_; }
    void setSnapshotsSuspended(bool on) { snapshotsSuspended_ = on; }
    bool markListOn() const { return markListOn_; }
    void setMarkListOn(bool on) { markListOn_ = on; }
    std::vector<int64_t>& markedPositions() { return markedPositions_; }
    bool marksPresent() const { return marksPresent_; }
    void setMarksPresent(bool on) { marksPresent_ = on; }
    int64_t lastNavigationPosition() const { return lastNavigationPosition_; }
    void setLastNavigationPosition(int64_t position) { lastNavigationPosition_ = position; }

    // ---- StorageHost and SubjectSource ------------------------------------------
    LineMarkers* lineMarkers() override { return markers_.get(); }
    LineStateFlags* lineStates() override { return lineStates_.get(); }
    bool recordsUndo() const override;
    bool snapshotsSuppressed() const override { return snapshotsSuspended_; }
    void notifyRange(int type, int64_t start, int64_t end) override;
    QString dateFormat(int index) const override;
    bool activeSelection(QByteArray* serialized, bool* storeEmpty) const override;
    const char* rangePointer(int64_t position, int64_t* runStart, int64_t* runEnd) const override;
    int64_t charBoundaryBefore(int64_t position) const override;
    const uint64_t* runsVersion() const override;
    // Background searches read the tail region as blanks (line ends kept).
    int64_t searchLimit() const override;

private:
    friend class UndoGroupGuard;

    void queueModification(const ChangeRecord& change);
    void notifyModified(const ChangeRecord& change);
    void reportChange(const ChangeRecord& change);
    void shiftSelections(const ChangeRecord& change);
    void postDocumentEvent(const QSharedPointer<QEvent>& event);
    void postRangeEvent(const QSharedPointer<QEvent>& event) const;
    void clearReadError();
    bool hasWatcher(DocWatcher* watcher) const;
    // Calls f for each watcher, skipping one removed by an earlier call (GUI thread).
    void forEachWatcher(const std::function<void(DocWatcher*)>& f);
    void fillChange(ChangeRecord& change, int64_t position, int64_t insertLength, const char* text,
                    int64_t deleteLength) const;
    bool applyToStorage(ChangeRecord& change);
    // Clears the undo history before a change it cannot describe, telling the
    // watchers why.
    void dropUndoHistory(const QString& reason);
    void noteTailSeen(int64_t position);
    int64_t findBytesIn(int64_t start, int64_t end, const std::shared_ptr<EncodedPattern>& pattern) const;
    int64_t searchPatternIn(int64_t end, int64_t start, int64_t range, const std::shared_ptr<DeluxeRegex>& regex,
                            uint64_t pauseAt);
    // The match context's window points into the storage, whose memory other
    // readers and every edit may reuse or free: each search starts without
    // it. What the matcher learnt of the window's bytes is kept across
    // searches and goes only when the text (or its storage) changes.
    void dropSearchWindow(bool textChanged);
    // Stops the background tasks before a change of state that they read
    // without a lock (the storage, the codec, the tail region); true when the
    // caller must queue them again afterwards (outside an editing group,
    // whose close does that).
    bool pauseTasks();
    void resumeTasks(bool paused);
    // A new, empty storage of the kind asked for (the history file's block
    // size when one is kept).
    std::unique_ptr<CSuperBufferBase> makeStorage(bool huge);
    void moveHistoryToFile();
    void forgetHistoryStyles(int64_t end);

    std::unique_ptr<LineMarkers> markers_;
    std::unique_ptr<MarginTexts> marginTexts_;
    int32_t replaceDepth_ = 0;
    int32_t readOnlyNotifying_ = 0;
    int64_t restyleFrom_ = 0;
    // Workers post range events while the GUI thread adds and removes
    // watchers: the list is read and changed under this lock, and range
    // events are delivered while holding it, so removeWatcher waits for a
    // delivery in flight. Recursive: a watcher may remove itself from a
    // range event posted on the GUI thread.
    mutable std::recursive_mutex watchersLock_;
    std::vector<DocWatcher*> watchers_;
    MatchContext matchContext_;
    std::unique_ptr<AttributeLayer> attributes_;
    std::unique_ptr<LexingDriver> lexer_;
    std::unique_ptr<DocumentTokenClasses> tokenClasses_;
    std::unique_ptr<LanguageEngine> regionBuilder_;
    std::unique_ptr<LanguageEngine> indentEngine_;
    std::unique_ptr<LanguageEngine> foldEngine_;
    std::unique_ptr<LanguageEngine> outlineEngine_;
    std::unique_ptr<LanguageEngine> completeEngine_;
    std::unique_ptr<TimestampLayer> timestamps_;
    std::vector<std::unique_ptr<MatchScanner>> matchScanners_;
    std::unique_ptr<CodecAdapter> codecAdapter_;
    std::unique_ptr<UndoHistory> undoHistory_;
    std::unique_ptr<LineStateFlags> lineStates_;
    std::unique_ptr<CSuperBufferBase> storage_;
    std::unique_ptr<DecorationLayers> decorations_;
    std::unique_ptr<QThreadPool> threadPool_;
    std::unique_ptr<BackgroundSearch> backgroundSearch_;
    std::vector<std::unique_ptr<TaskRecord>> scannerTasks_;
    std::unique_ptr<TaskRecord> lexerTask_;
    std::unique_ptr<TaskRecord> completeTask_;
    std::unique_ptr<TaskRecord> foldTask_;
    std::unique_ptr<TaskRecord> outlineTask_;
    int32_t editGroupDepth_ = 0;
    std::atomic<int32_t> changeCounter_{0};
    std::atomic<int32_t> runningTasks_{0};
    bool languagePassesOn_ = false;
    // Held by a worker while it prepares its pass, and by the GUI thread
    // around every use of the line-state table.
    mutable SpinLock prepareLock_;
    // Where the edits the changed lines are marked for wrote (under prepareLock_).
    EditedSpans editedSpans_;
    bool readOnly_ = false;
    mutable std::atomic<bool> readFailed_{false};
    mutable SpinLock readErrorLock_;
    mutable QString readError_;
    bool undoDropped_ = false;
    bool alwaysSaved_ = false;
    int32_t changeTag_ = 0;
    bool shiftMode_ = false;
    std::atomic<int> tailState_{2};
    bool trailingNewlinePending_ = false;
    int64_t tailStart_ = INT64_MAX;
    int64_t tailFirstLine_ = INT64_MAX;
    int64_t countedLines_ = 0;
    int64_t lineLimit_ = 0;
    // keepHistoryInFile: where the file goes, the bytes kept in memory (0:
    // no file is kept), and whether the file failed (the history then stays
    // in memory).
    std::function<QString()> historyFolder_;
    int64_t historyBudget_ = 0;
    bool historyFileFailed_ = false;
    // keepOwnCopyOfFile: the folder for copies where a file's own has no room.
    std::function<QString()> ownCopyFolder_;
    ChangeRecord currentChange_;
    // The line ends of the text insertBytes is inserting, where its caller gave them.
    KnownLineEnds* knownLineEnds_ = nullptr;
    ChangeRecord pendingChange_;
    bool coalesceTextChanges_ = true;
    QSharedPointer<SciTextMultiChangeEvent> multiChange_;
    int32_t eolMode_;
    uint64_t notificationMask_ = 0;
    QList<QByteArray> scrollbarMarks_;
    bool markListOn_ = false;
    std::vector<int64_t> markedPositions_;
    bool marksPresent_ = false;
    int64_t lastNavigationPosition_ = -1;
    bool snapshotsSuspended_ = false;
    DocumentLanguage* language_ = nullptr;
    int32_t indentSize_ = 4;
    int32_t tabSize_ = 4;
    QByteArray timestampFormats_[2];
    int32_t useTabPosition_ = 1;
    bool indentFollowsTabSize_ = false;
    bool useTabStop_ = false;
    QString wordSeparators_;
    // Where column counts ended: the start of the character before that
    // position, with its column, so that counting on along the same line (the
    // caret's column after Ctrl+End or typing in a line of megabytes) starts
    // there. Two are kept, the farthest never given up for a nearer one. An
    // edit at or before one drops it; one holds only for the tab size, codec
    // and storage it was counted with.
    struct ColumnMark {
        int64_t position = -1;
        int64_t column = 0;
        int32_t tabSize = 0;
        const void* codec = nullptr;
        const void* storage = nullptr;
    };
    int64_t countColumns(int64_t from, int64_t column, int64_t to, ColumnMark* last) const;
    bool holds(const ColumnMark& mark) const;
    mutable ColumnMark columnMarks_[2];
    mutable SpinLock columnMarkLock_;
};
