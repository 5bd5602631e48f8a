// Keys pressed in the tab of a file, as a person presses them in the program
// as it ships: Enter in a file whose line ends are its own or that has none
// yet.
#include "ShippedEditorWindow.h"

#include "app/Tovik.h"
#include "editor/EditorView.h"
#include "text/widgets/EditorWidget.h"

#include <QTemporaryDir>
#include <QTest>

namespace test_EditorFileKeysTest {

struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

const Press kCtrlEnd{Qt::Key_End, Qt::ControlModifier, QString()};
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
    // widget, through the application's filter and the window's key maps.
    static void press(const std::vector<Press>& presses)
    {
        for (const Press& p : presses) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key(p.key), p.text, p.modifiers);
        }
    }

    QTemporaryDir folder_;
};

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
