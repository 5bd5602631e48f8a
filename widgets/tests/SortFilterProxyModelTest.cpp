/*
 * Checks a proxy model that keeps rows whose text contains the filter's characters in order,
 * without regard to case, and that can put the best matches first. Filtering and ordering are
 * separate steps: a test sets the source and the filter text, then calls rankRows to order what is
 * left. The score order needs a proxy that belongs to a list view; a proxy on its own only sorts
 * by text. Several tests change the source between these steps to see that no old order, root or
 * text is used.
 */
#include "widgets/FuzzyMatcher.h"
#include "widgets/ListModel.h"
#include "widgets/ListView.h"
#include "widgets/SortFilterProxyModel.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStandardItemModel>
#include <QStringListModel>

namespace test_SortFilterProxyModelTest {

namespace {

// Builds a model with one row per text; the caller owns the result. Weights are matched by
// position, and a missing or zero weight leaves the role unset, so such rows look like rows that
// never had a weight.
ListModel* listModel(const QStringList& texts, const std::vector<double>& weights = {})
{
    auto* model = new ListModel;
    auto* items = new ListModel::Items;
    for (int i = 0; i < texts.size(); ++i) {
        auto* row = new ListModel::Row;
        (*row)[Qt::DisplayRole] = texts[i];
        if (static_cast<size_t>(i) < weights.size() && weights[static_cast<size_t>(i)] != 0)
            (*row)[ListModel::WeightRole] = weights[static_cast<size_t>(i)];
        items->append(row);
    }
    model->setItems(items);
    return model;
}

// Reads the top-level rows of the first column in the order the model presents them, so one
// comparison checks both filter and order.
QStringList shown(const QAbstractItemModel& model)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.index(r, 0).data().toString();
    return texts;
}

} // namespace

// "acb" fails because no c follows its b, and "ab" has no c at all. An empty filter accepts all
// five rows.
TEST(SortFilterProxyModel, SubsequenceFilter)
{
    QStringListModel source({"a-b-c", "AxBxC", "acb", "ab", "zzz"});
    SortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterText("abc");
    EXPECT_EQ(shown(proxy), QStringList({"a-b-c", "AxBxC"}));
    proxy.setFilterText(QString());
    EXPECT_EQ(proxy.rowCount(), 5);
}

TEST(SortFilterProxyModel, TreesKeepAncestorsAndRootRows)
{
    QStandardItemModel source;
    auto* folder = new QStandardItem("folder");
    auto* sub = new QStandardItem("sub");
    sub->appendRow(new QStandardItem("needle"));
    sub->appendRow(new QStandardItem("hay"));
    folder->appendRow(sub);
    folder->appendRow(new QStandardItem("other"));
    source.appendRow(folder);
    source.appendRow(new QStandardItem("elsewhere"));

    SortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    // Matches only "needle" (n, d, l). "folder" and "sub" do not match themselves and stay as the
    // path to it, while "hay", "other" and "elsewhere" go.
    proxy.setFilterText("ndl");
    ASSERT_EQ(proxy.rowCount(), 1);
    const QModelIndex folderProxy = proxy.index(0, 0);
    ASSERT_EQ(proxy.rowCount(folderProxy), 1);
    EXPECT_EQ(proxy.rowCount(proxy.index(0, 0, folderProxy)), 1);

    // Rows directly under the view's root stay, deeper ones are filtered.
    proxy.setRootSourceIndex(source.index(0, 0));
    // Applied again after the root has changed, so that the rows are judged with the new root.
    // "other" now stays beside "sub" without matching, but "hay" is still dropped one level
    // further down.
    proxy.setFilterText("ndl");
    const QModelIndex rootProxy = proxy.index(0, 0);
    EXPECT_EQ(proxy.rowCount(rootProxy), 2);
    EXPECT_EQ(proxy.rowCount(proxy.index(0, 0, rootProxy)), 1);
}

