// The command vocabulary of SuperCommander: the argument rules of each
// command, then the work on the core or on the active screen.
#include "terminal/emulator/SuperCommander.h"

#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinition.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/TerminalKeyboard.h"

#include <algorithm>

namespace {

// A count of zero means one; the result never exceeds what a screen can use.
int atLeastOne(int count, int limit)
{
    // The lower bound is applied before the upper one, so zero and negative counts both become 1
    // and large ones stop at the limit: with a limit of 500, 0 gives 1, 7 stays 7 and 9999 gives
    // 500. Callers for which a negative count means "do nothing" have to test for it before
    // calling.
    return std::min(std::max(count, 1), limit);
}

} // namespace

void SuperCommander::moveCursor(int line, int column)
{
    TermScreen& screen = term_->screen();
    // Cut to the largest screen first: the margin offset is added after.
    const int row = atLeastOne(line, Term::maxRows) - 1 + screen.originTop();
    const int col = atLeastOne(column, Term::maxColumns) - 1 + screen.originLeft();
    screen.moveCursorTo(row, col);
}

void SuperCommander::moveCursorUp(int count)
{
    // A negative count is dropped, while zero still moves one row. The step goes to the screen's
    // own moveCursorUp instead of a row computed here, so where the movement stops is decided by
    // the screen; moveCursorLineBackward, in contrast, names its target row itself.
    if (count >= 0)
        term_->screen().moveCursorUp(atLeastOne(count, Term::maxRows));
}

void SuperCommander::moveCursorDown(int count)
{
    if (count >= 0)
        term_->screen().moveCursorDown(atLeastOne(count, Term::maxRows));
}

void SuperCommander::moveCursorForward(int count)
{
    // Horizontal steps are cut to maxColumns, vertical ones to maxRows; the two limits must not be
    // swapped when a move is added.
    if (count >= 0)
        term_->screen().moveCursorForward(atLeastOne(count, Term::maxColumns));
}

void SuperCommander::moveCursorBackward(int count)
{
    if (count >= 0)
        term_->screen().moveCursorBackward(atLeastOne(count, Term::maxColumns));
}

// An absolute column within the current row, counted from 1 at the left origin: with originLeft()
// at 4, column 10 becomes 4 + 10 - 1 = 13. Only the column changes, because the row is read back
// from the screen.
void SuperCommander::moveCursorColumn(int column)
{
    TermScreen& screen = term_->screen();
    if (column >= 0)
        screen.moveCursorTo(screen.cursorRow(), screen.originLeft() + atLeastOne(column, Term::maxColumns) - 1);
}

// Here the argument is a distance, so neither the origin nor the "- 1" of moveCursorColumn enters:
// from column 7, an argument of 3 gives column 4. The difference can fall below zero and is handed
// to moveCursorTo in that form.
void SuperCommander::moveCursorColumnBackward(int column)
{
    TermScreen& screen = term_->screen();
    if (column >= 0)
        screen.moveCursorTo(screen.cursorRow(), screen.cursorColumn() - atLeastOne(column, Term::maxColumns));
}

void SuperCommander::moveCursorColumnRelative(int column)
{
    TermScreen& screen = term_->screen();
    // The distance is cut to maxColumns before it is added, so even the largest int a host can
    // send does not overflow the sum with the cursor column.
    if (column >= 0)
        screen.moveCursorTo(screen.cursorRow(), screen.cursorColumn() + atLeastOne(column, Term::maxColumns));
}

// The vertical twin of moveCursorColumn: the line counts from 1 at originTop() and the cursor's
// column is kept.
void SuperCommander::moveCursorLine(int line)
{
    TermScreen& screen = term_->screen();
    if (line >= 0)
        screen.moveCursorTo(screen.originTop() + atLeastOne(line, Term::maxRows) - 1, screen.cursorColumn());
}

void SuperCommander::moveCursorLineBackward(int line)
{
    TermScreen& screen = term_->screen();
    if (line >= 0)
        screen.moveCursorTo(screen.cursorRow() - atLeastOne(line, Term::maxRows), screen.cursorColumn());
}

void SuperCommander::moveCursorLineRelative(int line)
{
    TermScreen& screen = term_->screen();
    // As with the columns, cutting the distance first keeps the addition within int.
    if (line >= 0)
        screen.moveCursorTo(screen.cursorRow() + atLeastOne(line, Term::maxRows), screen.cursorColumn());
}

