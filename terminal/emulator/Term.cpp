/*
 * Applies host text and cursor commands to the active screen, and turns changed rows into
 * snapshots for the view. Text enters through readText, which carries out a few control bytes
 * itself and gives printable stretches to writeRun, one screen row per call. Rows pushed off the
 * top of the main screen are first copied by saveLinesToScrollback into snapshotBlocks_, the same
 * object that buildSnapshot later fills with changed lines, hands out and replaces. Building a
 * snapshot clears the rows' change flags, so each result has to be delivered. lastAttributes_ is
 * the cell template and must be refilled before writeRun uses it.
 */
#include "terminal/emulator/Term.h"

#include "app/DebugLog.h"
#include "app/Tovik.h"
#include "terminal/emulator/CharWidth.h"
#include "terminal/emulator/DefaultPalette.h"
#include "terminal/emulator/TerminalKeyboard.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermDefinition.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/TerminalSnapshot.h"
#include "terminal/emulator/Utf8.h"

#include <QApplication>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace {

// The control bytes that text input carries out itself.
bool isInlineControl(unsigned char b)
{
    // The mask 0x3F81 has bits 0 and 7 to 13 set, so NUL and 0x07 to 0x0D match. For 0x08 the
    // shift leaves 0x3F, whose low bit is 1; for 0x01 it leaves 0x1FC0, whose low bit is 0. DEL is
    // tested apart because it lies beyond the mask.
    return b < 0x0E ? ((0x3F81u >> b) & 1u) != 0 : b == 0x7F;
}

} // namespace

// The session's decoding choices, read once per readText call and passed to each writeRun.
struct Term::TextCodec {
    QTextCodec* codec;
    CharLengthFunction length;
    bool utf8;
};

// The changed part of one screen, expressed in logical lines: a run of rows joined by the Wrapped
// flag counts as one line.
struct Term::LineIndex {
    struct Range {
        // Number of the logical line, counted from 0 at the top of its screen; first and last are
        // its screen rows, both inclusive.
        int line;
        int first;
        int last;
    };
    TermScreen* screen = nullptr;
    std::vector<Range> ranges;
    // Logical lines that ended within the scanned rows. A line whose last row is still flagged
    // Wrapped at the screen's end is not counted.
    int scanned = 0;
    // Logical lines that end above the cursor's row, which makes it the number of the line holding
    // the cursor.
    int endedAboveCursor = 0;
};

Term::Term(SuperCommander* commander)
    : commander_(commander)
    , definition_(TermDefinition::builtin())
    , savedDefinition_(TermDefinition::builtin())
    , mainScreen_(std::make_unique<TermScreen>(false))
    , snapshotBlocks_(std::make_unique<TerminalSnapshot>(-1))
    , palette_(defaultPalette())
    , keyboard_(std::make_unique<TerminalKeyboard>())
{
    // screen_ only borrows; the unique_ptr members own the screens.
    screen_ = mainScreen_.get();
    lastAttributes_.flags = TermCell::Erasable;
    for (auto& m : modes_)
        m.store(0);
    reset(true);
}

Term::~Term() = default;

// A stored level of -1 means none was set, and the definition's own level counts. The 0 and 1
// stored by enterVt52Mode and enterAnsiMode therefore override the definition.
int Term::operatingLevel() const
{
    int level = conformanceLevel();
    return level != -1 ? level : definition()->level();
}

bool Term::historyWanted() const
{
    // Only a limit of 0 turns history off. A negative limit keeps it on and untrimmed, since
    // trimming is done only for limits above 0.
    return mode(ScrollbackAllowed) && !mode(AlternateScreenActive) && commander_->scrollbackLimit() != 0;
}

bool Term::allowScrollback() const
{
    return historyWanted();
}

bool Term::mouseTrackingOn() const
{
    return mode(NormalMouse) || mode(AnyEventMouse) || mode(ButtonEventMouse) || mode(HighlightMouse);
}

// Null selects the built-in definition, so definition_ does not become null here. A family other
// than Vt leaves ProtectGuarded as it was.
void Term::setDefinition(const TermDefinition* definition)
{
    definition_ = definition ? definition : TermDefinition::builtin();
    if (definition_.load()->family == TermDefinition::Vt)
        setMode(ProtectGuarded, true);
}

void Term::unsupported(const QByteArray& text) const
{
    commander_->writeUnsupportedToLoggers(text);
}

// ---------------------------------------------------------------------------
// Text input

TermCell Term::currentAttributes() const
{
    TermCell cell;
    fillCurrentAttributes(cell);
    return cell;
}

void Term::fillCurrentAttributes(TermCell& cell) const
{
    cell.flags = uint8_t(screen_->has(TermScreen::WriteErasable) ? TermCell::Erasable : 0);
    // This assigns rather than adds, so a cell written in a guarded area is never Erasable,
    // whatever the screen's flag says.
    if (mode(GuardedArea))
        cell.flags = TermCell::Guarded;
    cell.second = 0;
    cell.underline = screen_->underlineColour();
    cell.attributes = screen_->attributes();
    // writeRun asserts that the template has no extension, and its fast path relies on that to
    // skip copying one.
    cell.extension.reset();
}

