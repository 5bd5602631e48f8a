/*
 * Tests the file list model without any transfer behind it. The helpers build items by hand, wrap
 * them with makeRow() and hang them under the root item, after which the tests read them back
 * through the usual Qt model calls. They cover the columns and roles, removal of rows, tool tips,
 * and the signals that tell a view about a change made directly on a row's item.
 */
#include "transfer/FileSystemItem.h"
#include "transfer/RemoteFileSystemModel.h"
#include "transfer/TreeListItem.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace test_RemoteFileSystemModelTest {

FileSystemItem entry(const QString& name, int type, int64_t size)
{
    FileSystemItem item;
    item.setName(name);
    item.setType(type);
    item.setSize(size);
    item.setLocation(QStringLiteral("/srv/"));
    return item;
}

// Row i is named "f<i>" and has size i, so a test can tell from the text which row it got. All
// rows are handed over in one call, which makes one model reset rather than one for each row.
void fill(RemoteFileSystemModel& model, int rows)
{
    QList<TreeListItem*> items;
    for (int i = 0; i < rows; ++i)
        items.append(RemoteFileSystemModel::makeRow(entry(QStringLiteral("f%1").arg(i), FileSystemItem::File, i)));
    model.rootItem()->setChildren(items);
}

TEST(RemoteFileSystemModel, RowsHoldTheItemAndShowSevenColumns)
{
    RemoteFileSystemModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    fill(model, 3);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 7);
    const QModelIndex name = model.index(1, 0);
    EXPECT_EQ(model.data(name).toString(), QStringLiteral("f1"));
    // Row 1 holds a single byte, so sizes are rounded up to whole kilobytes.
    EXPECT_EQ(model.data(model.index(1, 3)).toString(), QStringLiteral("1 KB"));
    // 130 is Qt::AlignRight (2) plus Qt::AlignVCenter (128).
    EXPECT_EQ(model.data(model.index(1, 3), Qt::TextAlignmentRole).toInt(), 130);
    // An index in any column leads to the item of its row, not just one in the name column.
    EXPECT_EQ(model.fileSystemItem(model.index(1, 4)).name(), QStringLiteral("f1"));
    EXPECT_FALSE(model.parent(name).isValid());
    EXPECT_EQ(model.rowCount(name), 0);
    EXPECT_TRUE(model.flags(name) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(1, 2)) & Qt::ItemIsEditable);
}

TEST(RemoteFileSystemModel, HeadersAndSortOrders)
{
    RemoteFileSystemModel model;
    const char* titles[] = {"Name", "Date modified", "Type", "Size", "Permissions", "Owner", "Group"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(model.headerData(i, Qt::Horizontal).toString().toStdString(), titles[i]);
    // The sort order is given for the vertical orientation as well. Columns without a preference,
    // such as the name, return an invalid value.
    EXPECT_EQ(model.headerData(3, Qt::Vertical, Qt::InitialSortOrderRole).toInt(), int(Qt::DescendingOrder));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::InitialSortOrderRole).toInt(), int(Qt::DescendingOrder));
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::InitialSortOrderRole).isValid());
}

TEST(RemoteFileSystemModel, RemoveRowsChecksTheRange)
{
    RemoteFileSystemModel model;
    fill(model, 4);
    // Rows 2 to 4 are asked for, but the last row is 3. The whole call is refused, and the rows
    // that do exist stay.
    EXPECT_FALSE(model.removeRows(2, 3));
    EXPECT_FALSE(model.removeRows(-1, 1));
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(model.removeRows(1, 2));
    EXPECT_EQ(model.rowCount(), 2);
    // With f1 and f2 gone, f3 moves up to row 1.
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("f3"));
}

TEST(RemoteFileSystemModel, ToolTipsEscapeNamesAndSkipEmptyRows)
{
    // The name holds markup that a rich text tool tip would act on, so it must appear escaped. The
    // size of -1 drops the size line altogether.
    FileSystemItem folder = entry(QStringLiteral("<img src=/etc/x>&"), FileSystemItem::Directory, -1);
    const QString tip = RemoteFileSystemModel::toolTip(folder);
    EXPECT_FALSE(tip.contains(QStringLiteral("<img")));
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img src=/etc/x&gt;&amp;")));
    EXPECT_FALSE(tip.contains(QStringLiteral("Size")));
    EXPECT_TRUE(tip.contains(QStringLiteral("Location")));
}

TEST(RemoteFileSystemModel, ItemValuesNotifyTheirRow)
{
    RemoteFileSystemModel model;
    fill(model, 2);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.rootItem()->child(1)->setData(QStringLiteral("x"), Qt::EditRole, 2);
    ASSERT_EQ(changes.count(), 1);
    // The first argument of dataChanged is the top left index, which must point at the changed
    // child and not at row 0.
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.rootItem()->child(1)->data(Qt::EditRole, 2).toByteArray(), QByteArray("x"));
    // An invalid value clears what was stored, and reading it back gives an invalid value again.
    model.rootItem()->child(1)->setData(QVariant(), Qt::EditRole, 2);
    EXPECT_FALSE(model.rootItem()->child(1)->data(Qt::EditRole, 2).isValid());
}

} // namespace test_RemoteFileSystemModelTest
