// Selection operations and text replacement: the few ways the editor changes
// its selection, and writing text over every range with virtual space,
// overtype and the fixed-width (hex) layout.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/editor/SelectionChangeGuard.h"
#include "text/layout/DisplayLineModel.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
// Both commands that write text below pass this pair to their EditScope, so typed text and hex
// digits end their edits under the same terms.
constexpr int32_t kMayMerge = 2;
constexpr int32_t kNormaliseAndReveal = 12;
} // namespace

// Gives the caller the position that setSelection, moveCaretTo or addSelection would store, since
// they too put their ends through makeValid.
SelectionPosition Editor::validForSelection(const SelectionPosition& position) const
{
    return makeValid(position);
}

void Editor::setSelection(const SelectionPosition& anchor, const SelectionPosition& caret, int type)
{
    setSelection(SelectionRange(anchor, caret, type));
}

// Drops the existing ranges in favour of one. Each end is validated on its own, so the anchor may
// move while the caret stays, and the type is passed on as given.
void Editor::setSelection(const SelectionRange& range)
{
    // Constructed before the selection changes and destroyed after it, so the guard brackets the
    // whole change. The other setters keep this order.
    SelectionChangeGuard guard(this, 0);
    selection_->setSingle(SelectionRange(makeValid(range.anchor()), makeValid(range.caret()), range.type()));
}

void Editor::moveCaretTo(const SelectionPosition& position, int type)
{
    SelectionChangeGuard guard(this, 0);
    const SelectionPosition valid = makeValid(position);
    selection_->setSingle(SelectionRange(valid, valid, type));
}

// Works on a copy of the main range and writes it back at the same index. The anchor is left where
// it was, so this extends or shrinks the main range, whereas moveCaretTo collapses the selection
// to a caret.
void Editor::setMainCaret(const SelectionPosition& position, int type)
{
    SelectionChangeGuard guard(this, 0);
    SelectionRange range = selection_->mainRange();
    range.setCaret(makeValid(position));
    range.setType(type);
    selection_->setRangeAt(static_cast<uint32_t>(selection_->mainIndex()), range);
}

void Editor::addSelection(const SelectionPosition& anchor, const SelectionPosition& caret, int type)
{
    addSelection(SelectionRange(anchor, caret, type));
}

// The overloads and addCaret end up here, so an added range has both ends validated. A caret is
// simply a range whose anchor and caret are equal.
void Editor::addSelection(const SelectionRange& range)
{
    SelectionChangeGuard guard(this, 0);
    selection_->addRange(SelectionRange(makeValid(range.anchor()), makeValid(range.caret()), range.type()));
}

void Editor::addCaret(const SelectionPosition& position, int type)
{
    addSelection(position, position, type);
}

void Editor::replaceMainGroup(const SelectionPosition& anchor, const SelectionPosition& caret, int type)
{
    replaceMainGroup(SelectionRange(anchor, caret, type));
}

// Validates the range into a local copy first, because the hex layout still has to adjust it
// before it reaches the selection.
void Editor::replaceMainGroup(const SelectionRange& range)
{
    SelectionChangeGuard guard(this, 0);
    SelectionRange valid(makeValid(range.anchor()), makeValid(range.caret()), range.type());
    // In the hex layout virtual space counts digits inside a cell, so it is dropped while the
    // range is still local. The flag tells whether the anchor lies before the caret, that is, in
    // which direction the range was drawn.
    if (hexMode_)
        selection_->dropVirtualSpace(valid, valid.anchor() < valid.caret());
    selection_->replaceMainGroup(valid);
}

// ---- Per-range accessors ------------------------------------------------------------

int64_t Editor::rangeCount() const
{
    return selection_->rangeCount();
}

int64_t Editor::mainRangeIndex() const
{
    return selection_->mainIndex();
}

