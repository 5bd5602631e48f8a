/*
 * Drives a ShellPane inside the fixture's terminal window and checks which sessions it opens, what
 * its new-session menu lists and whose text settings its terminal reads. SetUp registers the pane
 * and pins SHELL, so the first tab does not depend on the machine. The tests store their sessions
 * before they call showPane, because the pane starts its first shell as it loads. Menus are
 * compared as flat lists of indented text.
 */
#include "PanesFixture.h"

#include "panes/ShellPane.h"
#include "terminal/view/TerminalWidget.h"
#include "text/widgets/TextView.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QMenu>
#include <QStackedWidget>

namespace test_ShellPaneTest {

class ShellPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        KitClasses::registerPane<ShellPane>(QStringLiteral("ShellPane"));
        // The environment belongs to the whole process, so the old value is kept for TearDown to
        // put back.
        previousShell_ = qgetenv("SHELL");
        qputenv("SHELL", "/bin/sh");
    }
    void TearDown() override
    {
        qputenv("SHELL", previousShell_);
        PanesFixture::TearDown();
    }

    // Loads the pane at once instead of waiting for its deferred load, so a test can count
    // commanders right after the call. Null when the window finds no such pane or one of another
    // class.
    ShellPane* showPane()
    {
        terminal_->setPaneVisible(QStringLiteral("ShellPane"), true);
        auto* pane = qobject_cast<ShellPane*>(terminal_->findPane(QStringLiteral("ShellPane")));
        if (pane)
            pane->loadIfPending();
        return pane;
    }

    // Walks the menu depth first; each return from a submenu adds two spaces. "web" in "Servers"
    // under "&All Sessions" comes out with four.
    static QStringList texts(QMenu* menu)
    {
        QStringList lines;
        for (QAction* action : menu->actions()) {
            lines.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->menu() && action->menu() != menu) {
                emit action->menu()->aboutToShow(); // a submenu is filled as it opens
                for (const QString& line : texts(action->menu()))
                    lines.append(QStringLiteral("  ") + line);
            }
        }
        return lines;
    }

    QByteArray previousShell_;
};

TEST_F(ShellPaneTest, StartsWithTheUsersShellAndOpensStoredSessionsOnly)
{
    addShellSession(); // labelled "sh", like $SHELL
    const QString other = addSession(QStringLiteral("other"), QString());
    ShellPane* pane = showPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->commanderCount(), 1);
    EXPECT_EQ(pane->tabs()->tabBar()->tabTitle(0), QStringLiteral("sh"));
    // An unknown uuid yields -1 and adds no tab, which is why the count below is 2 and not 3.
    EXPECT_EQ(pane->addCommander(QStringLiteral("no-such-uuid")), -1);
    EXPECT_EQ(pane->addCommander(other), 1);
    EXPECT_EQ(pane->tabs()->currentIndex(), 1);
    EXPECT_EQ(pane->commanderCount(), 2);
}

TEST_F(ShellPaneTest, TheNewSessionMenuListsGroupsAndTheShellSessions)
{
    addSession(QStringLiteral("web"), QStringLiteral("Servers"));
    addSession(QStringLiteral("bash"), QStringLiteral("Shell sessions"));
    addSession(QStringLiteral("loose"), QString());
    addSession(QStringLiteral("<b>x</b> & co"), QStringLiteral("Imported>R&D"));
    ShellPane* pane = showPane();
    ASSERT_TRUE(pane);
    std::unique_ptr<QMenu> menu(pane->newSessionMenu());
    const QStringList lines = texts(menu.get());
    EXPECT_EQ(lines.value(0), QStringLiteral("New Session"));
    EXPECT_EQ(lines.value(1), QStringLiteral("&All Sessions"));
    EXPECT_TRUE(lines.contains(QStringLiteral("  Servers")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    web")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  loose")));
    // An "&" of the user's own text is shown, not taken as a mnemonic.
    EXPECT_TRUE(lines.contains(QStringLiteral("  Imported>R&&D")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    <b>x</b> && co")));
    // Searched for, since its position depends on the sessions listed before it; the shell session
    // must follow directly, without indent.
    const int label = lines.indexOf(QStringLiteral("Shell Sessions"));
    ASSERT_GE(label, 0);
    EXPECT_EQ(lines.value(label + 1), QStringLiteral("bash"));
}

// The shell's terminal keeps the terminal's text settings in an editor
// window: the editor's fold margin would stand as a grey strip beside it.
TEST_F(ShellPaneTest, ATerminalInAnEditorWindowTakesNoEditorMargin)
{
    const QString config = QStringLiteral("global/orvo.config");
    profile_.writeShipped(config, TestSupport::readFile(TestSupport::shippedPath(config)));
    profile_.reload();
    addShellSession();
    // The window's views read the editor's text settings from here on.
    terminal_->setObjectName(QStringLiteral("EditorWindow"));
    ShellPane* pane = showPane();
    ASSERT_TRUE(pane);
    // The control: a plain view in the same pane does take the editor's scope and fold margin, so
    // the shell's empty margins below mean something.
    TextView textOfTheWindow(1, pane);
    ASSERT_EQ(textOfTheWindow.configScope(), QByteArray("Editor"));
    ASSERT_TRUE(textOfTheWindow.margins().contains(QStringLiteral("fold")));
    auto* shell = qobject_cast<TerminalWidget*>(pane->tabs()->stackedWidget()->widget(0));
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->configScope(), QByteArray("Terminal"));
    EXPECT_EQ(shell->margins(), QStringList());
}

} // namespace test_ShellPaneTest
