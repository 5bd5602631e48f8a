/*
 * Builds small item trees by hand and checks the links between parent, child and row, the model
 * indexes made from them, and the values an item keeps per role. Out-of-range rows, a null child
 * and an index of another model are included, because views and proxies may ask for rows that are
 * not there.
 */
#include "widgets/TreeItem.h"
#include "widgets/TreeModel.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>

namespace test_TreeModelTest {

TEST(TreeModel, EmptyAndShape)
{
    TreeModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 1);

    auto* top = new TreeItem("top");
    auto* leaf = new TreeItem("leaf");
    top->appendChild(leaf);
    model.rootItem()->appendChild(top);
    // The index and parent checks below have to hold with a null child appended as well.
    model.rootItem()->appendChild(nullptr);

    const QModelIndex topIndex = model.index(0, 0);
    ASSERT_TRUE(topIndex.isValid());
    EXPECT_FALSE(model.parent(topIndex).isValid());
    const QModelIndex leafIndex = model.index(0, 0, topIndex);
    EXPECT_EQ(model.parent(leafIndex), topIndex);
    EXPECT_EQ(leafIndex.data().toString(), "leaf");
    EXPECT_EQ(model.rowCount(topIndex), 1);
    // This index comes from another model, so its internal pointer is no TreeItem; the expected 0
    // must be reached without following it.
    QStandardItemModel wide(1, 2);
    EXPECT_EQ(model.rowCount(wide.index(0, 1)), 0);

    EXPECT_EQ(top->child(-1), nullptr);
    EXPECT_EQ(top->child(1), nullptr);
    EXPECT_FALSE(model.index(1, 0, topIndex).isValid());
    EXPECT_FALSE(model.index(-1, 0).isValid());
}

TEST(TreeModel, RowsFollowSiblingOrder)
{
    TreeItem parent("parent");
    auto* first = new TreeItem("first");
    auto* second = new TreeItem("second");
    parent.appendChild(first);
    parent.appendChild(second);
    EXPECT_EQ(first->parent(), &parent);
    EXPECT_EQ(second->row(), 1);
    // An item without a parent has no position among siblings, hence -1.
    EXPECT_EQ(TreeItem("loose").row(), -1);
}

TEST(TreeModel, ValuesStoreTextsAsBytes)
{
    TreeItem item("name");
    EXPECT_EQ(item.data(Qt::DisplayRole).userType(), QMetaType::QByteArray);
    EXPECT_EQ(item.data(Qt::DisplayRole).toString(), "name");

    item.setData(QStringLiteral("renamed"), Qt::DisplayRole);
    EXPECT_EQ(item.data(Qt::DisplayRole).userType(), QMetaType::QString);
    EXPECT_EQ(item.data(Qt::DisplayRole).toString(), "renamed");

    item.setData(7, Qt::UserRole);
    EXPECT_EQ(item.data(Qt::UserRole).toInt(), 7);
    // Storing an invalid value makes the role read like one that was never set.
    item.setData(QVariant(), Qt::UserRole);
    EXPECT_FALSE(item.data(Qt::UserRole).isValid());
    EXPECT_FALSE(item.data(Qt::ToolTipRole).isValid());
}

} // namespace test_TreeModelTest
