// Renditions, conformance levels, 7- and 8-bit controls, and the resets.
#include "terminal/emulator/Term.h"

#include "terminal/emulator/DefaultPalette.h"
#include "terminal/emulator/ParameterList.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermDefinition.h"
#include "terminal/emulator/TermLine.h"
#include "terminal/emulator/TermScreen.h"

#include <algorithm>
#include <cstring>

// Applies text attributes and conformance levels, and brings the terminal back to its starting
// state. Rendition text is parsed into numbers, which then change the attributes of the current
// screen, while the raw text is kept for the setting report. reset does the work common to both
// resets; resetHard adds clearing the screen and resetSoft adds saving and homing the cursor.
// Since reset also clears the modes and the conformance level, setConformanceLevel has to reset
// first and store its own values afterwards.
void Term::storeSetting(const QByteArray& selector, const QByteArray& text)
{
    if (text.isEmpty())
        selectionOrSettingValues_.remove(selector);
    else
        selectionOrSettingValues_.insert(selector, text);
}

// Up to 32 numbers are parsed into an array on the stack. A negative count sends the text through
// the numbers_ vector instead, and text with colons goes to a separate parser from the start.
// params points into whichever was used, and both outlive the call below.
void Term::selectGraphicRendition(const char* renditions, int length)
{
    int held[32];
    const int* params = held;
    const bool parts = length > 0 && std::memchr(renditions, ':', size_t(length));
    int count = parts ? -1 : ParameterList::numbers(renditions, length, held, 32);
    if (parts) {
        ParameterList::renditions(renditions, length, numbers_);
        params = numbers_.data();
        count = int(numbers_.size());
    } else if (count < 0) {
        ParameterList::numbers(renditions, length, numbers_);
        params = numbers_.data();
        count = int(numbers_.size());
    }
    selectGraphicRendition(renditions, length, params, count);
}