// Differs from moveCursorLineRelative in one point: the column becomes 0 instead of being kept.
void SuperCommander::moveCursorNextLine(int count)
{
    TermScreen& screen = term_->screen();
    if (count >= 0)
        screen.moveCursorTo(screen.cursorRow() + atLeastOne(count, Term::maxRows), 0);
}

void SuperCommander::moveCursorPrecedingLine(int count)
{
    TermScreen& screen = term_->screen();
    if (count >= 0)
        screen.moveCursorTo(screen.cursorRow() - atLeastOne(count, Term::maxRows), 0);
}

void SuperCommander::moveCursorNextTabstop(int count)
{
    TermScreen& screen = term_->screen();
    // The count is a number of tab stops, not of columns, so it is raised to at least 1 but not
    // cut to maxColumns. nextTabstop turns the cursor column and that number into the column to go
    // to; the row stays.
    if (count >= 0)
        screen.moveCursorTo(screen.cursorRow(), term_->nextTabstop(screen.cursorColumn(), std::max(count, 1)));
}

void SuperCommander::moveCursorPrecedingTabstop(int count)
{
    TermScreen& screen = term_->screen();
    if (count >= 0)
        screen.moveCursorTo(screen.cursorRow(), term_->previousTabstop(screen.cursorColumn(), std::max(count, 1)));
}

void SuperCommander::carriageReturn() { term_->carriageReturn(); }
void SuperCommander::backspace() { term_->backspace(); }
void SuperCommander::horizontalTab() { term_->horizontalTab(); }
void SuperCommander::lineFeed() { term_->lineFeed(); }
// Form feed and vertical tab do exactly what a line feed does, so a change to the core's
// lineFeed() changes all three controls.
void SuperCommander::formFeed() { term_->lineFeed(); }
void SuperCommander::verticalTab() { term_->lineFeed(); }
void SuperCommander::backIndex() { term_->backIndex(); }
void SuperCommander::forwardIndex() { term_->forwardIndex(); }
void SuperCommander::scrollCursorDown() { term_->index(); }
void SuperCommander::scrollCursorUp() { term_->reverseIndex(); }
void SuperCommander::scrollNextLine() { term_->nextLine(); }
void SuperCommander::saveCursor() { term_->screen().saveCursor(); }
// Saving goes straight to the active screen, but restoring goes through the core. Keep this in
// mind when changing one of the pair.
void SuperCommander::restoreCursor() { term_->restoreCursor(); }

void SuperCommander::clearTabstop(int type) { term_->clearTabstop(type); }
void SuperCommander::setHorizontalTabstop(int column, bool tabstop) { term_->setHorizontalTabstop(column, tabstop); }

void SuperCommander::scrollUp(int count)
{
    // Zero is passed on as zero: unlike the cursor moves, scrolling up or down applies no default
    // of one here.
    if (count >= 0)
        term_->scrollUp(count);
}

void SuperCommander::scrollDown(int count)
{
    if (count >= 0)
        term_->scrollDown(count);
}

void SuperCommander::scrollLeft(int count)
{
    // scrollColumns takes a signed distance, negative for left and positive for right. Counts
    // below 1 do nothing, and the cut to maxColumns comes before the negation, so 5 becomes -5 and
    // any larger count ends at -maxColumns at the most.
    if (count >= 1)
        term_->screen().scrollColumns(-std::min(count, Term::maxColumns));
}

void SuperCommander::scrollRight(int count)
{
    if (count >= 1)
        term_->screen().scrollColumns(std::min(count, Term::maxColumns));
}

