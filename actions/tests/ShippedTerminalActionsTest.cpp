#include "actions/SuperAction.h"
#include "actions/WindowActions.h"
#include "actions/tests/ActionsTestClasses.h"
#include "app/JsonFile.h"
#include "terminal/view/tests/TermWindowFixture.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <QAction>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace test_ShippedTerminalActionsTest {

// The shipped scripts of the terminal's dialogs, run through the window's
// script engine as a menu entry runs them, in the program's own terminal
// window: the dialogs they open are the test's stand-ins, which record what
// they were asked and answer at once.
class ShippedTerminalActions : public TermWindowFixture {
protected:
    void SetUp() override
    {
        windows_ = KitClasses::windows();
        views_ = KitClasses::views();
        panes_ = KitClasses::panes();
        profile_.writeShipped("global/orvo.actions", TestSupport::readFile(TestSupport::shippedPath("global/orvo.actions")));
        profile_.reload();
        TerminalServices::setSyncInputOpener([this](QWidget* window) { syncInputOpenedFor_.append(window); });
        TerminalServices::setModemFileAsker(
            [this](QWidget*, const TerminalServices::ModemFileRequest& request,
                   std::function<void(TerminalServices::ModemFileChoice)> done) -> QWidget* {
                modemRequests_.append(request);
                // A held question leaves the transfer set up, as an open file dialog does.
                if (!holdModemQuestion_)
                    done(TerminalServices::ModemFileChoice());
                return nullptr;
            });
        TermWindowFixture::SetUp();
    }
    void TearDown() override
    {
        TermWindowFixture::TearDown();
        TerminalServices::setSyncInputOpener({});
        // The other tests of this program make their windows from the
        // actions test classes.
        for (const KitClasses::WindowClass& windowClass : windows_)
            KitClasses::addWindow(windowClass);
        for (const KitClasses::ViewClass& viewClass : views_)
            KitClasses::addView(viewClass);
        for (const KitClasses::PaneClass& paneClass : panes_)
            KitClasses::addPane(paneClass);
    }

    // The action after its state script has run, as a menu shows it.
    QAction* refreshedAction(const char* name)
    {
        auto* engine = qobject_cast<WindowActions*>(window_->actionEngine());
        if (!engine)
            return nullptr;
        QAction* action = engine->registry()->findOrCreateAction(name);
        engine->updateActionState(action);
        return action;
    }

    // Runs the action as its menu entry does: its state first, then a
    // trigger when that leaves it enabled.
    bool runAction(const char* name)
    {
        QAction* action = refreshedAction(name);
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }

    // A tab on a raw TCP session to the test's own server, connected.
    TerminalView* openTcpTab()
    {
        if (!server_.listen(QHostAddress::LocalHost, 0))
            return nullptr;
        TerminalView* view = openTab(addShellSession([this](Json::Value& session) {
            session["session.protocol"] = "Tcp";
            session["session.target"] = "127.0.0.1";
            session["session.port"] = int(server_.serverPort());
        }));
        if (!view || !TestSupport::waitUntil([this] { return server_.hasPendingConnections(); }))
            return nullptr;
        peer_.reset(server_.nextPendingConnection());
        return TestSupport::waitUntil([view] { return view->canWrite(); }) ? view : nullptr;
    }

    QList<KitClasses::WindowClass> windows_;
    QList<KitClasses::ViewClass> views_;
    QList<KitClasses::PaneClass> panes_;
    QList<QWidget*> syncInputOpenedFor_;
    QList<TerminalServices::ModemFileRequest> modemRequests_;
    bool holdModemQuestion_ = false;
    QTcpServer server_;
    std::unique_ptr<QTcpSocket> peer_;
};

TEST_F(ShippedTerminalActions, SyncInputOpensItsDialogForTheTerminalWindow)
{
    ASSERT_NE(terminal_, nullptr);
    EXPECT_TRUE(runAction("Terminal.SyncInput"));
    ASSERT_EQ(syncInputOpenedFor_.size(), 1);
    EXPECT_EQ(syncInputOpenedFor_[0], terminal_);
}

TEST_F(ShippedTerminalActions, SendAndReceiveBinaryAskForZModemFilesOfTheActiveTab)
{
    ASSERT_NE(terminal_, nullptr);
    // Without a tab there is nothing to send through.
    EXPECT_FALSE(runAction("Terminal.SendBinary"));
    ASSERT_NE(openTcpTab(), nullptr);
    EXPECT_TRUE(runAction("Terminal.SendBinary"));
    EXPECT_TRUE(runAction("Terminal.ReceiveBinary"));
    ASSERT_EQ(modemRequests_.size(), 2);
    EXPECT_EQ(modemRequests_[0].type, Tovik::ZModem);
    EXPECT_EQ(modemRequests_[0].direction, Tovik::Upload);
    EXPECT_EQ(modemRequests_[1].type, Tovik::ZModem);
    EXPECT_EQ(modemRequests_[1].direction, Tovik::Download);
    EXPECT_TRUE(prompts_.isEmpty()) << qPrintable(prompts_.join('\n'));
}

