// The editing and caret keys of an editor tab, pressed as a person presses
// them: each key goes to the focused editor widget, through the window's key
// maps as the program ships them, and changes the text or the caret. A
// terminal's keys are not taken by these bindings: they go to its host.
#include "ShippedEditorWindow.h"

#include "kit/ActionEngine.h"
#include "kit/KitWindow.h"
#include "text/widgets/EditorWidget.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <string>
#include <vector>

namespace test_EditorKeysTest {

// One key event as press() sends it. The text is kept apart from the key code because the receiver
// is given both and nothing works one out from the other, so a Press built by hand has to carry
// the text that should arrive with the key.
struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// Holds for 'a' to 'z' only, because the key code is counted from 'a': typed('c') is Key_A + 2,
// which is Key_C, with the text "c". Any other character would get a code that doesn't match its
// text.
Press typed(char c) { return {Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QLatin1Char(c))}; }

// The text that comes with a key on X: a control character for Ctrl with a
// letter, none for the keys that move.
Press key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if ((modifiers & Qt::ControlModifier) && code >= Qt::Key_A && code <= Qt::Key_Z)
        return {code, modifiers, QString(QChar(code - Qt::Key_A + 1))};
    // Modifiers play no part from here on: Shift+Return still carries "\r" and Ctrl+Backspace
    // "\b". A letter without Ctrl would reach the default branch and come with no text, so plain
    // letters are made with typed().
    switch (code) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {code, modifiers, QStringLiteral("\r")};
    case Qt::Key_Backspace:
        return {code, modifiers, QStringLiteral("\b")};
    case Qt::Key_Delete:
        return {code, modifiers, QStringLiteral("\x7f")};
    case Qt::Key_Escape:
        return {code, modifiers, QStringLiteral("\x1b")};
    default:
        return {code, modifiers, QString()};
    }
}

const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

class EditorKeysTest : public ShippedEditorWindow {
protected:
    void SetUp() override
    {
        ShippedEditorWindow::SetUp();
        edit_ = openFocused();
        // A fatal failure in SetUp keeps the test body from running, so the tests use edit_
        // without checking it again.
        ASSERT_NE(edit_, nullptr);
    }

    // Each press goes where the window system would send it: to the focused widget.
    void press(const std::vector<Press>& presses)
    {
        for (const Press& p : presses) {
            // Looked up anew for each press, since the key before may have moved the focus. The
            // assertion below leaves only press(), not the test that called it.
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(p.key), p.text, p.modifiers);
        }
        // Runs once, after the last key, so that work the keys have queued is done before the
        // caller looks at the text or the caret.
        QCoreApplication::processEvents();
    }

    // Puts a case's starting state into the tab that is already open. The selection is set after
    // the text because its offsets count in the new text: in "ab\ncd", 3 is just before the c.
    // Equal anchor and caret mean a bare caret.
    void setText(const char* text, qlonglong anchor, qlonglong caret)
    {
        edit_->replace(0, edit_->length(), QString::fromUtf8(text));
        edit_->setSelection(anchor, caret);
    }

    // Asks the action engine directly whether it takes the key in the given modes, without sending
    // an event to a widget. The pending state starts as an empty map on each call and is dropped
    // on return, so the first half of a two-key sequence can't carry over into the next question.
    bool taken(int code, Qt::KeyboardModifiers modifiers, Tovik::KeyModes modes)
    {
        QVariant pending = QVariantMap();
        return main_->actionEngine()->handleKeyPress(KitWindow::keyUnit(code, modifiers, QString()), modes, pending);
    }

    TextEdit* edit_ = nullptr;
};

