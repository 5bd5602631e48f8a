// ANSI, DEC private and xterm modes: setting, saving, restoring, reporting,
// and the switch between the main and the alternate screen.
#include "terminal/emulator/Term.h"

#include "terminal/emulator/ParameterList.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermDefinition.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"

#include <algorithm>

void Term::setAnsiModes(const QByteArray& modes, bool value)
{
    ParameterList::numbers(modes, numbers_);
    // Modes are handled from left to right, and a number without a case is ignored silently.
    for (int m : std::vector<int>(numbers_)) {
        switch (m) {
        case 2:
            setMode(KeyboardLocked, value);
            break;
        case 4:
            setMode(InsertMode, value);
            break;
        case 6:
            if (definition()->family != TermDefinition::Vt)
                setMode(ProtectGuarded, value);
            break;
        case 12:
            // The mode is the inverse of the flag: setting 12 turns local echo off.
            // requestModeValue turns it round again.
            setMode(LocalEcho, !value);
            break;
        case 20:
            setMode(NewLineMode, value);
            break;
        default:
            break;
        }
    }
}

void Term::setDecModes(const QByteArray& modes, bool value)
{
    ParameterList::numbers(modes, numbers_);
    // Walks a copy, so that work started by a mode cannot disturb the loop by parsing into the
    // shared numbers_ again.
    for (int m : std::vector<int>(numbers_))
        applyDecMode(m, value);
}

