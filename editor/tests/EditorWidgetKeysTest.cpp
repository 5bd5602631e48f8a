// The File and Find keys of the editor's menus where no text has the focus:
// an editor with no file open leaves the focus in its address bar, and the
// keys the menus show act from there as from the text.
#include "ShippedEditorWindow.h"

#include "kit/ActionEngine.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace test_EditorWidgetKeysTest {

class EditorWidgetKeysTest : public ShippedEditorWindow {
protected:
    // The focus in the address bar, as switching to an editor with no file
    // leaves it; with a file open, in the first line edit that shows (a
    // pane's filter), as a click there leaves it.
    void focusNoText()
    {
        window_->gotoAddressBar();
        const auto noText = [this] {
            return QApplication::focusWidget() && window_->isAncestorOf(QApplication::focusWidget()) &&
                   window_->keyModes(true) == Tovik::KeyModes(Tovik::WidgetMode);
        };
        if (!TestSupport::waitUntil(noText, 500)) {
            for (QLineEdit* edit : window_->findChildren<QLineEdit*>()) {
                if (edit->isVisible()) {
                    edit->setFocus();
                    break;
                }
            }
        }
        ASSERT_TRUE(TestSupport::waitUntil(noText));
    }

    static void ctrl(int key)
    {
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(key),
                            QString(QChar(key - Qt::Key_A + 1)), Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
};

TEST_F(EditorWidgetKeysTest, CtrlNCtrlFAndCtrlSActWhereNoTextHasTheFocus)
{
    ASSERT_EQ(window_->currentView(), nullptr);
    // The search pane's own file is not in this window: Ctrl+F is seen to
    // run its action, not to show the pane.
    QVariant pending = QVariantMap();
    EXPECT_TRUE(main_->actionEngine()->handleKeyPress(KitWindow::keyUnit(Qt::Key_F, Qt::ControlModifier, QString()),
                                                      Tovik::WidgetMode, pending))
        << "Ctrl+F is no command here";

    focusNoText();
    ctrl(Qt::Key_N);
    EXPECT_TRUE(TestSupport::waitUntil([this] { return window_->currentView() != nullptr; })) << "Ctrl+N opened no file";

    // A file open and changed, with the keys read as where no text has the focus.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(TestSupport::writeFile(path, "old\n"));
    TextEdit* edit = openFocused(path);
    ASSERT_NE(edit, nullptr);
    edit->replace(0, 3, QStringLiteral("new"));
    EXPECT_TRUE(main_->actionEngine()->handleKeyPress(KitWindow::keyUnit(Qt::Key_S, Qt::ControlModifier, QString()),
                                                      Tovik::WidgetMode, pending));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(path) == "new\n"; })) << "Ctrl+S saved nothing";
}

} // namespace test_EditorWidgetKeysTest
