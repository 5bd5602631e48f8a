#include "PanesFixture.h"

#include "panes/ShellPane.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QMenu>

namespace test_ShellPaneTest {

class ShellPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        KitClasses::registerPane<ShellPane>(QStringLiteral("ShellPane"));
        previousShell_ = qgetenv("SHELL");
        qputenv("SHELL", "/bin/sh");
    }
    void TearDown() override
    {
        qputenv("SHELL", previousShell_);
        PanesFixture::TearDown();
    }

    ShellPane* showPane()
    {
        terminal_->setPaneVisible(QStringLiteral("ShellPane"), true);
        auto* pane = qobject_cast<ShellPane*>(terminal_->findPane(QStringLiteral("ShellPane")));
        if (pane)
            pane->loadIfPending();
        return pane;
    }

    static QStringList texts(QMenu* menu)
    {
        QStringList lines;
        for (QAction* action : menu->actions()) {
            lines.append(action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->menu() && action->menu() != menu) {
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
    const int label = lines.indexOf(QStringLiteral("Shell Sessions"));
    ASSERT_GE(label, 0);
    EXPECT_EQ(lines.value(label + 1), QStringLiteral("bash"));
}

} // namespace test_ShellPaneTest