// Alternates between inline controls and calls to writeRun until the input is used up. An
// incomplete character at the end is kept in pendingText_ and put in front of the next call's
// input.
void Term::readText(const char* input, int64_t inputSize)
{
    std::unique_ptr<TraceScope> trace;
    if (commander_->debugTrace())
        trace = std::make_unique<TraceScope>("Term::readText");
    TextCodec codec{commander_->ownCodec(), commander_->ownCharLength(), false};
    // UTF-8 is recognised by the length function's address, not by the codec's name.
    codec.utf8 = codec.length == &Utf8::sequenceLength;
    QByteArray joined;
    const char* data = input;
    int64_t size = inputSize;
    if (!pendingText_.isEmpty()) {
        // With the bytes C3 A9 split over two calls, the first leaves C3 pending and the second
        // decodes C3 A9 from here. joined must live as long as the loop, because data points into
        // it, and pendingText_ is cleared first because writeRun may fill it again.
        joined = pendingText_ + QByteArray::fromRawData(input, int(inputSize));
        pendingText_.clear();
        data = joined.constData();
        size = joined.size();
    }
    // Filled in place: readText runs once per word of a coloured or cursor-addressed stream.
    fillCurrentAttributes(lastAttributes_);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Graphic sets for bytes below and from 0x80; -1 means not looked up yet. They are kept across
    // the runs of this call to save repeated lookups.
    int32_t lowSet = -1;
    int32_t highSet = -1;
    int64_t p = 0;
    while (p < size) {
        unsigned char b = bytes[p];
        if (isInlineControl(b)) {
            switch (b) {
            case 0x07:
                bell();
                break;
            case 0x08:
                backspace();
                break;
            case 0x09:
                horizontalTab();
                break;
            case 0x0A:
            case 0x0B:
            case 0x0C:
                lineFeed();
                break;
            case 0x0D:
                screen_->setCursorPosition(screen_->cursorRow(),
                    screen_->has(TermScreen::OriginMode) ? screen_->marginLeft() : 0);
                break;
            default:
                break; // NUL and DEL are ignored
            }
            ++p;
            continue;
        }
        bool stopCall = false;
        // A full row makes writeRun return early with PendingWrap set; the next pass then wraps
        // and goes on with the same input.
        p = writeRun(bytes, size, p, codec, lowSet, highSet, stopCall);
        // The rest of the input now sits in pendingText_, so nothing is left to read.
        if (stopCall)
            break;
    }
    screen_->markScreen();
    if (commander_->debugTrace()) {
        writeDebugLog(("\n=== Receive Text ===\n" + QByteArray(data, int(size)) + dumpScreen()).toStdString());
    }
}

namespace {

// A cell written from the template, which never carries marks: the fields are
// stored one by one, as a copy would also test the template for marks.
inline void putCell(TermCell& to, const TermCell& from, uint16_t second)
{
    Q_ASSERT(!from.extension);
    to.flags = from.flags;
    to.second = second;
    to.underline = from.underline;
    to.attributes = from.attributes;
    to.extension.reset();
}

} // namespace

