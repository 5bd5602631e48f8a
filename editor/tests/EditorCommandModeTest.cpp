// Command mode of an editor tab with the key maps as the program ships them,
// once a person has turned it on: Esc enters it, the vi keys move the caret
// and edit lines, and a key that is no command types nothing.
#include "ShippedEditorWindow.h"

#include "kit/ActionEngine.h"

#include <QInputMethodEvent>
#include <QTest>

namespace test_EditorCommandModeTest {

// Opens a focused editor with command mode allowed and sends it key events. Tests go through the
// focused widget, as real typing does, and then read text, caret and key mode back from edit_.
class EditorCommandModeTest : public ShippedEditorWindow {
protected:
    void SetUp() override
    {
        ShippedEditorWindow::SetUp();
        // The base set-up must run first, since it provides main_; the option is then turned on
        // before the editor is opened.
        main_->setOption("editor.commandModeEnabled", true);
        edit_ = openFocused();
        ASSERT_NE(edit_, nullptr);
    }

    // Each character is typed as X reports it; a control character other
    // than Return and Tab is Ctrl with its letter.
    void type(const char* keys)
    {
        // The focus is looked up again for every character, because a key may move it and the next
        // one must follow.
        for (const char* k = keys; *k; ++k) {
            QWidget* target = QApplication::focusWidget();
            // A fatal assertion in a helper leaves only the helper; the calling test goes on with
            // the keys that were not sent.
            ASSERT_NE(target, nullptr);
            const char c = *k;
            // Return and Tab are themselves codes below 27, so they have to be picked out before
            // the Ctrl branch, which would send them as Ctrl+M and Ctrl+I.
            if (c == '\r' || c == '\t') {
                QTest::sendKeyEvent(QTest::Click, target, c == '\r' ? Qt::Key_Return : Qt::Key_Tab, QString(QLatin1Char(c)),
                                    Qt::NoModifier);
            } else if (c > 0 && c < 27) {
                // Code 1 stands for Ctrl+A, so \x12, which is 18, becomes Key_A + 17, that is
                // Ctrl+R, the redo key in the table below.
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key(Qt::Key_A + c - 1), QString(QChar(c)),
                                    Qt::ControlModifier);
            } else if (c == 27) {
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_Escape, QStringLiteral("\x1b"), Qt::NoModifier);
            } else {
                const QChar ch = QLatin1Char(c);
                // Qt numbers letter keys by their capitals, so g and G share Key_G and differ in
                // text and Shift. Other printable ASCII characters have their own code as key
                // code, so $ is sent as 36.
                const int code = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A') : ch.unicode();
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key(code), QString(ch),
                                    ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
            }
        }
        QCoreApplication::processEvents();
    }

    TextEdit* edit_ = nullptr;
};

