/*
 * Keeps what a document knows per line: markers, line and position lookups, state bits, and the
 * line limit with its tail region. Marker changes go to markers_ and post a margin event when
 * something changed. Lookups go to storage_, some with the position or line clamped first. State
 * bits live in lineStates_ and are touched under prepareLock_, which also guards editedSpans_
 * here. The limit and tail methods share countedLines_, tailStart_ and tailFirstLine_, so a
 * deletion at the front must move the tail back by the same bytes.
 */
#include "text/document/Document.h"

#include "text/document/CodecAdapter.h"
#include "text/document/SciEvents.h"
#include "text/document/UndoGroupGuard.h"
#include "text/regex/CodecDescriptor.h"
#include "text/storage/CSuperBufferBase.h"
#include "text/storage/LineMarkers.h"
#include "text/storage/LineStateArray.h"
#include "text/storage/LineStateFlags.h"

#include <algorithm>
#include <climits>

// ---- Markers ------------------------------------------------------------------------

namespace {
void syncMarkerLines(LineMarkers& markers, int64_t lineCount)
{
    // The table learns the line count when it is first made; until then the
    // storage has nothing to keep in step.
    if (markers.isEmpty())
        markers.setLines(lineCount);
}
} // namespace

int32_t Document::addMarker(int64_t line, int32_t number)
{
    if (line < 0 || line >= lineCount())
        return -1;
    syncMarkerLines(*markers_, lineCount());
    const int32_t handle = markers_->addMarker(line, number);
    // A negative handle means nothing was added, so no event goes out.
    if (handle >= 0)
        postDocumentEvent(QSharedPointer<QEvent>(new SciMarginChangeEvent(SciEventType::MarkerAdded, line)));
    return handle;
}

// Bit n of the mask stands for marker number n: mask 5 adds markers 0 and 2. The whole set posts
// one event, and the result is true if at least one marker was added.
bool Document::addMarkerSet(int64_t line, uint32_t mask)
{
    if (line < 0 || line >= lineCount())
        return false;
    syncMarkerLines(*markers_, lineCount());
    bool added = false;
    for (int32_t number = 0; number < 32; ++number) {
        // The call stands left of the "||" so that an earlier success does not skip it.
        if ((mask >> number) & 1u)
            added = markers_->addMarker(line, number) >= 0 || added;
    }
    if (added)
        postDocumentEvent(QSharedPointer<QEvent>(new SciMarginChangeEvent(SciEventType::MarkerAdded, line)));
    return added;
}

bool Document::deleteMarker(int64_t line, int32_t number)
{
    if (line < 0 || line >= lineCount())
        return false;
    const bool removed = markers_->deleteMarker(line, number, number == -1);
    if (removed)
        postDocumentEvent(QSharedPointer<QEvent>(new SciMarginChangeEvent(SciEventType::MarkerRemoved, line)));
    return removed;
}

int64_t Document::deleteMarkerHandle(int32_t handle)
{
    // The deletion hands back the line the marker stood on, which the event needs and which could
    // not be looked up by handle afterwards.
    const int64_t line = markers_->deleteMarkerHandle(handle);
    if (line >= 0)
        postDocumentEvent(QSharedPointer<QEvent>(new SciMarginChangeEvent(SciEventType::MarkerRemoved, line)));
    return line;
}

bool Document::deleteAllMarkers(int32_t number)
{
    const bool removed = markers_->deleteAllMarkers(number);
    // The event carries -1 for the line, since the markers removed may have stood on many lines.
    if (removed)
        postDocumentEvent(QSharedPointer<QEvent>(new SciMarginChangeEvent(SciEventType::MarkerRemoved, -1)));
    return removed;
}

int64_t Document::markerNext(int64_t fromLine, uint32_t mask) const
{
    // The table learns its line count with the first marker added; before that there is nothing to
    // search.
    if (markers_->isEmpty())
        return -1;
    return markers_->markerNext(std::max<int64_t>(0, fromLine), static_cast<int32_t>(mask));
}

