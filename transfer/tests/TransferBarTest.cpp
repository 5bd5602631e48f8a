// The transfer bar of a terminal window and its labels, over the centre's rows.
#include "transfer/TransferBar.h"

#include "testing/TestSupport.h"
#include "transfer/TransferCenter.h"
#include "transfer/TransferLabel.h"
#include "widgets/HtmlLabel.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

#include <gtest/gtest.h>

namespace test_TransferBarTest {

// Checks a transfer bar by feeding task reports to the shared TransferCenter and then reading the
// labels the bar builds from those rows. A row has to reach the centre before addLabel is called
// for its uuid, and updateLabel brings a label up to a later change. The first three tests cover
// texts, menu keys, lifetimes and the bar's closing; the last paints a progress icon and samples
// its pixels. Since the centre is one instance for the whole process, each test that reports tasks
// cancels them at its end.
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
    // Thirty characters are the longest item name kept whole. The same name with one more
    // character, 31 in all, has to come out with an ellipsis (U+2026).
    const QString thirty(30, QLatin1Char('n'));
    center->onTaskProgress(barRow(shortUuid, thirty, 40, QStringLiteral("transfer.download")));
    center->onTaskProgress(barRow(longUuid, thirty + QLatin1Char('x'), 40, QStringLiteral("transfer.upload")));

    QWidget window;
    // The bar deletes itself once it has nothing to show, so it is held by a QPointer, which turns
    // null at that moment instead of dangling.
    QPointer<TransferBar> bar = new TransferBar(&window);
    QSignalSpy paneRequests(bar.data(), &TransferBar::showTransferPaneRequest);
    bar->show();
    bar->addLabel(shortUuid);
    bar->addLabel(longUuid);
    // No row was reported for this uuid, so addLabel makes no label and findLabel gives null.
    bar->addLabel(QStringLiteral("bar-unknown"));
    auto* whole = qobject_cast<TransferLabel*>(bar->findLabel(shortUuid));
    auto* elided = qobject_cast<TransferLabel*>(bar->findLabel(longUuid));
    ASSERT_TRUE(whole && elided);
    EXPECT_EQ(bar->findLabel(QStringLiteral("bar-unknown")), nullptr);
    EXPECT_EQ(whole->itemLabel()->storedText(), thirty);
    EXPECT_NE(elided->itemLabel()->storedText(), thirty + QLatin1Char('x'));
    EXPECT_TRUE(elided->itemLabel()->storedText().contains(QChar(0x2026)));
    EXPECT_EQ(whole->infoLabel()->storedText(), QStringLiteral("2.00 KB/4.00 KB Time left: 00:00:02"));

    // The centre's state changes first and updateLabel then makes the label show it: the sizes
    // stay and "Paused" takes the place of the time left.
    center->onTaskPaused(shortUuid);
    bar->updateLabel(shortUuid);
    EXPECT_EQ(whole->infoLabel()->storedText(), QStringLiteral("2.00 KB/4.00 KB Paused"));

    bar->removeLabel(longUuid);
    // One label is still there, so the bar must stay. Running the event loop for a moment lets a
    // mistaken close or deferred delete happen before the check.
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
    // click() emits within the call, so the request can be counted at once, while the bar's
    // deletion needs the event loop and is waited for.
    second->findChild<QToolButton*>(QStringLiteral("OpenButton"))->click();
    EXPECT_EQ(secondRequests.count(), 1);
    TestSupport::waitUntil([&] { return second.isNull(); }, 2000);
    EXPECT_TRUE(second.isNull());
}

