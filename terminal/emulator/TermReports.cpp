// Answers to the host's status, setting, presentation-state, checksum and
// focus requests. Replies are built with 7-bit introducers; the commander's
// write turns them into C1 controls when the host selected those.
#include "terminal/emulator/Term.h"

#include "app/Tovik.h"
#include "terminal/emulator/CharacterSets.h"
#include "terminal/emulator/ParameterList.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermScreen.h"

#include <QList>

#include <algorithm>

namespace {

// Answers questions the host asks about the terminal and restores state the host had read earlier.
// Each request method reads the screen, the modes or the stored settings, builds the text of the
// answer and hands it to sendReply, which passes it to the commander. Some requests are dropped
// without an answer when the operating level is too low or the arguments do not fit.
// cursorInformation and restorePresentationState are two halves of one format, so a change to the
// fields of one must be matched in the other.
const char* const csi = "\x1b[";
const char* const dcs = "\x1bP";
const char* const st = "\x1b\\";

QByteArray number(int n)
{
    return QByteArray::number(n);
}

// Relies on ParameterList::numbers leaving at least one entry, because front() on an empty vector
// is undefined.
int firstNumber(const QByteArray& text)
{
    std::vector<int> numbers;
    ParameterList::numbers(text, numbers);
    return numbers.front();
}

} // namespace

// CSI answers carry their final letter at the end of text and pass an empty final, while DCS
// answers pass the string terminator there.
void Term::sendReply(const char* prefix, const QByteArray& text, const char* final)
{
    commander_->writeReply(prefix + text + final);
}

void Term::reportDeviceStatus(const QByteArray& types)
{
    if (types.isEmpty())
        return;
    const int type = firstNumber(types);
    TermScreen& s = *screen_;
    if (type == 5) {
        sendReply(csi, "0n", "");
    } else if (type == 6) {
        // Positions are 1-based and count from the origin: row 9 with an origin top of 4 is
        // reported as 6.
        sendReply(csi, number(s.cursorRow() + 1 - s.originTop()) + ";" + number(s.cursorColumn() + 1 - s.originLeft()) + "R", "");
    } else {
        unsupported("Report Device Status " + number(type));
    }
}

void Term::reportDecDeviceStatus(const QByteArray& types)
{
    const QList<QByteArray> fields = types.split(';');
    const int type = firstNumber(types);
    const int level = operatingLevel();
    TermScreen& s = *screen_;
    switch (type) {
    case 6:
        // Same position as the plain cursor report, with a question mark in front and the 1-based
        // page behind.
        sendReply(csi,
            "?" + number(s.cursorRow() + 1 - s.originTop()) + ";" + number(s.cursorColumn() + 1 - s.originLeft()) + ";"
                + number(page_ + 1) + "R",
            "");
        break;
    case 15:
        // From here on, several answers depend on the operating level; below it the request gets
        // no reply, and it is not noted as unsupported either.
        if (level >= 2)
            sendReply(csi, "?13n", "");
        break;
    case 25:
        // User-defined keys are never stored, so they are never locked.
        if (level >= 2)
            sendReply(csi, "?20n", "");
        break;
    case 26:
        if (level >= 2)
            sendReply(csi, level >= 4 ? "?27;1;0;0n" : "?27;1n", "");
        break;
    case 53:
    case 55:
        if (level >= 3)
            sendReply(csi, "?50n", "");
        break;
    case 56:
        if (level >= 3)
            sendReply(csi, "?57;1n", "");
        break;
    case 62:
        sendReply(csi, "0*{", "");
        break;
    case 63: {
        bool ok = false;
        // The second field is an identifier that is echoed so the host can match the answer: 63;7
        // returns 7!~0000. Without a numeric identifier nothing is sent.
        const int id = fields.size() > 1 ? fields[1].toInt(&ok) : 0;
        if (ok)
            sendReply(dcs, number(id) + "!~0000", st);
        break;
    }
    case 75:
        sendReply(csi, "?70n", "");
        break;
    case 85:
        sendReply(csi, "?83n", "");
        break;
    default:
        unsupported("Report DEC Device Status " + number(type));
        break;
    }
}

void Term::reportTerminalParameters(int type)
{
    // The answer starts with the request type plus 2, so 0 is answered with 2 and 1 with 3. Other
    // types are ignored.
    if (type == 0 || type == 1)
        sendReply(csi, number(type + 2) + ";1;1;120;120;1;0x", "");
}

void Term::requestDisplayedExtent()
{
    sendReply(csi, number(screen_->rows()) + ";" + number(screen_->columns()) + ";1;1;1\"w", "");
}