// Unlike rangeAtIndex, this refuses -1, since "the main range" would be no new choice. A refused
// index changes and scrolls nothing.
bool Editor::setMainRangeIndex(int64_t index)
{
    if (index < 0 || index >= rangeCount())
        return false;
    {
        SelectionChangeGuard guard(this, 0);
        selection_->setMainIndex(static_cast<uint32_t>(index));
    }
    // The guard's block has closed by now, so the scroll starts from a finished selection change.
    scrollToSelection(-1, true);
    return true;
}

// An index of -1 stands for the main range. When the result is false, *range has not been written,
// so callers must test it before reading.
bool Editor::rangeAtIndex(int64_t index, SelectionRange* range) const
{
    if (index == -1)
        index = selection_->mainIndex();
    if (index < 0 || index >= rangeCount())
        return false;
    *range = selection_->rangeAt(static_cast<uint32_t>(index), false);
    return true;
}

namespace {
// The range's start or end as the message names it: the lesser or greater one.
SelectionPosition& rangeEnd(SelectionRange& range, bool start)
{
    // Returns a reference into the range, so assigning through it changes whichever of anchor and
    // caret is on that side. With the caret at 4 and the anchor at 10, writing the start moves the
    // caret and writing the end moves the anchor.
    return start ? range.start() : range.end();
}
} // namespace

// Scripts reach these directly: a position outside the document is refused
// rather than stored, since every later use would read past the text.
template <typename Write>
bool Editor::writeRange(int64_t index, const SelectionPosition& position, Write write)
{
    SelectionRange range;
    // A position equal to the document length passes, as a caret may stand behind the last
    // character. The position is not put through makeValid here: it is stored as given or refused.
    if (!rangeAtIndex(index, &range) || position.position() < 0 || position.position() > doc_->length())
        return false;
    SelectionChangeGuard guard(this, 0);
    write(range);
    // rangeAtIndex took the index by value, so -1 has to be resolved to the main range a second
    // time before writing back.
    selection_->setRangeAt(static_cast<uint32_t>(index == -1 ? selection_->mainIndex() : index), range);
    return true;
}

bool Editor::setRangeCaret(int64_t index, const SelectionPosition& caret)
{
    return writeRange(index, caret, [&](SelectionRange& r) { r.setCaret(caret); });
}

bool Editor::setRangeAnchor(int64_t index, const SelectionPosition& anchor)
{
    return writeRange(index, anchor, [&](SelectionRange& r) { r.setAnchor(anchor); });
}

bool Editor::setRangeStart(int64_t index, const SelectionPosition& start)
{
    return writeRange(index, start, [&](SelectionRange& r) { rangeEnd(r, true) = start; });
}

bool Editor::setRangeEnd(int64_t index, const SelectionPosition& end)
{
    return writeRange(index, end, [&](SelectionRange& r) { rangeEnd(r, false) = end; });
}

// Has no position to check and so does not use writeRange, but follows the same steps: copy the
// range, change it, store it at the resolved index. Types outside 0 to 2 are refused before the
// selection is touched.
bool Editor::setRangeType(int64_t index, int type)
{
    SelectionRange range;
    if (!rangeAtIndex(index, &range) || type < 0 || type > 2)
        return false;
    SelectionChangeGuard guard(this, 0);
    range.setType(type);
    selection_->setRangeAt(static_cast<uint32_t>(index == -1 ? selection_->mainIndex() : index), range);
    return true;
}

// ---- Replacement --------------------------------------------------------------------

bool Editor::virtualSpaceAllowed(bool force) const
{
    // This test comes first because the hex layout needs virtual space to place a caret between
    // the digits of a cell, whatever the user's setting says.
    if (hexMode_)
        return true;
    // Tested ahead of force, so a wrapped view refuses virtual space even when the caller insists.
    // Binary content is exempt.
    if (contentKind_ != BinaryContent && isWrapping())
        return false;
    return selection_->virtualSpaceEnabled() || force;
}