TEST(TransferBar, FinishedTransfersLeaveByThemselvesOnlyWhenNothingIsLeftToSee)
{
    EXPECT_EQ(TransferLabel::finishedLifetime(), 30000);
    struct Case {
        const char* uuid;
        const char* action;
        int percent;
        int failed;
        bool leaves;
    };
    // A label leaves by itself only at 100 percent, with no failures, and when the action is not a
    // download. Each of the last three rows breaks just one of these conditions: a finished
    // download, an upload with one failure, an upload at 60 percent.
    const Case cases[] = {
        {"life-upload", "transfer.upload", 100, 0, true},
        {"life-remove", "transfer.remove", 100, 0, true},
        {"life-open", "transfer.open", 100, 0, true},
        {"life-download", "transfer.download", 100, 0, false},
        {"life-failed-upload", "transfer.upload", 100, 1, false},
        {"life-running-upload", "transfer.upload", 60, 0, false},
    };
    TransferCenter* center = TransferCenter::instance();
    for (const Case& c : cases) {
        QVariantMap row = barRow(QLatin1String(c.uuid), QStringLiteral("f.txt"), c.percent, QLatin1String(c.action));
        row.insert(QStringLiteral("transfer.failedCount"), c.failed);
        center->onTaskProgress(row);
    }
    // The lifetime is static and is shortened only while the labels are added, so a label must
    // have taken its 100 ms by then. It is put back before the first ASSERT after it, because a
    // failing ASSERT returns from the test and would leave the short value to later tests.
    TransferLabel::setFinishedLifetime(100);
    QWidget window;
    QPointer<TransferBar> bar = new TransferBar(&window);
    bar->show();
    for (const Case& c : cases)
        bar->addLabel(QLatin1String(c.uuid));
    TransferLabel::setFinishedLifetime(30000);
    // Every label must exist first, otherwise a label that was never made would pass for one that
    // has left.
    for (const Case& c : cases)
        ASSERT_NE(bar->findLabel(QLatin1String(c.uuid)), nullptr) << c.uuid;
    const auto gone = [&] {
        for (const Case& c : cases) {
            if (c.leaves && bar->findLabel(QLatin1String(c.uuid)))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(TestSupport::waitUntil(gone));
    // Three times the short lifetime, so that a label that should stay has had ample time to leave
    // wrongly. The three that stay also keep the bar open.
    TestSupport::spin(300);
    ASSERT_TRUE(bar);
    for (const Case& c : cases)
        EXPECT_EQ(bar->findLabel(QLatin1String(c.uuid)) == nullptr, c.leaves) << c.uuid;
    for (const Case& c : cases)
        center->onTaskCanceled(QLatin1String(c.uuid));
}

// A label grows with its texts where the bar has room: a transfer that
// starts with one short item and ends with "1001 items" shows every text
// whole at every step.
TEST(TransferBar, LabelsShowTheirTextsWholeWhereTheBarHasRoom)
{
    TransferCenter* center = TransferCenter::instance();
    const QString uuid = QStringLiteral("bar-whole");
    QVariantMap row = barRow(uuid, QStringLiteral("a"), 0, QStringLiteral("transfer.download"));
    row.insert(QStringLiteral("transfer.processedSize"), QStringLiteral("0 B"));
    row.insert(QStringLiteral("transfer.size"), QStringLiteral("1 GB"));
    center->onTaskProgress(row);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QPointer<TransferBar> bar = new TransferBar(&window);
    layout->addWidget(bar);
    window.resize(1000, 120);
    window.show();
    bar->addLabel(uuid);
    auto* label = qobject_cast<TransferLabel*>(bar->findLabel(uuid));
    ASSERT_TRUE(label);

    // Paused, the menu offers Resume beside Remove, each with its own key.
    QMenu* menu = label->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    center->onTaskPaused(uuid);
    // Emitted by hand to run what the menu does before it opens, without showing a popup.
    Q_EMIT menu->aboutToShow();
    QStringList keys;
    for (QAction* action : menu->actions()) {
        // The key is the letter after the ampersand, so "&Open" would give "o". Actions that are
        // hidden or have no ampersand are passed over.
        const int amp = action->text().indexOf('&');
        if (action->isVisible() && amp >= 0)
            keys.append(action->text().mid(amp + 1, 1).toLower());
    }
    // Two actions sharing a key, as Resume and Remove easily could with "r", collapse into one
    // entry and the count falls below three.
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 3) << "open, resume and remove: " << keys.join(' ').toStdString();
    center->onTaskResumed(uuid);

    const auto steps = {
        std::make_tuple(20, 1, QStringLiteral("195.31 MB")),
        std::make_tuple(100, 1001, QStringLiteral("1 GB")),
    };
    for (const auto& [percent, processed, size] : steps) {
        row.insert(QStringLiteral("transfer.percent"), percent);
        row.insert(QStringLiteral("transfer.processedCount"), processed);
        row.insert(QStringLiteral("transfer.processedSize"), size);
        center->onTaskProgress(row);
        bar->updateLabel(uuid);
        // The label grows at a later turn of the event loop, when the layout
        // takes its new size: waited for, not given a time.
        for (HtmlLabel* part : {label->itemLabel(), label->infoLabel()}) {
            // The text on display depends on the width at painting, so each poll repaints before
            // comparing it with the whole text. The result of the wait is not checked here, as the
            // EXPECT below reports both texts on a timeout.
            TestSupport::waitUntil([part] {
                part->repaint();
                return part->text() == part->storedText();
            });
            EXPECT_EQ(part->text(), part->storedText()) << percent << "%";
        }
    }
    EXPECT_EQ(label->itemLabel()->text(), "1001 items");
    EXPECT_EQ(label->infoLabel()->text(), "1 GB downloaded");

    center->onTaskCanceled(uuid);
}

TEST(TransferLabel, TheRingFillsClockwiseFromTheTop)
{
    QWidget window;
    // Declared after its parent so that it is destroyed first; the other way round the window
    // would try to delete an object on the stack.
    TransferLabel label(QStringLiteral("ring"), &window);
    label.setProgressColor(Qt::red);
    QPixmap square(32, 32);
    square.fill(Qt::blue);
    const QIcon icon(square);
    const QImage quarter = label.progressIcon(icon, 25).toImage();
    const int size = quarter.width();
    ASSERT_GT(size, 0);
    const int edge = size / 16 + 1; // inside the ring, outside the hole
    // At 25 percent the ring runs from twelve to three o'clock. With a width of 32, edge is 3 and
    // this samples (28, 14), just above three o'clock and so filled, while the left sample (3, 16)
    // lies at nine o'clock, which is reached only at 75 percent.
    const QColor rightSide = quarter.pixelColor(size - 1 - edge, size / 2 - 2);
    const QColor leftSide = quarter.pixelColor(edge, size / 2);
    EXPECT_EQ(rightSide, QColor(Qt::red));
    EXPECT_NE(leftSide, QColor(Qt::red));
    EXPECT_EQ(quarter.pixelColor(size / 2, size / 2), QColor(Qt::blue));
    // Finished: the plain icon.
    EXPECT_EQ(label.progressIcon(icon, 100).toImage().pixelColor(1, 1), QColor(Qt::blue));
}

} // namespace test_TransferBarTest
