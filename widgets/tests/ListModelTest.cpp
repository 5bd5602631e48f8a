/*
 * Checks a list model together with the row store behind it: installing a store, reading and
 * writing roles, sorting, the store's revision number and the bulk reading of row keys. storeOf
 * builds a store on the heap, which a test either hands to a model through setItems or keeps in a
 * unique_ptr. Sort order is checked on bare stores, with textsOf reading the display texts back in
 * row order; the other tests work through model indexes.
 */
#include "widgets/ListModel.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QSignalSpy>

#include <memory>
#include <set>

namespace test_ListModelTest {

namespace {

// The caller gets a raw pointer and has to pass it on or own it. With DisplayRole as role the
// second value of each pair is ignored, so callers write {} there. For another role the value is
// stored even when it is an invalid QVariant.
ListModel::Items* storeOf(const std::vector<std::pair<QString, QVariant>>& rows, int role)
{
    auto* items = new ListModel::Items;
    for (const auto& r : rows) {
        auto* row = new ListModel::Row;
        (*row)[Qt::DisplayRole] = r.first;
        if (role != Qt::DisplayRole)
            (*row)[role] = r.second;
        items->append(row);
    }
    return items;
}

QStringList textsOf(const ListModel::Items& items)
{
    QStringList texts;
    for (int64_t i = 0; i < items.size(); ++i)
        texts << items.at(i)->at(Qt::DisplayRole).toString();
    return texts;
}

} // namespace

TEST(ListModel, StoreInstallAndRowCount)
{
    ListModel model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    EXPECT_EQ(model.rowCount(), 0);
    // Null on a model without a store changes nothing, so no reset may be sent.
    model.setItems(nullptr);
    EXPECT_EQ(reset.count(), 0);

    model.setItems(storeOf({{"a", {}}, {"b", {}}}, Qt::DisplayRole));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    // The list is flat: under a valid parent index there are no rows.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}

TEST(ListModel, DataAndSilentSetData)
{
    ListModel model;
    model.setItems(storeOf({{"a", {}}, {"b", {}}}, Qt::DisplayRole));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex first = model.index(0, 0);

    EXPECT_FALSE(model.data(first, ListModel::TipRole).isValid());
    EXPECT_TRUE(model.setData(first, 2.5, ListModel::ScoreRole));
    EXPECT_TRUE(model.setData(first, 3.5, ListModel::ScoreRole));
    EXPECT_EQ(model.data(first, ListModel::ScoreRole).toDouble(), 3.5);
    // Both writes succeeded and the second replaced the first, yet no dataChanged was sent. Code
    // that writes this way can't count on views being told.
    EXPECT_EQ(changed.count(), 0);
    // A row past the end is refused.
    ListModel longer;
    longer.setItems(storeOf({{"a", {}}, {"b", {}}, {"c", {}}}, Qt::DisplayRole));
    // Index 2 is valid in the longer model, but this store has rows 0 and 1 only. Asking the store
    // directly makes its own range check answer.
    EXPECT_FALSE(model.itemStore()->setData(longer.index(2, 0), 1, ListModel::ScoreRole));
    EXPECT_FALSE(model.itemStore()->data(longer.index(2, 0), Qt::DisplayRole).isValid());

    EXPECT_FALSE(model.data(first, Qt::DecorationRole).isValid());
    // A string written as decoration is read back as an icon; a real icon, as below, stays one.
    model.setData(first, QStringLiteral("tovik::close"), Qt::DecorationRole);
    EXPECT_EQ(model.data(first, Qt::DecorationRole).userType(), QMetaType::QIcon);
    const QIcon stored = QIcon::fromTheme(QStringLiteral("none"));
    model.setData(first, stored, Qt::DecorationRole);
    EXPECT_EQ(model.data(first, Qt::DecorationRole).userType(), QMetaType::QIcon);
}

TEST(ListModel, SortIsStable)
{
    std::unique_ptr<ListModel::Items> scored(
        storeOf({{"one", 1.0}, {"twoA", 2.0}, {"high", 3.5}, {"twoB", 2.0}, {"none", QVariant()}}, ListModel::ScoreRole));
    scored->sort(ListModel::ScoreRole);
    // Highest score first. The two rows with 2.0 keep their input order, and the row with an
    // invalid score goes last.
    EXPECT_EQ(textsOf(*scored), QStringList({"high", "twoA", "twoB", "one", "none"}));

    std::unique_ptr<ListModel::Items> named(
        storeOf({{"beta", {}}, {"abc", {}}, {"Alpha", {}}, {"ABC", {}}, {"alpha2", {}}}, Qt::DisplayRole));
    named->sort(Qt::DisplayRole);
    // Texts ascend without regard to case, so abc and ABC are equal and stay in input order.
    EXPECT_EQ(textsOf(*named), QStringList({"abc", "ABC", "Alpha", "alpha2", "beta"}));
}

// Filters keep what they read of a store until its revision moves: every
// change through the store moves it, and no two stores share one.
TEST(ListModel, RevisionMovesWithEveryChangeAndRowKeysAreWhatDataGives)
{
    ListModel model;
    model.setItems(storeOf({{"b", 2.0}, {"a", {}}}, ListModel::WeightRole));
    ListModel::Items* store = model.itemStore();
    std::vector<uint64_t> seen{store->revision()};
    store->append(new ListModel::Row{{Qt::DisplayRole, QStringLiteral("c")}});
    seen.push_back(store->revision());
    model.setData(model.index(0, 0), QStringLiteral("d"), Qt::DisplayRole);
    seen.push_back(store->revision());
    store->sort(Qt::DisplayRole);
    seen.push_back(store->revision());
    // Same rows as the first store began with, so only a number of its own can tell the two apart.
    std::unique_ptr<ListModel::Items> other(storeOf({{"b", 2.0}, {"a", {}}}, ListModel::WeightRole));
    seen.push_back(other->revision());
    EXPECT_EQ(std::set<uint64_t>(seen.begin(), seen.end()).size(), seen.size());

    EXPECT_TRUE(model.hasRowKeys(Qt::DisplayRole));
    EXPECT_FALSE(model.hasRowKeys(Qt::DecorationRole));
    std::vector<QString> texts(3);
    std::vector<double> weights(3);
    model.readRowKeys(Qt::DisplayRole, 0, 3, texts.data(), weights.data());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(texts[size_t(r)], model.index(r, 0).data().toString()) << r;
        EXPECT_EQ(weights[size_t(r)], model.index(r, 0).data(ListModel::WeightRole).toDouble()) << r;
    }
}

} // namespace test_ListModelTest