// The host names both rows from 1 and inclusive, with -1 standing for an argument that was not
// given; the screen takes them from 0. On 24 rows, 5 and 20 become 4 and 19, and -1 for both
// selects the full height, 0 to 23.
void SuperCommander::setTopBottomMargins(int top, int bottom)
{
    TermScreen& screen = term_->screen();
    const int rows = screen.rows();
    int t = top == -1 ? 0 : std::max(top - 1, 0);
    // A bottom past the screen is cut to the last row: 99 on 24 rows gives 23. A bottom of 0 gives
    // row 0, which the next test rejects.
    int b = bottom == -1 ? rows - 1 : std::max(std::min(bottom, rows) - 1, 0);
    // A region needs at least two rows; otherwise the old margins and the cursor stay as they are.
    // This also catches a top past the screen, which is not cut above: top 30 on 24 rows gives t =
    // 29, while b is 23 at the most.
    if (b <= t)
        return;
    // A region of two rows stays two rows.
    screen.setTopBottomMargins(t, b);
    // Setting margins also sends the cursor home. In origin mode home is the corner of the
    // margins, so this has to follow the call that sets them, or the cursor would go to the corner
    // of the old region.
    if (screen.has(TermScreen::OriginMode))
        screen.moveCursorTo(screen.marginTop(), screen.marginLeft());
    else
        screen.moveCursorTo(0, 0);
}

void SuperCommander::setLeftRightMargins(int left, int right)
{
    // Without left-right margin mode the command has no effect at all: neither the margins nor the
    // cursor changes.
    if (!term_->mode(Term::LeftRightMarginMode))
        return;
    TermScreen& screen = term_->screen();
    const int columns = screen.columns();
    int l = left == -1 ? 0 : std::max(left - 1, 0);
    int r = right == -1 ? columns - 1 : std::max(std::min(right, columns) - 1, 0);
    // The same rule as for rows: fewer than two columns, or a left edge past the screen, leaves
    // everything unchanged. On 80 columns, 10 and 200 become 9 and 79 and are accepted.
    if (r <= l)
        return;
    screen.setLeftRightMargins(l, r);
    if (screen.has(TermScreen::OriginMode))
        screen.moveCursorTo(screen.marginTop(), screen.marginLeft());
    else
        screen.moveCursorTo(0, 0);
}

int SuperCommander::marginTop() const { return term_->screen().marginTop(); }
int SuperCommander::marginBottom() const { return term_->screen().marginBottom(); }
int SuperCommander::marginLeft() const { return term_->screen().marginLeft(); }
int SuperCommander::marginRight() const { return term_->screen().marginRight(); }
// The origin values are the offsets that moveCursor, moveCursorColumn and moveCursorLine add to a
// host's position; the margin values above are the region edges themselves. Both are zero-based.
int SuperCommander::originTop() const { return term_->screen().originTop(); }
int SuperCommander::originBottom() const { return term_->screen().originBottom(); }
int SuperCommander::originLeft() const { return term_->screen().originLeft(); }
int SuperCommander::originRight() const { return term_->screen().originRight(); }

// The insert and delete commands hand over the count as received, zero and negative values
// included; no default or limit is applied at this level.
void SuperCommander::insertCharacter(int count) { term_->screen().insertCharacter(count); }
void SuperCommander::insertColumn(int count) { term_->screen().insertColumn(count); }
void SuperCommander::insertLine(int count) { term_->screen().insertLine(count); }
void SuperCommander::deleteCharacter(int count) { term_->screen().deleteCharacter(count); }
void SuperCommander::deleteColumn(int count) { term_->screen().deleteColumn(count); }
void SuperCommander::deleteLine(int count) { term_->screen().deleteLine(count); }

void SuperCommander::eraseCharacter(int count)
{
    if (count >= 0)
        term_->eraseCharacter(atLeastOne(count, Term::maxColumns));
}

// The last argument separates plain from selective erasing: true is passed by the selective
// variants for line, screen and rectangle alike. The row is the cursor's at the time of the call.
void SuperCommander::eraseLine(int type) { term_->eraseInLine(term_->screen().cursorRow(), type, false); }
void SuperCommander::eraseSelectiveLine(int type) { term_->eraseInLine(term_->screen().cursorRow(), type, true); }
void SuperCommander::eraseScreen(int type) { term_->eraseInScreen(type, false); }
void SuperCommander::eraseSelectiveScreen(int type) { term_->eraseInScreen(type, true); }
void SuperCommander::repeatCharacter(int count) { term_->repeatCharacter(count); }

