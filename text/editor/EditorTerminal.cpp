// Terminal content: each refresh of the emulator becomes edits of a read-only
// document whose text is the scrollback followed by the live screen, plus the
// terminal's own services (key mode, screen geometry, scrollback clearing,
// reconnect separators, own text and time stamps).
//
// Only what differs is written: appended text and every changed line are
// compared with the document first, so an unchanged screen line costs one
// comparison and keeps its time stamps.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/UndoGroupGuard.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/editor/TerminalSnapshot.h"
#include "text/storage/AttributeLayer.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/LayoutPosition.h"
#include "text/layout/ScrollState.h"
#include "text/layout/ViewStyle.h"
#include "text/layout/ViewUpdateGuard.h"

#include <algorithm>
#include <cmath>

namespace {
// Lifts the document's read-only flag for the scope; restored even when a write is refused.
class ReadOnlyLift {
public:
    // The flag is read before the body clears it. A lift inside another one thus saves "writable"
    // and hands that back, leaving the outer one to restore the original state.
    explicit ReadOnlyLift(Document* document) : document_(document), saved_(document->isReadOnly())
    {
        document_->setReadOnly(false);
    }
    ~ReadOnlyLift() { document_->setReadOnly(saved_); }
    ReadOnlyLift(const ReadOnlyLift&) = delete;
    ReadOnlyLift& operator=(const ReadOnlyLift&) = delete;

private:
    Document* document_;
    bool saved_;
};

// After the attributes of the same text, which cleared the colours there.
// Only underlined text has a colour of its own, so the layer is there.
void applyTerminalUnderlines(Document* document, int64_t base, const Uint64RunStyles* underlines)
{
    // Runs count from the start of their text, so base moves them to document positions. With base
    // 100 a run from 3 to 7 covers 103 to 107. Both ends are cut to the document length, which
    // leaves nothing to fill for a run wholly beyond it.
    AttributeLayer* layer = document->attributes();
    if (!underlines || !layer)
        return;
    const int64_t length = document->length();
    for (int32_t run = 0; run < underlines->runCount(); ++run) {
        const unsigned long long colour = underlines->valueOfRun(run);
        const int64_t start = std::min(base + underlines->runStart(run), length);
        const int64_t end = std::min(base + underlines->runEnd(run), length);
        if (colour != 0 && end > start)
            layer->fillUnderlineRange(start, colour, end - start);
    }
}

QByteArray lineEndOf(const Document* document)
{
    switch (document->eolMode()) {
    case Tovik::CRLF: return QByteArrayLiteral("\r\n");
    case Tovik::CR: return QByteArrayLiteral("\r");
    default: return QByteArrayLiteral("\n");
    }
}
} // namespace

// ---- Snapshot -----------------------------------------------------------------------

void Editor::appendTerminalText(int64_t position, const QByteArray& text)
{
    const int64_t length = text.size();
    // Lines that scroll off the screen usually stand in the document already. If it holds "abc" at
    // this position and the text is "abcdef", only "def" is inserted at position + 3, and the
    // older bytes keep their stamps.
    const int64_t same = doc_->commonPrefixLength(text.constData(), length, position, doc_->length());
    if (same >= length)
        return;
    if (!doc_->insertBytes(position + same, text.constData() + same, length - same))
        return;
    // The pending change is flushed first, so the stamp is laid on bytes whose insertion is
    // complete.
    doc_->flushPendingModification();
    doc_->stampEditTime(position + same, length - same);
}