void Term::requestChecksumOfRectangularArea(int pid, const QByteArray& area)
{
    QList<QByteArray> fields = area.split(';');
    bool ok = false;
    // split yields at least one field even for empty text, so front() has something to read. A
    // page field that is missing or not a number passes, and only an explicit page above 1 ends
    // the request without an answer.
    const int page = fields.front().toInt(&ok);
    if (ok && page > 1)
        return;
    // With the page removed, the remaining fields are the plain rectangle that parseArea takes.
    fields.removeFirst();
    TermRect rect = parseArea(fields.join(';'));
    if (rect.right < rect.left || rect.bottom < rect.top)
        return;
    const uint16_t sum = screen_->areaChecksum(rect);
    // The sum is padded to four upper-case hex digits, so 0x2F is sent as 002F.
    sendReply(dcs, number(pid) + "!~" + QByteArray::number(sum, 16).toUpper().rightJustified(4, '0'), st);
}

void Term::requestSelectionOrSetting(const QByteArray& selector)
{
    const int level = operatingLevel();
    if (selector == "\"p" && level < 2)
        return;
    TermScreen& s = *screen_;
    // Text stored by the setting's own handler comes first. The renditions live apart from that
    // table: a length of 0 or more points to the fixed buffer, and -1 means that the text was too
    // long and is in renditionsLong_.
    QByteArray answer = selector != "m" ? selectionOrSettingValues_.value(selector)
        : renditionsLength_ >= 0       ? QByteArray(renditionsText_.data(), renditionsLength_)
                                       : QByteArray::fromStdString(renditionsLong_);
    // Nothing stored means the setting is worked out from the live state. At level 4 with 7-bit
    // controls, the conformance answer is 64;1.
    if (answer.isEmpty()) {
        if (selector == "m")
            answer = "0";
        else if (selector == "\"p")
            answer = number(level + 60) + (mode(EightBitControls) ? ";0" : ";1");
        else if (selector == "\"q")
            answer = s.has(TermScreen::WriteErasable) ? "0" : "1";
        else if (selector == "*x")
            answer = s.has(TermScreen::RectangleExtent) ? "1" : "0";
        else if (selector == "$|")
            answer = number(s.columns());
        else if (selector == "*|" || selector == "t")
            answer = number(s.rows());
        else if (selector == "r")
            answer = number(s.marginTop() + 1) + ";" + number(s.marginBottom() + 1);
        else if (selector == "s" && level >= 4)
            answer = number(s.marginLeft() + 1) + ";" + number(s.marginRight() + 1);
        else if (selector == " q")
            answer = number(s.cursorStyle());
        else if (selector == " t")
            answer = mode(WarningBell) ? "1" : "0";
        else if (selector == " u")
            answer = mode(MarginBell) ? "1" : "0";
    }
    if (answer.isEmpty())
        unsupported("Request Selection Or Setting (DECRQSS), Final Char " + selector);
    // The digit in front tells the host whether the selector was recognised, 1 for yes and 0 for
    // no. The selector is repeated in both cases.
    sendReply(dcs, (answer.isEmpty() ? "0$r" : "1$r") + answer + selector, st);
}

QByteArray Term::cursorInformation()
{
    TermScreen& s = *screen_;
    const TermAttributes a = s.attributes();
    // Adding bits to 0x40 keeps each flag field a printable character: bold with inverse is 0x40 +
    // 1 + 8 = 0x49, the letter I.
    const char rendition = char(0x40 | (a & TermAttr::Bold ? 1 : 0) | (a & TermAttr::Underline ? 2 : 0)
        | (a & TermAttr::Blink ? 4 : 0) | (a & TermAttr::Inverse ? 8 : 0));
    const char attribute = char(0x40 | (s.has(TermScreen::WriteErasable) ? 1 : 0));
    const uint8_t shift = s.shiftState();
    // The shift state packs three values: bits 0 and 1 hold the set locked into GL, bits 2 and 3
    // the one in GR, bits 4 and 5 a pending single shift. 0x28 reads as GL 0, GR 2 and single
    // shift 2.
    const int single = (shift >> 4) & 3;
    const char flags = char(0x40 | (s.has(TermScreen::OriginMode) ? 1 : 0) | (single == 2 ? 2 : 0)
        | (single == 3 ? 4 : 0) | (s.has(TermScreen::AutoWrap) ? 8 : 0));
    const CharsetState& sets = s.charsets();
    char sizes = 0x40;
    QByteArray designations;
    for (int i = 0; i < 4; ++i) {
        // Bit i tells that set i has 96 characters. The host needs it because the same designator
        // can name different sets in the two sizes.
        if (CharacterSets::isNinetySix(sets.sets[size_t(i)]))
            sizes = char(sizes | (1 << i));
        designations += CharacterSets::designator(sets.sets[size_t(i)]);
    }
    return number(s.cursorRow() + 1) + ";" + number(s.cursorColumn() + 1) + ";" + number(page_ + 1) + ";" + rendition
        + ";" + attribute + ";" + flags + ";" + number(shift & 3) + ";" + number((shift >> 2) & 3) + ";" + sizes + ";"
        + designations;
}