void Term::selectGraphicRendition(const char* renditions, int length, const int* params, int count)
{
    // Kept for the setting report, and without a call to the allocator or
    // the string class: a renditions-heavy stream sends one per word.
    length = std::max(length, 0);
    // The fixed buffer is used whenever the text fits, and the length doubles as the marker: -1
    // tells requestSelectionOrSetting to read renditionsLong_.
    if (size_t(length) <= renditionsText_.size()) {
        std::memcpy(renditionsText_.data(), renditions, size_t(length));
        renditionsLength_ = length;
    } else {
        renditionsLong_.assign(renditions, size_t(length));
        renditionsLength_ = -1;
    }
    TermAttributes a = screen_->attributes();
    TermAttr::UnderlineColour underline = screen_->underlineColour();
    bool normalForeground = false;
    // rgb comes back true for indexes above 15 and for entries the host has redefined. Only an
    // untouched entry among the first 16 keeps it false, and only such a colour can be brightened
    // for bold at the end.
    auto paletteEntry = [this](int index, bool& rgb) {
        rgb = index > 15 || (index < int(paletteSet_.size()) && paletteSet_[size_t(index)]);
        return palette_[size_t(index)];
    };
    for (int i = 0; i < count; ++i) {
        const int n = params[i];
        bool rgb = false;
        if (n == 0) {
            a = 0;
            underline = 0;
        } else if (n == 1) {
            a |= TermAttr::Bold;
        } else if (n == 2) {
            a |= TermAttr::Faint;
        } else if (n == 3) {
            a |= TermAttr::Italic;
        } else if (n == 4) {
            a |= TermAttr::Underline;
        } else if (n == 5 || n == 6) {
            a |= TermAttr::Blink;
        } else if (n == 7) {
            a |= TermAttr::Inverse;
        } else if (n == 8) {
            a |= TermAttr::Invisible;
        } else if (n == 9) {
            a |= TermAttr::CrossedOut;
        } else if (n >= 10 && n <= 19) {
            // Two bits hold the font, so the ten codes fold onto four values: 13 gives 3, and 14
            // gives 0 again.
            a = (a & ~TermAttr::FontMask) | TermAttributes((n - 10) & 3);
        } else if (n == 22) {
            // One code ends both weights; there is no separate code here for bold or faint alone.
            a &= ~(TermAttr::Bold | TermAttr::Faint);
        } else if (n == 23) {
            a &= ~TermAttr::Italic;
        } else if (n == 24) {
            a &= ~TermAttr::Underline;
        } else if (n == 25) {
            a &= ~TermAttr::Blink;
        } else if (n == 27) {
            a &= ~TermAttr::Inverse;
        } else if (n == 28) {
            a &= ~TermAttr::Invisible;
        } else if (n == 29) {
            a &= ~TermAttr::CrossedOut;
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
            // Codes 30 to 37 map to entries 0 to 7, and 90 to 97 to entries 8 to 15: 91 - 82 = 9.
            int index = n <= 37 ? n - 30 : n - 82;
            uint32_t value = paletteEntry(index, rgb);
            rgb = index < int(paletteSet_.size()) && paletteSet_[size_t(index)];
            a = TermAttr::withForeground(a, value, rgb);
            normalForeground = n <= 37;
        } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
            int index = n <= 47 ? n - 40 : n - 92;
            uint32_t value = paletteEntry(index, rgb);
            rgb = index < int(paletteSet_.size()) && paletteSet_[size_t(index)];
            a = TermAttr::withBackground(a, value, rgb);
        } else if (n == 38 || n == 48 || n == 58) {
            // The number of parameters left is checked before any is read, as a colour may be cut
            // off at the end of the list.
            const int rest = count - i - 1;
            uint32_t value = 0;
            bool found = false;
            if (rest >= 2 && params[i + 1] == 5) {
                value = paletteEntry(params[i + 2] & 0xFF, rgb);
                i += 2;
                found = true;
            } else if (rest >= 4 && params[i + 1] == 2) {
                // Each component is cut to eight bits, so 38;2;255;128;0 becomes 0xFF8000.
                value = uint32_t((params[i + 2] & 0xFF) << 16 | (params[i + 3] & 0xFF) << 8 | (params[i + 4] & 0xFF));
                rgb = true;
                // Steps over the components, which would otherwise be read as renditions of their
                // own: the 1, 4 and 7 of 38;2;1;4;7 would turn on bold, underline and inverse.
                i += 4;
                found = true;
            }
            if (found) {
                if (n == 58) {
                    underline = TermAttr::underlineColour(value, rgb);
                } else if (n == 38) {
                    a = TermAttr::withForeground(a, value, rgb);
                    normalForeground = false;
                } else {
                    a = TermAttr::withBackground(a, value, rgb);
                }
            }
        } else if (n == 39) {
            a &= ~TermAttr::ForegroundMask;
        } else if (n == 49) {
            a &= ~TermAttr::BackgroundMask;
        } else if (n == 59) {
            underline = 0;
        } else if (n == 53) {
            a |= TermAttr::Overline;
        } else if (n == 55) {
            a &= ~TermAttr::Overline;
        }
    }
    // Runs after the loop so that 1;31 and 31;1 give the same result: entry 1 is found by its
    // value and replaced by entry 9. It needs a colour from 30 to 37 in this very sequence; bold
    // sent later on its own does not change a colour already set.
    if (normalForeground && !TermAttr::foregroundIsRgb(a) && (a & TermAttr::Bold)) {
        uint32_t fg = TermAttr::foreground(a);
        for (int i = 0; i < 8; ++i) {
            if (int32_t(palette_[size_t(i)]) >= 0 && palette_[size_t(i)] == fg) {
                a = TermAttr::withForeground(a, palette_[size_t(i + 8)], false);
                break;
            }
        }
    }
    screen_->setAttributes(a);
    screen_->setUnderlineColour(underline);
}

