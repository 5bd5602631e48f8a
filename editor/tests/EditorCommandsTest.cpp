// The editing commands of an editor tab as a person reaches them, with the
// actions, key maps, menus and palette as the program ships them: each is an
// entry of the Edit menu that shows its key, the palette finds it by a word
// of its name, its key (or its menu entry) runs it on the focused text, and
// the text then reads as the command's name says.
#include "ShippedEditorWindow.h"

#include "actions/CommandPalette.h"
#include "kit/ActionEngine.h"
#include "kit/KitWindow.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

namespace test_EditorCommandsTest {

struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
    // The text the window system gives the key, when it is not the usual one.
    const char* text = nullptr;
};

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
const Qt::KeyboardModifiers kAlt = Qt::AltModifier;

// The text X sends with a key: a control character for Ctrl with a letter.
QString textOf(const Press& p)
{
    if ((p.modifiers & Qt::ControlModifier) && p.key >= Qt::Key_A && p.key <= Qt::Key_Z)
        return QString(QChar(p.key - Qt::Key_A + 1));
    return QString();
}

class EditorCommandsTest : public ShippedEditorWindow {
protected:
    void SetUp() override
    {
        profile_.writeShipped(QStringLiteral("global/orvo.config"),
                              TestSupport::readFile(TestSupport::shippedPath("global/orvo.config")));
        profile_.writeShipped(QStringLiteral("global/palettes/lines.palette"),
                              TestSupport::readFile(TestSupport::shippedPath("global/palettes/lines.palette")));
        ShippedEditorWindow::SetUp();
    }

    void press(const std::vector<Press>& presses)
    {
        for (const Press& p : presses) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(p.key), textOf(p), p.modifiers);
        }
        QCoreApplication::processEvents();
    }

    // Keys as fast as a window system brings them, through the toolkit's entry
    // for them (the one its test library uses): each goes past the shortcut
    // map to the widget that has the focus when it is handled, and nothing
    // queued meanwhile (a focus hand-back, a deletion, a timer) runs between.
    void typeAhead(const std::vector<Press>& presses)
    {
        QWindow* window = main_->windowHandle();
        ASSERT_NE(window, nullptr);
        for (const Press& p : presses) {
            QString text = p.text ? QString::fromLatin1(p.text) : textOf(p);
            if (!p.text && text.isEmpty() && p.key >= Qt::Key_Space && p.key <= Qt::Key_AsciiTilde)
                text = QChar(p.key).toLower();
            qt_handleKeyEvent(window, QEvent::KeyPress, p.key, p.modifiers, text);
            qt_handleKeyEvent(window, QEvent::KeyRelease, p.key, p.modifiers, text);
        }
    }

    QMenu* topMenu(const QString& title) const
    {
        for (QMenuBar* bar : window_->findChildren<QMenuBar*>()) {
            for (QAction* entry : bar->actions()) {
                if (entry->menu() && entry->text() == title)
                    return entry->menu();
            }
        }
        return nullptr;
    }

    // The entry of the action in the menu or its submenus, opened and closed
    // as a person opens them, with the path and the text shown while open;
    // null when it is not there.
    static QAction* entryIn(QMenu* menu, QAction* action, QString* path, QString* shown = nullptr)
    {
        if (!menu)
            return nullptr;
        Q_EMIT menu->aboutToShow();
        QAction* found = nullptr;
        for (QAction* entry : menu->actions()) {
            if (entry == action) {
                *path = menu->title();
                if (shown)
                    *shown = entry->text();
                found = entry;
            } else if ((found = entryIn(entry->menu(), action, path, shown)) != nullptr) {
                *path = menu->title() + QStringLiteral(" > ") + *path;
            }
            if (found)
                break;
        }
        Q_EMIT menu->aboutToHide();
        return found;
    }

    // The palette the window shows; one closed a moment ago may still wait
    // for its deletion.
    CommandPalette* shownPalette() const
    {
        for (CommandPalette* palette : window_->findChildren<CommandPalette*>()) {
            if (!palette->isHidden())
                return palette;
        }
        return nullptr;
    }

    CommandPalette* openPalette(const QString& text)
    {
        main_->showCommandPalette(text);
        return shownPalette();
    }

    static QStringList rows(CommandPalette* palette)
    {
        QStringList titles;
        QAbstractItemModel* model = palette->listView()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            titles.append(model->index(i, 0).data().toString());
        return titles;
    }

    // Esc hands the focus straight back to the text.
    void closePalette(CommandPalette* palette)
    {
        QTest::keyClick(palette->filterEdit(), Qt::Key_Escape);
        EXPECT_TRUE(palette->isHidden());
    }

    TextEdit* edit_ = nullptr;
};