void Term::requestPresentationStateReport(int type)
{
    if (type == 1) {
        sendReply(dcs, "1$u" + cursorInformation(), st);
    } else if (type == 2) {
        QByteArray stops;
        // Column 0 is left out. The numbers are the stop indexes themselves, and
        // restorePresentationState sets the same indexes again, so stops at 8 and 16 travel as
        // 8/16.
        for (int i = 1; i < screen_->columns(); ++i) {
            if (isTabstop(i))
                stops += (stops.isEmpty() ? "" : "/") + number(i);
        }
        sendReply(dcs, "2$u" + stops, st);
    }
}

void Term::restorePresentationState(int type, const QByteArray& state)
{
    TermScreen& s = *screen_;
    if (type == 2) {
        QBitArray& stops = s.tabStops();
        // All stops are cleared first, so the list replaces the old stops instead of adding to
        // them. Entries beyond the width are skipped.
        stops.fill(false);
        for (const QByteArray& entry : state.split('/')) {
            const int column = entry.toInt();
            if (column >= 0 && column < stops.size())
                stops.setBit(column);
        }
        return;
    }
    if (type != 1)
        return;
    const QList<QByteArray> fields = state.split(';');
    // Fields are applied in order, and the first one that is missing or malformed ends the
    // restore. What came before it stays in effect, so a short report restores only its leading
    // fields.
    auto numberAt = [&fields](int i, int& value) {
        bool ok = false;
        value = i < fields.size() ? fields[i].toInt(&ok) : 0;
        return ok;
    };
    auto charAt = [&fields](int i, char& value) {
        if (i >= fields.size() || fields[i].isEmpty())
            return false;
        value = fields[i][0];
        return true;
    };
    int row, column, page, gl, gr;
    char rendition, attribute, flags, sizes;
    if (!numberAt(0, row))
        return;
    // Anything below 1 is the first row; subtracting first could overflow.
    s.setCursorPosition(std::max(row, 1) - 1, s.cursorColumn());
    if (!numberAt(1, column))
        return;
    s.setCursorPosition(s.cursorRow(), std::max(column, 1) - 1);
    if (!numberAt(2, page))
        return;
    // The page changes only if it exists and differs from the current one.
    if (page - 1 >= 0 && page - 1 < pageCount_ && page - 1 != page_) {
        page_ = page - 1;
        unsupported("Multiple Pages");
    }
    if (!charAt(3, rendition))
        return;
    // Only the four attributes that the format carries are replaced; colours, font and the rest of
    // the current attributes survive.
    TermAttributes a = s.attributes() & ~(TermAttr::Bold | TermAttr::Underline | TermAttr::Blink | TermAttr::Inverse);
    a |= (rendition & 1 ? TermAttr::Bold : 0) | (rendition & 2 ? TermAttr::Underline : 0)
        | (rendition & 4 ? TermAttr::Blink : 0) | (rendition & 8 ? TermAttr::Inverse : 0);
    s.setAttributes(a);
    if (!charAt(4, attribute))
        return;
    s.setFlag(TermScreen::WriteErasable, attribute & 1);
    if (!charAt(5, flags))
        return;
    s.setFlag(TermScreen::AutoWrap, flags & 8);
    s.setFlag(TermScreen::OriginMode, flags & 1);
    // If both single-shift bits are set, the shift to set 2 wins. The value goes into bits 4 and
    // 5, and the mask keeps the GL and GR bits as they were.
    const int single = flags & 2 ? 2 : flags & 4 ? 3 : 0;
    s.setShiftState(uint8_t((s.shiftState() & ~0x30) | single << 4));
    if (!numberAt(6, gl) || gl < 0 || gl > 3)
        return;
    shiftLocking(gl, false);
    if (!numberAt(7, gr) || gr < 0 || gr > 3)
        return;
    shiftLocking(gr, true);
    if (!charAt(8, sizes))
        return;
    const QByteArray designations = fields.size() > 9 ? fields[9] : QByteArray();
    int at = 0;
    for (int i = 0; i < 4 && at < designations.size(); ++i) {
        // A designator that begins with a percent sign takes two characters, others one, so B%5 is
        // read as B and then %5. A trailing percent sign with nothing after it ends the loop.
        const int length = designations[at] == '%' ? 2 : 1;
        if (at + length > designations.size())
            break;
        const int32_t found = CharacterSets::find(designations.mid(at, length), (sizes >> i) & 1);
        // An unknown designator leaves that set unchanged, but its characters are still skipped so
        // that the following ones stay aligned with their sets.
        if (found)
            s.charsets().sets[size_t(i)] = found;
        at += length;
    }
}

void Term::restoreTerminalState(int type, const QByteArray& state)
{
    if (type == 1 && !state.isEmpty())
        unsupported("Restore Terminal State (DECRSTS)");
}

void Term::reportFocus(bool in)
{
    // Focus changes are reported only while some mouse tracking mode is on as well; the focus mode
    // alone is not enough.
    const bool tracking = mode(X10Mouse) || mode(NormalMouse) || mode(HighlightMouse) || mode(ButtonEventMouse)
        || mode(AnyEventMouse);
    if (mode(FocusReports) && tracking)
        sendReply(csi, in ? "I" : "O", "");
}