TEST_F(EditorKeysTest, EditingAndCaretKeysChangeTheTextAndTheCaret)
{
    // Each row is a start state, the keys and the end state. In the first row x, Return and y give
    // "x\ny" with the caret at 3, Left moves it to 2, and z goes in there: "x\nzy", caret 3.
    const struct {
        const char* name;
        const char* text;
        qlonglong anchor;
        qlonglong caret;
        // Pressed in one go, so later keys build on earlier ones. Cutting the a of "abc" leaves
        // "bc", End moves to 2, and pasting gives "bca" with the caret at 3.
        std::vector<Press> keys;
        const char* expected;
        // Anchor and caret are checked apart because together they give the direction of a
        // selection: Shift+Home from 5 in "ab\ncd" leaves the anchor at 5 and the caret at 3. When
        // the two are equal, nothing is selected.
        qlonglong expectedAnchor;
        qlonglong expectedCaret;
    } cases[] = {
        {"typing with Return and Left", "", 0, 0,
         {typed('x'), key(Qt::Key_Return), typed('y'), key(Qt::Key_Left), typed('z')}, "x\nzy", 3, 3},
        {"keypad Enter", "ab", 1, 1, {key(Qt::Key_Enter, Qt::KeypadModifier)}, "a\nb", 2, 2},
        {"Backspace", "abc", 2, 2, {key(Qt::Key_Backspace)}, "ac", 1, 1},
        {"Backspace joins lines", "ab\ncd", 3, 3, {key(Qt::Key_Backspace)}, "abcd", 2, 2},
        {"Delete", "abc", 1, 1, {key(Qt::Key_Delete)}, "ac", 1, 1},
        {"Delete takes the selection", "abcd", 1, 3, {key(Qt::Key_Delete)}, "ad", 1, 1},
        {"Right and Up", "ab\ncd", 0, 0, {key(Qt::Key_Down), key(Qt::Key_Right), key(Qt::Key_Up)}, "ab\ncd", 1, 1},
        {"Home goes to the text first, then to the line's start", "  ab", 4, 4, {key(Qt::Key_Home)}, "  ab", 2, 2},
        {"Home twice", "  ab", 4, 4, {key(Qt::Key_Home), key(Qt::Key_Home)}, "  ab", 0, 0},
        {"End", "ab\ncd", 3, 3, {key(Qt::Key_End)}, "ab\ncd", 5, 5},
        {"Ctrl+Home", "ab\ncd", 4, 4, {key(Qt::Key_Home, kCtrl)}, "ab\ncd", 0, 0},
        {"Ctrl+End", "ab\ncd", 1, 1, {key(Qt::Key_End, kCtrl)}, "ab\ncd", 5, 5},
        {"PageDown", "a\nb\nc", 0, 0, {key(Qt::Key_PageDown)}, "a\nb\nc", 4, 4},
        {"PageUp", "a\nb\nc", 4, 4, {key(Qt::Key_PageUp)}, "a\nb\nc", 0, 0},
        {"Ctrl+Left", "foo bar", 7, 7, {key(Qt::Key_Left, kCtrl)}, "foo bar", 4, 4},
        {"Ctrl+Right", "foo bar", 0, 0, {key(Qt::Key_Right, kCtrl)}, "foo bar", 4, 4},
        {"Shift+Home selects", "ab\ncd", 5, 5, {key(Qt::Key_Home, kShift)}, "ab\ncd", 5, 3},
        {"Shift+End", "ab\ncd", 3, 3, {key(Qt::Key_End, kShift)}, "ab\ncd", 3, 5},
        {"Shift+Left and Shift+Right", "abc", 1, 1,
         {key(Qt::Key_Right, kShift), key(Qt::Key_Right, kShift), key(Qt::Key_Left, kShift)}, "abc", 1, 2},
        {"Shift+Down and Shift+Up", "ab\ncd\nef", 1, 1,
         {key(Qt::Key_Down, kShift), key(Qt::Key_Down, kShift), key(Qt::Key_Up, kShift)}, "ab\ncd\nef", 1, 4},
        {"Shift+PageDown", "a\nb\nc", 0, 0, {key(Qt::Key_PageDown, kShift)}, "a\nb\nc", 0, 4},
        {"Shift+PageUp", "a\nb\nc", 4, 4, {key(Qt::Key_PageUp, kShift)}, "a\nb\nc", 4, 0},
        {"Ctrl+Shift+Home", "ab\ncd", 4, 4, {key(Qt::Key_Home, kCtrlShift)}, "ab\ncd", 4, 0},
        {"Ctrl+Shift+End", "ab\ncd", 1, 1, {key(Qt::Key_End, kCtrlShift)}, "ab\ncd", 1, 5},
        {"Ctrl+Shift+Left", "foo bar", 7, 7, {key(Qt::Key_Left, kCtrlShift)}, "foo bar", 7, 4},
        {"Ctrl+Shift+Right", "foo bar", 0, 0, {key(Qt::Key_Right, kCtrlShift)}, "foo bar", 0, 4},
        {"Ctrl+Backspace", "foo bar", 7, 7, {key(Qt::Key_Backspace, kCtrl)}, "foo ", 4, 4},
        {"Ctrl+Delete", "foo bar", 4, 4, {key(Qt::Key_Delete, kCtrl)}, "foo ", 4, 4},
        {"Ctrl+A", "ab\ncd", 1, 1, {key(Qt::Key_A, kCtrl)}, "ab\ncd", 0, 5},
        {"Escape drops the selection", "abc", 0, 3, {key(Qt::Key_Escape)}, "abc", 3, 3},
        {"Insert switches overtype on and off", "abc", 0, 0,
         {key(Qt::Key_Insert), typed('x'), key(Qt::Key_Insert), typed('y')}, "xybc", 2, 2},
        {"Ctrl+X and Ctrl+V", "abc", 0, 1, {key(Qt::Key_X, kCtrl), key(Qt::Key_End), key(Qt::Key_V, kCtrl)}, "bca",
         3, 3},
        {"Ctrl+C", "abc", 1, 3, {key(Qt::Key_C, kCtrl), key(Qt::Key_Home), key(Qt::Key_V, kCtrl)}, "bcabc", 2, 2},
        {"Shift+Delete and Shift+Insert", "abc", 0, 1,
         {key(Qt::Key_Delete, kShift), key(Qt::Key_End), key(Qt::Key_Insert, kShift)}, "bca", 3, 3},
        {"Ctrl+Insert", "abc", 1, 3, {key(Qt::Key_Insert, kCtrl), key(Qt::Key_Home), key(Qt::Key_Insert, kShift)},
         "bcabc", 2, 2},
        {"Shift+Return and Shift+Backspace", "ab", 1, 1,
         {key(Qt::Key_Return, kShift), key(Qt::Key_Return, kShift), key(Qt::Key_Backspace, kShift)}, "a\nb", 2, 2},
        {"Ctrl+Z", "", 0, 0, {typed('a'), key(Qt::Key_Return), typed('b'), key(Qt::Key_Z, kCtrl)}, "a\n", 2, 2},
        {"Ctrl+Y and Ctrl+Shift+Z", "", 0, 0,
         {typed('a'), key(Qt::Key_Backspace), key(Qt::Key_Z, kCtrl), key(Qt::Key_Y, kCtrl), key(Qt::Key_Z, kCtrl),
          key(Qt::Key_Z, kCtrlShift)},
         "", 0, 0},
    };
    // All rows share one tab, and setText() resets only the text and the selection. A row that
    // changes other state has to put it back, as the overtype row does with its second Insert, and
    // a row that pastes has to cut or copy first.
    for (const auto& c : cases) {
        setText(c.text, c.anchor, c.caret);
        press(c.keys);
        EXPECT_EQ(edit_->subString(0, -1).toStdString(), c.expected) << c.name;
        EXPECT_EQ(edit_->selectionAnchorP(), c.expectedAnchor) << c.name;
        EXPECT_EQ(edit_->caretPosition(), c.expectedCaret) << c.name;
    }
}