TEST(SortFilterProxyModel, AnyColumnFilter)
{
    QStandardItemModel source(2, 2);
    source.setItem(0, 0, new QStandardItem("one"));
    source.setItem(0, 1, new QStandardItem("match"));
    source.setItem(1, 0, new QStandardItem("two"));
    source.setItem(1, 1, new QStandardItem("none"));
    SortFilterProxyModel proxy;
    // As in the Qt base class, -1 means that a match in any column keeps the row. Here "mtc" is
    // found in the second column, and the row is shown by its first text, "one".
    proxy.setFilterKeyColumn(-1);
    proxy.setSourceModel(&source);
    proxy.setFilterText("mtc");
    EXPECT_EQ(shown(proxy), QStringList({"one"}));

    // Three rows without a column offer no text to match, so a filter that is not empty must
    // reject them all.
    QStandardItemModel noColumns(3, 0);
    SortFilterProxyModel empty;
    empty.setFilterKeyColumn(-1);
    empty.setSourceModel(&noColumns);
    empty.setFilterText("x");
    EXPECT_EQ(empty.rowCount(), 0);
}

TEST(SortFilterProxyModel, RankPutsBestFirstThenAlphabetical)
{
    ListView view(nullptr, true);
    SortFilterProxyModel* proxy = view.proxy();
    QStringList texts;
    // The fifteen fillers contain no a, so the filter "ab" leaves exactly the five texts added
    // after them.
    for (int i = 0; i < 15; ++i)
        texts << QStringLiteral("zz_other_%1_x").arg(i, 2, 10, QChar('0'));
    texts << "ab_top" << "Xab" << "a_b" << "cab" << "xxaxxbxx";
    std::unique_ptr<ListModel> model(listModel(texts));
    proxy->setSourceModel(model.get());
    proxy->setFilterText("ab");
    ASSERT_EQ(proxy->rowCount(), 5);
    proxy->rankRows(3);
    ASSERT_TRUE(proxy->hasScoreOrder());

    const QStringList order = shown(*proxy);
    std::vector<double> scores;
    for (int r = 0; r < proxy->rowCount(); ++r)
        scores.push_back(proxy->index(r, 0).data(ListModel::ScoreRole).toDouble());
    // Two separate rules apply: the leading rows go by falling score, and the rows from the fourth
    // on go by text without regard to case.
    EXPECT_GE(scores[0], scores[1]);
    EXPECT_GE(scores[1], scores[2]);
    EXPECT_EQ(order.mid(0, 2), QStringList({"a_b", "ab_top"}));
    QStringList rest = order.mid(3);
    QStringList sorted = rest;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(rest, sorted);

    // A new filter drops the installed order.
    proxy->setFilterText(QString());
    EXPECT_FALSE(proxy->hasScoreOrder());
    // The model is declared after the view and so destroyed before it; the proxy lets go of it
    // first.
    proxy->setSourceModel(nullptr);
}

TEST(SortFilterProxyModel, EmptyFilterLeadsWithWeightedRows)
{
    ListView view(nullptr, true);
    SortFilterProxyModel* proxy = view.proxy();
    std::unique_ptr<ListModel> model(listModel({"m", "d", "q", "b", "z", "a", "k", "c"},
                                               {0, 2, 0.5, 2, 0, 0, 2, 2}));
    proxy->setSourceModel(model.get());
    proxy->setFilterText(QString());
    proxy->rankRows(3);
    // All four rows of weight 2 lead, in text order among themselves, k included although the
    // argument is 3. The weight 0.5 does not lift q out of the alphabetical rest.
    EXPECT_EQ(shown(*proxy), QStringList({"b", "c", "d", "k", "a", "m", "q", "z"}));
    proxy->setSourceModel(nullptr);
}

TEST(SortFilterProxyModel, OutsideAListOnlySorts)
{
    std::unique_ptr<ListModel> model(listModel({"b", "a", "c"}));
    SortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    proxy.rankRows(2);
    EXPECT_FALSE(proxy.hasScoreOrder());
    EXPECT_EQ(shown(proxy), QStringList({"a", "b", "c"}));
    // Ranking outside a list must not write scores into the source model.
    EXPECT_FALSE(model->index(0, 0).data(ListModel::ScoreRole).isValid());
}