void SuperCommander::selectGraphicRendition(const QByteArray& renditions) { term_->selectGraphicRendition(renditions); }
void SuperCommander::startGuardedArea() { term_->setMode(Term::GuardedArea, true); }
void SuperCommander::endGuardedArea() { term_->setMode(Term::GuardedArea, false); }
// The list of modes is passed on whole, and setting and resetting share one core method that
// differs only in the flag. ANSI and DEC modes have separate methods because the same number means
// different modes in each.
void SuperCommander::setMode(const QByteArray& modes) { term_->setAnsiModes(modes, true); }
void SuperCommander::resetMode(const QByteArray& modes) { term_->setAnsiModes(modes, false); }
void SuperCommander::setDecMode(const QByteArray& modes) { term_->setDecModes(modes, true); }
void SuperCommander::resetDecMode(const QByteArray& modes) { term_->setDecModes(modes, false); }
void SuperCommander::enterAltKeypadMode() { term_->setApplicationKeypad(true); }
void SuperCommander::exitAltKeypadMode() { term_->setApplicationKeypad(false); }
void SuperCommander::enterAnsiMode() { term_->enterAnsiMode(); }
bool SuperCommander::vt52Mode() const { return term_->vt52Mode(); }
bool SuperCommander::isAltScreen() const { return term_->mode(Term::AlternateScreenActive); }
bool SuperCommander::keyboardLocked() const { return term_->mode(Term::KeyboardLocked); }
bool SuperCommander::newLineMode() const { return term_->mode(Term::NewLineMode); }
bool SuperCommander::backspaceAsDelete() const { return term_->mode(Term::BackspaceAsDelete); }
bool SuperCommander::bracketedPasteMode() const { return term_->mode(Term::BracketedPaste); }
// Written as a mode flag by setAllowScrollback, but read through the core's own allowScrollback()
// and not through mode().
bool SuperCommander::allowScrollback() const { return term_->allowScrollback(); }
void SuperCommander::setAllowScrollback(bool allow) { term_->setMode(Term::ScrollbackAllowed, allow); }

void SuperCommander::movePagePositionAbsolute(int page)
{
    if (page >= 0)
        term_->movePage(page, false);
}

void SuperCommander::movePagePositionRelative(int pages)
{
    // The sum is formed in 64 bits and then cut: page 3 plus 2147483647 would overflow an int, but
    // here it ends at INT32_MAX. Zero stays zero, so the page does not change, whereas nextPage
    // treats it as one.
    if (pages >= 0)
        term_->movePage(int(std::min<int64_t>(int64_t(term_->page()) + pages, INT32_MAX)), false);
}

void SuperCommander::movePagePositionBackward(int pages)
{
    // No widening is needed here, as subtracting a non-negative number from a non-negative page
    // cannot overflow. The result may be negative and goes to movePage as it is.
    if (pages >= 0)
        term_->movePage(term_->page() - pages, false);
}

void SuperCommander::nextPage(int pages)
{
    // Two things differ from movePagePositionRelative: zero counts as one page, and movePage gets
    // true as its second argument.
    if (pages >= 0)
        term_->movePage(int(std::min<int64_t>(int64_t(term_->page()) + std::max(pages, 1), INT32_MAX)), true);
}

void SuperCommander::precedingPage(int pages)
{
    if (pages >= 0)
        term_->movePage(term_->page() - std::max(pages, 1), true);
}

int SuperCommander::page() const { return term_->page(); }
int SuperCommander::pages() const { return term_->pageCount(); }

void SuperCommander::bell() { term_->bell(); }
void SuperCommander::setMarginBellVolume(int volume) { term_->setMarginBellVolume(volume); }
void SuperCommander::setWarningBellVolume(int volume) { term_->setWarningBellVolume(volume); }

void SuperCommander::loadLeds(const QByteArray& types) { term_->loadLeds(types); }

void SuperCommander::mediaCopy(int action) { term_->mediaCopy(action); }
void SuperCommander::mediaCopyDec(int action) { term_->mediaCopyDec(action); }


// The position goes to setCursorPosition, without the origin offset that moveCursor adds here.
// Bytes 37 and 42 give 5 and 10; a byte below 32 gives a negative number, which is passed on.
void SuperCommander::vt52MoveCursor(uchar line, uchar column)
{
    // The VT52 address bytes count from 32 (a space).
    term_->screen().setCursorPosition(int(line) - 32, int(column) - 32);
}