void Term::reset(bool hard)
{
    mainScreen_->reset();
    if (alternateScreen_)
        alternateScreen_->reset();
    // No character from before the reset is left to refer back to.
    lastCharacter_ = 0;
    static const Mode onAfterReset[] = {AlternateScreenAllowed, AutoRepeat, ScrollbackAllowed, ColumnSwitchAllowed,
        BackspaceAsDelete, ClearOnColumnChange, CursorVisible, MarginBell, PrintFullScreen, PrintNoFormFeed,
        ScrollBarVisible, WarningBell};
    bool autoWrap = screen_->has(TermScreen::AutoWrap);
    for (int m = 0; m < ModeCount; ++m) {
        // The active screen is not switched here. resetHard does that itself, after it has pointed
        // screen_ at the main screen.
        if (m != AlternateScreenActive)
            setMode(Mode(m), false);
    }
    // Must follow the loop, which turns these modes off along with the others.
    for (Mode m : onAfterReset)
        setMode(m, true);
    setMode(ReverseWrap, autoWrap);
    if (definition()->family == TermDefinition::Vt)
        setMode(ProtectGuarded, true);
    conformanceLevel_.store(-1);
    lastMouseRow_ = lastMouseColumn_ = -1;
    setApplicationKeypad(false);
    setApplicationCursorKeys(false);
    highlightRegion_.reset();
    locator_.reset();
    // Emptied before applyPalette runs, because an empty set makes it copy the whole default
    // table; otherwise colours set by the host would survive the reset.
    paletteSet_.clear();
    applyPalette();
    specialColorsSet_.clear();
    specialColorValid_.fill(false);
    screen_->charsets().reset();
    screen_->resetShiftState();
    Q_EMIT commander_->setCursorShape(4);
    if (hard) {
        page_ = 0;
        pageCount_ = 1;
        setMode(ReverseWrap, false);
    }
}

void Term::resetHard()
{
    // XOFF asks the host to hold its output while the screen is rebuilt, and the XON at the end
    // lets it continue.
    commander_->write(QByteArray(1, '\x13'));
    reset(true);
    shownCursorStyle_ = 0;
    screen_ = mainScreen_.get();
    setMode(AlternateScreenActive, false);
    // The used rows go to the scrollback before the loop below erases them; afterwards there would
    // be nothing left to save.
    if (historyWanted())
        saveLinesToScrollback(screen_->usedRowCount());
    for (int r = 0; r < screen_->rows(); ++r) {
        // Takes the double size off each line, so that the rows of the new screen are of normal
        // width and height.
        screen_->lineAt(r).unset(TermLine::DoubleWidth | TermLine::DoubleHeightTop | TermLine::DoubleHeightBottom);
        eraseInLine(r, 2, false);
    }
    screen_->setCursorPosition(0, 0);
    commander_->write(QByteArray(1, '\x11'));
}

void Term::resetSoft()
{
    reset(false);
    // The cursor is saved before it moves home, so the move is not part of what is saved.
    screen_->saveCursor();
    screen_->setCursorPosition(0, 0);
}


// Entries the host has set keep their colour; the others come from the
// default table.
void Term::applyPalette()
{
    const std::vector<uint32_t>& base = defaultPalette();
    // Without host colours the table is copied whole, which also gives palette_ its size; the loop
    // below relies on that size.
    if (paletteSet_.empty()) {
        palette_ = base;
        return;
    }
    for (size_t i = 0; i < palette_.size(); ++i) {
        // paletteSet_ may be shorter than the palette, and indexes past its end count as not set
        // by the host.
        if (i >= paletteSet_.size() || !paletteSet_[i])
            palette_[i] = base[i];
    }
}

void Term::setConformanceLevel(int level, int mode)
{
    storeSetting("\"p", QByteArray::number(level) + ";" + QByteArray::number(mode));
    const int typeLevel = definition()->level();
    // Levels arrive as 61 and up, so 62 means level 2. Level 1 terminals cannot change level, and
    // a request above what the terminal type offers is ignored: 65 does nothing on a type of level
    // 4.
    if (typeLevel <= 1 || level - 60 <= 0 || level - 60 > typeLevel)
        return;
    // Comes before the two settings below, because the reset puts conformanceLevel_ back to -1 and
    // turns EightBitControls off.
    resetSoft();
    conformanceLevel_.store(level - 60);
    // Level 1 has no 8-bit controls. Above it, a mode of 1 asks for 7-bit controls and any other
    // value for 8-bit ones, so 62;1 gives level 2 with 7-bit controls.
    if (operatingLevel() > 1)
        setMode(EightBitControls, mode != 1);
}

void Term::selectC1Controls(bool eightBit)
{
    // At level 1 the request is ignored, in keeping with setConformanceLevel.
    if (operatingLevel() > 1)
        setMode(EightBitControls, eightBit);
}
