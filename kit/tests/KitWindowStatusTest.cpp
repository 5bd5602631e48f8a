/*
 * Sends status messages to views and to the kit window and reads back what the status bar shows. A
 * message is kept on the widget it was given to, and the bar shows the one nearest the focus, or
 * "Ready" if there is none. Messages may have a delay before they appear and a lifetime that a
 * repeating one-second timer counts down. SetUp() shows the window and opens two views, which the
 * focus changes depend on.
 */
#include "kit/tests/KitFixture.h"
#include "widgets/StatusBar.h"

#include <QLabel>
#include <QTimer>

namespace test_KitWindowStatusTest {

class KitWindowStatusTest : public KitFixture {
protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        window->show();
        kit = terminal();
        first = open(kit, "first");
        second = open(kit, "second");
        // A newly opened view takes the focus at a later turn of the event loop; without this it
        // could take it back from a test that has just set it.
        TestSupport::spin(20);
    }

    QString shown() const { return kit->kitStatusBar()->messageLabel()->text(); }
    QTimer* countdown() const
    {
        // The countdown timer is recognised by its shape, a repeating one-second direct child of
        // the kit; null means that no countdown is running.
        for (QTimer* timer : kit->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->interval() == 1000 && !timer->isSingleShot())
                return timer;
        }
        return nullptr;
    }

    KitWindow* kit = nullptr;
    TestView* first = nullptr;
    TestView* second = nullptr;
};

TEST_F(KitWindowStatusTest, TheMessageNearestTheFocusIsShown)
{
    second->setFocus();
    kit->showStatusMessage(second, "<b>second failed</b>", Tovik::ErrorMessage, 0, 15000);
    ASSERT_TRUE(TestSupport::waitUntil([this] { return shown() == "<b>second failed</b>"; }));
    EXPECT_EQ(kit->kitStatusBar()->messageLevel(), QString("ErrorMessage"));
    // With plain text the <b> in the message is shown as typed and not rendered.
    EXPECT_EQ(kit->kitStatusBar()->messageLabel()->textFormat(), Qt::PlainText);

    kit->activeGroup()->setCurrentView(first);
    first->setFocus();
    // The first view has no message, so the bar falls back to "Ready". The second view keeps its
    // own, which returns below together with the focus.
    kit->refreshStatusMessage(QString(), Tovik::NormalMessage);
    EXPECT_EQ(shown(), QString("Ready"));
    kit->activeGroup()->setCurrentView(second);
    second->setFocus();
    kit->refreshStatusMessage(QString(), Tovik::NormalMessage);
    EXPECT_EQ(shown(), QString("<b>second failed</b>"));
}

TEST_F(KitWindowStatusTest, MessagesWithinTheDelayCoalesce)
{
    int changes = 0;
    // Both calls fall within the 250 ms delay, so the second replaces the first before it is
    // shown.
    kit->showStatusMessage(second, "one", Tovik::InfoMessage, 250, 0);
    kit->showStatusMessage(second, "two", Tovik::InfoMessage, 250, 0);
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (shown() == "one")
            ++changes;
    });
    probe.start(5);
    ASSERT_TRUE(TestSupport::waitUntil([this] { return shown() == "two"; }));
    EXPECT_EQ(changes, 0) << "the first text never reached the bar";
}

TEST_F(KitWindowStatusTest, LifetimesCountDownAndTheCountdownGoes)
{
    second->setFocus();
    kit->showStatusMessage(second, "short", Tovik::WarningMessage, 0, 1000);
    ASSERT_NE(countdown(), nullptr);
    // Called directly, this does one step of 1000 ms without waiting: a lifetime of 1000 is used
    // up and the message cleared, while the 2500 below goes down to 1500 and keeps its timer.
    kit->expireStatusMessages();
    EXPECT_TRUE(second->statusTip().isEmpty()) << "cleared on the next step";
    EXPECT_FALSE(second->property("messageLevel").isValid());
    EXPECT_EQ(countdown(), nullptr);
    EXPECT_EQ(shown(), QString("Ready"));

    kit->showStatusMessage(second, "long", Tovik::WarningMessage, 0, 2500);
    kit->expireStatusMessages();
    EXPECT_EQ(second->property("messageTimeout").toInt(), 1500);
    EXPECT_NE(countdown(), nullptr);
}

TEST_F(KitWindowStatusTest, TheWindowsOwnMessageAndIndicators)
{
    kit->setStatusMessage("own", Tovik::InfoMessage, 0);
    EXPECT_EQ(shown(), QString("own"));
    EXPECT_EQ(kit->statusTip(), QString("own"));
    const QVariant item = kit->addStatusIndicator({{"type", "label"}});
    EXPECT_TRUE(item.isValid());
    EXPECT_EQ(kit->kitStatusBar()->itemCount(), 1);
}

} // namespace test_KitWindowStatusTest
