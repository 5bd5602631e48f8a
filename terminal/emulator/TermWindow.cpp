// Window and colour operations of the host: screen sizes, the window
// reports, the title stacks, the palette and the special colours, the cursor
// style. Window moves and state changes act on a virtual window only: a host
// never moves, iconifies or raises the user's desktop window.
#include "terminal/emulator/Term.h"

#include "app/Tovik.h"
#include "terminal/emulator/HostColor.h"
#include "terminal/emulator/DefaultPalette.h"
#include "terminal/emulator/ParameterList.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/emulator/TermScreen.h"

#include <QColor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The deepest a title stack grows; older entries go first.
constexpr size_t maxTitleStack = 100;

// Builds the body of a colour report, leaving out the index when it is empty. Type 4, index 1 and
// red 205 give "4;1;rgb:cd/00/00"; type 10 without an index gives "10;rgb:" and the three parts.
QByteArray colorReply(int type, const QByteArray& index, const QColor& color)
{
    return QByteArray::number(type) + ";" + (index.isEmpty() ? QByteArray() : index + ";")
        + QString::asprintf("rgb:%.2x/%.2x/%.2x", color.red(), color.green(), color.blue()).toLatin1();
}

void push(std::vector<QByteArray>& stack, const QByteArray& entry)
{
    // Making room before the append keeps the stack at 100 entries at most, however often the host
    // pushes without popping.
    if (stack.size() >= maxTitleStack)
        stack.erase(stack.begin());
    stack.push_back(entry);
}

} // namespace

// The path for sizes the host asks for. With the option off, a request is dropped once both
// applied sizes are known; until then (-1) it goes through. setViewSize itself does not look at
// the option.
void Term::setScreenSize(int rows, int columns)
{
    if (!commander_->option("window.autoAdjustRowsAndColumns").toBool() && appliedRows_ != -1
        && appliedColumns_ != -1)
        return;
    setViewSize(rows, columns);
}

void Term::setViewSize(int rows, int columns)
{
    rows = std::min(rows, maxRows);
    columns = std::min(columns, maxColumns);
    TermScreen& main = *mainScreen_;
    if (rows < main.rows()) {
        // Counts the rows that would be cut off at the bottom, the cursor's row included. With the
        // cursor on row 29 (counted from 0), 30 used rows and a new height of 24, n is 6 and the
        // main screen scrolls by six before it shrinks.
        int n = std::max(main.cursorRow() + 1, main.usedRowCount()) - rows;
        if (n > 0) {
            // The scroll has to act on the main screen even while the alternate one is shown.
            // Pointer and mode are switched together and both put back, since scrollRegion is a
            // method of the terminal and takes no screen.
            TermScreen* active = screen_;
            bool alternateActive = mode(AlternateScreenActive);
            screen_ = &main;
            setMode(AlternateScreenActive, false);
            scrollRegion(n, true);
            screen_ = active;
            setMode(AlternateScreenActive, alternateActive);
        }
    }
    // Below two rows both screens keep their size. The signal further down therefore reports what
    // the active screen really has, not what was asked for.
    if (rows >= 2) {
        main.resize(rows, columns);
        if (alternateScreen_)
            alternateScreen_->resize(rows, columns);
    }
    // Setting these away from -1 is what lets setScreenSize refuse later host requests when the
    // option is off.
    appliedRows_ = rows;
    appliedColumns_ = columns;
    Q_EMIT commander_->windowSizeChanged(screen_->rows(), screen_->columns());
}

// Both screens are kept on the same setting; the alternate one may not exist yet.
void Term::setBackColorErase(bool on)
{
    mainScreen_->setBackColorErase(on);
    if (alternateScreen_)
        alternateScreen_->setBackColorErase(on);
}

// Puts the cursor through setCursorPosition at its present place, for use after a page size
// change.
void Term::setCursorAgain()
{
    screen_->setCursorPosition(screen_->cursorRow(), screen_->cursorColumn());
}

