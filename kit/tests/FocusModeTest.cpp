/*
 * Switches a window in and out of focus mode and checks which layout, bars and docks are in effect
 * after each step. The dialog is replaced by a hook that answers at once with what the test put in
 * accept and chosen, so the result can be checked right after the call. The settings name items as
 * kit and item joined by a dot, in a "set" and an "unset" list. The tests follow two layouts, the
 * normal one and the focus one, through cancelling, quitting, reopening and a refused close.
 */
#include "app/CGlobalConfig.h"
#include "app/ReopenHistory.h"
#include "kit/KitDock.h"
#include "kit/KitHooks.h"
#include "kit/tests/KitFixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>

namespace test_FocusModeTest {

namespace {

// Builds the settings in the shape the dialog hands back: two arrays of item names under "set" and
// "unset".
QJsonObject focusSettings(const QStringList& set, const QStringList& unset)
{
    return QJsonObject{{"set", QJsonArray::fromStringList(set)}, {"unset", QJsonArray::fromStringList(unset)}};
}

} // namespace

class FocusModeTest : public KitFixture {
protected:
    // The base goes first because it makes the window. The session pane is added to a shown window
    // and waited for, so that the tests start with one dock in the right area that focus mode can
    // take away.
    void SetUp() override
    {
        KitFixture::SetUp();
        saved = KitHooks::hooks();
        // A copy with one hook replaced, so the other hooks keep working as installed.
        KitHooks::Hooks hooks = saved;
        hooks.focusModeDialog = [this](QWidget*, bool show, const QJsonObject& settings,
                                       std::function<void(bool, bool, const QJsonObject&)> finished) {
            ++dialogs;
            shownSettings = settings;
            shownShow = show;
            // Answering inside the call means setFocusMode(true) returns with focus mode already
            // accepted or cancelled; no event loop is needed.
            finished(accept, show, chosen);
        };
        KitHooks::install(hooks);
        window->show();
        terminal()->addPane("session", Tovik::RightDockArea);
        TestSupport::waitUntil([this] { return terminal()->isPaneVisible("session"); });
    }

    void TearDown() override
    {
        // The installed hook captures this fixture, so it is taken out before the fixture goes.
        KitHooks::install(saved);
        KitFixture::TearDown();
    }

    KitHooks::Hooks saved;
    int dialogs = 0;
    bool accept = true;
    bool shownShow = false;
    QJsonObject shownSettings;
    QJsonObject chosen;
};

TEST_F(FocusModeTest, CancellingTheDialogKeepsTheNormalLayout)
{
    accept = false;
    QSignalSpy changed(window.get(), &MainWindow::focusModeChanged);
    window->setFocusMode(true);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(window->focusMode());
    // Entering is announced before the question is answered, so a cancel has to announce the way
    // back too: first true, then false.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed[0][0].toBool());
    EXPECT_FALSE(changed[1][0].toBool());
    EXPECT_NE(findKitDock(terminal()->findPane("session")), nullptr);

    // Cancelled from within focus mode, the normal layout comes back too.
    accept = true;
    chosen = focusSettings({}, {"Terminal.SessionPane"});
    window->setFocusMode(true);
    ASSERT_TRUE(window->focusMode());
    EXPECT_EQ(terminal()->rightSplitter()->count(), 0);
    accept = false;
    // Asked from within focus mode, a cancel leaves the mode altogether, and the dock of the
    // session pane returns (the count goes from 0 to 1).
    window->showFocusModeDialog();
    EXPECT_FALSE(window->focusMode());
    EXPECT_EQ(terminal()->rightSplitter()->count(), 1);
}

TEST_F(FocusModeTest, AcceptedSettingsApplyAndAreStored)
{
    // FullScreenMode stands in both lists to show which wins. The last two names fit no item of
    // the kit; they must do no harm and are still stored, which makes the five entries counted
    // below.
    chosen = focusSettings({"Terminal.FullScreenMode"}, {"Terminal.SessionPane", "Terminal.StatusBar", "Terminal.FullScreenMode", "Editor.x.y", "Nodots"});
    window->setFocusMode(true);
    EXPECT_TRUE(window->focusMode());
    EXPECT_TRUE(window->isFullScreen()) << "set wins over unset";
    EXPECT_TRUE(terminal()->isHidden("StatusBar"));
    EXPECT_EQ(findKitDock(terminal()->findPane("session")), nullptr);
    EXPECT_EQ(terminal()->rightSplitter()->count(), 0) << "the emptied dock goes";
    EXPECT_FALSE(terminal()->isDockAreaVisible(Tovik::RightDockArea));
    EXPECT_EQ(globalConfig()->value("focusMode.settings").toMap().value("unset").toList().size(), 5);

    window->setFocusMode(false);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(terminal()->isHidden("StatusBar"));
    EXPECT_EQ(terminal()->rightSplitter()->count(), 1);
}

TEST_F(FocusModeTest, TheFocusLayoutComesBackAsTheUserLeftIt)
{
    // With the question turned off, the stored settings are applied directly and the hook is not
    // called.
    globalConfig()->setValue("focusMode.showFocusModeDialog", false);
    globalConfig()->setValue("focusMode.settings", focusSettings({}, {"Terminal.StatusBar"}).toVariantMap());
    window->setFocusMode(true);
    EXPECT_EQ(dialogs, 0) << "settings given and no question asked";
    EXPECT_TRUE(terminal()->isHidden("StatusBar"));
    // A change made during focus mode belongs to the focus layout: the menu bar is back in the
    // normal layout and hidden again on the next switch.
    terminal()->setBarVisible("MenuBar", false);
    window->setFocusMode(false);
    EXPECT_FALSE(terminal()->isHidden("MenuBar"));
    window->setFocusMode(true);
    EXPECT_TRUE(terminal()->isHidden("MenuBar")) << "the changed focus layout, not the settings";

    // Accepting the dialog outside of entering makes the next switch apply the settings.
    window->setFocusMode(false);
    chosen = focusSettings({}, {"Terminal.StatusBar"});
    // Accepting here drops the remembered focus layout, so the menu bar hidden in it earlier
    // shows, as the settings name the status bar alone.
    window->showFocusModeDialog();
    window->setFocusMode(true);
    EXPECT_FALSE(terminal()->isHidden("MenuBar"));
}

TEST_F(FocusModeTest, AWindowQuitInFocusModeReopensInFocusMode)
{
    chosen = focusSettings({}, {"Terminal.StatusBar"});
    // Only the application's own windows: quitting closes every top-level window.
    window.reset();
    SuperApplication* app = superApp();
    AbstractMainWindow* open = app->openWindow();
    open->setFocusMode(true);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(open->focusMode());
    app->exit();
    ASSERT_TRUE(TestSupport::waitUntil([app] { return app->windows().isEmpty(); }));
    app->onAboutToQuit();
    // Cleared before the next start, so that what reopens comes from the file and not from records
    // still in memory.
    app->clearClosedWindows();
    uint32_t tag = 0;
    QList<ReopenRecord> records;
    ASSERT_TRUE(ReopenHistory::decode(profile.readUser("global/reopen.history"), &tag, &records));
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records.first().focusMode);