void SuperCommander::reportDeviceStatus(const QByteArray& types) { term_->reportDeviceStatus(types); }
void SuperCommander::reportDecDeviceStatus(const QByteArray& types) { term_->reportDecDeviceStatus(types); }
void SuperCommander::reportTerminalParameters(int type) { term_->reportTerminalParameters(type); }
void SuperCommander::requestChecksumOfRectangularArea(int pid, const QByteArray& area)
{
    term_->requestChecksumOfRectangularArea(pid, area);
}
void SuperCommander::requestDisplayedExtent() { term_->requestDisplayedExtent(); }
void SuperCommander::requestMode(int mode) { term_->requestModeValue(mode, true); }
void SuperCommander::requestDecMode(int mode) { term_->requestDecModeValue(mode, true); }
void SuperCommander::saveDecMode(const QByteArray& modes) { term_->saveDecModes(modes); }
void SuperCommander::restoreDecMode(const QByteArray& modes) { term_->restoreDecModes(modes); }
void SuperCommander::requestPresentationStateReport(int type) { term_->requestPresentationStateReport(type); }
void SuperCommander::restorePresentationState(int type, const QByteArray& state)
{
    term_->restorePresentationState(type, state);
}
void SuperCommander::requestSelectionOrSetting(const QByteArray& type) { term_->requestSelectionOrSetting(type); }
void SuperCommander::restoreTerminalState(int type, const QByteArray& state) { term_->restoreTerminalState(type, state); }

void SuperCommander::setConformanceLevel(int level, int mode) { term_->setConformanceLevel(level, mode); }
// False selects the 7-bit form of the C1 controls, an ESC and a second byte; true selects the
// single 8-bit bytes.
void SuperCommander::select7BitC1Control() { term_->selectC1Controls(false); }
void SuperCommander::select8BitC1Control() { term_->selectC1Controls(true); }
void SuperCommander::resetHard() { term_->resetHard(); }
void SuperCommander::resetSoft() { term_->resetSoft(); }

void SuperCommander::select94CharacterSet(uchar graphic, const QByteArray& charset)
{
    term_->select94CharacterSet(graphic, charset);
}
void SuperCommander::select96CharacterSet(uchar graphic, const QByteArray& charset)
{
    term_->select96CharacterSet(graphic, charset);
}
// The number is the set, G0 to G3, and the flag is the half of the code table it is locked into:
// false for left, true for right. There is no right-hand form for G0, as ISO 2022 defines none.
void SuperCommander::shiftLockingZero() { term_->shiftLocking(0, false); }
void SuperCommander::shiftLockingOne() { term_->shiftLocking(1, false); }
void SuperCommander::shiftLockingTwo() { term_->shiftLocking(2, false); }
void SuperCommander::shiftLockingThree() { term_->shiftLocking(3, false); }
void SuperCommander::shiftLockingOneRight() { term_->shiftLocking(1, true); }
void SuperCommander::shiftLockingTwoRight() { term_->shiftLocking(2, true); }
void SuperCommander::shiftLockingThreeRight() { term_->shiftLocking(3, true); }
// A single shift applies to the next character only, so it needs no side flag and no counterpart
// that undoes it.
void SuperCommander::shiftSingleTwo() { term_->shiftSingle(2); }
void SuperCommander::shiftSingleThree() { term_->shiftSingle(3); }
void SuperCommander::assignUserPreferredSupplementalSet(int type, const QByteArray& charset)
{
    term_->assignUserPreferredSupplementalSet(type, charset);
}
void SuperCommander::setAnsiConformanceLevelOne() { term_->setAnsiConformanceLevel(1); }
void SuperCommander::setAnsiConformanceLevelTwo() { term_->setAnsiConformanceLevel(2); }
void SuperCommander::setAnsiConformanceLevelThree() { term_->setAnsiConformanceLevel(3); }
void SuperCommander::vt52EnterGraphicsMode() { term_->setVt52Graphics(true); }
void SuperCommander::vt52ExitGraphicsMode() { term_->setVt52Graphics(false); }