// Takes the listed page heights and silently ignores others, so 30 does nothing. The width stays
// that of the active screen.
void Term::setLinesPerPage(int count)
{
    static const int accepted[] = {24, 25, 36, 48, 72, 144};
    if (std::find(std::begin(accepted), std::end(accepted), count) == std::end(accepted))
        return;
    setScreenSize(count, screen_->columns());
    setCursorAgain();
}

// Works only while column switching is allowed. A count of 0 stands for 80, and widths other than
// 80 and 132 are ignored.
void Term::setColumnsPerPage(int count)
{
    if (!mode(ColumnSwitchAllowed) || (count != 0 && count != 80 && count != 132))
        return;
    setScreenSize(screen_->rows(), count == 0 ? 80 : count);
    setCursorAgain();
}

// Resizes the active screen directly: the auto-adjust option is not consulted, the applied sizes
// stay as they were and no size signal is sent from here.
void Term::selectNumberOfLinesOnScreen(int count)
{
    if (count >= 2 && count <= 255)
        screen_->resize(count, screen_->columns());
}

// The first value picks the operation and the next two are its arguments, read as 0 when missing.
// An operation with the wrong number of values is reported as unsupported, and an empty list sets
// 24 rows.
void Term::setWindowAttributes(const QByteArray& attributes)
{
    const std::vector<int> values = ParameterList::convertible(attributes);
    const size_t n = values.size();
    if (n == 0) {
        setScreenSize(24, screen_->columns());
        setCursorAgain();
        return;
    }
    const int p1 = n > 1 ? values[1] : 0;
    const int p2 = n > 2 ? values[2] : 0;
    const int first = values[0];
    // From 24 up the first value is a page height and not an operation, so "36" asks for 36 lines.
    // This must come before the switch, whose default would report it as unsupported.
    if (first >= 24) {
        setLinesPerPage(first);
        return;
    }
    QWidget* view = commander_->viewWidget();
    bool handled = true;
    switch (first) {
    case 1:
        windowIconified_ = false;
        break;
    case 2:
        windowIconified_ = true;
        break;
    case 5:
    case 6:
        break; // raising and lowering a virtual window changes nothing
    // The position is merely stored, to be given back by report 13.
    case 3:
        handled = n == 3;
        if (handled) {
            windowX_ = p1;
            windowY_ = p2;
        }
        break;
    // Arguments are rows, then columns. Zero or negative ones are accepted without effect instead
    // of being reported.
    case 8:
        handled = n == 3;
        if (handled && p1 > 0 && p2 > 0)
            setScreenSize(p1, p2);
        break;
    case 9:
    case 10:
        // Maximising and full screen: the virtual window is taken to comply.
        handled = n == 2;
        if (handled && p1 >= 0 && p1 <= (first == 9 ? 3 : 2))
            windowIconified_ = false;
        break;
    case 11:
        sendReply("\x1b[", windowIconified_ ? "2t" : "1t", "");
        break;
    case 13:
        sendReply("\x1b[", "3;" + QByteArray::number(windowX_) + ";" + QByteArray::number(windowY_) + "t", "");
        break;
    // Reports give height before width: a view 800 wide and 600 high answers "4;600;800t". Without
    // a view both are 0.
    case 14: {
        const QSize size = view ? view->size() : QSize(0, 0);
        sendReply("\x1b[", "4;" + QByteArray::number(size.height()) + ";" + QByteArray::number(size.width()) + "t", "");
        break;
    }
    case 15: {
        QSize size(0, 0);
        // The application object may be a plain QCoreApplication, which has no screens; the report
        // then says 0 by 0.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
            size = QGuiApplication::primaryScreen()->size();
        sendReply("\x1b[", "5;" + QByteArray::number(size.height()) + ";" + QByteArray::number(size.width()) + "t", "");
        break;
    }
    case 18:
        sendReply("\x1b[",
            "8;" + QByteArray::number(screen_->rows()) + ";" + QByteArray::number(screen_->columns()) + "t", "");
        break;
    case 20:
    case 21:
        // Titles are never read back to the host: a title is host text, and a
        // report of it would be typed into the shell.
        sendReply("\x1b]", first == 20 ? "L" : "l", "\x1b\\");
        break;
    // The argument selects what is saved: 0 both texts, 1 the icon text, 2 the title. The value
    // must be present, so a bare 22 is unsupported.
    case 22:
        handled = n >= 2;
        if (handled && (p1 == 0 || p1 == 1))
            push(iconStack_, commander_->windowIcon().toUtf8());
        if (handled && (p1 == 0 || p1 == 2))
            push(titleStack_, commander_->windowTitle().toUtf8());
        break;
    // Uses the same selection as saving. An empty stack leaves the current text alone and still
    // counts as handled.
    case 23:
        handled = n >= 2;
        if (handled && (p1 == 0 || p1 == 1) && !iconStack_.empty()) {
            commander_->setWindowIconText(QString::fromUtf8(iconStack_.back()));
            iconStack_.pop_back();
        }
        if (handled && (p1 == 0 || p1 == 2) && !titleStack_.empty()) {
            commander_->setWindowTitleText(QString::fromUtf8(titleStack_.back()));
            titleStack_.pop_back();
        }
        break;
    default:
        handled = false;
        break;
    }
    if (!handled)
        unsupported("XTerm Set Window Attributes " + attributes);
}