// Writes characters from index p into the cursor's row and returns the index of the first byte not
// consumed. It ends at an inline control, a full row, an incomplete character or the end of input.
// A wrap left pending by an earlier call is carried out first.
int64_t Term::writeRun(const unsigned char* bytes, int64_t size, int64_t p, const TextCodec& codec, int32_t& lowSet,
    int32_t& highSet, bool& stopCall)
{
    TermScreen& s = *screen_;
    // Wrapping waits for the next character: text that exactly fills a row and is followed by CR
    // LF gives no extra blank row.
    if (s.has(TermScreen::AutoWrap) && s.has(TermScreen::PendingWrap)) {
        int row = s.cursorRow();
        // Flagged before index() is called, since a scroll would put a different line at this row
        // number. The flag is what later joins the two rows into one logical line.
        s.lineAt(row).setWrapped(true);
        if (row == s.marginBottom())
            index();
        else
            s.setCursorPosition(std::min(row + 1, s.rows() - 1), s.cursorColumn());
        s.setCursorPosition(s.cursorRow(), s.has(TermScreen::OriginMode) ? s.marginLeft() : 0);
    }
    // Read after the wrap above, which may have moved the cursor. The row stays the same for the
    // rest of the call, so the line reference is taken once.
    const int row = s.cursorRow();
    const int columns = s.columns();
    // R is the last column this run may fill. With 80 columns it is 79, or 39 when origin mode is
    // on and the stored right margin is 39.
    const int R = s.has(TermScreen::OriginMode) && s.storedRightMargin() > 0
        ? std::min(s.storedRightMargin(), columns - 1)
        : columns - 1;
    TermLine& line = s.lineAt(row);
    const int length = line.length();
    TermCell& tmpl = lastAttributes_;
    const bool insert = mode(InsertMode);
    int c = s.cursorColumn();
    // -1 tells attachCombining that this call has written no base character yet.
    int lastWritten = -1;
    bool setPending = false;
    bool wroteAny = false;

    while (p < size && c < length) {
        // Printable ASCII in the plain set needs neither mapping nor width:
        // once the run's set is known, such bytes are copied into the cells.
        if (lowSet < 0 && bytes[p] >= 0x20 && bytes[p] < 0x7F && (s.shiftState() & 0x30) == 0) {
            // Asked once per word of cursor-addressed text: the plain set in
            // GL is answered here as graphicSetFor would answer it.
            const int32_t invoked = s.charsets().sets[size_t(s.shiftState() & 3)];
            lowSet = invoked == Tovik::Ascii && !vt52Mode() ? invoked : graphicSetFor(bytes[p]);
        }
        // Insert mode is left to the general path below, because there each character has to move
        // the rest of the row.
        if (!insert && (lowSet == Tovik::Ascii || lowSet == Tovik::CharsetUnknown)) {
            tmpl.second = 0;
            // Stops at the row's end or just past R, whichever comes first; the row can be shorter
            // than the screen.
            const int stop = std::min(length, R + 1);
            // Held apart from the line: stores of the cells' byte fields would
            // otherwise make every pass read the template and the rows again.
            // The template never carries marks, so a cell's are only freed
            // where the row can hold any.
            Q_ASSERT(!tmpl.extension);
            const uint8_t cellFlags = tmpl.flags;
            const TermAttributes attributes = tmpl.attributes;
            const TermAttr::UnderlineColour underline = tmpl.underline;
            const bool extended = line.has(TermLine::Extended);
            TermCell* cells = line.cells.data();
            uint16_t* text = line.text.data();
            int64_t q = p;
            while (q < size && c < stop) {
                const unsigned char a = bytes[q];
                if (a < 0x20 || a >= 0x7F)
                    break;
                TermCell& to = cells[c];
                to.flags = cellFlags;
                to.second = 0;
                to.underline = underline;
                to.attributes = attributes;
                if (extended)
                    to.extension.reset();
                text[c] = a;
                ++c;
                ++q;
            }
            // If the first byte was not plain ASCII nothing was copied, and the general path below
            // takes that byte.
            if (q > p) {
                lastWritten = c - 1;
                wroteAny = true;
                lastCharacter_ = bytes[q - 1];
                p = q;
                if (c > R) {
                    setPending = true;
                    break;
                }
                continue;
            }
        }
        unsigned char b = bytes[p];
        uint32_t cp;
        int width = 1;
        int consumed = 1;
        tmpl.second = 0;
        if (b < 0x80) {
            // The control is left unconsumed for readText, which carries it out with the cursor
            // already moved past this run.
            if (isInlineControl(b))
                break;
            int32_t set = lowSet;
            if (set < 0) {
                // A set chosen while the single shift bits are on is not remembered, as it must
                // not apply to later characters.
                bool singleShift = (s.shiftState() & 0x30) != 0;
                set = graphicSetFor(b);
                if (!singleShift)
                    lowSet = set;
            }
            cp = b;
            if (set != Tovik::CharsetUnknown && set != Tovik::Ascii) {
                // A mapping of 0 means the set has no entry for the byte, which then stands for
                // itself.
                if (uint16_t mapped = mapGraphicCharacter(set, b))
                    cp = mapped;
            }
        } else {
            int32_t set = highSet;
            if (set < 0) {
                bool singleShift = (s.shiftState() & 0x30) != 0;
                set = graphicSetFor(b);
                if (!singleShift)
                    highSet = set;
            }
            // In a UTF-8 session every byte from 0x80 belongs to a character
            // of the encoding: a set invoked into GR would tear it apart.
            if (set != Tovik::CharsetUnknown && set != Tovik::Ascii && !codec.utf8) {
                uint16_t mapped = mapGraphicCharacter(set, b);
                cp = mapped ? mapped : b;
            } else {
                // At least one byte is taken even if the length function reports 0 or less, so
                // malformed input still moves p forward.
                int n = std::max(1, codec.utf8 ? Utf8::sequenceLength(bytes + p, size - p) : codec.length(bytes + p, size - p));
                // If the length is 3 but only 2 bytes are left, both are saved and the call ends.
                // Decoding them now would produce a wrong character and leave the last byte stray.
                if (p + n > size) {
                    pendingText_ = QByteArray(reinterpret_cast<const char*>(bytes + p), int(size - p));
                    p = size;
                    stopCall = true;
                    break;
                }
                if (codec.utf8) {
                    cp = Utf8::decode(bytes + p, n);
                } else {
                    const QString text = codec.codec->toUnicode(reinterpret_cast<const char*>(bytes + p), n);
                    // Qt returns characters above U+FFFF as two units: D83D and DE00 are joined to
                    // 0x1F600, so that the width is looked up for the whole character.
                    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
                        cp = QChar::surrogateToUcs4(text[0], text[1]);
                    else
                        cp = text.isEmpty() ? 0 : text[0].unicode();
                }
                width = cp < 0x80 ? 1 : CharWidth::columns(cp);
                // Marks the row as one whose cells may hold combining marks, so the fast path
                // knows it has to free them when it overwrites.
                line.set(TermLine::Extended);
                consumed = n;
            }
        }
        // A zero-width character takes no cell: it joins an existing one, and the column does not
        // move.
        if (width == 0) {
            attachCombining(cp, line, lastWritten, R);
            lastCharacter_ = cp;
            p += consumed;
            continue;
        }
        // With R at 79 and c at 79 a wide character would need column 80. The last column is
        // blanked and a wrap left pending; with autowrap p is not advanced, so the next call
        // writes the character on the following row.
        if (width == 2 && c >= R) {
            putCell(line.cells[size_t(c)], tmpl, 0);
            line.text[size_t(c)] = 0;
            setPending = true;
            wroteAny = true;
            // Without autowrap the character could never fit: it is dropped.
            if (!s.has(TermScreen::AutoWrap))
                p += consumed;
            break;
        }
        // Makes room at c by moving the rest one cell right; the row's last cell falls off. Source
        // and destination overlap, hence the copy from the end backwards.
        if (insert && c + 1 < columns) {
            std::move_backward(line.cells.begin() + c, line.cells.begin() + length - 1, line.cells.begin() + length);
            std::move_backward(line.text.begin() + c, line.text.begin() + length - 1, line.text.begin() + length);
        }
        uint16_t code;
        // Characters above U+FFFF are split: 0x1F600 less 0x10000 is 0xF600, giving D83D for the
        // row's text and DE00 for the cell's second field.
        if (cp > 0xFFFF) {
            code = uint16_t(0xD800 + ((cp - 0x10000) >> 10));
            tmpl.second = uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            code = uint16_t(cp);
        }
        // A wide character puts the placeholder in its left column and its code in the right one.
        // Code that looks for the character, or adds marks to it, must use the right column.
        if (width == 2) {
            putCell(line.cells[size_t(c)], tmpl, 0);
            line.text[size_t(c)] = TermLine::WidePlaceholder;
            ++c;
        }
        putCell(line.cells[size_t(c)], tmpl, tmpl.second);
        line.text[size_t(c)] = code;
        lastWritten = c;
        ++c;
        wroteAny = true;
        lastCharacter_ = cp;
        p += consumed;
        if (c > R) {
            setPending = true;
            break;
        }
    }
    // The template outlives this call; a low surrogate left in it would carry over to other
    // characters.
    tmpl.second = 0;
    if (wroteAny || setPending) {
        line.mark();
        // Each write updates the flag, so the row follows the logging state of its latest write.
        // saveLinesToScrollback reads it when the row leaves the screen.
        line.setFlagTo(TermLine::Unlogged, loggingPaused_);
    }
    // When the row was filled, c is R + 1; the cursor is held on R and PendingWrap records that
    // the column is already used.
    s.setCursorPosition(row, std::min(c, R));
    if (setPending)
        s.set(TermScreen::PendingWrap);
    // Without this, p would be returned unchanged and readText would call again with the same byte
    // for ever.
    if (!wroteAny && !setPending && p < size && c >= length) {
        // The cursor stands past a row that is shorter than the screen: nothing
        // can be written there, so the rest of the run is consumed.
        while (p < size && !isInlineControl(bytes[p]))
            ++p;
    }
    return p;
}