// Keeps the common beginning of the old and new line and replaces the rest. Going from "abcX" to
// "abcYZ" keeps 3 bytes, removes 1 and inserts 2, and only those 2 get a new time stamp.
void Editor::replaceTerminalLine(int64_t position, int64_t length, const QByteArray& text)
{
    const int64_t size = text.size();
    const int64_t same = doc_->commonPrefixLength(text.constData(), size, position, position + length);
    // The kept bytes lose their attributes until the record's runs set them again.
    if (doc_->attributes() && same > 0)
        doc_->setAttributeRange(position, same, 0);
    // Both lengths must match. If the new text is merely a beginning of the old line, the leftover
    // bytes still have to go.
    if (same == size && same == length)
        return;
    const int64_t inserted = size - same;
    if (!doc_->replaceRange(position + same, inserted, text.constData() + same, length - same))
        return;
    doc_->flushPendingModification();
    // A change that only shortens the line has no new bytes to stamp.
    if (inserted > 0)
        doc_->stampEditTime(position + same, inserted);
}

// Lays the record's runs over text that starts at base. It does not clear, so it relies on
// replaceTerminalLine having reset the kept bytes. Runs with the value 0 can therefore be skipped.
void Editor::applyTerminalAttributes(int64_t base, const Uint64RunStyles* runs)
{
    if (!runs)
        return;
    const int64_t length = doc_->length();
    for (int32_t run = 0; run < runs->runCount(); ++run) {
        const unsigned long long value = runs->valueOfRun(run);
        if (value == 0)
            continue;
        const int64_t start = std::min(base + runs->runStart(run), length);
        const int64_t end = std::min(base + runs->runEnd(run), length);
        if (end > start)
            doc_->setAttributeRange(start, end - start, value);
    }
}

