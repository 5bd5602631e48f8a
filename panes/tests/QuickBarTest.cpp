/*
 * Checks the quick command bar against commands written through the store and real widgets. A test
 * saves its commands, makes the bar over the window, picks groups by name, then reads back the
 * tool bar and menu texts, the saved file or the bytes a session received. Display options live on
 * the application object rather than in the fixture, so they pass from one test to the next unless
 * teardown resets them.
 */
#include "PanesFixture.h"
#include "SocatCapture.h"

#include "app/SuperApplication.h"
#include "panes/QuickBar.h"

#include <json/reader.h>

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace test_QuickBarTest {

class QuickBarTest : public PanesFixture {
protected:
    // The options are reset with an invalid QVariant before the base teardown, since the
    // application object outlives each test.
    void TearDown() override
    {
        for (const char* key : {"quickbar.showMultipleGroups", "quickbar.showCommandsInOrder", "quickbar.showGroupTitle"})
            setOption(key, QVariant());
        PanesFixture::TearDown();
    }

    // The cast is unchecked: it relies on the tests running under the SuperApplication that
    // createTestApplication makes.
    static void setOption(const char* key, const QVariant& value)
    {
        static_cast<SuperApplication*>(QCoreApplication::instance())->setOption(key, value);
    }

    // Each row is uuid, group, label, text and an optional type. A missing column reads as an
    // empty string, but a missing type becomes "Send Text", so {"a", "A", "a", "x"} is a sending
    // command.
    void setCommands(const QList<QStringList>& commands)
    {
        Json::Value document(Json::arrayValue);
        for (const QStringList& c : commands) {
            Json::Value command(Json::objectValue);
            command["quick.uuid"] = c.value(0).toStdString();
            command["quick.group"] = c.value(1).toStdString();
            command["quick.label"] = c.value(2).toStdString();
            command["quick.text"] = c.value(3).toStdString();
            command["quick.type"] = c.value(4, QStringLiteral("Send Text")).toStdString();
            document.append(command);
        }
        store_->saveQuickBarConfig(document);
    }

    QuickBar* makeBar()
    {
        auto* bar = new QuickBar(terminal_);
        bar->show();
        QCoreApplication::processEvents();
        return bar;
    }

    // Gives one "title:text" entry per action, so command "a" in the tool bar titled "A" reads
    // "A:a".
    static QStringList barTexts(QuickBar* bar)
    {
        QStringList texts;
        for (QToolBar* tools : bar->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            for (QAction* action : tools->actions())
                texts.append(tools->windowTitle() + QLatin1Char(':') + action->text());
        }
        return texts;
    }

    // A checked entry gets a trailing star, which is how the tests see the shown groups.
    static QStringList menuTexts(QuickBar* bar)
    {
        QStringList texts;
        for (QAction* action : bar->quickMenu()->actions())
            texts.append(action->text() + (action->isChecked() ? QStringLiteral("*") : QString()));
        return texts;
    }
};

TEST_F(QuickBarTest, LongLabelsAreElidedOnButtonsOnlyAndMarkupIsShownAsText)
{
    // With titles off, the four commands are expected to be the bar's only actions, as the size
    // check below needs.
    setOption("quickbar.showGroupTitle", false);
    const QString eighteen(18, QLatin1Char('W'));
    const QString nineteen(19, QLatin1Char('W'));
    setCommands({{"u1", "G", eighteen, "x"},
                 {"u2", "G", nineteen, "x"},
                 {"u3", "Quick", "<b>bold</b>", "<img src=x>"},
                 {"u4", "Quick", nineteen, "x"}});
    QuickBar* bar = makeBar();
    bar->setGroups({"G", "Quick"});
    const QStringList texts = barTexts(bar);
    ASSERT_EQ(texts.size(), 4);
    // Only labels over 18 characters are elided, to 36 space widths.
    EXPECT_EQ(texts.at(0), QStringLiteral("G:") + eighteen);
    EXPECT_TRUE(texts.at(1).contains(QChar(0x2026)));
    EXPECT_TRUE(menuTexts(bar).contains(nineteen));
    EXPECT_TRUE(menuTexts(bar).contains(QStringLiteral("<b>bold</b>")));
    // Qt renders tool tips that look like markup as rich text, so neither the label's nor the
    // command text's tags may appear raw.
    for (QAction* action : bar->quickMenu()->actions()) {
        if (action->data() == QStringLiteral("u3")) {
            EXPECT_FALSE(action->toolTip().contains(QLatin1String("<b>bold")));
            EXPECT_FALSE(action->toolTip().contains(QLatin1String("<img")));
        }
    }
}

TEST_F(QuickBarTest, OneGroupAtATimeReplacesTheShownGroup)
{
    setCommands({{"a", "A", "a", "x"}, {"b", "B", "b", "x"}, {"c", "C", "c", "x"}});
    QuickBar* bar = makeBar();
    bar->setGroups({"A", "B", "C"});
    EXPECT_EQ(bar->groups(), (QStringList{"A", "B", "C"}));
    // Switching to a single group keeps the first of the three shown.
    setOption("quickbar.showMultipleGroups", false);
    EXPECT_EQ(bar->groups(), QStringList{"A"});
    bar->toggleGroup(QStringLiteral("C"));
    EXPECT_EQ(bar->groups(), QStringList{"C"});
    EXPECT_EQ(menuTexts(bar), (QStringList{"Config", "Groups", "A", "B", "C*"}));
    // Toggling the group already shown hides it, leaving none.
    bar->toggleGroup(QStringLiteral("C"));
    EXPECT_TRUE(bar->groups().isEmpty());
}

TEST_F(QuickBarTest, RemovingTheLastCommandOfAGroupSavesAndDropsTheGroup)
{
    setCommands({{"a", "A", "a", "x"}, {"b", "B", "b", "x"}});
    QuickBar* bar = makeBar();
    bar->setGroups({"A", "B"});
    bar->removeCommand(QStringLiteral("a"));
    EXPECT_EQ(bar->groups(), QStringList{"B"});
    Json::Value saved;
    // Read from the user file, not the bar, to prove the removal was saved.
    Json::Reader().parse(profile_.readUser(QStringLiteral("terminal/quickbar.config")).toStdString(), saved);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["quick.uuid"].asString(), "b");
}

