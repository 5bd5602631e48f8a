// The transfer bar of a terminal window and its labels, over the centre's rows.
#include "transfer/TransferBar.h"

#include "testing/TestSupport.h"
#include "transfer/TransferCenter.h"
#include "transfer/TransferLabel.h"
#include "widgets/HtmlLabel.h"

#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItem>
#include <QToolButton>

#include <gtest/gtest.h>

namespace test_TransferBarTest {

QVariantMap barRow(const QString& uuid, const QString& item, int percent, const QString& action)
{
    return {{QStringLiteral("transfer.uuid"), uuid}, {QStringLiteral("transfer.action"), action},
        {QStringLiteral("transfer.percent"), percent}, {QStringLiteral("transfer.currentItem"), item},
        {QStringLiteral("transfer.processedSize"), QStringLiteral("2.00 KB")},
        {QStringLiteral("transfer.size"), QStringLiteral("4.00 KB")},
        {QStringLiteral("transfer.leftTime"), QStringLiteral("00:00:02")}};
}

TEST(TransferBar, LabelsFollowTheRowsAndTheLastOneClosesTheBar)
{
    TransferCenter* center = TransferCenter::instance();
    const QString shortUuid = QStringLiteral("bar-short");
    const QString longUuid = QStringLiteral("bar-long");
    const QString thirty(30, QLatin1Char('n'));
    center->onTaskProgress(barRow(shortUuid, thirty, 40, QStringLiteral("transfer.download")));
    center->onTaskProgress(barRow(longUuid, thirty + QLatin1Char('x'), 40, QStringLiteral("transfer.upload")));

    QWidget window;
    QPointer<TransferBar> bar = new TransferBar(&window);
    QSignalSpy paneRequests(bar.data(), &TransferBar::showTransferPaneRequest);
    bar->show();
    bar->addLabel(shortUuid);
    bar->addLabel(longUuid);
    bar->addLabel(QStringLiteral("bar-unknown"));
    auto* whole = qobject_cast<TransferLabel*>(bar->findLabel(shortUuid));
    auto* elided = qobject_cast<TransferLabel*>(bar->findLabel(longUuid));
    ASSERT_TRUE(whole && elided);
    EXPECT_EQ(bar->findLabel(QStringLiteral("bar-unknown")), nullptr);
    EXPECT_EQ(whole->itemLabel()->storedText(), thirty);
    EXPECT_NE(elided->itemLabel()->storedText(), thirty + QLatin1Char('x'));
    EXPECT_TRUE(elided->itemLabel()->storedText().contains(QChar(0x2026)));
    EXPECT_EQ(whole->infoLabel()->storedText(), QStringLiteral("2.00 KB/4.00 KB Time left: 00:00:02"));

    center->onTaskPaused(shortUuid);
    bar->updateLabel(shortUuid);
    EXPECT_EQ(whole->infoLabel()->storedText(), QStringLiteral("2.00 KB/4.00 KB Paused"));

    bar->removeLabel(longUuid);
    TestSupport::spin(20);
    ASSERT_TRUE(bar);
    bar->removeLabel(shortUuid);
    TestSupport::waitUntil([&] { return bar.isNull(); }, 2000);
    EXPECT_TRUE(bar.isNull());
    center->onTaskCanceled(shortUuid);
    center->onTaskCanceled(longUuid);

    QPointer<TransferBar> second = new TransferBar(&window);
    QSignalSpy secondRequests(second.data(), &TransferBar::showTransferPaneRequest);
    second->show();
    second->findChild<QToolButton*>(QStringLiteral("OpenButton"))->click();
    EXPECT_EQ(secondRequests.count(), 1);
    TestSupport::waitUntil([&] { return second.isNull(); }, 2000);
    EXPECT_TRUE(second.isNull());
}

TEST(TransferLabel, TheRingFillsClockwiseFromTheTop)
{
    QWidget window;
    TransferLabel label(QStringLiteral("ring"), &window);
    label.setProgressColor(Qt::red);
    QPixmap square(32, 32);
    square.fill(Qt::blue);
    const QIcon icon(square);
    const QImage quarter = label.progressIcon(icon, 25).toImage();
    const int size = quarter.width();
    ASSERT_GT(size, 0);
    const int edge = size / 16 + 1; // inside the ring, outside the hole
    const QColor rightSide = quarter.pixelColor(size - 1 - edge, size / 2 - 2);
    const QColor leftSide = quarter.pixelColor(edge, size / 2);
    EXPECT_EQ(rightSide, QColor(Qt::red));
    EXPECT_NE(leftSide, QColor(Qt::red));
    EXPECT_EQ(quarter.pixelColor(size / 2, size / 2), QColor(Qt::blue));
    // Finished: the plain icon.
    EXPECT_EQ(label.progressIcon(icon, 100).toImage().pixelColor(1, 1), QColor(Qt::blue));
}

} // namespace test_TransferBarTest