// Changing and reversing share one core method; the last argument, true for reversing, is the only
// difference.
void SuperCommander::changeAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes)
{
    term_->changeAttributesInRectangularArea(area, attributes, false);
}
void SuperCommander::reverseAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes)
{
    term_->changeAttributesInRectangularArea(area, attributes, true);
}
void SuperCommander::copyRectangularArea(const QByteArray& area, const QByteArray& destination)
{
    term_->copyRectangularArea(area, destination);
}
void SuperCommander::eraseRectangularArea(const QByteArray& area) { term_->eraseRectangularArea(area, false); }
void SuperCommander::selectiveEraseRectangularArea(const QByteArray& area) { term_->eraseRectangularArea(area, true); }
void SuperCommander::fillRectangularArea(const QByteArray& area, int character)
{
    term_->fillRectangularArea(area, character);
}
void SuperCommander::selectAttributeChangeExtent(int type) { term_->screen().setRectangleExtent(type); }

void SuperCommander::selectCharacterAttribute(int type)
{
    // The setting is stored as text under the characters that end its control sequence, for every
    // type, before the type is examined.
    term_->storeSetting("\"q", QByteArray::number(type));
    // The flag says "erasable", so its sense is opposite to protection: 0 and 2 set it, 1 clears
    // it to protect what is written next, and any other type leaves it as it was.
    if (type == 0 || type == 2)
        term_->screen().set(TermScreen::WriteErasable);
    else if (type == 1)
        term_->screen().unset(TermScreen::WriteErasable);
}

// The first argument is double or single width; the second picks the half of a double-height line,
// 1 for the top and 2 for the bottom, with 0 for normal height.
void SuperCommander::doubleLineHeightTop() { term_->setLineSize(true, 1); }
void SuperCommander::doubleLineHeightBottom() { term_->setLineSize(true, 2); }
void SuperCommander::doubleLineWidth() { term_->setLineSize(true, 0); }
void SuperCommander::singleLineWidth() { term_->setLineSize(false, 0); }
void SuperCommander::adjustScreenAlignment() { term_->adjustScreenAlignment(); }

void SuperCommander::enableFilterRectangle(const QByteArray& area) { term_->enableFilterRectangle(area); }
void SuperCommander::enableLocatorReports(int mode, int unit) { term_->enableLocatorReports(mode, unit); }
void SuperCommander::selectLocatorEvents(const QByteArray& events) { term_->selectLocatorEvents(events); }
// The argument is left unnamed because its value has no influence on the request.
void SuperCommander::requestLocatorPosition(int) { term_->requestLocatorPosition(); }
void SuperCommander::highlightTracking(int type, const QByteArray& area) { term_->highlightTracking(type, area); }
// Key modifiers belong to the keyboard object that the core holds, so both calls go there and not
// to the core itself.
void SuperCommander::setKeyModifier(int type, int mode) { term_->keyboard().setKeyModifier(type, mode); }
void SuperCommander::resetKeyModifier(int type) { term_->keyboard().resetKeyModifier(type); }

// Keys the host would define are not stored: a host must not be able to
// change what the user's keys send.
void SuperCommander::setUserDefinedKeys(int, int, int, const QByteArray&)
{
    // Only the command's name is logged; the key definitions themselves are not.
    writeUnsupportedToLoggers("Set User Defined Keys");
}

void SuperCommander::setWindowSize(int rows, int columns)
{
    // Small, zero and negative sizes are raised to 2 rows by 8 columns, so -1 by 40 becomes 2 by
    // 40. With fewer than two rows setTopBottomMargins could accept no region at all. No upper
    // limit is applied here.
    term_->setScreenSize(std::max(rows, 2), std::max(columns, 8));
}
void SuperCommander::setLinesPerPage(int count) { term_->setLinesPerPage(count); }
void SuperCommander::setColumnsPerPage(int count) { term_->setColumnsPerPage(count); }
void SuperCommander::selectNumberOfLinesOnScreen(int count) { term_->selectNumberOfLinesOnScreen(count); }
// Taken from the active screen, the same sizes against which the margin commands cut their
// arguments.
int SuperCommander::windowRows() const { return term_->screen().rows(); }
int SuperCommander::windowColumns() const { return term_->screen().columns(); }
void SuperCommander::setWindowAttributes(const QByteArray& attributes) { term_->setWindowAttributes(attributes); }
void SuperCommander::setWindowColor(int type, const QByteArray& colors) { term_->setWindowColor(type, colors); }
void SuperCommander::resetWindowColor(int type, int index) { term_->resetWindowColor(type, index); }
void SuperCommander::setCursorStyle(int style) { term_->setCursorStyle(style); }