TEST_F(EditorCommandModeTest, ViKeysMoveAndEditAsViDoesAndTypeNothing)
{
    // A caret of -1 means the position is not checked. Positions count UTF-16 units from the start
    // of the text: in jdd, j reaches line two, dd takes it away, and the caret lands at 4, the
    // start of three. Counts too large stop at what is there, so 9Gx edits the last line and 9xp
    // on abc from 1 cuts only bc. In ddxp the x replaces the cut line, so p puts back a character
    // within the line.
    const struct {
        const char* keys; // typed after Esc
        const char* text;
        qlonglong caret;
        const char* expected;
        qlonglong expectedCaret;
    } cases[] = {
        {"jdd", "one\ntwo\nthree", 0, "one\nthree", 4},
        {"jddu", "one\ntwo\nthree", 0, "one\ntwo\nthree", -1},
        {"jddu\x12", "one\ntwo\nthree", 0, "one\nthree", -1},
        {"Gx", "one\ntwo\nthree", 0, "one\ntwo\nhree", 8},
        {"2dd", "a\nb\nc", 0, "c", 0},
        {"2ddp", "a\nb\nc", 0, "c\na\nb", 2},
        {"5Gx", "1\n2\n3\n4\n5x\n6", 0, "1\n2\n3\n4\nx\n6", 8},
        {"2Gx", "one\ntwo\nthree", 0, "one\nwo\nthree", 4},
        {"9Gx", "one\ntwo", 0, "one\nwo", 4},
        {"3yyGp", "a\nb\nc\nd", 0, "a\nb\nc\nd\na\nb\nc", 8},
        {"9yyp", "a\nb", 0, "a\na\nb\nb", 2},
        {"ggx", "one\ntwo", 5, "ne\ntwo", 0},
        {"lx", "one", 0, "oe", 1},
        {"3x", "abcdef", 0, "def", 0},
        {"xp", "abc", 0, "bac", 1},
        {"lxp", "abc", 0, "acb", 2},
        {"xjp", "ab\ncd", 0, "b\ncad", 3},
        {"ddxp", "a\nbc", 0, "cb", 1},
        {"hh", "abc", 2, "abc", 0},
        {"jk", "ab\ncd", 1, "ab\ncd", 1},
        {"w", "one two", 0, "one two", 4},
        {"2w", "a b c", 0, "a b c", 4},
        {"e", "one two", 0, "one two", 3},
        {"b", "one two", 5, "one two", 4},
        {"$", "one two\nx", 0, "one two\nx", 6},
        {"$", "a\xC3\xA9\nb", 0, "a\xC3\xA9\nb", 1},
        {"$", "\nab", 0, "\nab", 0},
        {"$x", "one two", 0, "one tw", 5},
        {"$xx", "a\xC3\xA9" "b", 0, "a", 0},
        {"3xp", "abcdef", 0, "dabcef", 3},
        {"3xu", "abcdef", 0, "abcdef", -1},
        {"9xp", "abc\nd", 1, "abc\nd", 2},
        {"$0", "one two", 2, "one two", 0},
        {"yyp", "one\ntwo", 0, "one\none\ntwo", 4},
        {"ddp", "a\nb\nc", 0, "b\na\nc", 2},
        {"yyGp", "a\nb\nc", 0, "a\nb\nc\na", 6},
        {"qQrsTvzq!;", "hello", 0, "hello", 0},
        {"5q", "hello", 0, "hello", 0},
        {"\r\t", "ab", 1, "ab", 1},
    };
    for (const auto& c : cases) {
        // Every case starts from normal mode, since the previous one ended in command mode and the
        // Esc below must be what enters it.
        edit_->setKeyMode(Tovik::NormalMode);
        edit_->replace(0, edit_->length(), QString::fromUtf8(c.text));
        // Set after the text is replaced, as the position refers to the new text.
        edit_->setSelection(c.caret, c.caret);
        type("\x1b");
        ASSERT_EQ(edit_->keyMode(), Tovik::CommandMode) << c.keys;
        type(c.keys);
        EXPECT_EQ(edit_->subString(0, -1).toStdString(), c.expected) << c.keys;
        if (c.expectedCaret >= 0) {
            EXPECT_EQ(edit_->caretPosition(), c.expectedCaret) << c.keys;
        }
        // No command in the table may leave the mode, not even the unbound keys or a lone count
        // such as 5q.
        EXPECT_EQ(edit_->keyMode(), Tovik::CommandMode) << c.keys;
    }
}

// Letters of other scripts and an input method's text are no commands
// either: they type nothing while the mode lasts.
TEST_F(EditorCommandModeTest, TextBeyondTheKeyMapsCharactersTypesNothing)
{
    edit_->replace(0, edit_->length(), QStringLiteral("one"));
    edit_->setSelection(1, 1);
    type("\x1b");
    ASSERT_EQ(edit_->keyMode(), Tovik::CommandMode);
    const struct {
        int key;
        const char* text;
    } keys[] = {{0x0416, "\xD0\xB6"}, {0x20AC, "\xE2\x82\xAC"}, {Qt::Key_Eacute, "\xC3\xA9"}};
    for (const auto& k : keys) {
        // Sent directly because type() takes one byte at a time and would break these UTF-8
        // characters into separate keys.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(k.key), QString::fromUtf8(k.text),
                            Qt::NoModifier);
        EXPECT_EQ(edit_->subString(0, -1), QStringLiteral("one")) << k.text;
    }
    // Committed text comes as an input method event and not as a key press, so turning away
    // unbound keys alone would not keep it out.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
    QCoreApplication::sendEvent(QApplication::focusWidget(), &commit);
    EXPECT_EQ(edit_->subString(0, -1), QStringLiteral("one"));
    EXPECT_EQ(edit_->keyMode(), Tovik::CommandMode);
}

// The search keys run the window's search: / opens it, n and N go on.
TEST_F(EditorCommandModeTest, SlashAndNAreTheSearchKeys)
{
    ActionEngine* engine = main_->actionEngine();
    const struct {
        const char* action;
        const char* keys;
    } cases[] = {{"Edit.Find", "/"}, {"Edit.FindNext", "n"}, {"Edit.FindPrevious", "N"}, {"Editor.Undo", "u"}};
    // Asks for the bindings of command mode only and presses nothing. The comparison is
    // case-sensitive, which is what tells n from N.
    for (const auto& c : cases)
        EXPECT_EQ(engine->keysForAction(engine->findOrCreateAction(c.action), Tovik::CommandMode),
                  QString::fromLatin1(c.keys))
            << c.action;
}

} // namespace test_EditorCommandModeTest