// Serves both setDecModes and restoreDecModes. For the Xterm family the first switch gets the
// number, and what it does not handle falls through to the common DEC modes; other families go
// straight to those. A new mode usually needs its counterpart in xtermDecModeValue or
// requestDecModeValue, or it can be neither reported nor saved.
void Term::applyDecMode(int m, bool value)
{
    TermScreen& s = *screen_;
    if (definition()->family == TermDefinition::Xterm) {
        switch (m) {
        case 9:
            setMode(X10Mouse, value);
            return;
        case 12: {
            const int style = s.cursorStyle();
            const bool blinking = s.cursorBlinks();
            // A blinking style is numbered one below its steady form: setting the mode turns
            // steady 4 into 3, resetting turns 3 into 4. If the cursor already blinks or rests as
            // asked, the style stays.
            setCursorStyle(value && !blinking ? style - 1 : !value && blinking ? style + 1 : style);
            return;
        }
        case 30:
            // The view is told only of a real change, so a host repeating the mode causes no
            // signals.
            if (value != mode(ScrollBarVisible)) {
                setMode(ScrollBarVisible, value);
                Q_EMIT commander_->setScrollBarVisible(value);
            }
            return;
        case 40:
            setMode(ColumnSwitchAllowed, value);
            return;
        case 45:
            setMode(ReverseWrap, value);
            return;
        case 47:
        case 1047:
            // Passing false keeps an existing alternate screen, so its earlier content shows
            // again; 1049 passes true and gets a new one.
            switchScreen(value, false);
            return;
        case 1000:
            setMode(NormalMouse, value);
            Q_EMIT commander_->setCursorShape(value ? 0 : 4);
            return;
        case 1001:
            setMode(HighlightMouse, value);
            return;
        case 1002:
            setMode(ButtonEventMouse, value);
            Q_EMIT commander_->setCursorShape(value ? 0 : 4);
            return;
        case 1003:
            setMode(AnyEventMouse, value);
            return;
        case 1004:
            setMode(FocusReports, value);
            return;
        case 1005:
            setMode(Utf8Mouse, value);
            return;
        case 1006:
            setMode(SgrMouse, value);
            return;
        case 1007:
            setMode(AlternateScroll, value);
            return;
        case 1015:
            setMode(UrxvtMouse, value);
            return;
        case 1046:
            // Must leave the alternate screen before the permission goes: switchScreen returns
            // early without it and would leave AlternateScreenActive set.
            if (!value && mode(AlternateScreenActive))
                switchScreen(false, false);
            setMode(AlternateScreenAllowed, value);
            return;
        case 1048:
            s.saveCursor();
            return;
        case 1049:
            s.saveCursor();
            switchScreen(value, true);
            return;
        case 2004:
            setMode(BracketedPaste, value);
            return;
        default:
            break;
        }
    }
    switch (m) {
    case 1:
        setApplicationCursorKeys(value);
        break;
    case 2:
        // Only a reset acts here, by entering VT52 mode; a set changes nothing.
        if (!value)
            enterVt52Mode();
        break;
    case 3:
        // Without ColumnSwitchAllowed, which xterm mode 40 controls, the request is dropped whole:
        // no resize, no clearing, no cursor move.
        if (!mode(ColumnSwitchAllowed))
            break;
        setScreenSize(s.rows(), value ? 132 : 80);
        if (mode(ClearOnColumnChange)) {
            // Lines go to the scrollback before the loop below erases them; afterwards there would
            // be nothing left to keep.
            if (historyWanted())
                saveLinesToScrollback(mainScreen_->usedRowCount());
            for (int r = 0; r < screen_->rows(); ++r) {
                screen_->lineAt(r).unset(TermLine::DoubleWidth | TermLine::DoubleHeightTop | TermLine::DoubleHeightBottom);
                eraseInLine(r, 2, false);
            }
        }
        // Margins, cursor and LeftRightMarginMode are reset after a column switch even when
        // ClearOnColumnChange is off and the text stays.
        screen_->resetMargins();
        screen_->setCursorPosition(0, 0);
        setMode(LeftRightMarginMode, false);
        break;
    case 4:
        // The flag holds the opposite of the mode, as it does for 18, 19, 67 and 95.
        // requestDecModeValue negates these five again, so both places must change together.
        setMode(JumpScroll, !value);
        break;
    case 5:
        setMode(ReverseVideo, value);
        Q_EMIT commander_->screenReversed(value);
        break;
    case 6:
        s.setFlag(TermScreen::OriginMode, value);
        // Either change sends the cursor home: to the corner of the margins when origin mode is
        // set, to the corner of the screen when it is reset.
        if (value)
            s.setCursorPosition(s.marginTop(), s.marginLeft());
        else
            s.setCursorPosition(0, 0);
        break;
    case 7:
        s.setFlag(TermScreen::AutoWrap, value);
        break;
    case 8:
        setMode(AutoRepeat, value);
        break;
    case 18:
        setMode(PrintNoFormFeed, !value);
        break;
    case 19:
        setMode(PrintFullScreen, !value);
        break;
    case 25:
        setMode(CursorVisible, value);
        Q_EMIT commander_->setCaretVisible(value);
        break;
    case 42:
        setMode(NationalReplacement, value);
        break;
    case 60:
        unsupported("Horizontal Cursor-Coupling Mode (DECHCCM)");
        break;
    case 61:
        unsupported("Vertical Cursor-Coupling Mode (DECVCCM)");
        break;
    case 64:
        unsupported("Page Cursor-Coupling Mode (DECPCCM)");
        break;
    case 66:
        setApplicationKeypad(value);
        break;
    case 67:
        setMode(BackspaceAsDelete, !value);
        break;
    case 69:
        setMode(LeftRightMarginMode, value);
        if (value) {
            // Double-size rows are made single again before left and right margins come into use.
            // Taking the flags off does not mark a row as changed, hence the explicit mark().
            for (int r = 0; r < s.rows(); ++r) {
                TermLine& line = s.lineAt(r);
                line.unset(TermLine::DoubleWidth | TermLine::DoubleHeightTop | TermLine::DoubleHeightBottom);
                line.mark();
            }
        } else {
            s.setLeftRightMargins(-1, -1);
        }
        break;
    case 81:
        unsupported("Key Position Mode (DECKPM)");
        break;
    case 95:
        setMode(ClearOnColumnChange, !value);
        break;
    default:
        unsupported(QByteArray(value ? "Set" : "Reset") + " DEC Mode " + QByteArray::number(m));
        break;
    }
}