TEST_F(EditorCommandsTest, EveryEditingCommandIsInTheEditMenuThePaletteAndOnItsKeyAndDoesWhatItsNameSays)
{
    edit_ = openFocused();
    ASSERT_NE(edit_, nullptr);
    ActionEngine* engine = main_->actionEngine();
    QMenu* editMenu = topMenu(QStringLiteral("&Edit"));
    ASSERT_NE(editMenu, nullptr);

    // Forty lines and a final line end: a shuffle that leaves them in their
    // order has done nothing (once in 40! runs it may), and the final line
    // end stays where it is.
    std::string fortyLines;
    for (int i = 0; i < 40; ++i)
        fortyLines += "line" + std::to_string(i) + "\n";

    const struct {
        const char* action;
        const char* word; // typed into the palette after ">"
        std::vector<Press> keys; // none: the menu entry runs it
        const char* text;
        qlonglong anchor;
        qlonglong caret;
        const char* expected; // null: the same lines in another order, the last still last
    } cases[] = {
        {"Edit.Duplicate", "dupl", {{Qt::Key_D, kCtrlShift}}, "ab\ncd", 1, 1, "ab\nab\ncd"},
        {"Edit.DeleteLine", "delete line", {{Qt::Key_K, kCtrlShift}}, "ab\ncd\nef", 4, 4, "ab\nef"},
        {"Edit.JoinLines", "join", {{Qt::Key_J, kCtrl}}, "ab\ncd\nef", 0, 0, "ab cd\nef"},
        {"Edit.MoveLineUp", "move line up", {{Qt::Key_Up, kAlt}}, "ab\ncd\nef", 4, 4, "cd\nab\nef"},
        {"Edit.MoveLineDown", "move line down", {{Qt::Key_Down, kAlt}}, "ab\ncd\nef", 1, 1, "cd\nab\nef"},
        {"Edit.SortLines", "sort", {{Qt::Key_K, kCtrl}, {Qt::Key_S, kCtrl}}, "b\nc\na", 0, 0, "a\nb\nc"},
        {"Edit.ReverseLines", "reverse", {}, "a\nb\nc", 0, 0, "c\nb\na"},
        {"Edit.RemoveDuplicateLines", "remove dupl", {}, "a\nb\na\nb", 0, 0, "a\nb"},
        {"Edit.ShuffleLines", "shuffle", {}, fortyLines.c_str(), 0, 0, nullptr},
        {"Edit.TrimTrailingBlanks", "trim", {{Qt::Key_K, kCtrl}, {Qt::Key_X, kCtrl}}, "a  \nb \t", 0, 7, "a\nb"},
        {"Edit.TrimLeadingBlanks", "trim leading", {}, "  a\n\tb", 0, 6, "a\nb"},
        {"Edit.MakeUpperCase", "upper", {{Qt::Key_U, kCtrlShift}}, "abc def", 0, 3, "ABC def"},
        {"Edit.MakeLowerCase", "lower", {{Qt::Key_U, kCtrl}}, "ABC DEF", 0, 3, "abc DEF"},
        {"Edit.MakeTitleCase", "title case", {}, "hello world", 0, 11, "Hello World"},
        {"Edit.MakeInverseCase", "inverse", {}, "aBc", 0, 3, "AbC"},
        {"Edit.IncreaseLineIndent", "indent", {{Qt::Key_BracketRight, kCtrl}}, "a\nb", 0, 3, "\ta\n\tb"},
        {"Edit.DecreaseLineIndent", "decrease indent", {{Qt::Key_BracketLeft, kCtrl}}, "\ta\n    b", 0, 8, "a\nb"},
        {"Edit.Tabify", "tabify", {}, "        a", 0, 0, "\t\ta"},
        {"Edit.Untabify", "untabify", {}, "\ta", 0, 0, "    a"},
        {"Edit.ConvertTabToSpace", "tab to space", {}, "a\tb", 0, 3, "a   b"},
        {"Edit.ConvertSpaceToTab", "space to tab", {}, "a   b", 0, 5, "a\tb"},
        {"Edit.TransposeCharacters", "transpose char", {{Qt::Key_T, kCtrl}}, "abc", 0, 0, "bac"},
        {"Edit.TransposeWords", "transpose words", {}, "one two", 0, 0, "two one"},
    };
    for (const auto& c : cases) {
        QAction* action = engine->findOrCreateAction(c.action);
        QString path;
        QString shown;
        QAction* entry = entryIn(editMenu, action, &path, &shown);
        ASSERT_NE(entry, nullptr) << c.action << " is in no Edit menu";
        if (!c.keys.empty()) {
            QString units;
            for (const Press& p : c.keys)
                units.append(QChar(KitWindow::keyUnit(p.key, p.modifiers, textOf(p))));
            EXPECT_EQ(engine->keysForAction(action, Tovik::NormalMode), units) << c.action;
            EXPECT_TRUE(shown.contains(QLatin1Char('\t'))) << c.action << ": the menu shows no key";
        }

        QPointer<CommandPalette> palette(openPalette(QStringLiteral(">") + QLatin1String(c.word)));
        ASSERT_FALSE(palette.isNull()) << c.action;
        const QString name = CommandPalette::actionDisplayName(c.action);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !palette || rows(palette).contains(name); }))
            << c.action << " not found by '" << c.word << "'";
        ASSERT_FALSE(palette.isNull()) << c.action;
        closePalette(palette);
        ASSERT_TRUE(edit_->hasFocus());

        edit_->replace(0, edit_->length(), QString::fromUtf8(c.text));
        edit_->setSelection(c.anchor, c.caret);
        engine->updateActionState(action);
        EXPECT_TRUE(action->isEnabled()) << c.action;
        if (c.keys.empty())
            entry->trigger();
        else
            press(c.keys);
        const QString result = edit_->subString(0, -1);
        if (c.expected) {
            EXPECT_EQ(result.toStdString(), c.expected) << c.action << " in " << path.toStdString();
        } else {
            QStringList got = result.split('\n');
            QStringList was = QString::fromUtf8(c.text).split('\n');
            EXPECT_EQ(got.last().toStdString(), was.last().toStdString())
                << c.action << ": the empty line after the final line end moved";
            EXPECT_NE(result.toStdString(), c.text) << c.action << " left the lines in their order";
            got.sort();
            was.sort();
            EXPECT_EQ(got, was) << c.action;
        }
    }
}

