// Keys pressed in the tab of a file, as a person presses them in the program
// as it ships: while the file still loads, and Enter in a file whose line
// ends are its own or that has none yet.
#include "ShippedEditorWindow.h"

#include "app/Tovik.h"
#include "editor/EditorView.h"
#include "text/widgets/EditorWidget.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace test_EditorFileKeysTest {

struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

const Press kCtrlEnd{Qt::Key_End, Qt::ControlModifier, QString()};
const Press kCtrlS{Qt::Key_S, Qt::ControlModifier, QString()};
const Press kEnter{Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")};
Press typed(char c) { return {Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QLatin1Char(c))}; }

class EditorFileKeysTest : public ShippedEditorWindow {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder_.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return path;
    }

    // Each press goes where the window system would send it: to the focused
    // widget, through the application's filter and the window's key maps. No
    // event loop runs between them.
    static void press(const std::vector<Press>& presses)
    {
        for (const Press& p : presses) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(p.key), p.text, p.modifiers);
        }
    }

    // The huge file in a focused tab whose load is still under way: one pass
    // of the event loop takes at most the chunks queued before it, and the
    // reader runs at most two chunks ahead.
    EditorView* openFocusedWhileLoading(const QString& path)
    {
        KitView* view = window_->openView(path, true, QStringLiteral("Last"), nullptr);
        auto* edit = view ? qobject_cast<EditorView*>(view->widget()) : nullptr;
        if (!edit)
            return nullptr;
        edit->edit()->setFocus();
        while (edit->length() == 0 || !edit->edit()->hasFocus())
            QCoreApplication::processEvents();
        return edit->isLoaded() ? nullptr : edit;
    }

    QTemporaryDir folder_;
};

// A file still loading shows what has arrived, the caret at its end: Ctrl+End
// and a letter pressed then wait for the whole file and put the letter at its
// end, not in its middle.
TEST_F(EditorFileKeysTest, KeysPressedWhileAFileLoadsWaitForItsEnd)
{
    const QByteArray text = QByteArray("static int counter = 0;\n").repeated(16 << 16); // 24 MiB: huge
    EditorView* edit = openFocusedWhileLoading(write("big.c", text));
    ASSERT_NE(edit, nullptr);
    ASSERT_LT(edit->length(), int64_t(text.size()));
    press({kCtrlEnd, typed('x')});
    ASSERT_TRUE(TestSupport::waitUntil([edit] { return edit->isLoaded(); }, 120000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return edit->length() == text.size() + 1; }));
    EXPECT_EQ(edit->subData(text.size() - 3, text.size() + 1), QByteArray("0;\nx"));
    EXPECT_EQ(edit->caretPosition(), text.size() + 1);
}

// A shortcut pressed behind letters still waiting for the load acts after
// them: Ctrl+S saves the file with the letters typed before it.
TEST_F(EditorFileKeysTest, AShortcutPressedWhileAFileLoadsActsAfterTheKeysBeforeIt)
{
    const QByteArray text = QByteArray("static int counter = 0;\n").repeated(16 << 16); // 24 MiB: huge
    const QString path = write("saved.c", text);
    EditorView* edit = openFocusedWhileLoading(path);
    ASSERT_NE(edit, nullptr);
    press({kCtrlEnd, typed('x'), typed('y'), kCtrlS});
    ASSERT_TRUE(TestSupport::waitUntil([edit] { return edit->isLoaded(); }, 120000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return edit->length() == text.size() + 2; }));
    const bool saved = TestSupport::waitUntil([&] { return QFileInfo(path).size() == text.size() + 2; }, 60000);
    EXPECT_TRUE(saved) << "size on disk " << QFileInfo(path).size();
    EXPECT_EQ(TestSupport::readFile(path).right(5), QByteArray("0;\nxy"));
}

// Enter puts in the line end the file already has, found however long its
// first line is; a file without one gets this system's (LF), unless the user
// chose another.
TEST_F(EditorFileKeysTest, EnterWritesTheFilesLineEndOrTheSystemsWhereItHasNone)
{
    const QByteArray longLine(1600000, 'x'); // longer than the first chunk read
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray saved;
        Tovik::Eol eol;
    } cases[] = {
        {"hello.txt", "hello", "hello\nw", Tovik::LF},
        {"crlf.txt", "a\r\nb", "a\r\nb\r\nw", Tovik::CRLF},
        {"long.txt", longLine + "\nend", longLine + "\nend\nw", Tovik::LF},
        {"longnone.txt", longLine, longLine + "\nw", Tovik::LF},
    };
    for (const auto& c : cases) {
        const QString path = write(c.name, c.bytes);
        auto* edit = qobject_cast<EditorView*>(openFocused(path));
        ASSERT_NE(edit, nullptr) << c.name;
        press({kCtrlEnd, kEnter, typed('w')});
        EXPECT_EQ(edit->eol(), c.eol) << c.name;
        EXPECT_EQ(edit->save(), path) << c.name;
        EXPECT_TRUE(TestSupport::readFile(path) == c.saved) << c.name;
    }

    profile_.writeUser("user.config", R"({"editor.text.eol": 3})");
    profile_.reload();
    const QString path = write("chosen.txt", "hello");
    auto* edit = qobject_cast<EditorView*>(openFocused(path));
    ASSERT_NE(edit, nullptr);
    press({kCtrlEnd, kEnter, typed('w')});
    EXPECT_EQ(edit->eol(), Tovik::CRLF);
    EXPECT_EQ(edit->subData(0, edit->length()), QByteArray("hello\r\nw"));
}

} // namespace test_EditorFileKeysTest