TEST_F(QuickBarTest, PeerACommandIsTypedIntoTheCurrentTerminalWithEscapesReplaced)
{
    SocatCapture capture;
    ASSERT_TRUE(capture.started);
    const QString uuid = addShellSession([&](Json::Value& session) {
        session["session.protocol"] = "Tcp";
        session["session.target"] = "127.0.0.1";
        session["session.port"] = int(capture.port);
    });
    TerminalView* view = openTab(uuid);
    ASSERT_TRUE(view && TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    terminal_->activateView(0);
    // The doubled backslashes leave a literal \t and \r in the command for the bar to replace. The
    // odd case of "send TEXT" must still count as sending.
    setCommands({{"s", "G", "s", "echo\\tdone\\r", "send TEXT"}, {"o", "G", "o", "never", "Run Script"}});
    QuickBar* bar = makeBar();
    // Run first, so anything this type typed would precede the expected bytes.
    bar->runCommand(QStringLiteral("o"));
    bar->runCommand(QStringLiteral("s"));
    // Ten bytes are due: "echo", a tab, "done" and a carriage return (4 + 1 + 4 + 1).
    EXPECT_TRUE(TestSupport::waitUntil([&] { return capture.bytes.size() >= 10; }));
    // The extra wait lets surplus bytes arrive before the exact comparison.
    TestSupport::spin(100);
    EXPECT_EQ(capture.bytes, QByteArray("echo\tdone\r"));
}

} // namespace test_QuickBarTest