// Ctrl+G opens the palette for a line number; the number typed and Return put
// the caret on that line, counted from 1, and a number past the end on the last.
TEST_F(EditorCommandsTest, CtrlGGoesToTheLineTypedInThePalette)
{
    edit_ = openFocused();
    ASSERT_NE(edit_, nullptr);
    ActionEngine* engine = main_->actionEngine();
    QString where;
    EXPECT_NE(entryIn(topMenu(QStringLiteral("&Edit")), engine->findOrCreateAction("Edit.GoToLine"), &where), nullptr);
    edit_->replace(0, edit_->length(), QStringLiteral("one\ntwo\nthree\nfour"));
    edit_->setSelection(0, 0);
    const struct {
        const char* typed;
        qlonglong line;
    } cases[] = {{"3", 2}, {"1", 0}, {"99", 3}};
    for (const auto& c : cases) {
        // Pressed at once after the last palette closed: its Return gave the
        // focus back to the text, so the key reaches the text's key map.
        press({{Qt::Key_G, kCtrl}});
        CommandPalette* palette = shownPalette();
        ASSERT_NE(palette, nullptr) << c.typed;
        QPointer<CommandPalette> guard(palette);
        QTest::keyClicks(palette->filterEdit(), QLatin1String(c.typed));
        const QString row = QStringLiteral("Go to Line %1").arg(c.line + 1);
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return guard && palette->listView()->currentIndex().data().toString() == row; }))
            << c.typed;
        QTest::keyClick(palette->filterEdit(), Qt::Key_Return);
        ASSERT_TRUE(TestSupport::waitUntil([guard] { return guard.isNull() || guard->isHidden(); })) << c.typed;
        EXPECT_EQ(edit_->caretLine(), c.line) << c.typed;
        EXPECT_EQ(edit_->caretPosition(), edit_->lineStart(c.line)) << c.typed;
        EXPECT_TRUE(edit_->hasFocus()) << c.typed;
    }
}

