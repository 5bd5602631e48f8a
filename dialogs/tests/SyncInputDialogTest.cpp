/*
 * Drives the sync input dialog over a main window with three terminal views and checks what
 * reaches SyncInputCenter. Tests join views to channels before opening the dialog, because its
 * channel lists start from the hub's membership. Edits stay in those lists until accept() hands
 * them to the hub; reject() drops them. The hub, layout factory, session stores, kit classes and
 * prompts are shared by the whole process, so the fixture sets them up before the window and
 * resets them afterwards.
 */
#include "kit/KitClasses.h"
#include "kit/KitGroup.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "dialogs/SyncInputDialog.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/view/TerminalServices.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "testing/TestProfile.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"
#include "transport/SyncInputCenter.h"
#include "widgets/ListWidget.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <memory>

namespace test_SyncInputDialogTest {

namespace {

class SyncInputDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Kept for TearDown: the factory installed here is a member of the fixture and must not
        // stay installed after it is gone.
        previousLayout = LayoutFactory::installed();
        LayoutFactory::install(&layoutFactory);
        store = std::make_unique<CTerminalConfig>();
        store->loadConfig();
        SuperSession::setSessionStore(store.get());
        SessionConnector::setSessionStore(store.get());
        KitClasses::clear();
        KitClasses::registerWindow<TerminalWindow>(QStringLiteral("Terminal"));
        KitClasses::registerView<TerminalView>(QStringLiteral("Terminal"));
        KitPrompts::Askers askers;
        // Every such question is answered Yes at once, so no message box can stop the run.
        askers.questionWithDontShowAgain = [](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                               bool*) { return QMessageBox::Yes; };
        KitPrompts::install(askers);
        window = std::make_unique<MainWindow>();
        // The unique_ptr owns the window; if closing deleted it as well, it would be freed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->initialize();
        window->addKit(QStringLiteral("Terminal"), true, QByteArray());
        terminal = qobject_cast<TerminalWindow*>(window->findKit(QStringLiteral("Terminal")));
        // A view of another class would go in as null, which the first test rules out before it
        // uses the list.
        for (int i = 0; i < 3; ++i)
            views.append(dynamic_cast<TerminalView*>(terminal->newView(QString(), false, QStringLiteral("Last"), nullptr)));
    }
    void TearDown() override
    {
        // The hub outlives the fixture, so members left in a channel would carry over into the
        // next test.
        for (int channel = 1; channel <= 4; ++channel)
            SyncInputCenter::instance()->leaveChannel(channel);
        // The pointer is null if the dialog has already deleted itself, and deleting null does
        // nothing.
        delete dialog.data();
        terminal->setOption("kit.askBeforeCloseWindow", false);
        // The window goes while the classes, stores and layout factory are still in place, since
        // its views may need them as they are destroyed.
        window.reset();
        KitPrompts::install(KitPrompts::Askers());
        KitClasses::clear();
        SessionConnector::setSessionStore(nullptr);
        SuperSession::setSessionStore(nullptr);
        LayoutFactory::install(previousLayout);
    }

    // Pending events are handled before returning, so work the dialog has queued is done when a
    // test reads its lists.
    SyncInputDialog* open()
    {
        dialog = new SyncInputDialog(terminal);
        QCoreApplication::processEvents();
        return dialog;
    }

    // Replaces the selection instead of adding to it. Rows count from 0 and must exist, as the
    // items are used unchecked.
    void selectRows(std::initializer_list<int> rows)
    {
        dialog->sessionList()->clearSelection();
        for (int row : rows)
            dialog->sessionList()->item(row)->setSelected(true);
    }

    // Keeps the row order, so comparing the result with a list checks the order as well as the
    // members.
    QList<TerminalView*> shown(ListWidget* list)
    {
        QList<TerminalView*> out;
        for (int row = 0; row < list->count(); ++row)
            out << dialog->viewOf(list->item(row));
        return out;
    }

    // Declared first and so destroyed last, after the store that loaded its configuration under
    // it.
    TestProfile profile;
    StandardLayoutFactory layoutFactory;
    LayoutFactory* previousLayout = nullptr;
    std::unique_ptr<CTerminalConfig> store;
    std::unique_ptr<MainWindow> window;
    TerminalWindow* terminal = nullptr;
    // Plain pointers that the window's side owns: a test that deletes a view must also take it out
    // of this list.
    QList<TerminalView*> views;
    QPointer<SyncInputDialog> dialog;
};

} // namespace