    dialogs = 0;
    profile.reload();
    app->initialize();
    ASSERT_EQ(app->windows().size(), 1);
    auto* reopened = static_cast<MainWindow*>(app->windows().first());
    EXPECT_TRUE(reopened->focusMode());
    EXPECT_EQ(dialogs, 0) << "no question when the window comes back";
    EXPECT_TRUE(reopened->findKit("Terminal")->isHidden("StatusBar"));
    // The reopened window belongs to the application, not to the fixture, so it has to be closed
    // here.
    app->exit();
    TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
    app->clearClosedWindows();
}

TEST_F(FocusModeTest, AQuitThatAViewRefusesStaysInFocusMode)
{
    chosen = focusSettings({}, {"Terminal.StatusBar"});
    TestView* view = open(terminal(), "ssh://keep");
    window->setFocusMode(true);
    ASSERT_TRUE(terminal()->isHidden("StatusBar"));
    view->refuseClose = true;
    // Closing leaves focus mode first to save the normal layout; when the view refuses, the window
    // has to go back into it without asking again.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->focusMode());
    EXPECT_TRUE(terminal()->isHidden("StatusBar")) << "the focus layout is back";
    EXPECT_EQ(dialogs, 1) << "no second question";
    view->refuseClose = false;
    superApp()->clearClosedWindows();
}

TEST_F(FocusModeTest, AlwaysOnTopChangesOnlyOnAChange)
{
    EXPECT_FALSE(window->alwaysOnTop());
    const QRect before = window->geometry();
    // Changing window flags in Qt hides a window and may move it, so the geometry and visibility
    // are checked along with the flag.
    window->setAlwaysOnTop(true);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->geometry(), before);
    EXPECT_TRUE(window->isVisible());
    const Qt::WindowFlags flags = window->windowFlags();
    window->setAlwaysOnTop(true);
    EXPECT_EQ(window->windowFlags(), flags);
    window->setAlwaysOnTop(false);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(FocusModeTest, TheCornerButtonFollowsFocusModeWithoutSwitchingItBack)
{
    auto* button = terminal()->findChild<QToolButton*>("FocusModeButton");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isChecked());
    // Checking the button from the mode change must not count as a click, which would switch the
    // mode a second time; the single dialog shows that it did not.
    window->setFocusMode(true);
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(window->focusMode());
    EXPECT_EQ(dialogs, 1) << "the button did not switch focus mode again";
    button->click();
    EXPECT_FALSE(window->focusMode());
    EXPECT_FALSE(button->isChecked());
}

} // namespace test_FocusModeTest
