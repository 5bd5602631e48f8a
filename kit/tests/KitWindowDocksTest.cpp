/*
 * Checks how a kit window arranges what surrounds its centre: which areas show and how wide, where
 * an added pane lands, and how bars are named. Widths are read from the live splitters, so the
 * window is made wide, shown and laid out before each test. Panes are added by name and area and
 * then looked up again through the splitters and docks that hold them.
 */
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/tests/KitFixture.h"
#include "widgets/Splitter.h"

#include <QSplitter>

namespace test_KitWindowDocksTest {

class KitWindowDocksTest : public KitFixture {
protected:
    void SetUp() override
    {
        // The base creates the window that the next lines resize and show, so it has to run first.
        KitFixture::SetUp();
        // Wide enough that a fifth of the row is more than a dock's least width.
        window->resize(2400, 700);
        window->show();
        // Splitter sizes mean something only after the layout has run in the event loop.
        TestSupport::spin(20);
    }
};

TEST_F(KitWindowDocksTest, AreasShowHideAndComeBackAtTheirShare)
{
    KitWindow* kit = terminal();
    EXPECT_FALSE(kit->isDockAreaVisible(Tovik::TopDockArea));
    kit->toggleDockArea(Tovik::TopDockArea);
    kit->addPane("explorer", Tovik::LeftDockArea);
    ASSERT_TRUE(TestSupport::waitUntil([kit] { return kit->isDockAreaVisible(Tovik::LeftDockArea); }));
    // In the middle row, index 0 is the left area and index 2 the right one.
    const int width = kit->middleSplitter()->sizes().at(0);
    kit->toggleDockArea(Tovik::LeftDockArea);
    EXPECT_FALSE(kit->isDockAreaVisible(Tovik::LeftDockArea));
    kit->toggleDockArea(Tovik::LeftDockArea);
    // The area must come back at the width it had before it was hidden, give or take rounding.
    EXPECT_LE(std::abs(kit->middleSplitter()->sizes().at(0) - width), 2);

    // An area never hidden before comes back at 0.18 of the row.
    const QList<int> row = kit->middleSplitter()->sizes();
    // The sum is taken before the right area opens. With a row of 2400, for example, int(0.18 *
    // 2400) is 432, and widths from 424 to 440 pass.
    const int total = row[0] + row[1] + row[2];
    kit->setDockAreaVisible(Tovik::RightDockArea, true);
    EXPECT_EQ(kit->rightSplitter()->count(), 1) << "an empty area gets a dock when shown";
    EXPECT_LE(std::abs(kit->middleSplitter()->sizes().at(2) - int(0.18 * total)), 8) << "handles take a few pixels";
}

TEST_F(KitWindowDocksTest, PanesFindTheirDocks)
{
    KitWindow* kit = terminal();
    kit->addPane("explorer", Tovik::LeftDockArea);
    kit->addPane("session", Tovik::LeftDockArea);
    EXPECT_EQ(kit->leftSplitter()->count(), 2) << "a row each at the side";
    kit->addPane("output", Tovik::BottomDockArea);
    kit->addPane("search", Tovik::BottomDockArea);
    ASSERT_EQ(kit->bottomSplitter()->count(), 1);
    auto* bottom = qobject_cast<KitDock*>(kit->bottomSplitter()->widget(0));
    EXPECT_EQ(bottom->count(), 2) << "tabs of one dock at the bottom";
    EXPECT_TRUE(bottom->isExpandable());

    // The pane already sits at the bottom. Asking for the top, which takes no panes, removes it
    // altogether instead of leaving it where it was.
    kit->addPane("output", Tovik::TopDockArea);
    TestSupport::spin(20);
    EXPECT_EQ(kit->findPane("output"), nullptr) << "an area that is none deletes the pane";

    KitPane* explorer = kit->findPane("explorer");
    // The dock is looked up while the pane is still in it, because the hidden pane is no longer
    // inside any dock that could be found from it.
    KitDock* dock = findKitDock(explorer);
    kit->setPaneVisible("explorer", false);
    EXPECT_EQ(dock->indexOfPane(explorer), -1) << "out of its dock, kept";
    kit->setPaneVisible("explorer", true);
    EXPECT_EQ(dock->indexOfPane(explorer), 0);
    EXPECT_TRUE(TestSupport::waitUntil([kit] { return kit->isPaneVisible("explorer"); }));

    // This pane was deleted above, so showing it has to create a new one and pick a place for it.
    kit->setPaneVisible("output", true);
    EXPECT_NE(findKitDock(kit->findPane("output")), nullptr) << "made in its default area";
    // An unknown name gives an invalid variant. A known one gives a variant holding the pane's
    // concrete pointer type, not the base class.
    EXPECT_FALSE(kit->pane("nosuch").isValid());
    EXPECT_EQ(kit->pane("search").userType(), qMetaTypeId<TestSearchPane*>());
}

TEST_F(KitWindowDocksTest, BarsByNormalisedNameAndIsHiddenByExactName)
{
    KitWindow* kit = terminal();
    // The toggle turns "status" into the bar's full name, but isHidden() compares names as they
    // are. It therefore answers false for "status" while that very bar is hidden.
    kit->toggleBar("status");
    EXPECT_TRUE(kit->isHidden("StatusBar"));
    EXPECT_FALSE(kit->isHidden("status"));
    kit->toggleBar("status");
    EXPECT_FALSE(kit->isHidden("StatusBar"));
    EXPECT_TRUE(kit->isVisible("StatusBar"));
    kit->hideBar("menu");
    EXPECT_TRUE(kit->isHidden("MenuBar"));
    kit->setBarVisible("QuickBar", false);
}

} // namespace test_KitWindowDocksTest