// Both "fb" items have the same text and so tie. The walk reaches the child of "parent" before the
// second top-level row, and a tie must not replace the match found first.
TEST(SortFilterProxyModel, BestMatchIsDepthFirst)
{
    QStandardItemModel source;
    auto* parent = new QStandardItem("parent");
    parent->appendRow(new QStandardItem("fb"));
    source.appendRow(parent);
    source.appendRow(new QStandardItem("fb"));
    SortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterText("fb");
    double best = 0;
    QModelIndex bestIndex;
    proxy.bestMatch(QModelIndex(), best, bestIndex);
    ASSERT_TRUE(bestIndex.isValid());
    EXPECT_EQ(bestIndex.parent(), proxy.index(0, 0));

    proxy.setFilterText("qq");
    // bestMatch reports through its arguments, so both are reset before the next search; otherwise
    // the old match would still be in them.
    best = 0;
    bestIndex = QModelIndex();
    proxy.bestMatch(QModelIndex(), best, bestIndex);
    EXPECT_FALSE(bestIndex.isValid());
}

TEST(SortFilterProxyModel, ResetClearsOrderAndRoot)
{
    ListView view(nullptr, true);
    SortFilterProxyModel* proxy = view.proxy();
    std::unique_ptr<ListModel> model(listModel({"ab", "b"}));
    proxy->setSourceModel(model.get());
    proxy->setRootSourceIndex(model->index(0, 0));
    proxy->rankRows(1);
    ASSERT_TRUE(proxy->hasScoreOrder());
    // Replacing the items resets the model. An order or a root kept from the old rows would refer
    // to rows that no longer exist.
    model->setItems(new ListModel::Items);
    EXPECT_FALSE(proxy->hasScoreOrder());
    EXPECT_FALSE(proxy->rootSourceIndex().isValid());
    EXPECT_EQ(proxy->rowCount(), 0);
    proxy->setSourceModel(nullptr);
}

TEST(SortFilterProxyModel, TextOrderFollowsTextsChangedBetweenKeys)
{
    ListView view(nullptr, true);
    SortFilterProxyModel* proxy = view.proxy();
    std::unique_ptr<ListModel> model(listModel({"delta", "Alpha", "charlie", "alpha", "bravo", "ALPHA"}));
    proxy->setSourceModel(model.get());
    proxy->setFilterText("a");
    proxy->rankRows(0);
    // Equal texts without case keep their row order.
    EXPECT_EQ(shown(*proxy), QStringList({"Alpha", "alpha", "ALPHA", "bravo", "charlie", "delta"}));

    // The list model takes new texts without telling anyone; the next key
    // must still order by the texts as they are now.
    model->setData(model->index(0, 0), "aardvark", Qt::DisplayRole);
    model->setData(model->index(2, 0), "Bzzz", Qt::DisplayRole);
    // The text is the same as before, yet the call must filter again: "Bzzz" has no a and has to
    // disappear, which leaves five rows.
    proxy->setFilterText("a");
    proxy->rankRows(0);
    EXPECT_EQ(shown(*proxy), QStringList({"aardvark", "Alpha", "alpha", "ALPHA", "bravo"}));

    QStringListModel other({"b", "a", "c a"});
    proxy->setSourceModel(&other);
    proxy->setFilterText(QString());
    proxy->rankRows(0);
    EXPECT_EQ(shown(*proxy), QStringList({"a", "b", "c a"}));
    other.setData(other.index(1, 0), "d");
    // A string list does announce its change, so ranking again is enough here, without setting the
    // filter a second time.
    proxy->rankRows(0);
    EXPECT_EQ(shown(*proxy), QStringList({"b", "c a", "d"}));
    proxy->setSourceModel(nullptr);
}

