#include "PanesFixture.h"

#include "actions/ActionsLayer.h"
#include "kit/KitHooks.h"
#include "panes/ExplorerPane.h"
#include "panes/QuickBar.h"
#include "panes/SearchPane.h"
#include "panes/SessionPane.h"
#include "terminal/view/TerminalServices.h"
#include "widgets/FilterEdit.h"

namespace test_ShippedPaneEntriesTest {

// A terminal window with the shipped actions and tool bars, run from the
// menu: the focus is in the view, not in a dock.
class ShippedPaneEntries : public PanesFixture {
protected:
    void SetUp() override
    {
        for (const char* file : {"global/orvo.actions", "terminal/configs/menu.config",
                                 "terminal/configs/toolbar.config"})
            profile_.writeShipped(QLatin1String(file), TestSupport::readFile(TestSupport::shippedPath(file)));
        profile_.reload();
        previousHooks_ = KitHooks::hooks();
        KitHooks::Hooks hooks;
        installActionsLayer(hooks);
        KitHooks::install(hooks);
        TerminalServices::setBarMaker([](QWidget* window, const QString& name) -> QWidget* {
            return name == QLatin1String("QuickBar") ? new QuickBar(window) : nullptr;
        });
        PanesFixture::SetUp();
        KitClasses::registerPane<SessionPane>(QStringLiteral("SessionPane"));
        KitClasses::registerPane<ExplorerPane>(QStringLiteral("ExplorerPane"));
        KitClasses::registerPane<SearchPane>(QStringLiteral("SearchPane"));
    }

    void TearDown() override
    {
        PanesFixture::TearDown();
        TerminalServices::setBarMaker({});
        KitHooks::install(previousHooks_);
    }

    KitHooks::Hooks previousHooks_;
};

TEST_F(ShippedPaneEntries, EachPaneAndTheQuickBarShowAndHideFromTheirActions)
{
    TerminalView* view = openTab(addShellSession());
    ASSERT_TRUE(view);
    view->setFocus();
    struct Case {
        const char* action;
        const char* pane;
    };
    const Case cases[] = {{"Pane.ToggleSession", "SessionPane"},
                          {"Pane.ToggleExplorer", "ExplorerPane"},
                          {"Pane.ToggleSearch", "SearchPane"}};
    for (const Case& c : cases) {
        const bool before = terminal_->isPaneVisible(QLatin1String(c.pane));
        window_->runAction(c.action);
        QCoreApplication::processEvents();
        EXPECT_NE(terminal_->isPaneVisible(QLatin1String(c.pane)), before) << c.action;
        window_->runAction(c.action);
        QCoreApplication::processEvents();
        EXPECT_EQ(terminal_->isPaneVisible(QLatin1String(c.pane)), before) << c.action;
    }
    const bool quickBefore = terminal_->isVisible(QStringLiteral("QuickBar"));
    window_->runAction("Bar.ToggleQuickBar");
    EXPECT_NE(terminal_->isVisible(QStringLiteral("QuickBar")), quickBefore);

    // The panes' filters come from their shipped tool bars.
    terminal_->setPaneVisible(QStringLiteral("SessionPane"), true);
    auto* sessions = terminal_->findChild<SessionPane*>();
    ASSERT_TRUE(sessions);
    sessions->loadIfPending();
    EXPECT_TRUE(sessions->filterEdit());
}

} // namespace test_ShippedPaneEntriesTest