// Terminal > Transfer offers every protocol in each direction (Receive
// Binary started Z-modem with no choice), and each entry asks for the files
// of its protocol.
TEST_F(ShippedTerminalActions, TheTransferMenuOffersEachProtocolInEachDirection)
{
    Json::Value root;
    ASSERT_TRUE(readJsonFile(TestSupport::shippedPath("terminal/configs/menu.config"), root));
    QMap<QString, QStringList> submenus;
    for (const QVariant& item : variantFromJson(root).toMap().value("Terminal").toList()) {
        if (item.toMap().value("Menu") != "&Transfer")
            continue;
        for (const QVariant& entry : item.toMap().value("Actions").toList()) {
            for (const QVariant& action : entry.toMap().value("Actions").toList())
                submenus[entry.toMap().value("Menu").toString()].append(action.toMap().value("Action").toString());
        }
    }
    EXPECT_EQ(submenus.value("Send &Binary"),
              (QStringList{"Terminal.SendXModem", "Terminal.SendYModem", "Terminal.SendZModem"}));
    EXPECT_EQ(submenus.value("Recei&ve Binary"),
              (QStringList{"Terminal.ReceiveXModem", "Terminal.ReceiveYModem", "Terminal.ReceiveZModem"}));

    ASSERT_NE(terminal_, nullptr);
    EXPECT_FALSE(runAction("Terminal.ReceiveXModem")) << "no tab to receive through";
    ASSERT_NE(openTcpTab(), nullptr);
    const struct {
        const char* action;
        Tovik::ModemType type;
        Tovik::TransmitType direction;
    } cases[] = {
        {"Terminal.ReceiveXModem", Tovik::XModem, Tovik::Download}, {"Terminal.ReceiveYModem", Tovik::YModem, Tovik::Download},
        {"Terminal.ReceiveZModem", Tovik::ZModem, Tovik::Download}, {"Terminal.SendXModem", Tovik::XModem, Tovik::Upload},
        {"Terminal.SendYModem", Tovik::YModem, Tovik::Upload},      {"Terminal.SendZModem", Tovik::ZModem, Tovik::Upload},
    };
    for (const auto& c : cases) {
        modemRequests_.clear();
        EXPECT_TRUE(runAction(c.action)) << c.action;
        ASSERT_EQ(modemRequests_.size(), 1) << c.action;
        EXPECT_EQ(modemRequests_[0].type, c.type) << c.action;
        EXPECT_EQ(modemRequests_[0].direction, c.direction) << c.action;
    }
    EXPECT_TRUE(prompts_.isEmpty()) << qPrintable(prompts_.join('\n'));
}

TEST_F(ShippedTerminalActions, LogEntriesFollowTheStateOfTheTabsLog)
{
    ASSERT_NE(terminal_, nullptr);
    TerminalView* view = openTab(addShellSession());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }));
    const auto offered = [this] {
        QStringList names;
        for (const char* name : {"Terminal.StopLog", "Terminal.PauseLog", "Terminal.ResumeLog"}) {
            QAction* action = refreshedAction(name);
            if (action && action->isEnabled())
                names.append(QLatin1String(name));
        }
        return names;
    };
    EXPECT_EQ(offered(), QStringList());
    view->startLogger(profile_.profileFolder() + QStringLiteral("/tab.log"));
    EXPECT_EQ(offered(), QStringList({"Terminal.StopLog", "Terminal.PauseLog"}));
    EXPECT_TRUE(runAction("Terminal.PauseLog"));
    EXPECT_EQ(offered(), QStringList({"Terminal.StopLog", "Terminal.ResumeLog"}));
    EXPECT_TRUE(runAction("Terminal.ResumeLog"));
    EXPECT_EQ(offered(), QStringList({"Terminal.StopLog", "Terminal.PauseLog"}));
    EXPECT_TRUE(runAction("Terminal.StopLog"));
    EXPECT_EQ(offered(), QStringList());
}

// Entries that would do nothing are off: Open Log File before the tab has a
// log file, Leave Synchronized Input outside a channel and Cancel
// Transmission with no transfer set up; each comes on once it can act.
TEST_F(ShippedTerminalActions, LogChannelAndTransferEntriesAreOnOnlyWhereTheyCanAct)
{
    ASSERT_NE(terminal_, nullptr);
    TerminalView* view = openTcpTab();
    ASSERT_NE(view, nullptr);
    const auto offered = [this](const char* name) {
        QAction* action = refreshedAction(name);
        return action && action->isEnabled();
    };
    for (const char* name : {"Terminal.OpenLogFile", "Terminal.LeaveSyncInput", "Terminal.CancelTransmission"})
        EXPECT_FALSE(offered(name)) << name;

    view->startLogger(profile_.profileFolder() + QStringLiteral("/tab.log"));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->isLogFileExists(); }));
    EXPECT_TRUE(offered("Terminal.OpenLogFile"));

    view->joinSyncChannel(QStringLiteral("A"));
    EXPECT_TRUE(runAction("Terminal.LeaveSyncInput"));
    EXPECT_EQ(view->syncChannel(), QString());
    EXPECT_FALSE(offered("Terminal.LeaveSyncInput"));

    holdModemQuestion_ = true;
    EXPECT_TRUE(runAction("Terminal.SendZModem"));
    EXPECT_TRUE(runAction("Terminal.CancelTransmission"));
    EXPECT_FALSE(view->isModemTransmitting());
    EXPECT_FALSE(offered("Terminal.CancelTransmission"));
    EXPECT_TRUE(prompts_.isEmpty()) << qPrintable(prompts_.join('\n'));
}

} // namespace test_ShippedTerminalActionsTest