// The palette as a person meets it again and again: opened right after Esc
// closed it, and in the next window once the first has closed, it opens and
// stays open for what is typed; Esc hands the focus straight back to the text.
TEST_F(EditorCommandsTest, ThePaletteOpensAgainAndStaysOpen)
{
    const QString duplicate = CommandPalette::actionDisplayName("Edit.Duplicate");
    for (int round = 0; round < 2; ++round) {
        edit_ = openFocused();
        ASSERT_NE(edit_, nullptr) << round;
        for (int again = 0; again < 2; ++again) {
            main_->actionEngine()->findOrCreateAction("Window.ShowCommandPalette")->trigger();
            QPointer<CommandPalette> palette(shownPalette());
            ASSERT_FALSE(palette.isNull()) << round << again;
            QTest::keyClicks(palette->filterEdit(), QStringLiteral(">dupl"));
            // Every focus hand-back and deletion queued before has run by the
            // time the list answers what was typed.
            EXPECT_TRUE(TestSupport::waitUntil([&] { return !palette || rows(palette).contains(duplicate); }))
                << round << again;
            // A palette closed and waiting for its deletion would go now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(palette.isNull()) << round << again;
            EXPECT_FALSE(palette->isHidden()) << round << again;
            EXPECT_TRUE(palette->filterEdit()->hasFocus()) << round << again;
            QTest::keyClick(palette->filterEdit(), Qt::Key_Escape);
            EXPECT_TRUE(edit_->hasFocus()) << round << again;
        }
        // Opened before the new tab has taken the focus (keys typed ahead).
        ASSERT_NE(window_->openView(QString(), true, QStringLiteral("Last"), nullptr), nullptr) << round;
        main_->actionEngine()->findOrCreateAction("Window.ShowCommandPalette")->trigger();
        QPointer<CommandPalette> ahead(shownPalette());
        ASSERT_FALSE(ahead.isNull()) << round;
        QTest::keyClicks(ahead->filterEdit(), QStringLiteral(">dupl"));
        // Turns of the event loop enough for the tab's queued activation, the
        // focus change it makes and the palette's answer to it.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !ahead || rows(ahead).contains(duplicate); })) << round;
        ASSERT_FALSE(ahead.isNull()) << round;
        EXPECT_TRUE(ahead->filterEdit()->hasFocus()) << round;
        QTest::keyClick(ahead->filterEdit(), Qt::Key_Escape);
        QPointer<MainWindow> first(main_);
        main_->close();
        ASSERT_TRUE(TestSupport::waitUntil([first] { return first.isNull(); }));
        openEditorWindow();
        ASSERT_NE(window_, nullptr);
    }
}

// Ctrl+Shift+P, Esc, Ctrl+Shift+P and a word typed faster than the program
// handles them: the second palette opens on the actions and the word finds
// them there, not in the text. Keys that come that fast reach the program with
// the text of a letter as if Shift were up (X gives "p" with Ctrl+Shift held).
TEST_F(EditorCommandsTest, ThePaletteOpensAgainForKeysTypedAhead)
{
    edit_ = openFocused();
    ASSERT_NE(edit_, nullptr);
    edit_->replace(0, edit_->length(), QStringLiteral("one\ntwo"));
    const QString duplicate = CommandPalette::actionDisplayName("Edit.Duplicate");
    for (int round = 0; round < 2; ++round) {
        typeAhead({{Qt::Key_P, kCtrlShift}, {Qt::Key_Escape, {}}, {Qt::Key_P, kCtrlShift, "p"}, {Qt::Key_D, {}},
                   {Qt::Key_U, {}}, {Qt::Key_P, {}}, {Qt::Key_L, {}}});
        QPointer<CommandPalette> palette(shownPalette());
        ASSERT_FALSE(palette.isNull()) << round;
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !palette || rows(palette).contains(duplicate); })) << round;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(palette.isNull()) << round;
        EXPECT_FALSE(palette->isHidden()) << round;
        EXPECT_EQ(palette->filterEdit()->text(), QStringLiteral(">dupl")) << round;
        EXPECT_TRUE(palette->filterEdit()->hasFocus()) << round;
        EXPECT_EQ(edit_->subString(0, -1), QStringLiteral("one\ntwo")) << round;
        typeAhead({{Qt::Key_Escape, {}}});
        EXPECT_TRUE(palette->isHidden()) << round;
        EXPECT_TRUE(edit_->hasFocus()) << round;
    }
}

// View > Line Numbers shows the number margin left of the fold markers and
// hides it again; it is off as the program ships.
TEST_F(EditorCommandsTest, TheViewMenuShowsAndHidesLineNumbers)
{
    edit_ = openFocused();
    ASSERT_NE(edit_, nullptr);
    edit_->replace(0, edit_->length(), QStringLiteral("a\nb\nc"));
    QAction* toggle = main_->actionEngine()->findOrCreateAction("Editor.ToggleLineNumbers");
    QString where;
    QAction* entry = entryIn(topMenu(QStringLiteral("&View")), toggle, &where);
    ASSERT_NE(entry, nullptr);
    const QPoint left(2, 2);
    const auto marginAtLeft = [this, left] {
        QCoreApplication::processEvents();
        return edit_->marginFromPoint(left);
    };
    EXPECT_FALSE(entry->isChecked());
    EXPECT_EQ(marginAtLeft(), Tovik::MarginFold);
    entry->trigger();
    Q_EMIT topMenu(QStringLiteral("&View"))->aboutToShow();
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(marginAtLeft(), Tovik::MarginNumber);
    entry->trigger();
    EXPECT_EQ(marginAtLeft(), Tovik::MarginFold);
}

} // namespace test_EditorCommandsTest