// Selects the screen that later commands work on. With fresh, an existing alternate screen is
// destroyed, so a reference to it taken earlier is dead afterwards; applyDecMode does not touch
// its own s again after calling this.
void Term::switchScreen(bool alternate, bool fresh)
{
    // Starting from the main screen means that a request made while the alternate one is not
    // allowed ends on the main screen.
    screen_ = mainScreen_.get();
    if (!mode(AlternateScreenAllowed))
        return;
    if (alternate) {
        // The alternate screen is made on first use and then kept while hidden, unless fresh asks
        // for a new one.
        if (!alternateScreen_ || fresh) {
            alternateScreen_ = std::make_unique<TermScreen>(true);
            // A new screen knows nothing of the main one's settings, so back colour erase is
            // carried over by hand.
            alternateScreen_->setBackColorErase(mainScreen_->has(TermScreen::BackColorErase));
        }
        screen_ = alternateScreen_.get();
        // Repeated on every switch to it, as the applied size may have changed while this screen
        // was hidden.
        if (appliedRows_ > 1)
            alternateScreen_->resize(appliedRows_, appliedColumns_);
    }
    setMode(AlternateScreenActive, alternate);
    // If no alternate screen was ever made, the main one was showing all along and no row needs
    // sending again.
    if (alternateScreen_) {
        // The two screens can differ in size, so the view is told the size of the one now
        // selected.
        if (alternateScreen_->rows() != mainScreen_->rows() || alternateScreen_->columns() != mainScreen_->columns())
            Q_EMIT commander_->windowSizeChanged(screen_->rows(), screen_->columns());
        screen_->markRowsChanged(0, screen_->rows());
    }
    refreshScreen();
}

namespace {

// The values of a DECRPM reply: 1 for set, 2 for reset. The callers add 0 for not recognised and 4
// for permanently reset.
int setOrReset(bool on)
{
    return on ? 1 : 2;
}

// Private modes that are answered as unrecognised without a notice.
bool quietlyUnknown(int mode)
{
    static const int quiet[] = {10, 11, 13, 14, 16, 34, 36, 38, 43, 44, 45, 46, 47, 53, 57, 60, 61, 64, 68, 73, 81,
        106};
    // This silences the notice alone; the reply still goes out with the value 0.
    return std::find(std::begin(quiet), std::end(quiet), mode) != std::end(quiet) || (mode >= 96 && mode <= 104)
        || (mode >= 108 && mode <= 117);
}

} // namespace

// Answers for the ANSI modes. With InsertMode on, a request for 4 is answered ESC [ 4 ; 1 $ y; an
// unknown number is reported as unsupported and still answered, with 0.
int Term::requestModeValue(int mode, bool reply)
{
    int value = 0;
    switch (mode) {
    case 2: value = setOrReset(this->mode(KeyboardLocked)); break;
    case 3: value = 2; break;
    case 4: value = setOrReset(this->mode(InsertMode)); break;
    case 12: value = this->mode(LocalEcho) ? 2 : 1; break;
    case 20: value = setOrReset(this->mode(NewLineMode)); break;
    case 1: case 5: case 7: case 10: case 11: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
        value = 4;
        break;
    default:
        unsupported("Request Modes (DECRQM), Mode " + QByteArray::number(mode));
        break;
    }
    if (reply)
        sendReply("\x1b[", QByteArray::number(mode) + ";" + QByteArray::number(value) + "$y", "");
    return value;
}

// known, not the value, tells the caller whether the number belongs here; when false,
// requestDecModeValue goes on to the common modes.
int Term::xtermDecModeValue(int mode, bool& known) const
{
    known = true;
    TermScreen& s = *screen_;
    switch (mode) {
    case 9: return setOrReset(this->mode(X10Mouse));
    case 12: return setOrReset(s.cursorBlinks());
    case 30: return setOrReset(this->mode(ScrollBarVisible));
    case 40: return setOrReset(this->mode(ColumnSwitchAllowed));
    case 45: return setOrReset(this->mode(ReverseWrap));
    // Three numbers share one flag: a screen entered through 1049 is reported as set for 47 and
    // 1047 too.
    case 47:
    case 1047:
    case 1049: return setOrReset(this->mode(AlternateScreenActive));
    case 1000: return setOrReset(this->mode(NormalMouse));
    case 1001: return setOrReset(this->mode(HighlightMouse));
    case 1002: return setOrReset(this->mode(ButtonEventMouse));
    case 1003: return setOrReset(this->mode(AnyEventMouse));
    case 1004: return setOrReset(this->mode(FocusReports));
    case 1005: return setOrReset(this->mode(Utf8Mouse));
    case 1006: return setOrReset(this->mode(SgrMouse));
    case 1007: return setOrReset(this->mode(AlternateScroll));
    case 1015: return setOrReset(this->mode(UrxvtMouse));
    case 1046: return setOrReset(this->mode(AlternateScreenAllowed));
    case 1048: return setOrReset(s.hasSavedCursor());
    case 2004: return setOrReset(this->mode(BracketedPaste));
    default: known = false; return 0;
    }
}

