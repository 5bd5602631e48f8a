/*
 * Exercises a single view from creation to closing: publishing its state, loading late, sharing
 * configuration, showing message bars and describing itself in tabs and tooltips. The tests take a
 * view from open(), from newView() when it must still be pending, or from createView() when it
 * must stay outside a tab group. Many effects arrive only once the event loop runs, so a test
 * spins or waits between an action and its check. The theme test alters state of the whole
 * application and has to put it back before it ends.
 */
#include "app/AppPaths.h"
#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "kit/KitFactory.h"
#include "kit/tests/KitFixture.h"
#include "widgets/MessageBar.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>

namespace test_KitViewTest {

class KitViewTest : public KitFixture {
};

TEST_F(KitViewTest, StateIsPublishedOnceWithTheLastText)
{
    TestView* view = open(editor(), "/tmp/a.txt");
    QList<QString> published;
    // A local struct cannot reach the test's variables, so the listener writes to the list through
    // a pointer, which must be set before the first notification.
    struct Listener : SharedConfigHandler {
        QList<QString>* seen;
        void sharedConfigChanged(const char* name, const QVariant&, const QVariant& value) override
        {
            if (QByteArray(name) == "State")
                seen->append(value.toString());
        }
    } listener;
    listener.seen = &published;
    view->config()->addHandler(&listener);
    // The three calls happen without a return to the event loop, so they collapse into one
    // notification. "One" and "Two" never reach the handler, and the list ends as exactly
    // {"Three"}.
    view->setState("One");
    view->setState("Two");
    view->setState("Three");
    EXPECT_TRUE(published.isEmpty()) << "after the caller returns";
    TestSupport::spin(20);
    EXPECT_EQ(published, QList<QString>{"Three"});
    EXPECT_EQ(view->kitGroup()->tabGroup()->tabState(view->kitGroup()->indexOfView(view)), QString("Three"));
    // The handler was registered by address and lives on the stack, so it must be taken off before
    // it goes out of scope.
    view->config()->removeHandler(&listener);
}

TEST_F(KitViewTest, APendingViewSavesTheHistoryItWasGivenAndAppliesItOnLoad)
{
    KitGroup* group = editor()->activeGroup();
    TestView* view = testView(editor()->newView("/tmp/b.txt", false, "Last", group));
    ASSERT_TRUE(view->isPending());
    // A pending view only stores the bytes. They read back unchanged here and are handed to the
    // view once loading has finished.
    view->setProperty("History", QByteArray("saved state"));
    EXPECT_EQ(view->history(), QByteArray("saved state"));
    TestSupport::spin(10);
    EXPECT_EQ(view->state(), QString("Unactivated"));
    // The call reports success although "other" is dropped. The check of restoredStates below
    // shows that only "saved state" was applied.
    EXPECT_TRUE(view->restoreHistory("other", false)) << "a pending view keeps its own";

    // The spy is set up before loading is requested so that the signal cannot be missed.
    QSignalSpy ready(view, &TestView::ready);
    // Pending ends at once but loaded comes later, so for a while the view is neither. Code that
    // needs the contents has to wait for ready, not for isPending() to turn false.
    view->loadIfPending();
    EXPECT_FALSE(view->isPending());
    EXPECT_FALSE(view->isLoaded()) << "loading starts after the caller returns";
    ASSERT_TRUE(ready.wait(1000));
    EXPECT_EQ(view->restoredStates, QList<QByteArray>{"saved state"});
    // An invalid variant means that the stored history was removed after use, not merely emptied.
    EXPECT_FALSE(view->property("History").isValid());
}

TEST_F(KitViewTest, AViewWithoutUrlStaysPending)
{
    QWidget parent;
    KitView* view = createView("Editor", &parent);
    // With no address ever set there is nothing to load, so the request leaves the view pending
    // instead of failing.
    view->loadIfPending();
    EXPECT_TRUE(view->isPending());
    EXPECT_TRUE(view->isBlank());
    // Blank means that no address was set. Setting "" therefore ends it, although the text has no
    // characters.
    view->setUrl("");
    EXPECT_FALSE(view->isBlank()) << "an empty string is a value";
}

TEST_F(KitViewTest, ASecondViewOfAFileSharesTheLoadedOnesConfiguration)
{
    TestView* first = open(editor(), "/tmp/shared.txt");
    // The view is made while the first one is already loaded, and it takes over that configuration
    // only when it is asked to load.
    TestView* second = testView(editor()->newView("/tmp/shared.txt", false, "Last", nullptr));
    second->loadIfPending();
    TestSupport::spin(20);
    EXPECT_EQ(second->sharedConfig(), first->sharedConfig());
    EXPECT_TRUE(first->isConfigShared());
    // The order counts here: the view that loaded first stands before the one that joined it.
    EXPECT_EQ(first->configViews(), (QList<KitView*>{first, second}));

    // The terminal kit loads every view by itself.
    TestView* one = open(terminal(), "ssh://host");
    // Opening the same address again must give a second view with its own configuration, since two
    // sessions to one host are independent.
    TestView* two = open(terminal(), "ssh://host");
    EXPECT_NE(one->sharedConfig(), two->sharedConfig());
}

TEST_F(KitViewTest, MessageBarsCollectOrReplaceAndReachEveryClone)
{
    TestView* view = open(editor(), "/tmp/c.txt");
    KitView* clone = editor()->cloneViewInto(view, false, nullptr);
    clone->loadIfPending();
    TestSupport::spin(20);

    // The id decides what a second message does. "SessionErrorMessage" adds to the bar, which ends
    // with two messages, while "Other" below replaces, which leaves one message reading "two".
    view->showMessageBars({{"id", "SessionErrorMessage"}, {"text", "first"}});
    QList<MessageBar*> bars = view->showMessageBars({{"id", "SessionErrorMessage"}, {"text", "second"}});
    ASSERT_EQ(bars.size(), 2) << "one bar in each clone";
    EXPECT_EQ(bars[0]->messages().size(), 2);
    // The second message went into the bar that was already there, so the clone still has one bar
    // widget.
    EXPECT_EQ(clone->widget()->findChildren<MessageBar*>().size(), 1);

    view->showMessageBars({{"id", "Other"}, {"text", "one"}});
    bars = view->showMessageBars({{"id", "Other"}, {"text", "two"}});
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0]->messages().size(), 1);
    EXPECT_EQ(bars[0]->messages().first().value("text").toString(), QString("two"));

    view->closeMessageBar("Other");
    // The bar does not have to vanish at once, so the check polls for up to two seconds. The one
    // bar left is the session error's, which has another id.
    TestSupport::waitUntil([&] { return clone->widget()->findChildren<MessageBar*>().size() == 1; }, 2000);
    EXPECT_EQ(clone->widget()->findChildren<MessageBar*>().size(), 1);
}