uint32_t Document::markerMask(int64_t line) const
{
    return static_cast<uint32_t>(markers_->markerMask(line));
}

int64_t Document::lineFromMarkerHandle(int32_t handle) const
{
    return markers_->lineFromHandle(handle);
}

// ---- Line queries -------------------------------------------------------------------

int64_t Document::lineCount() const
{
    return storage_->lineCount();
}

int64_t Document::positionFromLine(int64_t line) const
{
    return storage_->positionFromLine(line);
}

int64_t Document::lineEnd(int64_t line) const
{
    // The last line has no line end to stop at, so it ends where the text ends. Line numbers past
    // it get the same answer.
    if (line >= lineCount() - 1)
        return length();
    return storage_->lineEnd(line);
}

int64_t Document::lineFromPosition(int64_t position) const
{
    return storage_->lineFromPosition(std::min(position, length()));
}

int64_t Document::lineEndOfPosition(int64_t position) const
{
    return lineEnd(lineFromPosition(position));
}

bool Document::isLineEnd(int64_t position) const
{
    // A position past the text is false: it is looked up as length(), and no line ends beyond
    // that.
    return position == lineEndOfPosition(position);
}

QByteArray Document::lineText(int64_t line) const
{
    return storage_->lineText(line, false);
}

int64_t Document::firstNonBlankOfLine(int64_t line) const
{
    const int64_t end = lineEnd(line);
    int64_t position = positionFromLine(line);
    // Steps by whole characters. The floor of 1 keeps the loop moving if a length of 0 comes back,
    // and the final min covers a last step that passes the line's end. A blank line yields its
    // end.
    while (position < end && codecAdapter_->isCharType(position, CtypeBlank))
        position += std::max(1, codecAdapter_->characterLength(position, false));
    return std::min(position, end);
}

// ---- Line states --------------------------------------------------------------------

void Document::resetLineStates()
{
    SpinLockGuard guard(prepareLock_);
    lineStates_->reset();
}

void Document::markLinesSaved(int64_t count)
{
    {
        // The inner block gives the lock back before the event is posted, so a receiver that asks
        // for lineState() does not find it held by this call.
        SpinLockGuard guard(prepareLock_);
        lineStates_->setBits(0, LineStateFlags::Saved, LineStateFlags::ChangedSinceSave, count);
    }
    postDocumentEvent(QSharedPointer<QEvent>(new SciMarginChangeEvent(SciEventType::LineStatesChanged, -1)));
}

uint8_t Document::lineState(int64_t line) const
{
    SpinLockGuard guard(prepareLock_);
    return lineStates_->array().valueAt(line);
}

bool Document::lineStateBit0(int64_t line) const
{
    return lineState(line) & LineStateFlags::Saved;
}

bool Document::lineStateBit1(int64_t line) const
{
    return lineState(line) & LineStateFlags::ChangedSinceSave;
}

bool Document::lineStateNeedsLexing(int64_t line) const
{
    return lineState(line) & LineStateFlags::Changed;
}

bool Document::setLineStateBits(int64_t firstLine, uint8_t setMask, uint8_t clearMask, int64_t count)
{
    // One lock covers the spans and the bits, so whoever takes it sees both changes or neither.
    SpinLockGuard guard(prepareLock_);
    // Marked changed otherwise than by an edit: the lines are lexed whole.
    if (setMask & LineStateFlags::Changed)
        editedSpans_.markUnknown();
    return lineStates_->setBits(firstLine, setMask, clearMask, count);
}

bool Document::setLineStateBit1(int64_t firstLine, bool on, int64_t count)
{
    return on ? setLineStateBits(firstLine, LineStateFlags::ChangedSinceSave, 0, count)
              : setLineStateBits(firstLine, 0, LineStateFlags::ChangedSinceSave, count);
}