// The question counterpart of applyDecMode, in the same order: xterm modes first, then the common
// ones. saveDecModes calls it with reply false to read a state without sending anything to the
// host.
int Term::requestDecModeValue(int mode, bool reply)
{
    TermScreen& s = *screen_;
    bool known = false;
    int value = 0;
    if (definition()->family == TermDefinition::Xterm)
        value = xtermDecModeValue(mode, known);
    if (!known) {
        known = true;
        switch (mode) {
        case 1: value = setOrReset(applicationCursorKeys()); break;
        case 2: value = setOrReset(!vt52Mode()); break;
        // Taken from the actual width, not from a stored flag: 132 columns count as set, any other
        // width, such as 100, as reset.
        case 3: value = setOrReset(s.columns() == 132); break;
        case 4: value = setOrReset(!this->mode(JumpScroll)); break;
        case 5: value = setOrReset(this->mode(ReverseVideo)); break;
        case 6: value = setOrReset(s.has(TermScreen::OriginMode)); break;
        case 7: value = setOrReset(s.has(TermScreen::AutoWrap)); break;
        case 8: value = setOrReset(this->mode(AutoRepeat)); break;
        case 18: value = setOrReset(!this->mode(PrintNoFormFeed)); break;
        case 19: value = setOrReset(!this->mode(PrintFullScreen)); break;
        case 25: value = setOrReset(this->mode(CursorVisible)); break;
        case 42: value = setOrReset(this->mode(NationalReplacement)); break;
        case 66: value = setOrReset(applicationKeypad()); break;
        case 67: value = setOrReset(!this->mode(BackspaceAsDelete)); break;
        case 69: value = setOrReset(this->mode(LeftRightMarginMode)); break;
        case 95: value = setOrReset(!this->mode(ClearOnColumnChange)); break;
        default:
            known = false;
            break;
        }
    }
    if (!known && !quietlyUnknown(mode))
        unsupported("Request Dec Modes (DECRQM), Mode " + QByteArray::number(mode));
    // The question mark sets a private mode apart from an ANSI one: a visible cursor is answered
    // ESC [ ? 25 ; 1 $ y.
    if (reply)
        sendReply("\x1b[", "?" + QByteArray::number(mode) + ";" + QByteArray::number(value) + "$y", "");
    return value;
}

void Term::saveDecModes(const QByteArray& modes)
{
    std::vector<int> numbers;
    ParameterList::numbers(modes, numbers);
    for (int mode : numbers) {
        const int value = requestDecModeValue(mode, false);
        // A mode without a known state is not stored, so a later restore leaves it alone.
        if (value != 1 && value != 2)
            continue;
        // The map is made when a mode is first saved. It keeps one value per mode, so saving again
        // replaces the earlier one; there is no stack.
        if (!savedDecModes_)
            savedDecModes_ = std::make_unique<std::map<int, bool>>();
        (*savedDecModes_)[mode] = value == 1;
    }
}

void Term::restoreDecModes(const QByteArray& modes)
{
    if (!savedDecModes_)
        return;
    std::vector<int> numbers;
    ParameterList::numbers(modes, numbers);
    for (int mode : numbers) {
        // The entry stays after use, so the same saved state can be restored repeatedly. Modes
        // never saved are skipped.
        auto it = savedDecModes_->find(mode);
        // Goes through the normal setter with its side effects: restoring 6 also moves the cursor
        // home, and restoring 3 can resize and clear the screen.
        if (it != savedDecModes_->end())
            applyDecMode(mode, it->second);
    }
}