TEST_F(KitViewTest, TabOperationsOutsideAGroupAreNeutral)
{
    // A plain widget as parent gives the view neither a group nor a kit window, so each call has
    // to fall back to an empty or false result.
    QWidget parent;
    KitView* view = createView("Terminal", &parent);
    EXPECT_TRUE(view->tabText().isEmpty());
    EXPECT_TRUE(view->tabIcon().isNull());
    EXPECT_TRUE(view->groupName().isEmpty());
    EXPECT_FALSE(view->activate());
    EXPECT_FALSE(view->closeView(false)) << "no window";
}

TEST_F(KitViewTest, AViewOutsideAGroupThatRefusesToCloseIsNotAnnouncedAsClosed)
{
    // The view has the window as its parent but was never put into a tab group, so closing it
    // takes a path without tabs.
    auto* view = testView(createView("Terminal", terminal()));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->kitGroup(), nullptr);
    // Both spies are counted after the refusal and again after the real close. Zero and then one
    // shows that the refused attempt announced nothing and left the view able to close later.
    QSignalSpy removed(terminal(), &KitWindow::viewRemoved);
    QSignalSpy closed(terminal(), &KitWindow::viewClosed);
    view->refuseWidgetClose = true;
    EXPECT_FALSE(view->closeView(false));
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(closed.count(), 0);
    view->refuseWidgetClose = false;
    EXPECT_TRUE(view->closeView(false));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(closed.count(), 1);
}

