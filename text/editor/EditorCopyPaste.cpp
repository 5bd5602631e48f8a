// Selection text for the clipboard and a drag, and the insertion of pasted
// and dropped text: whole lines, several carets, and the rows of a column.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/storage/RunStyles.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace {
constexpr const char* kPasteAction = "Paste";
constexpr int32_t kSelectionFlags = 12;
constexpr int32_t kUndoFlags = 2;

bool endsWithLineEnd(const QByteArray& bytes)
{
    return !bytes.isEmpty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

bool endsWithLineEnd(const char* text, int64_t length)
{
    return length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r');
}

// The length of a piece without its trailing CR LF, CR or LF.
int64_t withoutLineEnd(const char* piece, int64_t length)
{
    // LF is tested before CR so that a CR LF pair goes as one line end: "ab" with CR LF shrinks
    // from 4 to 2. One line end at most is removed, so blank lines before it survive.
    if (length > 0 && piece[length - 1] == '\n')
        --length;
    if (length > 0 && piece[length - 1] == '\r')
        --length;
    return length;
}
} // namespace

// Collects the pieces to copy, measures them, then writes them joined into the target. Returns the
// byte count, or -1 when the copy is refused, in which case the target is left empty and a notice
// is posted. Without a target it returns just the measured size, with no joints counted and no
// limit applied.
int64_t Editor::copySelectionText(CopiedText* target, const QByteArray& separator, bool onlyIfNotEmpty)
{
    if (target)
        target->clear();
    const bool lineCopy = selection_->isEmpty(true);
    if (lineCopy && onlyIfNotEmpty)
        return 0;
    // What is copied, as [start, end) ranges of the document in order: the
    // caret lines of an empty selection, else the normalised ranges.
    std::vector<std::pair<int64_t, int64_t>> pieces;
    if (lineCopy) {
        const std::unique_ptr<Uint8RunStyles> lines = selection_->touchedLines(true, SelectionRange());
        for (int32_t run = 0; run < lines->runCount(); ++run) {
            if (lines->valueOfRun(run) != 0)
                pieces.emplace_back(displayLines_->positionFromDisplayLine(lines->runStart(run)),
                                    displayLines_->positionFromDisplayLine(lines->runEnd(run)));
        }
    } else {
        // Normalising works on a copy, so asking for the text does not rearrange the user's
        // selection.
        Selection copy(*selection_);
        copy.normalise(false);
        for (int i = 0; i < copy.rangeCount(); ++i) {
            const SelectionRange r = copy.rangeAt(static_cast<uint32_t>(i));
            if (!(onlyIfNotEmpty && r.startPosition() == r.endPosition()))
                pieces.emplace_back(r.startPosition(), r.endPosition());
        }
    }
    int64_t total = 0;
    for (const auto& piece : pieces)
        total += piece.second - piece.first;
    if (!target)
        return total;

    const QByteArray lineEnd = lineEndText(doc_->eolMode());
    // A text cut short on its way to the clipboard would be lost by the cut or
    // the move that follows: a copy that cannot be held whole is refused whole.
    const auto refuse = [&] {
        target->clear();
        reportCopyRefused(QStringLiteral("The selection of %1 bytes is too large to copy: at most %2 bytes can be "
                                         "copied or dragged at once. Nothing was copied.")
                              .arg(total)
                              .arg(copyLimit_));
        return int64_t(-1);
    };
    // Refuses before any memory is reserved. The total leaves out the joints, so the size is
    // checked again with fits while the text is built.
    if (total > copyLimit_)
        return refuse();
    const auto fits = [&](int64_t more) { return target->bytes.size() + more <= copyLimit_; };
    // Pieces are joined by the separator, else by a line end where none ends them.
    const auto join = [&] {
        // An explicit separator is added even after a line end; the document's line end is added
        // just where the text so far lacks one.
        const QByteArray& joint = !separator.isEmpty() ? separator : lineEnd;
        if (!separator.isEmpty() || !endsWithLineEnd(target->bytes)) {
            if (!fits(joint.size()))
                return false;
            target->bytes.append(joint);
        }
        return true;
    };
    try {
        // An upper estimate with one joint per piece: 3 pieces of 30 bytes in total with a
        // two-byte line end reserve 36. It is capped at the limit, which the finished text cannot
        // exceed.
        const int64_t joints = static_cast<int64_t>(pieces.size()) * std::max(separator.size(), lineEnd.size());
        target->bytes.reserve(static_cast<int>(std::min(total + joints, copyLimit_)));
        for (const auto& piece : pieces) {
            const int64_t length = piece.second - piece.first;
            // Selected ranges are joined before the next piece, so no joint trails the last one.
            // Line copies are joined after their piece instead, which gives a last document line
            // without a line end one of its own.
            if (!lineCopy && !target->bytes.isEmpty() && !join())
                return refuse();
            if (!fits(length))
                return refuse();
            const int at = target->bytes.size();
            target->bytes.resize(at + static_cast<int>(length));
            if (length > 0)
                doc_->getCharRange(target->bytes.data() + at, piece.first, length);
            // Whole lines each end with a line end (or the separator).
            if (lineCopy && length > 0 && !join())
                return refuse();
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory ends like the size limit, with an empty target and -1, so that cut
        // stops before deleting.
        target->clear();
        reportCopyRefused(QStringLiteral("There is not enough memory to copy the selection of %1 bytes. Nothing "
                                         "was copied.")
                              .arg(total));
        return -1;
    }
    // The flags are set after the whole text is in place, so a refused copy carries none.
    // insertPastedText takes the same two facts as its lineCopy and column arguments.
    if (lineCopy)
        target->flags |= CopiedText::LineCopy;
    else if (selection_->isRectangular())
        target->flags |= CopiedText::ColumnCopy;
    return static_cast<int64_t>(target->bytes.size());
}

void Editor::reportCopyRefused(const QString& reason)
{
    postEvent(QSharedPointer<QEvent>(new SciDocumentNoticeEvent(SciEventType::CopyRefused, reason)));
}

// Returns the offsets where the lines of the text start. "a", CR LF, "b", LF gives 0 and 3: CR LF
// counts as one break, and a final line end opens no further piece. When a positive limit would be
// exceeded the result is empty, so the same text with limit 1 gives nothing.
std::vector<int64_t> Editor::splitPieces(const char* text, int64_t length, int64_t limit)
{
    std::vector<int64_t> starts{0};
    for (int64_t i = 0; i < length; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n')
            ++i;
        // Tested before the limit, so a trailing line end does not push a text with exactly the
        // allowed number of pieces over it.
        if (i + 1 >= length)
            break;
        if (limit > 0 && static_cast<int64_t>(starts.size()) >= limit)
            return {};
        starts.push_back(i + 1);
    }
    return starts;
}

// Pastes in one of two ways: whole lines above the lines touched by the carets, or text into the
// selection ranges, shared out row by row where the counts allow. The edits happen inside one
// EditScope, which closes before formatRanges runs on what was inserted.
void Editor::insertPastedText(const char* text, int64_t length, bool lineCopy, bool column, bool selectInserted)
{
    if (!canEditSelection() || !text || length <= 0)
        return;
    // Lines copied from an empty selection go in as lines only if nothing is selected now;
    // otherwise they replace the selection as ordinary text.
    const bool linePaste = lineCopy && selection_->isEmpty(true);
    OvertypeSuspension noOvertype(this);
    std::vector<SelectionRange> inserted;
    auto notifyPaste = [this](int64_t position, int64_t count) {
        const int bit = notificationBitOfType(SciEventType::Paste);
        // A negative bit must be ruled out before the shift, and the event is built just when that
        // bit is being listened for.
        if (bit >= 0 && testNotificationBits(uint64_t(1) << bit))
            postEvent(QSharedPointer<QEvent>(new SciPasteEvent(position, count)));
    };
    {
        EditScope scope(this, kPasteAction, kSelectionFlags, kUndoFlags);
        if (linePaste) {
            // Text without a line end would run into the line it is inserted above, so one is
            // added.
            const QByteArray lineEnd = endsWithLineEnd(text, length) ? QByteArray() : lineEndText(doc_->eolMode());
            const std::unique_ptr<Uint8RunStyles> lines = selection_->touchedLines(false, SelectionRange());
            for (int32_t run = lines->runCount() - 1; run >= 0; --run) {
                if (lines->valueOfRun(run) == 0)
                    continue;
                for (int64_t line = lines->runEnd(run) - 1; line >= lines->runStart(run); --line) {
                    const int64_t start = doc_->positionFromLine(line);
                    if (!doc_->insertBytes(start, text, length))
                        continue;
                    if (!lineEnd.isEmpty())
                        doc_->insertBytes(start + length, lineEnd.constData(), lineEnd.size());
                    inserted.emplace_back(start, start + length + lineEnd.size(), SelectionRange::StreamSelection);
                    notifyPaste(start, length);
                }
            }
        } else {
            // A lone range is turned into a column so that column text can spread over the rows
            // below it.
            if (column && selection_->rangeCount() == 1) {
                SelectionRange only = selection_->rangeAt(0);
                only.setType(SelectionRange::ColumnSelection);
                selection_->setRangeAt(0, only);
            }
            std::vector<int64_t> pieces;
            const int64_t rows = selection_->rangeCount();
            const bool oneColumn = selection_->isRectangular();
            if (oneColumn) {
                pieces = splitPieces(text, length, 0);
                const int64_t extra = static_cast<int64_t>(pieces.size()) - rows;
                // The text has more rows than the column. With 5 pieces, 2 rows and the main caret
                // on display line d, rows d + 1 to d + 3 are added.
                if (extra > 0) {
                    const SelectionRange main = selection_->mainRange();
                    const int64_t d = displayLineFromPosition(main.caret());
                    const int64_t t = d + extra;
                    const int64_t count = displayLineCount();
                    if (t >= count) {
                        if (d == count - 1)
                            deleteSelectedText();
                        const QByteArray lineEnd = lineEndText(doc_->eolMode());
                        QByteArray ends;
                        // Appends the missing lines at the end of the document: with 10 display
                        // lines and a target row 11, two line ends make rows 10 and 11.
                        for (int64_t i = 0; i < t - count + 1; ++i)
                            ends.append(lineEnd);
                        doc_->insertBytes(doc_->length(), ends.constData(), ends.size());
                    }
                    // Read again because the deletion and insertion above can have moved the main
                    // range; the new rows take its group and the x of its start.
                    const SelectionRange current = selection_->mainRange();
                    selection_->addColumn(d + 1, t, current.groupId(), xFromPosition(current.start()));
                }
            } else if (rows > 1) {
                // Passing the number of ranges as the limit makes a text with more lines than
                // carets return no pieces, and then the whole text goes in at each caret.
                pieces = splitPieces(text, length, rows);
            }
            // Counted again since addColumn may have added rows.
            const int64_t ranges = selection_->rangeCount();
            const int64_t pieceCount = static_cast<int64_t>(pieces.size());
            // Three carets and three lines give one line per caret; three carets and two lines
            // give the whole text to each. A column shares out its pieces even when it has more
            // rows than there are pieces.
            const bool distribute = (oneColumn && pieceCount > 1) || (ranges > 1 && pieceCount == ranges);
            for (int64_t i = 0; i < ranges; ++i) {
                const char* share = text;
                int64_t shareLength = length;
                if (distribute) {
                    // Rows beyond the last piece keep their content.
                    if (i >= pieceCount)
                        break;
                    const int64_t from = pieces[size_t(i)];
                    const int64_t to = i + 1 < pieceCount ? pieces[size_t(i + 1)] : length;
                    share = text + from;
                    // The line end that separated the pieces is dropped, since the rows already
                    // stand on lines of their own.
                    shareLength = withoutLineEnd(share, to - from);
                } else if (oneColumn && pieceCount <= 1) {
                    // A single line goes into each row of the column, and its trailing line end
                    // would break those rows.
                    while (shareLength > 0 && (share[shareLength - 1] == '\r' || share[shareLength - 1] == '\n'))
                        --shareLength;
                }
                SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
                // A range that was not replaced is skipped, with no paste event and no formatting
                // for it.
                if (!replaceRangeText(range, share, shareLength, selectInserted, false))
                    continue;
                // The text went in after the blanks that filled a caret's
                // virtual space (a new line's indentation after Enter).
                const int64_t start = range.startPosition();
                if (selectInserted) {
                    SelectionRange placed(SelectionPosition(start), SelectionPosition(start + shareLength),
                                          SelectionRange::StreamSelection);
                    // The rebuilt range gets the group id of the one it replaces, so it stays with
                    // the other ranges of that group.
                    placed.setGroupId(selection_->rangeAt(static_cast<uint32_t>(i)).groupId());
                    selection_->setRangeAt(static_cast<uint32_t>(i), placed);
                }
                inserted.emplace_back(start, start + shareLength, SelectionRange::StreamSelection);
                notifyPaste(start, shareLength);
            }
        }
    }
    formatRanges(inserted);
}