// Turns the columns between the end of the text and a caret beyond it into real blanks. Returns
// the number of columns filled, or 0 when there was nothing to fill or the document refused the
// write, so a caller can treat 0 as "no positions moved".
int32_t Editor::fillVirtualSpace(const SelectionPosition& position)
{
    // In the fixed-width layout the virtual space is the digit inside a cell.
    if (!position.hasVirtualSpace() || hexMode_)
        return 0;
    const int64_t columns = position.virtualSpace();
    // The replacement may begin at t.position, ahead of the caret, so blanks already there can be
    // rewritten together with the new ones. That is why the text is replaced up to position and
    // not merely inserted.
    const Document::TabStopText t = doc_->nextTabStopText(position.position(), columns);
    // The tag carries the filled columns, so that carets standing before them stay put.
    doc_->setChangeTag(static_cast<int32_t>(columns));
    const bool ok = doc_->replaceRange(t.position, static_cast<int64_t>(t.text.size()), t.text.data(),
                                       position.position() - t.position);
    // Cleared before the result is examined, so that a refused write does not leave the tag on
    // later changes.
    doc_->setChangeTag(0);
    if (!ok)
        return 0;
    // The filled columns are text now. Virtual space recorded at the end of the fill has to shrink
    // by the same amount, or those carets would stand too far right.
    selection_->reduceVirtualSpaceAt(
        SelectionPosition(t.position + static_cast<int64_t>(t.text.size()), columns));
    return static_cast<int32_t>(columns);
}

namespace {
// The range's own ends after the virtual space at `from` became real text up to `to`.
void followFill(SelectionRange& range, const SelectionPosition& from, int64_t to, int64_t columns)
{
    // Take a fill at position 10 of 4 columns that ends at 14, so delta is 4. An end at 20 becomes
    // 24, an end at 10 with 6 virtual columns becomes 14 with 2, and an end at 10 with 2 virtual
    // columns stays, because it stands inside the filled stretch.
    const int64_t delta = to - from.position();
    for (SelectionPosition* end : {&range.caret(), &range.anchor()}) {
        if (end->position() > from.position()) {
            end->setPosition(end->position() + delta);
        } else if (end->position() == from.position() && end->virtualSpace() >= columns) {
            const int64_t left = end->virtualSpace() - columns;
            end->setPosition(to);
            end->setVirtualSpace(left);
        }
    }
}
} // namespace

// Replaces the text of one range: first its virtual space becomes real, then the text is written.
// The range is the caller's copy and is not stored back here, so a caller that wants the
// selection's own range placed must do that itself. A length of -1 means a terminated string, with
// null counting as empty. False means the document refused the write.
bool Editor::replaceRangeText(SelectionRange& range, const char* text, int64_t length, bool select, bool tabMode)
{
    if (length == -1)
        length = text ? static_cast<int64_t>(std::strlen(text)) : 0;
    const SelectionPosition first = range.start();
    // The fill may rewrite existing blanks, so the bytes it adds can differ from the columns it
    // fills. The growth of the document gives the true end of the fill: from 100 to 104 bytes with
    // the start at 10, it ends at 14.
    const int64_t lengthBeforeFill = doc_->length();
    if (const int32_t columns = fillVirtualSpace(first))
        followFill(range, first, first.position() + (doc_->length() - lengthBeforeFill), columns);
    // Read after the fill, since followFill has just moved the ends. Earlier values would put the
    // text in front of the new blanks.
    const int64_t start = range.startPosition();
    int64_t end = range.endPosition();
    const bool emptyRange = range.caret() == range.anchor();
    bool ok = false;
    // In tab mode the text argument is not used: what gets written is the blank text that reaches
    // the next tab stop.
    if (tabMode) {
        const Document::TabStopText t = doc_->nextTabStopText(start, 0);
        // A tab typed in overtype mode covers as many existing columns as it is wide. The walk
        // adds up the widths of the characters from t.position on, and the end lands behind the
        // one that completes the width.
        if (overtype_ && emptyRange) {
            const int64_t tabSize = std::max<int32_t>(1, doc_->tabSize());
            const int64_t lineEnd = doc_->lineEndOfPosition(t.position);
            int64_t column = t.startColumn;
            int64_t used = 0;
            int64_t p = t.position;
            // Stands when the line runs out before the width is reached, so the line ending is
            // kept.
            end = lineEnd;
            while (p < lineEnd && used < t.width) {
                if (doc_->charAt(p) == '\t') {
                    // An existing tab is worth the columns up to its next stop. With a tab size of
                    // 4 at column 6 that is 2. The column then restarts at 0, which is enough
                    // because only its remainder by the tab size matters.
                    used += tabSize - column % tabSize;
                    column = 0;
                } else {
                    ++used;
                    ++column;
                }
                p = doc_->movePosition(p, 1);
                if (used >= t.width) {
                    end = p;
                    break;
                }
            }
            // The walk begins at t.position, which can lie before start, and may finish before
            // start as well. The end is held at start or beyond, so the blanks that t.text stands
            // for are replaced completely.
            end = std::max(end, start);
        }
        ok = doc_->replaceRange(t.position, static_cast<int64_t>(t.text.size()), t.text.data(), end - t.position);
    } else {
        // Overtyping needs an empty range and a character left on the line. At the end of the line
        // the text is inserted, so the next line is not pulled up.
        if (overtype_ && emptyRange && start < doc_->lineEndOfPosition(start))
            end = doc_->movePosition(start, 1);
        ok = doc_->replaceRange(start, length, text, end - start);
    }
    if (!ok)
        return false;
    selection_->reduceVirtualSpaceAt(SelectionPosition(end, range.end().virtualSpace()));
    if (select)
        range.setAnchor(SelectionPosition(start));
    return true;
}