// Finds the cell a zero-width character belongs to: the last one written in this run, else the one
// left of the cursor, else column R of the row above if that row wrapped. If none fits, the
// character is dropped.
void Term::attachCombining(uint32_t codePoint, TermLine& line, int lastWritten, int R)
{
    TermScreen& s = *screen_;
    TermLine* target = nullptr;
    int column = -1;
    if (lastWritten >= 0) {
        target = &line;
        column = lastWritten;
    } else {
        int left = s.has(TermScreen::OriginMode) ? s.marginLeft() : 0;
        int top = s.has(TermScreen::OriginMode) ? s.marginTop() : 0;
        if (s.cursorColumn() > left) {
            target = &line;
            // The base character came in an earlier call and the cursor stands just after it.
            column = s.cursorColumn() - 1;
        } else if (s.cursorRow() > top && s.lineAt(s.cursorRow() - 1).has(TermLine::Wrapped)) {
            // Happens when a mark is the first character after a full row: writeRun has already
            // wrapped, so the base is at the end of the previous row.
            target = &s.lineAt(s.cursorRow() - 1);
            column = R;
        }
    }
    if (!target || column < 0 || column >= target->length())
        return;
    target->cells[size_t(column)].appendCombining(codePoint);
    target->set(TermLine::Extended);
    target->set(TermLine::Changed);
}

// Feeds the character through readText, so wrapping, margins and insert mode apply as for received
// text.
void Term::repeatCharacter(int count)
{
    if (count <= 0 || lastCharacter_ == 0)
        return;
    // More repeats than the screen holds only scroll the same character through.
    count = std::min(count, screen_->rows() * screen_->columns());
    uint32_t cp = lastCharacter_;
    // Characters above U+FFFF do not fit one QChar and need the conversion that yields a surrogate
    // pair.
    QString one = cp > 0xFFFF ? QString::fromUcs4(&cp, 1) : QString(QChar(ushort(cp)));
    readText(commander_->ownCodec()->fromUnicode(one).repeated(count));
    // readText has just stored the character again; clearing it makes a second repeat do nothing
    // until new text arrives.
    lastCharacter_ = 0;
}

// ---------------------------------------------------------------------------
// Cursor, tab stops, line feeds

void Term::horizontalTab()
{
    TermScreen& s = *screen_;
    int right = s.marginRight();
    // The right margin holds the tab back only when the cursor is inside it. From column 73 with
    // the next stop at 79 and a margin at 74 the cursor goes to 74; from 76 it goes to 79.
    int target = nextTabstop(s.cursorColumn(), 1);
    if (s.rowInVerticalMargins(s.cursorRow()) && s.cursorColumn() <= right)
        target = std::min(target, right);
    s.setCursorColumn(target);
}

// Both limits are checked, as the stop array need not be as long as the screen is wide.
bool Term::isTabstop(int column) const
{
    const QBitArray& stops = screen_->tabStops();
    return column >= 0 && column < stops.size() && column < screen_->columns() && stops.testBit(column);
}

// Goes to the count-th stop to the right, or the last column if there are too few. With stops at 8
// and 16, column 3 and count 2 give 16.
int Term::nextTabstop(int column, int count) const
{
    const int last = screen_->columns() - 1;
    // Each step moves at least one column, so a larger count could not change the result and would
    // only cost time.
    count = std::min(count, screen_->columns());
    for (int i = 0; i < count && column < last; ++i) {
        ++column;
        while (column < last && !isTabstop(column))
            ++column;
    }
    return std::min(column, last);
}

// The mirror of nextTabstop: column 0 ends the search as if it were a stop.
int Term::previousTabstop(int column, int count) const
{
    count = std::min(count, screen_->columns());
    for (int i = 0; i < count && column > 0; ++i) {
        --column;
        while (column > 0 && !isTabstop(column))
            --column;
    }
    return std::max(column, 0);
}

// Type 0 clears the stop at the cursor and type 3 clears all; other types are ignored.
void Term::clearTabstop(int type)
{
    QBitArray& stops = screen_->tabStops();
    int column = screen_->cursorColumn();
    if (type == 0 && column < stops.size())
        stops.clearBit(column);
    else if (type == 3)
        stops.fill(false);
}

void Term::setHorizontalTabstop(int column, bool tabstop)
{
    // -1 stands for the cursor's column; other columns outside the array are ignored.
    if (column == -1)
        column = screen_->cursorColumn();
    QBitArray& stops = screen_->tabStops();
    if (column >= 0 && column < stops.size())
        stops.setBit(column, tabstop);
}

void Term::carriageReturn()
{
    screen_->setCursorColumn(screen_->has(TermScreen::OriginMode) ? screen_->marginLeft() : 0);
}