// Applies one refresh in a fixed order: lines that left the screen go to the scrollback, changed
// blocks are rewritten, lines below the screen are cut off, and then the view and the input
// position are set. The later steps count lines from the end of the scrollback, so they depend on
// the first one being finished.
void Editor::terminalSnapshotText(const TerminalSnapshot& snapshot)
{
    // The record's fields under the names the view uses for them.
    const int32_t tailLines = snapshot.alternateLineCount;
    const int32_t screenTop = snapshot.mainLineCount;
    const int32_t screenLines = snapshot.lineCount;
    if (snapshot.columns > 0)
        setScreenColumns(snapshot.columns);

    ScrollState* state = boundScrollState();
    const bool followEnd = keyMode_ == Tovik::NormalMode && contentKind_ == TerminalContent;
    ViewUpdateGuard view(state, followEnd ? ScrollState::FollowEndIfAtEnd | ScrollState::LineAtLocation
                                          : ScrollState::KeepTopText | ScrollState::LineAtLocation);
    SelectionChangeGuard selectionGuard(this, 0);
    {
        // Declared before the group, so the group closes first, while the document is still
        // writable.
        ReadOnlyLift lift(doc_);
        std::unique_ptr<UndoGroupGuard> group;
        // The counted lines are the scrollback, so this is where the live screen begins before the
        // refresh changes anything.
        const int64_t base = doc_->positionFromLine(std::max<int64_t>(0, doc_->countedLines()));
        const bool terminal = contentKind_ == TerminalContent;
        // True if an earlier refresh's tasks are still held without waiting for a paint, or if
        // this tick has already seen a refresh. It has to be worked out before the counter is
        // raised, or the first refresh of a tick would count as a second.
        const bool streaming =
            terminal && ((terminalTasksHeld_ && !terminalTasksAfterPaint_) || terminalRefreshesThisTick_ > 0);
        ++terminalRefreshesThisTick_;
        ticksWithoutRefresh_ = 0;
        // Stays in force beyond this call, until releaseWrapBacklog lifts it.
        wrapBacklogHeld_ = true;
        displayLines_->holdBacklog(true);
        const int32_t groupFlags = UndoGroupGuard::NoUndoAction | (terminal ? UndoGroupGuard::HoldTasks : 0);
        if (snapshot.scrolledLineCount > 0) {
            group = std::make_unique<UndoGroupGuard>(doc_, "", groupFlags);
            // The scrolled text is compared from this point on, where the screen's own lines
            // stand. Rows that merely move up are matched there and not written twice.
            const int64_t s = doc_->removeTrailingNewline(base);
            appendTerminalText(s, snapshot.scrolledText);
            applyTerminalAttributes(s, snapshot.scrolledAttributes.get());
            applyTerminalUnderlines(doc_, s, snapshot.scrolledUnderlines.get());
            // May delete the oldest scrollback lines to keep the line limit.
            doc_->countAppendedLines(snapshot.scrolledLineCount, snapshot.scrolledContinues);
        }
        // Opened only when there is something to write, and at most once. A refresh with neither
        // scrolled lines nor blocks moves the view and the cursor without an edit group.
        if (!snapshot.blocks.empty() && !group)
            group = std::make_unique<UndoGroupGuard>(doc_, "", groupFlags);
        if (group && terminal) {
            terminalTasksHeld_ = true;
            // A lone refresh lets the tasks resume once it has been painted. During streaming they
            // stay held past the paint, so they do not start over for each piece of output.
            terminalTasksAfterPaint_ = !streaming;
            terminalTasksPainted_ = false;
        }
        for (const std::unique_ptr<SnapshotBlock>& block : snapshot.blocks) {
            const int64_t row = std::max<int32_t>(0, block->firstLine);
            // The number of counted lines is read again, because the scrolled lines above have
            // been added to it and old ones may have been removed.
            const int64_t line = row + std::max<int64_t>(0, doc_->countedLines());
            int64_t s = doc_->positionFromLine(line);
            const int64_t lines = doc_->lineCount();
            if (line >= lines) {
                // Every line that a record names must exist.
                const QByteArray feeds(static_cast<int>(line - lines + 1), '\n');
                s = doc_->length();
                if (doc_->insertBytes(s, feeds.constData(), feeds.size()))
                    doc_->flushPendingModification();
                s = doc_->positionFromLine(line);
            }
            const int64_t lineCount = std::max<int32_t>(0, block->lineCount);
            // A block that reaches the bottom row takes in the rest of the document. Otherwise it
            // ends where the line after it begins.
            const int64_t e = row + lineCount < screenLines ? doc_->positionFromLine(line + lineCount) : doc_->length();
            replaceTerminalLine(s, std::max<int64_t>(0, e - s), block->text);
            applyTerminalAttributes(s, block->attributes.get());
            applyTerminalUnderlines(doc_, s, block->underlines.get());
        }
        // When the document has a tail and the record brings one, whatever stands below the
        // screen's rows is left over from an earlier refresh and is removed.
        if (doc_->tailStart() != INT64_MAX && tailLines > 0) {
            const int64_t after = std::max<int64_t>(0, doc_->countedLines() + screenLines);
            if (after < doc_->lineCount()) {
                const int64_t from = doc_->positionFromLine(after);
                if (doc_->deleteChars(from, doc_->length() - from))
                    doc_->flushPendingModification();
            }
        }
    }

    int64_t target;
    if (isWrapping() || tailLines > 0) {
        const int64_t line = std::max<int64_t>(0, (tailLines > 0 ? screenTop : 0) + doc_->countedLines());
        target = displayLines_->displayLineFromDocLine(std::min(line, doc_->lineCount() - 1));
    } else {
        // A screen with fewer rows in use than fit (after the host erased it
        // into the scrollback) keeps its first row at the top, as the host
        // sees it, instead of showing the erased rows above it.
        const int64_t screenStart = displayLines_->displayLineFromDocLine(
            std::min<int64_t>(doc_->countedLines(), std::max<int64_t>(0, doc_->lineCount() - 1)));
        // The largest of three candidates wins. With 130 display lines, 24 of them visible and the
        // screen starting at 110, the last full page would begin at 106, so 110 is taken.
        target = std::max<int64_t>({0, displayLineCount() - linesOnScreen(false), screenStart});
    }
    state->requestLineAt(target, 0, Tovik::TopLocation);
    doc_->setTailLines(tailLines);
    // Comes last, as it measures the cursor against the finished lines and may add blanks to them.
    placeInputPosition(snapshot);
}