bool Document::clearLexingMarks(int64_t firstLine, int64_t count)
{
    // Changed is passed as a bit to clear, not to set, so the edited spans stay as they are.
    return setLineStateBits(firstLine, 0, LineStateFlags::Changed, count);
}

bool Document::markAllLinesSavedAtSavePoint(int64_t count)
{
    // Unlike markLinesSaved, this leaves ChangedSinceSave alone and posts no event.
    return setLineStateBits(0, LineStateFlags::Saved, 0, count);
}

int64_t Document::nextChangedLine(int64_t line) const
{
    SpinLockGuard guard(prepareLock_);
    const LineStateArray& states = lineStates_->array();
    const int64_t count = lineCount();
    for (int64_t l = std::max<int64_t>(0, line); l < count;) {
        // Only lines with bit 0 set and bit 1 clear are passed over; higher bits do not count.
        // Values 1 and 5 go by, while 0, 2 and 3 stop the search.
        if ((states.valueAt(l) & 3) != 1)
            return l;
        // Lines of one run share a value, so the run is skipped in one step; l + 1 guarantees
        // progress. The lock is held throughout, so the array is read directly and not through
        // lineState(), which takes the lock itself.
        l = states.isRunStore() ? std::max(l + 1, states.runEnd(states.runOf(l))) : l + 1;
    }
    return count;
}

int64_t Document::changedLineInRange(int64_t firstLine, int64_t lastLine, bool* bit0, bool* bit1) const
{
    SpinLockGuard guard(prepareLock_);
    const LineStateArray& states = lineStates_->array();
    lastLine = std::min(lastLine, lineCount() - 1);
    int64_t found = -1;
    for (int64_t l = std::max<int64_t>(0, firstLine); l <= lastLine;) {
        const uint8_t value = states.valueAt(l);
        int64_t next = l + 1;
        int64_t at = l;
        if (states.isRunStore()) {
            const int64_t run = states.runOf(l);
            next = std::max(l + 1, states.runEnd(run));
            // A run may begin before the range asked about; the line reported may not.
            at = std::max(firstLine, states.runStart(run));
        }
        if ((value & 3) != 1) {
            *bit0 = value & 1;
            *bit1 = value & 2;
            found = at;
            if (!(value & 1))
                return at;
        }
        l = next;
    }
    return found;
}

// ---- Line limit and tail region -----------------------------------------------------

void Document::countAppendedLines(int64_t lines, bool endsWithLineEnd)
{
    if (lines <= 0)
        return;
    // Noted before the limit is looked at, because removeTrailingNewline relies on it either way.
    trailingNewlinePending_ = endsWithLineEnd;
    countedLines_ += lines;
    if (lineLimit_ <= 0 || countedLines_ <= lineLimit_) {
        moveHistoryToFile();
        return;
    }
    // The limit is a promise about the document: it holds also while the
    // document is read-only (a terminal's scrollback always is).
    // One group around the deletion and the tail's move: no task runs
    // between the two.
    UndoGroupGuard group(this, "", UndoGroupGuard::NoUndoAction);
    const int64_t excess = countedLines_ - lineLimit_;
    const int64_t bytes = positionFromLine(std::min(excess, lineCount() - 1));
    if (bytes > 0) {
        const bool wasReadOnly = readOnly_;
        readOnly_ = false;
        const bool deleted = deleteChars(0, bytes);
        readOnly_ = wasReadOnly;
        // After a failed deletion the count stays above the limit, so the next append works out
        // the excess again and retries.
        if (!deleted)
            return;
        // INT64_MAX means no tail. Otherwise a tail at 5000 moves to 3800 when 1200 bytes go, or
        // to 0 if the cut reached into it, and its line is looked up anew.
        if (tailStart_ != INT64_MAX) {
            tailStart_ = std::max<int64_t>(0, tailStart_ - bytes);
            tailFirstLine_ = lineFromPosition(tailStart_);
        }
    }
    countedLines_ = lineLimit_;
    moveHistoryToFile();
}