// Writes the same text over each range in one edit scope. Null text does nothing, also in tab
// mode, while an empty text deletes what is selected. A range whose write is refused is passed
// over and the following ones still get their turn.
void Editor::replaceSelection(const char* text, int64_t length, bool tabMode)
{
    if (!text)
        return;
    if (length == -1)
        length = static_cast<int64_t>(std::strlen(text));
    EditScope scope(this, "Replace Text", kNormaliseAndReveal, kMayMerge);
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const auto index = static_cast<uint32_t>(i);
        // Fetched anew for each index, because the edits made for earlier ranges shift the later
        // ones.
        SelectionRange range = selection_->rangeAt(index);
        const bool overtyping = overtype_ && !tabMode && range.caret() == range.anchor();
        if (!replaceRangeText(range, text, length, false, tabMode) || !overtyping)
            continue;
        // A caret at the start of a replaced span stays put, which suits deletions; a
        // caret typing over a character moves on past what it typed.
        const int64_t typedEnd = range.startPosition() + length;
        // The stored range is read again after the edit, as the local copy knows only about the
        // fill. Typing "ab" over position 10 gives a typedEnd of 12: a caret left at 10 is moved
        // to 12, and one already there is left alone.
        SelectionRange moved = selection_->rangeAt(index);
        if (moved.caret().position() >= typedEnd)
            continue;
        moved.caret() = SelectionPosition(typedEnd);
        moved.anchor() = SelectionPosition(typedEnd);
        selection_->setRangeAt(index, moved);
    }
}