// Undoes the hold set by a refresh. Idle work is switched on only if wrapping was actually left
// over.
void Editor::releaseWrapBacklog()
{
    wrapBacklogHeld_ = false;
    displayLines_->holdBacklog(false);
    if (displayLines_->hasSliceWork())
        setIdle(true);
}

// Does nothing during streaming, when the tasks are not waiting for a paint, nor before the paint
// has happened.
void Editor::resumePaintedTerminalTasks()
{
    if (terminalTasksAfterPaint_ && terminalTasksPainted_)
        resumeHeldTerminalTasks();
}

void Editor::resumeHeldTerminalTasks()
{
    terminalTasksHeld_ = false;
    terminalTasksAfterPaint_ = false;
    terminalTasksPainted_ = false;
    terminalTicksHeld_ = 0;
    // Inside an edit group the text is still changing, so the scanners are not restarted from
    // here.
    if (doc_->editGroupDepth() == 0)
        doc_->restartMatchScanners();
}

void Editor::placeInputPosition(const TerminalSnapshot& snapshot)
{
    // An uncomputed cursor (-1) must not reach back into the scrollback.
    int64_t row = std::max<int32_t>(0, snapshot.cursorLine);
    // In this case the cursor row counts from below the main screen. Row 3 with a main screen of
    // 24 lines becomes 27.
    if (snapshot.alternateLineCount > 0)
        row += std::max<int32_t>(0, snapshot.mainLineCount);
    const int64_t column = std::max<int32_t>(0, snapshot.cursorOffset);
    const int64_t line = row + std::max<int64_t>(0, doc_->countedLines());
    // The line has to exist before its start and end can be asked for, so that test comes first.
    // The second test catches a column beyond the end of the line.
    if (line >= doc_->lineCount() || doc_->positionFromLine(line) + column > doc_->lineEnd(line)) {
        // The cursor stands beyond the text: pad its own line, never a scrollback line.
        UndoGroupGuard group(doc_, "",
                             UndoGroupGuard::NoUndoAction | (terminalTasksHeld_ ? UndoGroupGuard::HoldTasks : 0));
        ReadOnlyLift lift(doc_);
        if (line >= doc_->lineCount()) {
            const QByteArray feeds(static_cast<int>(line - doc_->lineCount() + 1), '\n');
            doc_->insertBytes(doc_->length(), feeds.constData(), feeds.size());
        }
        const int64_t end = doc_->lineEnd(line);
        // For a line from 200 to 205 and column 8 this gives 3 blanks. It is measured after the
        // feeds were added, since the line may not have existed before.
        const int64_t missing = doc_->positionFromLine(line) + column - end;
        if (missing > 0) {
            const std::string spaces(static_cast<size_t>(missing), ' ');
            doc_->insertBytes(end, spaces.data(), missing);
        }
        doc_->flushPendingModification();
        // Held to the document length in case the padding was refused and the text is shorter than
        // the cursor expects.
        SelectionPosition p(std::min(doc_->positionFromLine(line) + column, doc_->length()));
        p.resetX();
        inputPosition_ = p;
    } else {
        inputPosition_ = constrainPosition(SelectionPosition(doc_->positionFromLine(line) + column), -1, true);
    }
    followInputPosition_ = true;
}

// ---- Key mode -----------------------------------------------------------------------

int32_t Editor::scriptKeyMode() const
{
    // Terminal content has its own pair of names for the key mode: normal is reported as remote
    // and anything else as local. applyKeyMode translates the other way, so a mode read here can
    // be set again unchanged.
    if (contentKind_ != TerminalContent)
        return keyMode_;
    return keyMode_ == Tovik::NormalMode ? Tovik::RemoteMode : Tovik::LocalMode;
}