void Document::trimCountedLines()
{
    UndoGroupGuard group(this, "", UndoGroupGuard::NoUndoAction);
    const int64_t bytes = positionFromLine(std::min(countedLines_, lineCount() - 1));
    if (bytes > 0) {
        readOnly_ = false;
        deleteChars(0, bytes);
    }
    // The document ends up read-only whatever it was before the call.
    readOnly_ = true;
    countedLines_ = 0;
    trailingNewlinePending_ = false;
    if (tailStart_ != INT64_MAX) {
        tailStart_ = std::max<int64_t>(0, tailStart_ - bytes);
        tailFirstLine_ = lineFromPosition(tailStart_);
    }
}

// Returns where the caller's position lies afterwards: with a pending newline at 79, position 80
// becomes 79; if nothing is removed it comes back unchanged.
int64_t Document::removeTrailingNewline(int64_t position)
{
    if (!trailingNewlinePending_ || position <= 0 || charAt(position - 1) != '\n')
        return position;
    const bool wasReadOnly = readOnly_;
    readOnly_ = false;
    const bool deleted = deleteChars(position - 1, 1);
    readOnly_ = wasReadOnly;
    if (!deleted)
        return position;
    // The newline had been counted as a line, and clearing the flag keeps a second call from
    // taking another one.
    --countedLines_;
    trailingNewlinePending_ = false;
    return position - 1;
}

void Document::setTailLines(int64_t lines)
{
    // A terminal sets its tail at every refresh, mostly to what it was: the
    // background passes are stopped only for a tail that moves.
    const int64_t firstLine = lines <= 0 ? INT64_MAX : std::max<int64_t>(0, lineCount() - lines);
    const int64_t start = lines <= 0 ? INT64_MAX : positionFromLine(firstLine);
    // State 2 stands for no tail. It is compared as well because both positions can already be
    // INT64_MAX while the state is still something else.
    if (firstLine == tailFirstLine_ && start == tailStart_
        && (lines <= 0) == (tailState_.load(std::memory_order_acquire) == 2))
        return;
    const bool paused = pauseTasks();
    const int64_t oldStart = tailStart_;
    if (lines <= 0) {
        tailState_.store(2, std::memory_order_release);
        tailFirstLine_ = INT64_MAX;
        tailStart_ = INT64_MAX;
    } else {
        int expected = 2;
        // Only state 2 turns into 0; any other value is left as it stands.
        tailState_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
        tailFirstLine_ = firstLine;
        tailStart_ = start;
    }
    // The passes read the tail as blank: text that leaves it is gone over
    // again, or its matches and styles would stay missing.
    const bool released = tailStart_ > oldStart && oldStart < length();
    // If the tail moves from 5000 to 6000, bytes 5000 to 5999 are released; if it is dropped,
    // everything from 5000 to the end. A first tail releases nothing, as the old start was
    // INT64_MAX.
    if (released) {
        const int64_t first = lineFromPosition(oldStart);
        const int64_t end = tailStart_ < length() ? lineFromPosition(tailStart_) : lineCount();
        const int64_t releasedEnd = std::min(tailStart_, length());
        {
            SpinLockGuard guard(prepareLock_);
            if (end > first)
                lineStates_->setBits(first, LineStateFlags::Changed, 0, end - first);
            // The exact span is known, so it is added directly; setLineStateBits would mark the
            // spans unknown and have the lines lexed whole.
            editedSpans_.add(oldStart, releasedEnd);
        }
        // The minimum keeps an earlier restyle point that is still waiting.
        restyleFrom_ = std::min(restyleFrom_, oldStart);
        // At once, so that no one reads the scan as done before it is redone.
        for (auto& scanner : matchScanners_)
            scanner->invalidateRange(oldStart, releasedEnd);
    }
    resumeTasks(paused);
}

int64_t Document::searchLimit() const
{
    // Without a tail this is INT64_MAX, which limits nothing.
    return tailStart_;
}