TEST(SortFilterProxyModel, ManyRowsScoreAsOneMatcherDoes)
{
    // Enough rows that the scoring is shared out; every row must get the
    // score that a matcher of its own gives it.
    QStringList texts;
    // Every text matches "sbuf", through the s of "session" if not through the one before
    // "Buffer". That second s is missing for each i divisible by 13, so the scores differ between
    // rows.
    for (int i = 0; i < 20000; ++i)
        texts << QStringLiteral("%1_session/%2Buffer_%3.cpp").arg(i % 7).arg(i % 13 ? "s" : "").arg(i);
    ListView view(nullptr, true);
    SortFilterProxyModel* proxy = view.proxy();
    std::unique_ptr<ListModel> model(listModel(texts));
    proxy->setSourceModel(model.get());
    proxy->setFilterText("sbuf");
    ASSERT_EQ(proxy->rowCount(), texts.size());
    proxy->rankRows(9);
    // A single matcher scores each shown text again; the comparison is exact, so sharing out the
    // work may not change a result even slightly.
    FuzzyMatcher reference("sbuf", FuzzyMatcher::FuzzyDefault);
    QSet<QString> seen;
    for (int r = 0; r < proxy->rowCount(); ++r) {
        const QModelIndex at = proxy->index(r, 0);
        seen.insert(at.data().toString());
        ASSERT_EQ(at.data(ListModel::ScoreRole).toDouble(), reference.score(at.data().toString())) << r;
    }
    // The number in each text makes it unique, so an equal count shows that ordering lost no row
    // and doubled none.
    ASSERT_EQ(seen.size(), texts.size());
    const double best = proxy->index(0, 0).data(ListModel::ScoreRole).toDouble();
    for (int r = 0; r < proxy->rowCount(); ++r)
        ASSERT_LE(proxy->index(r, 0).data(ListModel::ScoreRole).toDouble(), best);
    proxy->setSourceModel(nullptr);
}

TEST(SortFilterProxyModel, ManyRowsFilterAsEachRowAlone)
{
    // Enough rows that the filter is shared out over threads, in every kind
    // of source: the plain list model, one that answers data() itself and a
    // string list. Rows inserted after a key are filtered as they come.
    class Upper : public ListModel {
    public:
        // Answers with a text that differs from the stored one. A filter that read the stored rows
        // directly would miss the added Q, and "q" would then find nothing in this model.
        QVariant data(const QModelIndex& index, int role) const override
        {
            const QVariant value = ListModel::data(index, role);
            return role == Qt::DisplayRole ? QVariant(value.toString().toUpper() + "Q") : value;
        }
    };
    QStringList texts;
    for (int i = 0; i < 20000; ++i)
        texts << QStringLiteral("%1/%2_x%3").arg(i % 3 ? "ab" : "ba").arg(i % 5 ? "c" : "").arg(i);
    std::unique_ptr<ListModel> plain(listModel(texts));
    Upper upper;
    upper.setItems(new ListModel::Items);
    for (const QString& text : texts) {
        auto* row = new ListModel::Row;
        (*row)[Qt::DisplayRole] = text;
        upper.itemStore()->append(row);
    }
    QStringListModel strings(texts);
    for (QAbstractItemModel* source : std::vector<QAbstractItemModel*>{plain.get(), &upper, &strings}) {
        SortFilterProxyModel proxy;
        proxy.setSourceModel(source);
        for (const QString& filter : QStringList{"a", "abc", "bac1", "q", "abcq", "b/x9"}) {
            proxy.setFilterText(filter);
            QStringList expected;
            for (int r = 0; r < source->rowCount(); ++r) {
                const QString text = source->index(r, 0).data().toString();
                // Counts how many filter characters have been found in order; the row matches when
                // all have been. For 21 the text is "ba/c_x21", and "bac1" advances at b, a, c and
                // the final 1 to reach 4.
                int at = 0;
                for (const QChar c : text)
                    at += at < filter.size() && c.toLower() == filter[at] ? 1 : 0;
                if (at == filter.size())
                    expected << text;
            }
            ASSERT_EQ(shown(proxy), expected) << filter.toStdString();
        }
    }
    SortFilterProxyModel proxy;
    proxy.setSourceModel(&strings);
    proxy.setFilterText("zz");
    ASSERT_EQ(proxy.rowCount(), 0);
    // The new rows come in empty and do not match. Only the texts set afterwards decide, so the
    // proxy has to judge a changed row again: "zoz" appears and "nope" stays out.
    strings.insertRows(0, 2);
    strings.setData(strings.index(0, 0), "zoz");
    strings.setData(strings.index(1, 0), "nope");
    EXPECT_EQ(shown(proxy), QStringList({"zoz"}));
}

} // namespace test_SortFilterProxyModelTest