// The Edit menu of an editor tab, as it opens: the keys of the editor's key
// mode after each entry, and Undo and Redo only when there is something to
// undo or redo.
TEST_F(EditorKeysTest, TheEditMenuShowsTheEditorsKeysAndWhatCanBeUndone)
{
    QMenu* menu = nullptr;
    for (QMenuBar* bar : window_->findChildren<QMenuBar*>()) {
        for (QAction* entry : bar->actions()) {
            // An entry of a menu bar may have no menu, so that is tested first. The title is
            // compared with its mnemonic mark, the "&".
            if (entry->menu() && entry->text() == QLatin1String("&Edit"))
                menu = entry->menu();
        }
    }
    ASSERT_NE(menu, nullptr);
    // Emits the menu's signals by hand instead of showing it, and reads the entries between the
    // two, while the menu counts as open. A disabled entry is marked " (off)", so one string
    // comparison covers its name, its key and its state.
    const auto open = [menu] {
        Q_EMIT menu->aboutToShow();
        QStringList entries;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                entries.append(action->text() + (action->isEnabled() ? "" : " (off)"));
        }
        Q_EMIT menu->aboutToHide();
        // Only the first six entries, separators not counted, so commands further down can change
        // without touching this test.
        return entries.mid(0, 6);
    };
    EXPECT_EQ(open(), (QStringList{"&Undo\tCtrl+Z (off)", "&Redo\tCtrl+Shift+Z (off)", "Cu&t\tCtrl+X",
                                   "&Copy\tCtrl+C", "&Paste\tCtrl+V", "Select &All\tCtrl+A"}));
    // One typed letter gives Undo something to take back while Redo stays off; undoing it then
    // turns the two round.
    press({typed('a')});
    EXPECT_EQ(open().mid(0, 2), (QStringList{"&Undo\tCtrl+Z", "&Redo\tCtrl+Shift+Z (off)"}));
    press({key(Qt::Key_Z, kCtrl)});
    EXPECT_EQ(open().mid(0, 2), (QStringList{"&Undo\tCtrl+Z (off)", "&Redo\tCtrl+Shift+Z"}));
    edit_->setReadOnly(true);
    // Index 2 is Cut, because open() leaves separators out.
    EXPECT_EQ(open().at(2), "Cu&t\tCtrl+X (off)");
    edit_->setReadOnly(false);
}

