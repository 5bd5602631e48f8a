// A row of the transfer list as the delegate paints it into the view.
#include "transfer/TransferDelegate.h"

#include "transfer/TransferCenter.h"
#include "widgets/HtmlLabel.h"

#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

namespace test_TransferDelegateTest {

// What the delegate's own widgets held after painting one row, copied out as text because the
// widgets go with the view.
struct PaintedRow {
    QString info;
    QString title;
    QString bar;
    QString barState;
};

// Paints a single row into an image, without showing a window, and then reads the labels and the
// bar the delegate filled for it. Nothing compares pixels; the texts are the result.
PaintedRow paintRow(const QVariantMap& map)
{
    QTreeView view;
    QStandardItemModel model;
    auto* item = new QStandardItem(QStringLiteral("row"));
    // 256 is Qt::UserRole, the first role Qt leaves to programs. The delegate takes the whole map
    // from there, not from the display text.
    item->setData(map, 256);
    model.appendRow(item);
    view.setModel(&model);
    // The view is the parent and deletes the delegate, so the pointer is good until this function
    // returns.
    auto* delegate = new TransferDelegate(&view);
    view.setItemDelegateForColumn(0, delegate);
    view.resize(800, 200);
    QImage image(800, 60, QImage::Format_ARGB32);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 800, 60);
    option.decorationSize = QSize(16, 16);
    option.widget = &view;
    delegate->paint(&painter, option, model.index(0, 0));
    painter.end();
    PaintedRow row;
    // A hidden label may still hold text, so it is read as empty. The question is isHidden and not
    // isVisible because the view is never shown, and isVisible would be false for every label.
    row.info = delegate->infoLabel()->isHidden() ? QString() : delegate->infoLabel()->storedText();
    row.title = delegate->dateLabel()->storedText();
    row.bar = delegate->progressBar()->text();
    // While the property is not set this gives an empty string, which is what a row without an
    // error is expected to have.
    row.barState = delegate->progressBar()->property("state").toString();
    return row;
}

// The values fit together: 1.50 MB of 10.0 MB is 15 percent, the figure the failed upload reports
// as reached. A test varies only the identifier, the action, the percentage and whether both sides
// are local.
QVariantMap rowMap(const QString& uuid, const QString& action, int percent, bool local)
{
    return {{QStringLiteral("transfer.uuid"), uuid}, {QStringLiteral("transfer.action"), action},
        {QStringLiteral("transfer.percent"), percent}, {QStringLiteral("transfer.localFileSystem"), local},
        {QStringLiteral("transfer.targetDirectory"), QStringLiteral("/srv/in")},
        {QStringLiteral("transfer.datetime"), QStringLiteral("2026-12-14 12:00:00")},
        {QStringLiteral("transfer.currentItem"), QStringLiteral("a.bin")},
        {QStringLiteral("transfer.leftTime"), QStringLiteral("00:01:05")},
        {QStringLiteral("transfer.speed"), QStringLiteral("2.00 MB/s")},
        {QStringLiteral("transfer.size"), QStringLiteral("10.0 MB")},
        {QStringLiteral("transfer.processedSize"), QStringLiteral("1.50 MB")}};
}

TEST(TransferDelegate, RowsShowTheirSummaryTitleAndBar)
{
    QVariantMap failedUpload = rowMap(QStringLiteral("d-upload"), QStringLiteral("transfer.upload"), 100, false);
    failedUpload.insert(QStringLiteral("transfer.processedCount"), 3);
    failedUpload.insert(QStringLiteral("transfer.failedCount"), 1);
    failedUpload.insert(QStringLiteral("transfer.reachedPercent"), 15);
    const PaintedRow upload = paintRow(failedUpload);
    // Ended, with a failure: how far it got, not a full bar.
    EXPECT_EQ(upload.info, QStringLiteral("3 items - 1.50 MB of 10.0 MB uploaded, 1 item failed"));
    EXPECT_EQ(upload.bar, QStringLiteral("15% Failed"));
    EXPECT_EQ(upload.barState, QStringLiteral("Error"));
    EXPECT_EQ(upload.title, QStringLiteral("/srv/in UPLOAD [2026-12-14 12:00:00]"));

    // The map does not say that a transfer is paused. The delegate learns it from the centre by
    // the identifier, so the centre has to know the row before it is painted.
    TransferCenter* center = TransferCenter::instance();
    const QString paused = QStringLiteral("d-paused");
    center->onTaskProgress(rowMap(paused, QStringLiteral("transfer.download"), 45, false));
    center->onTaskPaused(paused);
    const PaintedRow download = paintRow(rowMap(paused, QStringLiteral("transfer.download"), 45, false));
    // The map says 2.00 MB/s, but a paused row shows 0 B/s; the time left stays in the title.
    EXPECT_EQ(download.info, QStringLiteral("a.bin - 1.50 MB/10.0 MB Speed: 0 B/s"));
    EXPECT_EQ(download.bar, QStringLiteral("45% Paused"));
    EXPECT_EQ(download.title, QStringLiteral("Time left: 00:01:05 /srv/in DOWNLOAD [2026-12-14 12:00:00]"));
    EXPECT_EQ(download.barState, QString());
    // Paused while its server stalled: the row says paused everywhere.
    QVariantMap stalled = rowMap(paused, QStringLiteral("transfer.download"), 45, false);
    stalled.insert(QStringLiteral("transfer.stalled"), true);
    const PaintedRow pausedStall = paintRow(stalled);
    EXPECT_EQ(pausedStall.title, download.title);
    EXPECT_EQ(pausedStall.info, download.info);
    EXPECT_EQ(pausedStall.bar, download.bar);
    // Takes the row out of the shared centre again, so that later tests do not find it.
    center->onTaskCanceled(paused);

    // With both sides local the same download action reads COPY and copied, and at 100 percent the
    // total size, the speed and the time left drop out.
    const PaintedRow copy = paintRow(rowMap(QStringLiteral("d-copy"), QStringLiteral("transfer.download"), 100, true));
    EXPECT_EQ(copy.info, QStringLiteral("a.bin - 1.50 MB copied"));
    EXPECT_EQ(copy.title, QStringLiteral("/srv/in COPY [2026-12-14 12:00:00]"));
    EXPECT_EQ(copy.bar, QStringLiteral("100%"));
}

} // namespace test_TransferDelegateTest