// A tab whose view could not open its address looks different from a
// working one under every shipped theme.
TEST_F(KitViewTest, AnErrorTabLooksDifferentUnderEveryShippedTheme)
{
    const QString themes = TestSupport::shippedPath("global/themes");
    ASSERT_FALSE(themes.isEmpty());
    const QPalette palette = QApplication::palette();
    ApplicationTheme* theme = ApplicationTheme::instance();
    theme->reset();
    // The themes lie two levels below the application folder, so "x/global/themes/../.." is folded
    // to "x".
    AppPaths::setApplicationFolder(QDir::cleanPath(themes + "/../.."));
    KitGroup* group = terminal()->activeGroup();
    open(terminal(), "ssh://host");
    window->show();
    TabBar* bar = group->tabGroup()->tabBar();
    auto* label = bar->findChild<QLabel*>("TextLabel");
    ASSERT_NE(label, nullptr);
    // Returns the colour and the slant of the label's text. Pairs differ if either part does, so a
    // theme may mark an error by colour, by italics or by both.
    const auto look = [&](const QString& state) {
        group->tabGroup()->setTabState(0, state);
        // Grabbing renders the bar, so the label is read after the new state has been drawn.
        bar->grab();
        return QPair<QColor, bool>(label->palette().color(QPalette::WindowText), label->font().italic());
    };
    // With an empty list the loop below would pass without having checked anything.
    ASSERT_FALSE(theme->themes().isEmpty());
    for (const QString& name : theme->themes()) {
        theme->setTheme(name);
        EXPECT_NE(look("Error"), look("Normal")) << name.toStdString();
    }
    // Theme, style sheet, palette and folder belong to the process, so tests that run later would
    // inherit whatever is left here.
    theme->reset();
    qApp->setStyleSheet(QString());
    QApplication::setPalette(palette);
    AppPaths::setApplicationFolder(profile.applicationFolder());
}

TEST_F(KitViewTest, TabTextTitleAndEscapedToolTip)
{
    // The last part of the path becomes the tab text, so this address brings markup into both the
    // tab and the tooltip.
    TestView* view = open(terminal(), "/srv/<img src=x>");
    KitGroup* group = view->kitGroup();
    const int index = group->indexOfView(view);
    EXPECT_EQ(view->tabText(), QString("<img src=x>"));
    // The bar puts the tab's number, counted from one, before the text. The view's own tabText()
    // leaves it out.
    EXPECT_EQ(group->tabGroup()->tabBar()->tabText(index), QString("1.<img src=x>"));
    view->setTabText("renamed");
    EXPECT_EQ(view->tabText(), QString("renamed"));
    const QString tip = view->toolTip();
    // The tooltip is rich text with its own tags, so the address has to be escaped or it would be
    // read as an image tag.
    EXPECT_FALSE(tip.contains("<img")) << qPrintable(tip);
    EXPECT_TRUE(tip.contains("<b>A</b>"));
    EXPECT_TRUE(tip.contains("<b>1</b>"));

    // A positive ratio embeds a picture of the view as a data URL, and a negative one leaves it
    // out. The view is given a size first so that there is something to draw.
    globalConfig()->setValue("tabbar.thumbnailRatio", 300);
    view->resize(120, 80);
    EXPECT_TRUE(view->toolTip().contains("data:image/png;base64"));
    globalConfig()->setValue("tabbar.thumbnailRatio", -5);
    EXPECT_FALSE(view->toolTip().contains("data:image"));
}

// One modifier puts its word into the menu name. Control with Shift falls back to "View Popup",
// the same name as with no modifier at all.
TEST(KitViewMenu, ContextMenuNamesTakeOneModifierWord)
{
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } cases[] = {{Qt::NoModifier, "View Popup"},
                 {Qt::ControlModifier, "View Ctrl Popup"},
                 {Qt::ShiftModifier, "View Shift Popup"},
                 {Qt::AltModifier, "View Alt Popup"},
                 {Qt::MetaModifier, "View Meta Popup"},
                 {Qt::ControlModifier | Qt::ShiftModifier, "View Popup"}};
    for (const auto& c : cases) {
        const QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(), QPoint(), c.modifiers);
        EXPECT_EQ(KitView::contextMenuName(&event), QString(c.name));
    }
}

} // namespace test_KitViewTest
