#include "TermWindowFixture.h"

#include "terminal/view/TerminalServices.h"

namespace test_TerminalWindowBarsTest {

class TerminalWindowBarsTest : public TermWindowFixture {
protected:
    void SetUp() override
    {
        TerminalServices::setBarMaker([](QWidget* window, const QString& name) -> QWidget* {
            return name == QLatin1String("QuickBar") ? new QWidget(window) : nullptr;
        });
        TermWindowFixture::SetUp();
    }

    void TearDown() override
    {
        TermWindowFixture::TearDown();
        TerminalServices::setBarMaker(nullptr);
    }
};

// A kit that is not on screen (another kit is current, or the window is not
// shown yet) still records and toggles the bars it would show.
TEST_F(TerminalWindowBarsTest, BarsOfAKitThatIsNotOnScreenAreRecordedAndToggledAsSet)
{
    terminal_->setBarVisible("QuickBar", true);
    ASSERT_FALSE(terminal_->isHidden("QuickBar"));
    window_->hide();
    const QByteArray record = terminal_->saveState(false);

    MainWindow next;
    next.setAttribute(Qt::WA_DeleteOnClose, false);
    next.initialize();
    next.addKit(QStringLiteral("Terminal"), true, record);
    KitWindow* restored = next.findKit(QStringLiteral("Terminal"));
    ASSERT_NE(restored, nullptr);
    EXPECT_FALSE(restored->isHidden("QuickBar")) << "the quick bar comes back";

    terminal_->toggleBar("QuickBar");
    EXPECT_TRUE(terminal_->isHidden("QuickBar"));
    terminal_->toggleBar("StatusBar");
    EXPECT_TRUE(terminal_->isHidden("StatusBar"));
}

} // namespace test_TerminalWindowBarsTest