// Types 4, 5, 6 and 106 take a list of index and value pairs; types 10 to 19 take one value. A
// value of "?" asks for a report instead of a change.
void Term::setWindowColor(int type, const QByteArray& colors)
{
    const QList<QByteArray> items = colors.split(';');
    if (type == 4 || type == 5 || type == 6 || type == 106) {
        // A last index without a value is dropped, and a bad pair is skipped without ending the
        // list. For type 4, "1;red;2;?" sets entry 1 and then reports entry 2.
        for (int i = 0; i + 1 < items.size(); i += 2) {
            bool ok = false;
            const int index = items[i].toInt(&ok);
            if (!ok || index < 0)
                continue;
            const QByteArray& value = items[i + 1];
            if (value == "?") {
                requestWindowColor(type, index);
                continue;
            }
            // For these two types the value is an on/off number, not a colour, so it must be dealt
            // with before the colour parsing. Text that is no number reads as off.
            if (type == 6 || type == 106) {
                if (index <= 4) {
                    if (specialColorsSet_.empty())
                        specialColorsSet_.assign(5, false);
                    specialColorsSet_[size_t(index)] = value.toInt() != 0;
                }
                continue;
            }
            const QColor color = parseHostColor(value);
            if (!color.isValid())
                continue;
            if (type == 4 && index < 256) {
                // An empty vector means that the host has set no entry. The flags come into being
                // with the first colour and are what lets requestWindowColor report entries 0 to
                // 15.
                if (paletteSet_.empty())
                    paletteSet_.assign(256, false);
                paletteSet_[size_t(index)] = true;
                // The mask drops the alpha byte that QColor::rgb() puts on top: 0xFFCD0000 is
                // stored as 0xCD0000.
                palette_[size_t(index)] = color.rgb() & 0xFFFFFF;
            } else if (type == 5 && index < 5) {
                specialColors_[size_t(index)] = color.rgb() & 0xFFFFFF;
                specialColorValid_[size_t(index)] = true;
            }
        }
        return;
    }
    if (type >= 10 && type <= 19) {
        if (colors == "?") {
            requestWindowColor(type, -1);
            return;
        }
        // Of this range the caret colour alone can be set. The others can be asked for with "?",
        // and otherwise fall through to the unsupported report.
        if (type == 12) {
            const QColor color = parseHostColor(colors);
            if (color.isValid())
                Q_EMIT commander_->setCaretColor(color);
            return;
        }
    }
    unsupported("XTerm Set Window Color Type " + QByteArray::number(type));
}