void Editor::applyKeyMode(int32_t mode)
{
    if (contentKind_ == TerminalContent)
        mode = mode == Tovik::RemoteMode ? Tovik::NormalMode : Tovik::CommandMode;
    if (mode == keyMode_)
        return;
    // Overtype does not outlast a change of mode, except in the hex layout.
    if (!hexMode_ && overtype_)
        setOvertype(false);
    if (mode == Tovik::CommandMode) {
        // Builds the command mode's caret from the present one: the active bit is carried over,
        // the phase is switched on so that the caret starts out visible, and blinking is cleared,
        // then set again for terminal content only.
        int32_t word = (caretState_ & ~(CaretActive | CaretBlinking | CaretPhaseOn)) | (caretState_ & CaretActive) |
                       CaretPhaseOn;
        if (contentKind_ == TerminalContent)
            word |= CaretBlinking;
        commandCaretWord_ = word;
        hasCommandCaretWord_ = true;
    } else {
        hasCommandCaretWord_ = false;
        commandCaretWord_ = 0;
    }
    invalidateStyle();
    keyMode_ = mode;
    if (contentKind_ != TerminalContent)
        return;
    // Back to normal mode: the view goes to the bottom and the caret to the place where input
    // arrives, which gives up the selection made in the meantime.
    if (mode == Tovik::NormalMode) {
        setTopDisplayLine(maxTopDisplayLine());
        scrollToInputPosition();
        moveCaretTo(inputPosition_, Tovik::StreamSelection);
        return;
    }
    // Entering command mode keeps a selection that has at least one caret in view. Otherwise the
    // caret goes to the input position if that is visible, and failing that to the first visible
    // position, so it starts in what the user is looking at.
    if (!selection_->isEmpty(true)) {
        for (int i = 0; i < selection_->rangeCount(); ++i) {
            if (isPositionVisible(selection_->caretAt(static_cast<uint32_t>(i)), false))
                return;
        }
    }
    if (isPositionVisible(inputPosition_, false))
        moveCaretTo(inputPosition_, Tovik::StreamSelection);
    else
        moveCaretTo(SelectionPosition(firstVisiblePosition()), Tovik::StreamSelection);
}

// ---- Terminal services --------------------------------------------------------------

int64_t Editor::screenFirstLine() const
{
    // INT64_MAX means that there is no tail. The live screen then starts right behind the counted
    // scrollback lines.
    if (doc_->tailStart() != INT64_MAX)
        return doc_->tailFirstLine();
    return doc_->countedLines();
}

void Editor::reconnectSeparator()
{
    // The first line end closes the last line and the second makes the blank one. With 100 counted
    // lines out of 124 the document grows to 126, and 25 more are counted. The new session then
    // starts on the empty line with index 125.
    const QByteArray eol = lineEndOf(doc_) + lineEndOf(doc_);
    {
        ReadOnlyLift lift(doc_);
        if (!doc_->insertBytes(doc_->length(), eol.constData(), eol.size()))
            return;
        doc_->flushPendingModification();
    }
    // The old screen becomes scrollback; the new session starts below a blank line.
    doc_->countAppendedLines(std::max<int64_t>(0, doc_->lineCount() - doc_->countedLines() - 1), false);
}

// Columns left of the text come out negative and are not clipped. The width is at least 1 to rule
// out a division by zero, and the value is held to the 32-bit range before the cast, which would
// otherwise be undefined.
int32_t Editor::screenColumnAt(Point point) const
{
    const Point p = documentPoint(point);
    const double column = (p.x - viewStyle_->textStart) / std::max(viewStyle_->spaceWidth, 1.0);
    return static_cast<int32_t>(std::clamp(column, -2147483648.0, 2147483647.0));
}

// The offset in pixels from the upper left corner of the live screen. Points above or left of it
// give 0. The first screen line may not exist yet, in which case the last line of the document
// stands in for it.
Editor::Point Editor::screenPointAt(Point point) const
{
    const Point p = documentPoint(point);
    const double firstY =
        static_cast<double>(lineHeight()) *
        displayLines_->displayLineFromDocLine(std::min(screenFirstLine(), doc_->lineCount() - 1));
    return Point{std::trunc(std::max(0.0, p.x - viewStyle_->textStart)), std::trunc(std::max(0.0, p.y - firstY))};
}