void Term::backspace()
{
    TermScreen& s = *screen_;
    int rightLimit = s.marginRight();
    // The left margin is held at least one column below the right limit.
    int left = s.storedLeftMargin() > 0 ? std::min(s.storedLeftMargin(), rightLimit - 1) : 0;
    if (s.cursorColumn() != left)
        s.setCursorColumn(s.cursorColumn() - 1);
    else if (mode(ReverseWrap) && s.cursorRow() > 0)
        s.setCursorPosition(s.cursorRow() - 1, rightLimit);
}

// Moves the cursor left, or at the left margin leaves it in place and shifts the columns.
// forwardIndex does the same at the right margin in the other direction.
void Term::backIndex()
{
    TermScreen& s = *screen_;
    int rightLimit = s.marginRight();
    int left = s.storedLeftMargin() > 0 ? std::min(s.storedLeftMargin(), rightLimit - 1) : 0;
    if (s.cursorColumn() > left)
        s.setCursorColumn(s.cursorColumn() - 1);
    else
        s.scrollColumns(1);
}

void Term::forwardIndex()
{
    TermScreen& s = *screen_;
    if (s.cursorColumn() < s.marginRight())
        s.setCursorColumn(s.cursorColumn() + 1);
    else
        s.scrollColumns(-1);
}

void Term::lineFeed()
{
    // Must come before index(), while the cursor is still on the row being left.
    screen_->markCursorRowChanged();
    index();
    if (mode(NewLineMode))
        carriageReturn();
}

void Term::index()
{
    TermScreen& s = *screen_;
    // Only the exact bottom margin row scrolls. A cursor below the region moves down without
    // disturbing it.
    if (s.cursorRow() == s.marginBottom())
        scrollRegion(1, true);
    else
        s.setCursorRow(s.cursorRow() + 1);
}

void Term::reverseIndex()
{
    TermScreen& s = *screen_;
    if (s.cursorRow() == s.marginTop())
        scrollRegion(1, false);
    else
        s.setCursorRow(s.cursorRow() - 1);
}

void Term::nextLine()
{
    carriageReturn();
    index();
}

void Term::scrollUp(int count)
{
    // A count of 0 or less is taken as 1.
    scrollRegion(std::max(count, 1), true);
}

void Term::scrollDown(int count)
{
    scrollRegion(std::max(count, 1), false);
}

void Term::scrollRegion(int count, bool up)
{
    TermScreen& s = *screen_;
    count = std::min(count, s.marginHeight());
    // Rows enter history only from the main screen and only when the region starts at row 0. They
    // are saved before scrollLines, which would remove them.
    if (up && s.marginTop() == 0 && screen_ == mainScreen_.get() && mode(ScrollbackAllowed)
        && commander_->scrollbackLimit() != 0)
        saveLinesToScrollback(count);
    s.scrollLines(s.marginTop(), count, !up, true);
}

void Term::restoreCursor()
{
    TermScreen& s = *screen_;
    if (s.hasSavedCursor()) {
        s.restoreCursor();
        return;
    }
    // Nothing was saved, so the cursor state falls back to defaults.
    s.unset(TermScreen::OriginMode);
    s.setCursorPosition(0, 0);
    s.setAttributes(0);
    s.setUnderlineColour(0);
    s.charsets().reset();
    // Keeps the single shift bits, sets the lowest two to 0 and the next two to 2: a state of 0x15
    // becomes 0x18.
    s.setShiftState(uint8_t((s.shiftState() & 0x30) | (2 << 2)));
}

// ---------------------------------------------------------------------------
// Bell, printing, pages, VT52, local echo