// Answers with a colour report, or with none at all: a case that finds no colour leaves it
// invalid, which ends in the unsupported message. The index matters for type 4 alone.
void Term::requestWindowColor(int type, int index)
{
    QColor color;
    switch (type) {
    case 4:
        // Entries 0-15 are the view's theme colours until the host sets them;
        // the theme is not asked for them.
        if (index >= 0 && index < 256 && (index > 15 || (size_t(index) < paletteSet_.size() && paletteSet_[size_t(index)])))
            color = QColor::fromRgb(QRgb(palette_[size_t(index)]));
        break;
    case 10: color = commander_->requestWindowColor("text.default", true); break;
    case 11: color = commander_->requestWindowColor("text.default", false); break;
    case 12: color = commander_->requestWindowColor("line.caret.remote", true); break;
    case 17: color = commander_->requestWindowColor("text.selection", false); break;
    case 19: color = commander_->requestWindowColor("text.selection", true); break;
    case 13: color = Qt::black; break;
    case 14: color = Qt::white; break;
    default: break;
    }
    if (!color.isValid()) {
        unsupported("XTerm Request Window Color Type " + QByteArray::number(type));
        return;
    }
    sendReply("\x1b]", colorReply(type, type == 4 ? QByteArray::number(index) : QByteArray(), color), "\x1b\\");
}

void Term::resetWindowColor(int type, int index)
{
    switch (type) {
    case 104:
        // Without flags no palette entry has been changed, so there is nothing to restore.
        if (paletteSet_.empty())
            return;
        // An index of -1 resets the whole palette and empties the flags again; otherwise one entry
        // gets its default back and its flag is cleared.
        if (index == -1) {
            paletteSet_.clear();
            palette_ = defaultPalette();
        } else if (index >= 0 && size_t(index) < paletteSet_.size()) {
            paletteSet_[size_t(index)] = false;
            palette_[size_t(index)] = defaultPalette()[size_t(index)];
        }
        return;
    case 105:
        if (index >= 0 && index <= 4)
            specialColorValid_[size_t(index)] = false;
        return;
    case 112:
        // An invalid colour stands for the reset; setWindowColor emits this signal with valid
        // colours only.
        Q_EMIT commander_->setCaretColor(QColor());
        return;
    default:
        unsupported("XTerm Reset Window Color Type " + QByteArray::number(type));
        return;
    }
}

// The style is stored in the active screen even when the view needs no change. Style 0 counts as
// 1, so going from one to the other sends no signal.
void Term::setCursorStyle(int style)
{
    screen_->setCursorStyle(style);
    // Compared with what the view shows: after the other screen's style, a
    // request for this screen's own style still changes the caret.
    if ((style == 0 ? 1 : style) == shownCursorStyle_)
        return;
    shownCursorStyle_ = style == 0 ? 1 : style;
    // Style 5 is a blinking line and 4 a steady underline; numbers outside 0 to 6 end up as a
    // steady block.
    const bool blink = style == 0 || style == 1 || style == 3 || style == 5;
    Tovik::CaretShape shape = Tovik::BlockCaret;
    if (style == 3 || style == 4)
        shape = Tovik::UnderlineCaret;
    else if (style == 5 || style == 6)
        shape = Tovik::LineCaret;
    Q_EMIT commander_->setCaretStyle(blink, shape);
}

void Term::loadLeds(const QByteArray& types)
{
    std::vector<int> values;
    ParameterList::numbers(types, values);
    // The changes are gathered in a local copy and stored once, so a reader of leds_ does not see
    // the steps between. Values apply in order: "0;2" clears the lamps and then lights Captial.
    int leds = leds_.load();
    for (int v : values) {
        switch (v) {
        case 0: leds = 0; break;
        case 1: leds |= Tovik::NumLock; break;
        case 2: leds |= Tovik::Captial; break;
        case 3: leds |= Tovik::Scroll; break;
        case 21: leds &= ~Tovik::NumLock; break;
        case 22: leds &= ~Tovik::Captial; break;
        case 23: leds &= ~Tovik::Scroll; break;
        default: break;
        }
    }
    leds_.store(leds);
}