// Completes the typed digits to whole cells and writes the cells as bytes. With 2 digits in base
// 16, typing A over 3F builds "AF" and leaves the caret in the same byte behind one digit. Typing
// B then takes the "A" before the caret, builds "AB", and moves on to the next byte.
void Editor::insertHexText(const char* digits, int64_t length)
{
    const int32_t k = hexDigits_;
    const int32_t b = hexBase_;
    // Bases 2 to 36 are those the number conversions below can write with digits and letters. A
    // cell without digits would also make the remainder by k impossible.
    if (!digits || k <= 0 || b < 2 || b > 36)
        return;
    if (length == -1)
        length = static_cast<int64_t>(std::strlen(digits));
    // Writes a value as exactly k digits: 10 in base 16 with 2 digits gives "0A". A longer result
    // keeps its lowest k digits.
    auto byteDigits = [k, b](unsigned value) {
        QByteArray s = QByteArray::number(value, b).toUpper();
        return s.size() >= k ? s.right(k) : QByteArray(k - s.size(), '0') + s;
    };
    EditScope scope(this, "Replace Text", kNormaliseAndReveal, kMayMerge);
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        const int64_t p = range.anchor().position();
        // The digits of the cell that stand before the caret. At most k - 1 count, since a caret
        // behind all k digits would belong to the next byte.
        const int64_t v = std::min<int64_t>(range.anchor().virtualSpace(), k - 1);
        // How many digits the last cell has so far, with 0 for a complete cell. Three digits typed
        // at the start of a 2-digit cell leave 1.
        const int64_t o = (length + v) % k;
        const bool overwrite = overtype_ && range.caret() == range.anchor();
        const int64_t docLength = doc_->length();
        const unsigned byteAtP = p < docLength ? static_cast<unsigned char>(doc_->charAt(p)) : 0u;
        QByteArray text = byteDigits(byteAtP).left(static_cast<int>(v));
        text.append(digits, static_cast<int>(length));
        if (o != 0) {
            // An unfinished cell is filled up from the right: with the digits of the byte being
            // overwritten, or with zeros when inserting or past the end of the document.
            unsigned tail = 0;
            if (overwrite) {
                // Whole cells before the unfinished one each stand for a byte. Digits "ABC" at the
                // start of a 2-digit cell make one full cell, so the tail comes from the byte at p
                // + 1.
                const int64_t at = p + text.size() / k;
                tail = at < docLength ? static_cast<unsigned char>(doc_->charAt(at)) : 0u;
            }
            text.append(byteDigits(tail).right(static_cast<int>(k - o)));
        }
        std::string bytes;
        for (int cell = 0; cell + k <= text.size(); cell += k) {
            bool ok = false;
            // A cell with a character that is no digit of the base converts to 0. Values too large
            // for a byte are cut to 255, as with "999" in a decimal cell of 3 digits.
            const unsigned value = text.mid(cell, k).toUInt(&ok, b);
            bytes.push_back(static_cast<char>(std::min(value, 255u)));
        }
        const int64_t n = static_cast<int64_t>(bytes.size());
        if (overwrite) {
            // The covered stretch stops at the document end, so digits typed beyond it lengthen
            // the document.
            SelectionRange target(SelectionPosition(p), SelectionPosition(std::min(p + n, docLength)), range.type());
            const bool saved = overtype_;
            overtype_ = false; // the range already covers what is overwritten
            const bool ok = replaceRangeText(target, bytes.data(), n, false, false);
            overtype_ = saved;
            if (ok) {
                // A finished cell moves on to the next byte; an unfinished one keeps the caret inside it.
                const SelectionPosition inCell = o != 0 ? SelectionPosition(std::max<int64_t>(0, p + n - 1), o)
                                                        : SelectionPosition(std::min(p + n, doc_->length()));
                SelectionRange placed = selection_->rangeAt(static_cast<uint32_t>(i));
                placed.setCaret(inCell);
                placed.setAnchor(inCell);
                selection_->setRangeAt(static_cast<uint32_t>(i), placed);
            }
        } else {
            // The virtual space is left out of the target: the digits it stood for are already
            // part of the bytes.
            SelectionRange target(SelectionPosition(range.anchor().position()),
                                  SelectionPosition(range.caret().position()), range.type());
            replaceRangeText(target, bytes.data(), n, false, false);
        }
    }
}

// ---- Serialised selection -----------------------------------------------------------

QByteArray Editor::serializeSelection() const
{
    return selection_->serialize();
}

// Replaces the selection only if each restored range lies within the current document. The ranges
// can be checked only once they are decoded, so the present state is saved first and put back if
// one is out of bounds.
bool Editor::restoreSelection(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    const QByteArray saved = selection_->serialize();
    if (!selection_->restore(bytes))
        return false;
    const int64_t length = doc_->length();
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        if (range.caret().position() > length || range.anchor().position() > length ||
            range.caret().position() < 0 || range.anchor().position() < 0) {
            selection_->restore(saved);
            return false;
        }
    }
    // Virtual space in the restored ranges means digits here, so it is brought in line with the
    // current cell width.
    if (hexMode_)
        clampCaretDigits();
    return true;
}
