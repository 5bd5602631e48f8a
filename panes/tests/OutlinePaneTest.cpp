/*
 * Tests that text from the outline tree reaches the terminal without control characters and
 * without an Enter. The first test checks the text conversion alone; the second opens a Tcp
 * session to a local capture, activates an item in the pane and compares the bytes received.
 */
#include "PanesFixture.h"
#include "SocatCapture.h"

#include "panes/OutlinePane.h"
#include "widgets/TreeView.h"

#include <QStandardItemModel>

namespace test_OutlinePaneTest {

class OutlinePaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        KitClasses::registerPane<OutlinePane>(QStringLiteral("OutlinePane"));
    }
};

// ESC, CR, LF, tab, DEL and U+0085 vanish, while the printable rest of a sequence, such as [2J,
// stays; the two entries are joined by a space.
TEST(OutlineTerminalText, DropsControlCharactersAndLineBreaks)
{
    EXPECT_EQ(OutlinePane::terminalText({QStringLiteral("ls\x1b[2J\r\nrm"), QStringLiteral("a\tb\x7f\u0085c")}),
              QStringLiteral("ls[2Jrm abc"));
}

TEST_F(OutlinePaneTest, PeerActivatingATerminalItemTypesItWithoutControlsOrEnter)
{
    SocatCapture capture;
    ASSERT_TRUE(capture.started);
    const QString uuid = addShellSession([&](Json::Value& session) {
        session["session.protocol"] = "Tcp";
        session["session.target"] = "127.0.0.1";
        session["session.port"] = int(capture.port);
    });
    TerminalView* view = openTab(uuid);
    ASSERT_TRUE(view && TestSupport::waitUntil([view] { return view->canWrite(); }, 60000));
    terminal_->activateView(0);
    terminal_->setPaneVisible(QStringLiteral("OutlinePane"), true);
    auto* pane = qobject_cast<OutlinePane*>(terminal_->findPane(QStringLiteral("OutlinePane")));
    ASSERT_TRUE(pane);
    pane->loadIfPending();
    QCoreApplication::processEvents();
    pane->UpdateKitView();

    QStandardItemModel model;
    auto* item = new QStandardItem(QStringLiteral("echo hi\x1b]0;x\x07\r\ntouch PWNED"));
    item->setData(qulonglong(7) << 32, Qt::UserRole + 7);
    model.appendRow(item);
    pane->tree()->setItemModel(&model);
    const QModelIndex row = pane->tree()->model()->index(0, 0);
    pane->tree()->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Q_EMIT pane->tree()->activated(row);
    // The cleaned text is 22 bytes long, and 44 after execute() has typed it again. The extra spin
    // lets a stray Enter arrive, so that the exact comparison would catch it.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return capture.bytes.size() >= 20; }));
    TestSupport::spin(200);
    EXPECT_EQ(capture.bytes, QByteArray("echo hi]0;xtouch PWNED"));
    // Execute types the same text and leaves the Enter to the user too.
    pane->execute();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return capture.bytes.size() >= 44; }));
    TestSupport::spin(300);
    EXPECT_EQ(capture.bytes, QByteArray("echo hi]0;xtouch PWNEDecho hi]0;xtouch PWNED"));
    // The model lives on the stack and ends before the pane, so the tree has to let go of it
    // first.
    pane->tree()->setItemModel(nullptr);
}

} // namespace test_OutlinePaneTest
