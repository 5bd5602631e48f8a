// The transfer bar where a person sees it: the central column of a terminal
// window whose bottom dock is open.
#include "terminal/view/tests/TermWindowFixture.h"

#include "kit/KitPane.h"
#include "transfer/TransferBar.h"
#include "transfer/TransferCenter.h"
#include "transfer/TransferLabel.h"
#include "widgets/HtmlLabel.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace test_TransferBarWindowTest {

// Runs the transfer bar inside a real terminal window, with a bottom dock open beneath the central
// column, and measures the heights of a label's lines. The fixture supplies the transfer centre
// and a maker for the bar, so a progress report alone makes the bar appear, with no addLabel call
// from the test. A minimal pane fills the bottom dock, and the test then compares the laid out
// geometry with the size hints.
class BottomPane : public KitPane {
public:
    explicit BottomPane(QWidget* parent) : KitPane(QStringLiteral("OutputPane"), parent) {}
    Tovik::DockArea defaultDockArea() const override { return Tovik::BottomDockArea; }
    void initialize() override { (new QVBoxLayout(this))->addWidget(new QWidget(this)); }
    QByteArray saveState() const override { return {}; }
    bool restoreState(const QByteArray&) override { return true; }
};

class TransferBarWindowTest : public TermWindowFixture {
protected:
    void SetUp() override
    {
        font_ = QApplication::font();
        // Line heights come from the font, so a fixed one keeps the layout from depending on the
        // desktop's settings.
        QFont pinned(QStringLiteral("DejaVu Sans"));
        pinned.setPointSize(9);
        QApplication::setFont(pinned);
        // The services are in place before the base SetUp runs and are taken away only after the
        // base TearDown, so the window does not outlive them.
        TerminalServices::setTransferCenter(TransferCenter::instance());
        TerminalServices::setBarMaker([](QWidget* window, const QString& name) -> QWidget* {
            return name == QLatin1String("TransferBar") ? new TransferBar(window) : nullptr;
        });
        TermWindowFixture::SetUp();
        KitClasses::registerPane<BottomPane>(QStringLiteral("OutputPane"));
    }

    void TearDown() override
    {
        TermWindowFixture::TearDown();
        TerminalServices::setBarMaker(nullptr);
        TerminalServices::setTransferCenter(nullptr);
        QApplication::setFont(font_);
    }

    // The application font is shared by the whole process, so the former one is kept here and put
    // back in TearDown.
    QFont font_;
};

// A download's first report names no item yet, so its label opens the bar
// with one line; the item's line that follows gets a line's height of its
// own instead of being drawn over the progress line.
TEST_F(TransferBarWindowTest, TheLabelsLinesKeepTheirOwnHeightsWhenTheItemComesLater)
{
    terminal_->showPane(QStringLiteral("OutputPane"));
    ASSERT_TRUE(TestSupport::waitUntil([this] { return terminal_->isDockAreaVisible(Tovik::BottomDockArea); }));
    TransferCenter* center = TransferCenter::instance();
    const QString uuid = QStringLiteral("bar-in-window");
    QVariantMap row{{QStringLiteral("transfer.uuid"), uuid},
        {QStringLiteral("transfer.action"), QStringLiteral("transfer.download")},
        {QStringLiteral("transfer.percent"), 0}, {QStringLiteral("transfer.processedSize"), QStringLiteral("0 B")},
        {QStringLiteral("transfer.size"), QStringLiteral("1 GB")},
        {QStringLiteral("transfer.leftTime"), QStringLiteral("00:00:20")}};
    center->onTaskProgress(row);
    TransferBar* bar = nullptr;
    // The bar is created and opened in later turns of the event loop. Waiting until its height
    // equals its maximum makes sure the one-line label has settled before the second line arrives.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        bar = window_->findChild<TransferBar*>();
        return bar && bar->isVisible() && bar->height() > 0 && bar->height() == bar->maximumHeight();
    }));
    auto* label = qobject_cast<TransferLabel*>(bar->findLabel(uuid));
    ASSERT_TRUE(label);
    ASSERT_TRUE(label->itemLabel()->isHidden());

    row.insert(QStringLiteral("transfer.currentItem"), QStringLiteral("big.bin"));
    row.insert(QStringLiteral("transfer.percent"), 20);
    row.insert(QStringLiteral("transfer.processedSize"), QStringLiteral("200 MB"));
    center->onTaskProgress(row);
    HtmlLabel* item = label->itemLabel();
    HtmlLabel* info = label->infoLabel();
    // Both lines must have at least their hinted height. If that does not happen in time, the
    // checks below tell which line is short.
    const auto laidOut = [&] {
        return item->isVisible() && item->height() >= item->sizeHint().height()
            && info->height() >= info->sizeHint().height();
    };
    TestSupport::waitUntil(laidOut, 5000);
    EXPECT_GE(item->height(), item->sizeHint().height()) << "the item's line is squeezed";
    EXPECT_GE(info->height(), info->sizeHint().height()) << "the progress line is squeezed";
    // QRect::bottom() is top + height - 1, so an item line at 0 with a height of 15 ends at 14,
    // and a progress line starting at 15 passes.
    EXPECT_LE(item->geometry().bottom(), info->geometry().top()) << "the lines overlap";
    // The bar has to grow for the second line, yet take no spare height from the column.
    EXPECT_EQ(bar->height(), bar->sizeHint().height()) << "the bar takes no more than its labels need";
    center->onTaskCanceled(uuid);
}

} // namespace test_TransferBarWindowTest