void Term::bell()
{
    // Headless tools run the emulator without a desktop to beep.
    if (mode(MarginBell) && mode(WarningBell) && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

void Term::setMarginBellVolume(int volume)
{
    setMode(MarginBell, volume != 0 && volume != 1);
}

void Term::setWarningBellVolume(int volume)
{
    // Volume 0 turns this mode on, whereas setMarginBellVolume treats 0 as off.
    setMode(WarningBell, volume != 1);
}

void Term::mediaCopy(int action)
{
    switch (action) {
    case 4:
    case 5:
        // Action 5 turns the mode on and 4 turns it off; the remaining actions are only reported
        // to the loggers.
        setMode(PrinterController, action == 5);
        break;
    case 0:
        unsupported("Media Copy: Print Page");
        break;
    case 6:
    case 7:
        unsupported("Media Copy: Locator Controller Mode");
        break;
    default:
        unsupported("Media Copy Type " + QByteArray::number(action));
        break;
    }
}

void Term::mediaCopyDec(int action)
{
    switch (action) {
    case 4:
    case 5:
        setMode(AutoPrint, action == 5);
        break;
    case 1:
        unsupported("Media Copy: Print Cursor Line");
        break;
    case 8:
    case 9:
        unsupported("Media Copy: Printer To Host");
        break;
    case 10:
        unsupported("Media Copy: Print Composed Main Display");
        break;
    case 11:
        unsupported("Media Copy: Print All Pages");
        break;
    case 18:
    case 19:
        unsupported("Media Copy: Printer To Active Host Session");
        break;
    default:
        unsupported("Media Copy Type " + QByteArray::number(action));
        break;
    }
}

// Pages count from 0 and are clamped: with 3 pages, page 7 becomes 2. With a single page the call
// returns at once, so home has no effect either.
void Term::movePage(int page, bool home)
{
    if (pageCount_ == 1)
        return;
    page_ = std::max(std::min(page, pageCount_ - 1), 0);
    if (home)
        screen_->setCursorPosition(0, 0);
}

void Term::enterAnsiMode()
{
    // Returns to the definition that enterVt52Mode put aside; before any such switch it is the
    // built-in one.
    if (savedDefinition_)
        definition_.store(savedDefinition_);
    conformanceLevel_.store(1);
}

void Term::enterVt52Mode()
{
    conformanceLevel_.store(0);
    // Has to be saved before definition_ is overwritten below.
    savedDefinition_ = definition_.load();
    const TermDefinition* vt52 = commander_->termDefinitionNamed("VT52");
    definition_ = vt52 ? vt52 : TermDefinition::builtin();
}

// Echoes typed input and keeps it in the screen's local line, which backspace edits. With show off
// only the local line changes.
void Term::echoTypedBytes(const QByteArray& bytes, bool show)
{
    QByteArray& localLine = screen_->localLine();
    for (char byte : bytes) {
        if (byte == 0x08) {
            // Backspace stops where the typed input began, so it cannot erase what was on the
            // screen before.
            if (localLine.isEmpty())
                continue;
            if (show) {
                backspace();
                screen_->eraseCells(screen_->cursorRow(), screen_->cursorColumn(), 0, 1, mode(ProtectGuarded), false);
            }
            localLine.chop(1);
            continue;
        }
        // Multi-byte characters arrive here one byte at a time; readText holds the incomplete part
        // in pendingText_ between calls.
        if (show)
            readText(&byte, 1);
        localLine.append(byte);
    }
}

// ---------------------------------------------------------------------------
// History and the printable log

void Term::saveLinesToScrollback(int count)
{
    TerminalSnapshot& snapshot = *snapshotBlocks_;
    snapshot.scrolledContinues = false;
    const bool printable = commander_->hasLoggerOfKind(Tovik::eLogPrintable);
    TermScreen& s = *screen_;
    count = std::min(count, s.rows());
    int ended = 0;
    for (int r = 0; r < count; ++r) {
        TermLine& line = s.lineAt(r);
        const int before = snapshot.scrolledText.size();
        // n is the number of bytes this row added, used below to cut out its text and to measure
        // the open line.
        int n = s.exportLine(line, snapshot.scrolledText, snapshot.scrolledAttributes, &snapshot.scrolledUnderlines);
        const bool wrapped = line.has(TermLine::Wrapped);
        if (printable && n > 0)
            printLine(snapshot.scrolledText.mid(before, n), wrapped, line.has(TermLine::Unlogged));
        // Done after the export, so the row is read at its full length before being cut to the
        // screen's width.
        if (line.length() > s.columns())
            line.resizeTo(s.columns());
        bool continues = wrapped;
        // Counts the bytes of the logical line still open, also across calls, as a long line may
        // scroll out one row at a time.
        openHistoryLineBytes_ = wrapped ? openHistoryLineBytes_ + n : 0;
        // An endless line is closed with a line feed once it reaches the limit, and counts as
        // ended.
        if (openHistoryLineBytes_ >= historyLineBytes) {
            // Cut between rows: no character and no run is split.
            snapshot.scrolledText.append('\n');
            openHistoryLineBytes_ = 0;
            continues = false;
        }
        snapshot.scrolledContinues = continues;
        // Only ended lines are counted. If three rows go out and only the middle one is not
        // wrapped, the count rises by 1 and scrolledContinues stays true for the third.
        if (!continues)
            ++ended;
    }
    snapshot.scrolledLineCount += ended;
    // A few bytes from the host can push a whole screen out, again and again,
    // before the next refresh; whatever is past the limit the view would drop
    // at once. Trimming at twice the limit keeps the cost per line constant.
    const int limit = commander_->scrollbackLimit();
    // With a limit of 1000, trimming starts at 2001 lines and leaves 1000. The cast keeps the
    // doubled limit from overflowing an int.
    if (limit > 0 && snapshot.scrolledLineCount > 2 * int64_t(limit))
        dropOldestScrolledLines(snapshot, limit);
}

void Term::dropOldestScrolledLines(TerminalSnapshot& snapshot, int keep) const
{
    const int drop = snapshot.scrolledLineCount - keep;
    if (drop <= 0)
        return;
    QByteArray& text = snapshot.scrolledText;
    int cut = 0;
    // Lines are found by their line feeds, so the text must hold at least drop of them. With
    // "a\nb\nc\n", a count of 3 and keep 1, cut goes to 2 and then 4, leaving "c\n".
    for (int k = 0; k < drop; ++k)
        cut = text.indexOf('\n', cut) + 1;
    Q_ASSERT(cut > 0);
    text.remove(0, cut);
    // Attributes and underlines are indexed by the text's byte positions and must lose the same
    // range to stay aligned.
    if (snapshot.scrolledAttributes)
        snapshot.scrolledAttributes->deleteRange(0, cut);
    if (snapshot.scrolledUnderlines)
        snapshot.scrolledUnderlines->deleteRange(0, cut);
    snapshot.scrolledLineCount = keep;
}

void Term::dropPendingScrollback()
{
    TerminalSnapshot& snapshot = *snapshotBlocks_;
    snapshot.scrolledText.clear();
    snapshot.scrolledAttributes.reset();
    snapshot.scrolledUnderlines.reset();
    snapshot.scrolledLineCount = 0;
    snapshot.scrolledContinues = false;
    // The open line's text is gone, so its length has to start again from 0.
    openHistoryLineBytes_ = 0;
}

// Joins wrapped rows in printLine_ and logs them as one line when an unwrapped row arrives: "ab"
// wrapped and then "cd" with its line feed are logged as "abcd". The unlogged flag passed on is
// that of the row that triggers the write.
void Term::printLine(const QByteArray& text, bool wrapped, bool unlogged)
{
    // A logical line that never ends is written out in pieces of this size.
    constexpr int maxLine = 1024 * 1024;
    if (wrapped) {
        printLine_ += text;
        if (printLine_.size() < maxLine)
            return;
        commander_->writeToLoggers(printLine_, Tovik::eLogPrintable, false, unlogged);
        printLine_.clear();
        return;
    }
    // Takes off the line feed that ends an unwrapped row. The caller passes no empty text, so the
    // length cannot become negative.
    QByteArray piece = text.left(text.size() - 1);
    if (!printLine_.isEmpty()) {
        printLine_ += piece;
        commander_->writeToLoggers(printLine_, Tovik::eLogPrintable, false, unlogged);
        printLine_.clear();
    } else {
        commander_->writeToLoggers(piece, Tovik::eLogPrintable, false, unlogged);
    }
}

// ---------------------------------------------------------------------------
// Snapshots

Term::LineIndex Term::buildLineIndex(TermScreen& s)
{
    LineIndex index;
    index.screen = &s;
    // An unchanged screen gives an empty index, with scanned at 0 as well.
    if (!s.has(TermScreen::Changed) && !s.has(TermScreen::AllChanged))
        return index;
    const int rows = s.rows();
    const int used = s.usedRowCount();
    const int cursorRow = s.cursorRow();
    // Rows down to the cursor are scanned even if unused, so that the cursor always has a line to
    // stand on.
    const int n = std::max(cursorRow + 1, used);
    const bool all = s.has(TermScreen::AllChanged);
    // First row whose wrap flag changed. Such a change joins or splits logical lines and so
    // renumbers those below, which is why all rows from there on are selected.
    int wrapChangeRow = -1;
    int logical = 0;
    // A row that wraps does not end its logical line, so only the line's last row moves the
    // counters.
    auto endRow = [&](int r) {
        if (s.lineAt(r).has(TermLine::Wrapped))
            return;
        ++logical;
        ++index.scanned;
        if (r < cursorRow)
            ++index.endedAboveCursor;
    };
    auto takeWrapChange = [&](int r) {
        TermLine& line = s.lineAt(r);
        if (line.has(TermLine::WrapChanged)) {
            line.unset(TermLine::WrapChanged);
            if (wrapChangeRow < 0)
                wrapChangeRow = r;
        }
    };
    for (int r = 0; r < n;) {
        takeWrapChange(r);
        TermLine& line = s.lineAt(r);
        bool selected = line.has(TermLine::Changed) || all || (wrapChangeRow >= 0 && r >= wrapChangeRow)
            || (r >= used && r <= cursorRow);
        if (!selected) {
            endRow(r);
            ++r;
            continue;
        }
        // A change in one row sends the whole logical line, so the range is widened to the line's
        // first and last rows.
        int first = r;
        while (first > 0 && s.lineAt(first - 1).has(TermLine::Wrapped))
            --first;
        int last = r;
        while (last < rows - 1 && s.lineAt(last).has(TermLine::Wrapped)) {
            ++last;
            takeWrapChange(last);
            if (last < used)
                s.lineAt(last).unset(TermLine::Changed);
        }
        if (r < used)
            line.unset(TermLine::Changed);
        index.ranges.push_back({logical, first, last});
        for (int k = r; k <= last; ++k)
            endRow(k);
        r = last + 1;
    }
    // The changes are now recorded only in the index; a second call would find nothing.
    s.unset(TermScreen::Changed);
    s.unset(TermScreen::AllChanged);
    return index;
}

// Exports the indexed lines into blocks of consecutive lines and returns one more than the highest
// line number, or 0 for none. base shifts the numbers, so that the alternate screen's lines follow
// the main screen's.
int Term::appendLogicalLines(TerminalSnapshot& snapshot, const LineIndex& index, int base)
{
    int highest = 0;
    for (const LineIndex::Range& range : index.ranges) {
        const int line = base + range.line;
        if (snapshot.blocks.empty()
            || snapshot.blocks.back()->firstLine + snapshot.blocks.back()->lineCount != line)
            snapshot.blocks.push_back(std::make_unique<SnapshotBlock>(line));
        SnapshotBlock& block = *snapshot.blocks.back();
        for (int r = range.first; r <= range.last; ++r)
            index.screen->exportLine(index.screen->lineAt(r), block.text, block.attributes, &block.underlines);
        // A line whose last row is still flagged Wrapped may come without a line feed, but each
        // line in a block needs one.
        if (!block.text.endsWith('\n'))
            block.text.append('\n');
        ++block.lineCount;
        highest = std::max(highest, range.line + 1);
    }
    return highest;
}

// Byte offset of the cursor within its logical line. With 80 ASCII characters on a wrapped row
// above and the cursor at column 5 after text, it is 85.
int Term::cursorOffsetOf(TermScreen& s) const
{
    int row = s.cursorRow();
    int offset = s.byteOffsetOfColumn(row, s.cursorColumn());
    for (int r = row - 1; r >= 0 && s.lineAt(r).has(TermLine::Wrapped); --r)
        offset += s.byteOffsetOfColumn(r, s.visibleLength(s.lineAt(r), true));
    return offset;
}

void Term::dropFinalLineFeed(TerminalSnapshot& snapshot, bool mainPart)
{
    if (snapshot.blocks.empty())
        return;
    SnapshotBlock& block = *snapshot.blocks.back();
    // Only the very last line of the snapshot loses its line feed; a block that ends earlier keeps
    // it.
    if (block.firstLine + block.lineCount != snapshot.lineCount || !block.text.endsWith('\n'))
        return;
    block.text.chop(1);
    // After the chop, text.size() is the position of the removed line feed, whose attribute entry
    // is reset.
    if (block.attributes)
        block.attributes->fillRange(block.text.size(), 0, 1);
    if (block.underlines)
        block.underlines->fillRange(block.text.size(), 0, 1);
    // A line feed still at the end means the last line was empty and has vanished: "a\n\n" becomes
    // "a\n", and the counts drop from 2 to 1.
    if (block.text.endsWith('\n')) {
        --block.lineCount;
        --snapshot.lineCount;
        if (mainPart)
            --snapshot.mainLineCount;
        else
            --snapshot.alternateLineCount;
    }
}

QSharedPointer<TerminalSnapshot> Term::buildSnapshot()
{
    TermScreen& main = *mainScreen_;
    const bool alternate = mode(AlternateScreenActive) && alternateScreen_ && screen_ == alternateScreen_.get();
    if (alternate) {
        // The main screen's last used row is marked so that its lines are scanned and counted even
        // when idle; the alternate lines are numbered from that count.
        int last = std::max(main.usedRowCount() - 1, 0);
        main.markRowsChanged(last, last);
    }
    TerminalSnapshot& snapshot = *snapshotBlocks_;
    snapshot.columns = screen_->columns();
    LineIndex a = buildLineIndex(main);
    int highest = appendLogicalLines(snapshot, a, 0);
    snapshot.lineCount += a.scanned;
    // The highest line number can exceed the scanned count when the last row is wrapped and its
    // line never ended.
    snapshot.mainLineCount = std::max(highest, a.scanned);
    if (alternate) {
        LineIndex b = buildLineIndex(*alternateScreen_);
        // An empty last line of the main screen is removed before the alternate lines are added,
        // because the removal lowers mainLineCount, their base.
        if (main.cursorRow() + 1 == a.scanned && !snapshot.blocks.empty()) {
            const SnapshotBlock& block = *snapshot.blocks.back();
            if (block.firstLine + block.lineCount == snapshot.lineCount && block.text.endsWith("\n\n"))
                dropFinalLineFeed(snapshot, true);
        }
        int highestB = appendLogicalLines(snapshot, b, snapshot.mainLineCount);
        snapshot.lineCount += b.scanned;
        snapshot.alternateLineCount = std::max(highestB, b.scanned);
        // Counted from the top of the active screen, without the main screen's lines.
        snapshot.cursorLine = b.endedAboveCursor;
        snapshot.cursorOffset = cursorOffsetOf(*alternateScreen_);
    } else {
        snapshot.cursorLine = a.endedAboveCursor;
        snapshot.cursorOffset = cursorOffsetOf(main);
    }
    dropFinalLineFeed(snapshot, !alternate);
    // The snapshot is about to leave, so a history line still open is closed and counted here,
    // before the trim to the exact limit.
    if (snapshot.scrolledContinues) {
        snapshot.scrolledText.append('\n');
        ++snapshot.scrolledLineCount;
    }
    if (commander_->scrollbackLimit() > 0)
        dropOldestScrolledLines(snapshot, commander_->scrollbackLimit());
    // Ownership passes to the receiver. A new object takes its place at once, since
    // saveLinesToScrollback uses snapshotBlocks_ without a null check, and it is given the last
    // cursor line.
    QSharedPointer<TerminalSnapshot> done(snapshotBlocks_.release());
    snapshotBlocks_ = std::make_unique<TerminalSnapshot>(done->cursorLine);
    if (commander_->debugTrace()) {
        QByteArray text = "Snapshot Blocks:\n";
        for (const auto& block : done->blocks)
            text += "line: " + QByteArray::number(block->firstLine) + " lines: "
                + QByteArray::number(block->lineCount) + " text: " + block->text + "\n";
        writeDebugLog(text.toStdString());
    }
    return done;
}

void Term::refreshScreen()
{
    // Asks only the active screen; the flag is cleared while the snapshot is built.
    if (!screen_->has(TermScreen::Changed))
        return;
    std::unique_ptr<TraceScope> trace;
    if (commander_->debugTrace()) {
        trace = std::make_unique<TraceScope>("Term::refreshScreen");
        // Dumped before buildSnapshot, which clears the change flags that the dump shows.
        writeDebugLog(dumpScreen().toStdString());
    }
    QSharedPointer<TerminalSnapshot> snapshot = buildSnapshot();
    if (snapshot)
        Q_EMIT commander_->screenChanged(snapshot);
}

QByteArray Term::dumpScreen() const
{
    auto dump = [](const TermScreen& s, bool alternate) {
        QByteArray out;
        const int used = s.usedRowCount();
        for (int r = 0; r < used; ++r) {
            const TermLine& line = s.lineAt(r);
            QByteArray text;
            // Empty cells appear as "*" on the main screen and "." on the alternate one, so they
            // can be told from real spaces.
            for (uint16_t u : line.text)
                text += u == 0 ? QByteArray(alternate ? "." : "*") : QString(QChar(u)).toUtf8();
            out += "  row: " + QByteArray::number(r) + " " + text;
            if (line.has(TermLine::Changed))
                out += " changed";
            if (line.has(TermLine::Wrapped))
                out += " wrapped";
            if (line.has(TermLine::WrapChanged))
                out += " wrapChanged";
            if (!alternate && line.has(TermLine::Unlogged))
                out += " dontlog";
            out += "\n";
            out += alternate ? "  row: " + QByteArray::number(r) + " " : QByteArray(8, ' ');
            // A second row under the text has "|" for each cell with attributes and "-" for the
            // others.
            for (const TermCell& cell : line.cells)
                out += cell.attributes ? '|' : '-';
            out += "\n  row: " + QByteArray::number(r) + " columns: " + QByteArray::number(line.length())
                + " valid columns: " + QByteArray::number(s.visibleLength(line, false)) + "\n";
        }
        return out;
    };
    QByteArray out = "\n=== Main Screen Text ===\n" + dump(*mainScreen_, false);
    out += QString(" screen cursor row: %1/%2 columns: %3/%4")
               .arg(mainScreen_->cursorRow())
               .arg(mainScreen_->rows())
               .arg(mainScreen_->cursorColumn())
               .arg(mainScreen_->columns())
               .toUtf8();
    if (mode(AlternateScreenActive) && alternateScreen_) {
        out += "\n=== Alt Screen Text ===\n" + dump(*alternateScreen_, true);
        out += QString(" altScreen cursor row: %1/%2 columns: %3/%4")
                   .arg(alternateScreen_->cursorRow())
                   .arg(alternateScreen_->rows())
                   .arg(alternateScreen_->cursorColumn())
                   .arg(alternateScreen_->columns())
                   .toUtf8();
    }
    return out;
}
