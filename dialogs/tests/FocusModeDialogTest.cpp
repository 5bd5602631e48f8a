/*
 * Runs the focus mode dialog against a real main window holding one terminal kit. Settings go in
 * as a JSON object, show up as one three-state line per feature plus an opacity slider, and come
 * out again through settings(). The last test takes the whole path, from the main window opening
 * the dialog to the choice stored in its options. The fixture installs process-wide factories,
 * stores and classes, so each test depends on TearDown putting them back.
 */
#include "dialogs/FocusModeController.h"
#include "dialogs/FocusModeDialog.h"
#include "kit/KitClasses.h"
#include "kit/KitHooks.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "testing/TestProfile.h"
#include "text/layout/LayoutFactory.h"
#include "text/layout/StandardLayoutFactory.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <memory>

namespace test_FocusModeDialogTest {

namespace {

class FocusModeDialogTest : public testing::Test {
protected:
    // The order counts: the layout factory, the session store and the kit classes must be in place
    // before addKit, which creates a terminal from them.
    void SetUp() override
    {
        previousLayout = LayoutFactory::installed();
        LayoutFactory::install(&layoutFactory);
        store = std::make_unique<CTerminalConfig>();
        store->loadConfig();
        SuperSession::setSessionStore(store.get());
        SessionConnector::setSessionStore(store.get());
        KitClasses::clear();
        KitClasses::registerWindow<TerminalWindow>(QStringLiteral("Terminal"));
        KitClasses::registerView<TerminalView>(QStringLiteral("Terminal"));
        window = std::make_unique<MainWindow>();
        // The unique_ptr owns the window, so closing it must not delete it as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->initialize();
        window->addKit(QStringLiteral("Terminal"), true, QByteArray());
    }
    // The window goes first, while the store, the classes and the layout factory its terminal was
    // built on are still there.
    void TearDown() override
    {
        window.reset();
        // An empty set of hooks removes what installFocusModeDialog put in, so no later test gets
        // the dialog by accident.
        KitHooks::install(KitHooks::Hooks());
        KitClasses::clear();
        SessionConnector::setSessionStore(nullptr);
        SuperSession::setSessionStore(nullptr);
        LayoutFactory::install(previousLayout);
    }

    // Finds a line by its feature name, without the "Terminal." prefix that the settings use. Only
    // page 0 is searched, which is enough with a single kit. An unknown name gives null, and the
    // tests use the result unchecked.
    FocusModeController* line(FocusModeDialog& dialog, const QString& name)
    {
        for (FocusModeController* found : dialog.pages()->widget(0)->findChildren<FocusModeController*>()) {
            if (found->name() == name)
                return found;
        }
        return nullptr;
    }

    TestProfile profile;
    StandardLayoutFactory layoutFactory;
    LayoutFactory* previousLayout = nullptr;
    std::unique_ptr<CTerminalConfig> store;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(FocusModeDialogTest, EmptySettingsShowFullScreenAndPreserveTheRest)
{
    // Qt keeps the opacity as a whole number of 255ths, so 0.7 reads back as about 0.698 and the
    // slider may stand at 69; hence the tolerance of 1 below.
    window->setWindowOpacity(0.7);
    FocusModeDialog dialog(window.get());
    EXPECT_EQ(dialog.pages()->count(), 1) << "only the terminal kit";
    EXPECT_TRUE(dialog.kitTabs()->autoHide());
    // With no settings at all, full screen starts as Show, the other lines checked here as
    // Preserve, and the slider takes the window's present opacity.
    dialog.setSettings(QJsonObject());
    EXPECT_EQ(line(dialog, "FullScreenMode")->state(), FocusModeController::Show);
    EXPECT_EQ(line(dialog, "FullScreenMode")->button(FocusModeController::Show)->text(), "Yes");
    EXPECT_EQ(line(dialog, "SessionPane")->state(), FocusModeController::Preserve);
    EXPECT_EQ(line(dialog, "SessionPane")->button(FocusModeController::Hide)->text(), "Hide");
    EXPECT_EQ(line(dialog, "MenuBar")->state(), FocusModeController::Preserve);
    EXPECT_NEAR(line(dialog, "WindowOpacityMode")->slider()->value(), 70, 1);

    line(dialog, "FullScreenMode")->setState(FocusModeController::Preserve);
    const QJsonObject preserved = dialog.settings();
    EXPECT_EQ(preserved.keys(), QStringList{"windowOpacity"}) << "preserved lines appear nowhere";
}

TEST_F(FocusModeDialogTest, SettingsRoundTripWithClampedOpacityAndSetWinning)
{
    FocusModeDialog dialog(window.get());
    // Out-of-range values are clamped to 0 and 1, and 0.856 is cut to 85 rather than rounded to
    // 86. The blank that ends each label is part of the expected text.
    const struct {
        double stored;
        int slider;
        const char* label;
    } cases[] = {{1.5, 100, "Opaque "}, {-0.2, 0, "Transparent "}, {0.856, 85, "0.85 "}};
    for (const auto& c : cases) {
        dialog.setSettings(QJsonObject{{"windowOpacity", c.stored}});
        EXPECT_EQ(line(dialog, "WindowOpacityMode")->slider()->value(), c.slider) << c.stored;
        EXPECT_EQ(line(dialog, "WindowOpacityMode")->valueLabel()->text(), c.label) << c.stored;
    }
    // SessionPane stands in both lists on purpose. FullScreenMode stands in neither and so becomes
    // Preserve, unlike with the empty object above.
    dialog.setSettings(QJsonObject{{"windowOpacity", 0.5},
        {"set", QJsonArray{"Terminal.SessionPane", "Terminal.StatusBar"}},
        {"unset", QJsonArray{"Terminal.SessionPane", "Terminal.MenuBar", "Terminal.AlwaysOnTopMode"}}});
    EXPECT_EQ(line(dialog, "SessionPane")->state(), FocusModeController::Show) << "set wins over unset";
    EXPECT_EQ(line(dialog, "MenuBar")->state(), FocusModeController::Hide);
    EXPECT_EQ(line(dialog, "FullScreenMode")->state(), FocusModeController::Preserve);
    const QJsonObject round = dialog.settings();
    EXPECT_DOUBLE_EQ(round.value("windowOpacity").toDouble(), 0.5);
    // The lists come back in the dialog's own order, not the stored one, and SessionPane has left
    // "unset" because "set" won.
    EXPECT_EQ(round.value("set").toArray(), (QJsonArray{"Terminal.StatusBar", "Terminal.SessionPane"}));
    EXPECT_EQ(round.value("unset").toArray(), (QJsonArray{"Terminal.AlwaysOnTopMode", "Terminal.MenuBar"}));
}

TEST_F(FocusModeDialogTest, TheMainWindowAsksWithItAndStoresTheChoice)
{
    // Must come before showFocusModeDialog, which relies on the installed dialog. That call
    // returns with the dialog still open, so the test can find it as a child of the window and
    // work on it.
    installFocusModeDialog();
    window->showFocusModeDialog();
    auto* dialog = window->findChild<FocusModeDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Focus Mode");
    dialog->showCheckBox()->setChecked(false);
    line(*dialog, "MenuBar")->setState(FocusModeController::Hide);
    dialog->accept();
    EXPECT_FALSE(window->option("focusMode.showFocusModeDialog").toBool());
    const QVariantMap stored = window->option("focusMode.settings").toMap();
    EXPECT_EQ(stored.value("unset").toStringList(), QStringList{"Terminal.MenuBar"});
}

} // namespace test_FocusModeDialogTest