// Enter and Escape are left to others where they do nothing in the view: a
// read-only view's pane takes Enter, and a pane takes Escape to close.
TEST_F(EditorKeysTest, EnterAndEscapeAreLeftToOthersWhereTheViewHasNoUseForThem)
{
    // A bare caret with no selection, so Escape has nothing to drop.
    setText("abc", 1, 1);
    EXPECT_FALSE(taken(Qt::Key_Escape, Qt::NoModifier, Tovik::NormalMode)) << "nothing to cancel";
    EXPECT_TRUE(taken(Qt::Key_Return, Qt::NoModifier, Tovik::NormalMode));
    // The same key in the same mode is now refused, so the answer depends on the state of the view
    // and not on the key mode alone.
    edit_->setReadOnly(true);
    EXPECT_FALSE(taken(Qt::Key_Return, Qt::NoModifier, Tovik::NormalMode));
    EXPECT_TRUE(taken(Qt::Key_Left, Qt::NoModifier, Tovik::NormalMode)) << "the caret still moves";
    edit_->setReadOnly(false);
}

// The fold and format keys are bound to the units of the keys as X reports
// them: Shift turns [ into {, Ctrl turns a letter into a control character.
TEST_F(EditorKeysTest, FoldAndFormatKeysAreBoundAsTheKeyboardSendsThem)
{
    // The first row is built by hand because key() would give the brace no text. Its text is the
    // control character of [: 0x5b with only the low five bits kept is 0x1b.
    const struct {
        const char* action;
        std::vector<Press> keys;
    } cases[] = {
        {"Edit.ToggleFold", {{Qt::Key_BraceLeft, kCtrlShift, QStringLiteral("\x1b")}}},
        {"Edit.AutoFormat", {key(Qt::Key_I, kCtrlShift)}},
        {"Edit.FoldAll", {key(Qt::Key_K, kCtrl), key(Qt::Key_0, kCtrl)}},
        {"Edit.UnfoldAll", {key(Qt::Key_K, kCtrl), key(Qt::Key_J, kCtrl)}},
    };
    ActionEngine* engine = main_->actionEngine();
    for (const auto& c : cases) {
        // One unit for each press, in order, so Ctrl+K then Ctrl+J makes a string of two. It is
        // compared whole: a binding with only one of the keys, or with both swapped, doesn't
        // match.
        QString units;
        for (const Press& p : c.keys)
            units.append(QChar(KitWindow::keyUnit(p.key, p.modifiers, p.text)));
        EXPECT_EQ(engine->keysForAction(engine->findOrCreateAction(c.action), Tovik::NormalMode), units) << c.action;
        // The same actions must have no key in the remote mode, where a key belongs to the
        // terminal's host.
        EXPECT_TRUE(engine->keysForAction(engine->findOrCreateAction(c.action), Tovik::RemoteMode).isEmpty())
            << c.action;
    }
}

// A terminal view's key mode is remote or local: its keys go to the host
// (Shift+Insert stays its paste key).
TEST_F(EditorKeysTest, NoneOfTheEditingKeysIsTakenFromATerminal)
{
    // No text is listed, since taken() makes its key units from the code and the modifiers alone.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {Qt::Key_Return, {}},      {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}},    {Qt::Key_Left, {}},
        {Qt::Key_Right, {}},       {Qt::Key_Up, {}},        {Qt::Key_Down, {}},      {Qt::Key_Home, {}},
        {Qt::Key_End, {}},         {Qt::Key_PageUp, {}},    {Qt::Key_PageDown, {}},  {Qt::Key_Escape, {}},
        {Qt::Key_Insert, {}},      {Qt::Key_Left, kCtrl},   {Qt::Key_Right, kCtrl},  {Qt::Key_Backspace, kCtrl},
        {Qt::Key_Delete, kCtrl},   {Qt::Key_Home, kShift},  {Qt::Key_End, kShift},   {Qt::Key_Left, kShift},
        {Qt::Key_A, kCtrl},        {Qt::Key_X, kCtrl},      {Qt::Key_C, kCtrl},      {Qt::Key_V, kCtrl},
        {Qt::Key_Z, kCtrl},        {Qt::Key_Y, kCtrl},      {Qt::Key_Home, kCtrl},   {Qt::Key_End, kCtrl},
        {Qt::Key_Return, kShift},  {Qt::Key_Delete, kShift}, {Qt::Key_Insert, kCtrl},
    };
    // Each mode is asked on its own, so a binding in just one of them is still found, and the
    // message names the mode. Key codes are printed in hexadecimal, as Qt defines them: Key_Left
    // is 0x01000012.
    for (const Tovik::KeyMode mode : {Tovik::RemoteMode, Tovik::LocalMode}) {
        for (const auto& k : keys)
            EXPECT_FALSE(taken(k.key, k.modifiers, mode)) << mode << " " << std::hex << k.key << " " << k.modifiers;
    }
}

} // namespace test_EditorKeysTest