TEST_F(SyncInputDialogTest, ASessionSitsInOneChannelAndOkAppliesTheLists)
{
    ASSERT_EQ(views.size(), 3);
    ASSERT_FALSE(views.contains(nullptr));
    SyncInputCenter::instance()->join(views[2], 2);
    open();
    EXPECT_EQ(dialog->sourceBox()->itemText(0), "Sessions In Current Window");
    EXPECT_GE(dialog->sourceBox()->count(), 3) << "one item per view group";
    EXPECT_EQ(shown(dialog->sessionList()), views);
    EXPECT_EQ(shown(dialog->channelList(2)), QList<TerminalView*>{views[2]}) << "the current members";

    // views[2] starts in channel 2 and the first tab is current, so Add puts rows 0 and 2 into
    // channel 1 and empties channel 2.
    selectRows({0, 2});
    dialog->addButton()->click();
    EXPECT_EQ(shown(dialog->channelList(1)), (QList<TerminalView*>{views[0], views[2]}));
    EXPECT_TRUE(dialog->channelList(2)->count() == 0) << "moved out of its old channel";
    dialog->addButton()->click();
    EXPECT_EQ(dialog->channelList(1)->count(), 2) << "already there: nothing changes";

    // Tab indexes count from 0, so index 3 is channel 4.
    dialog->channelTabs()->setCurrentIndex(3);
    selectRows({1});
    // The signal is emitted directly in place of a mouse double click; it adds row 1 to the
    // channel of the current tab.
    Q_EMIT dialog->sessionList()->itemDoubleClicked(dialog->sessionList()->item(1));
    EXPECT_EQ(shown(dialog->channelList(4)), QList<TerminalView*>{views[1]});
    dialog->accept();
    QList<QObject*> first = SyncInputCenter::instance()->views(1);
    // Both lists are sorted by address, so this check does not depend on the order in which the
    // hub returns its members.
    std::sort(first.begin(), first.end());
    QList<QObject*> expected{views[0], views[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(first, expected);
    EXPECT_TRUE(SyncInputCenter::instance()->views(2).isEmpty());
    EXPECT_EQ(SyncInputCenter::instance()->views(4), QList<QObject*>{views[1]});
}

TEST_F(SyncInputDialogTest, TabsOfOneTitleAreToldApartByGroupAndNumber)
{
    for (TerminalView* view : views)
        view->setTabText(QStringLiteral("pw"));
    SyncInputCenter::instance()->join(views[1], 1);
    open();
    const QString group = views[0]->kitGroup()->name();
    ASSERT_FALSE(group.isEmpty());
    QStringList shownTexts;
    for (int row = 0; row < dialog->sessionList()->count(); ++row)
        shownTexts << dialog->sessionList()->item(row)->text();
    const QString dot = QString::fromUtf8(" \u00b7 ");
    // The text is the group name, a middle dot, the tab's number counted from 1 and the title, so
    // three tabs titled "pw" still differ.
    EXPECT_EQ(shownTexts, (QStringList{group + dot + "1.pw", group + dot + "2.pw", group + dot + "3.pw"}));
    ASSERT_EQ(dialog->channelList(1)->count(), 1);
    EXPECT_EQ(dialog->channelList(1)->item(0)->text(), group + dot + "2.pw") << "members read the same";
}

TEST_F(SyncInputDialogTest, CancelLeavesTheHubAloneAndAnEmptiedChannelIsLeftOnOk)
{
    SyncInputCenter::instance()->join(views[0], 1);
    open();
    // This empties only the dialog's list for channel 1; the hub still has views[0] there after
    // reject().
    dialog->removeAllButton()->click();
    dialog->reject();
    EXPECT_EQ(SyncInputCenter::instance()->channelOf(views[0]), 1);

    open();
    dialog->removeAllButton()->click();
    dialog->accept();
    // 0 is the answer for a view that sits in no channel.
    EXPECT_EQ(SyncInputCenter::instance()->channelOf(views[0]), 0);
}

TEST_F(SyncInputDialogTest, AClosedTabDropsOutAndIsNeverUsed)
{
    SyncInputCenter::instance()->join(views[1], 3);
    open();
    // Add All also moves views[1] out of channel 3, so the deleted view has to vanish from channel
    // 1 and must not reappear in 3.
    dialog->addAllButton()->click();
    EXPECT_EQ(dialog->channelList(1)->count(), 3);
    delete views[1];
    // Drops the dangling pointer; views[1] is now the former third view, and the list is what the
    // dialog should show.
    views.removeAt(1);
    EXPECT_EQ(shown(dialog->sessionList()), views);
    EXPECT_EQ(shown(dialog->channelList(1)), views);
    EXPECT_EQ(dialog->channelList(3)->count(), 0);
    dialog->accept();
    EXPECT_EQ(SyncInputCenter::instance()->views(1), (QList<QObject*>{views[0], views[1]}));
}

} // namespace test_SyncInputDialogTest