// Rows above the live screen, in the scrollback, come out negative. The caller has to expect that,
// since the result is only held to the 32-bit range.
int32_t Editor::screenRowAt(Point point) const
{
    const int64_t displayLine = topDisplayLine() + static_cast<int64_t>(point.y / lineHeight());
    int64_t row = 0;
    if (screenGrid()) {
        // Each row of the view is a row of the screen, a wrapped one too;
        // rows the screen has not filled yet lie below the last.
        const int64_t first = screenFirstLine();
        const int64_t lines = doc_->lineCount();
        const int64_t firstRow = first < lines ? displayLines_->displayLineFromDocLine(first)
                                               : displayLineCount() + (first - lines);
        row = displayLine - firstRow;
    } else {
        const int64_t last = displayLineCount() - 1;
        int64_t line = displayLines_->docLineFromDisplayLine(std::clamp<int64_t>(displayLine, 0, last));
        // Below the text there is nothing to map, so each further display line counts as one more
        // line.
        if (displayLine > last)
            line += displayLine - last;
        row = line - screenFirstLine();
    }
    return static_cast<int32_t>(std::clamp<int64_t>(row, INT32_MIN, INT32_MAX));
}

void Editor::scrollToTerminalCursor()
{
    int32_t follow = 1;
    if (doc_->tailStart() == INT64_MAX && doc_->countedLines() >= 3) {
        const int64_t line = displayLineFromPosition(inputPosition_);
        const int64_t count = displayLineCount();
        if (line < 3 || line >= count - 2)
            follow = 0;
    }
    scrollToPosition(inputPosition_, follow);
}

void Editor::clearScrollback()
{
    ScrollState* state = boundScrollState();
    ViewUpdateGuard guard(state, ScrollState::LineAtLocation | ScrollState::ScrollToEnd);
    doc_->trimCountedLines();
    // Asked for after the trimming, as removing scrollback lines shifts the line numbers behind
    // them.
    const int64_t line = doc_->tailStart() != INT64_MAX ? doc_->tailFirstLine() : 0;
    state->requestLineAt(displayLines_->displayLineFromDocLine(line), 0, Tovik::TopLocation);
}

// Adds local text at the end, with time stamps but no undo step. The guards are in place before
// the first write, and the lift, declared last, makes the document read-only again before the
// others finish.
void Editor::appendOwnText(const QByteArray& text)
{
    if (text.isEmpty())
        return;
    ViewUpdateGuard guard(boundScrollState(), ScrollState::FollowEndIfAtEnd);
    SelectionChangeGuard selectionGuard(this, 0);
    UndoGroupGuard group(doc_, "", UndoGroupGuard::NoUndoAction);
    ReadOnlyLift lift(doc_);
    const int64_t at = doc_->length();
    const int64_t linesBefore = doc_->lineCount();
    if (!doc_->insertBytes(at, text.constData(), text.size()))
        return;
    doc_->flushPendingModification();
    doc_->stampEditTime(at, text.size());
    // A session that only ever sends its own text still keeps to the
    // scrollback's line limit: every line it ends counts as appended.
    doc_->countAppendedLines(doc_->lineCount() - linesBefore, false);
}

// A wrapped line shows the same stamp on each of its rows, because the row is first mapped to its
// document line. The range asked for includes the line end, and the last line stops at the end of
// the document. Rows outside the view and other content give an empty string.
QString Editor::lineTimestampText(int64_t displayLine, bool format, bool remote) const
{
    if (contentKind_ != TerminalContent || displayLine < 0 || displayLine >= displayLineCount())
        return QString();
    const int64_t line = displayLines_->docLineFromDisplayLine(displayLine);
    const int64_t start = doc_->positionFromLine(line);
    const int64_t end = line + 1 < doc_->lineCount() ? doc_->positionFromLine(line + 1) : doc_->length();
    const int formatIndex = format ? 1 : 0;
    return remote ? doc_->remoteTimestampText(start, end, formatIndex) : doc_->timestampText(start, end, formatIndex);
}
