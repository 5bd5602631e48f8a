#include "panes/SessionSortFilterProxyModel.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/TreeView.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>

#include <functional>
#include <memory>

namespace test_SessionSortFilterProxyModelTest {

namespace {

constexpr int kSessionRole = Qt::UserRole + 7;

// The tree's order on Qt's own proxy, as the pane had it: groups first on
// every level, then text without case, stable.
class GroupsFirstProxy : public SortFilterProxyModel {
public:
    using SortFilterProxyModel::SortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const bool leftGroup = sourceModel()->hasChildren(left);
        if (leftGroup != sourceModel()->hasChildren(right))
            return leftGroup;
        return SortFilterProxyModel::lessThan(left, right);
    }
};

// A session row under the groups of path ("A>B"), made as the pane's model
// makes them: a group is the first row of that text without a session.
QStandardItem* addRow(QStandardItemModel& model, const QString& path, const QString& label)
{
    QStandardItem* parent = model.invisibleRootItem();
    for (const QString& part : path.split(QLatin1Char('>'), Qt::SkipEmptyParts)) {
        QStandardItem* group = nullptr;
        for (int row = 0; row < parent->rowCount() && !group; ++row) {
            QStandardItem* child = parent->child(row);
            if (!child->data(kSessionRole).isValid() && child->text() == part)
                group = child;
        }
        if (!group) {
            group = new QStandardItem(part);
            parent->appendRow(group);
        }
        parent = group;
    }
    auto* row = new QStandardItem(label);
    row->setData(label, kSessionRole);
    row->setFlags(row->flags() | Qt::ItemNeverHasChildren);
    parent->appendRow(row);
    return row;
}

QStandardItem* findRow(const QStandardItemModel& model, const QString& text)
{
    const QList<QStandardItem*> found = model.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// One tree view over one model: the pane's view or the reference.
struct Side {
    QStandardItemModel model;
    TreeView tree{true};

    // How many calls an order prepared before the tree took the model
    // needed; the edit is made after the second.
    int preparedCalls = 0;

    explicit Side(bool ownModel, int preparedRows = 0, const std::function<void(QStandardItemModel&)>& midway = {})
    {
        const char* const rows[][2] = {
            {"Servers>Linux", "db"},   {"Servers>Linux", "Web1"}, {"Servers", "web"},      {"Servers", "alpha"},
            {"servers", "same"},       {"", "Servers"},           {"", "web-top"},         {"Lab", "Linux"},
            {"Lab", "Windows"},        {"Lab>Deep", "webx"},      {"Lab>Deep", "bravo"},   {"", "cache"},
            {"Lab", "\xc3\x84rzte"},
            {"Zeta", "WEB"},           {"Zeta", "web"},           {"Zeta", "Web"},         {"Zeta>Empty", "gone"},
        };
        for (const auto& row : rows)
            addRow(model, QString::fromUtf8(row[0]), QString::fromUtf8(row[1]));
        // A group left without rows: it sorts among the sessions.
        QStandardItem* empty = findRow(model, QStringLiteral("gone"));
        empty->parent()->removeRow(empty->row());
        if (ownModel) {
            auto* proxy = new SessionSortFilterProxyModel(&tree);
            while (preparedRows > 0 && !proxy->prepareOrder(&model, preparedRows)) {
                if (++preparedCalls == 2 && midway)
                    midway(model);
            }
            tree.setFilterModel(proxy);
        } else
            tree.setProxyModel(new GroupsFirstProxy(&tree));
        tree.setItemModel(&model);
        tree.model()->sort(0, Qt::AscendingOrder);
        // No focus: a tree that gets it makes its first row current.
        tree.setFocusPolicy(Qt::NoFocus);
        tree.resize(300, 600);
        tree.show();
    }

    // The rows as the view shows them, top to bottom, "." per level; the
    // current row marked with "*".
    QString shown() const
    {
        QStringList rows;
        for (QModelIndex at = tree.model()->index(0, 0); at.isValid(); at = tree.indexBelow(at)) {
            int depth = 0;
            for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
                ++depth;
            rows << QString(depth, QLatin1Char('.')) + at.data().toString()
                    + (at == tree.currentIndex() ? QStringLiteral("*") : QString());
        }
        return rows.join(QLatin1Char(' '));
    }
};

} // namespace

// Keys typed, erased and replaced, with rows added, renamed and removed
// between them: the pane's own model must show what Qt's proxy showed, row
// for row, with the same groups open and the same current row. One
// difference is meant: a row that the filter takes, added under a group the
// filter hid, shows at once with its groups, where Qt's proxy waited for the
// next key.
TEST(SessionSortFilterProxyModel, EveryStepShowsTheRowsOpenGroupsAndCurrentRowOfQtsProxy)
{
    using Edit = std::function<void(QStandardItemModel&)>;
    const struct Step {
        const char* name;
        const char* filter; // null: an edit, no key
        Edit edit;
        const char* paneShows = nullptr; // where the pane differs from Qt's proxy
    } steps[] = {
        {"expand all", nullptr, nullptr},
        {"w", "w", nullptr},
        {"we", "we", nullptr},
        {"web", "web", nullptr},
        {"webx", "webx", nullptr},
        // Taken from the rows of w, not of the narrower webx.
        {"wb after webx", "wb", nullptr},
        {"web again", "web", nullptr},
        {"cleared", "", nullptr},
        {"l", "l", nullptr},
        {"lab", "lab", nullptr}, // the group by its name, none of its rows
        {"cleared after lab", "", nullptr},
        {"upper case beyond ASCII", "\xc3\xa4r", nullptr},
        {"li", "li", nullptr},
        {"added under a shown group", nullptr,
         [](QStandardItemModel& m) { addRow(m, QStringLiteral("Servers>Linux"), QStringLiteral("Aline")); }},
        {"added and hidden", nullptr,
         [](QStandardItemModel& m) { addRow(m, QStringLiteral("Lab"), QStringLiteral("zzz")); }},
        {"renamed in place", nullptr,
         [](QStandardItemModel& m) { findRow(m, QStringLiteral("Linux"))->setText(QStringLiteral("a-linux")); }},
        {"removed", nullptr,
         [](QStandardItemModel& m) {
             QStandardItem* row = findRow(m, QStringLiteral("Aline"));
             row->parent()->removeRow(row->row());
         }},
        {"added under a hidden group", nullptr,
         [](QStandardItemModel& m) { addRow(m, QStringLiteral("Zeta>New"), QStringLiteral("ali")); },
         "Lab .Linux* Servers .a-linux Zeta"},
        {"the hidden group opened", nullptr, nullptr, "Lab .Linux* Servers .a-linux Zeta .New ..ali"},
        {"li sorted afresh", "li", nullptr},
        {"cleared at the end", "", nullptr},
        {"e", "e", nullptr},
        // The group servers, the session Servers and web-top: shown apart.
        {"several removed at once", nullptr, [](QStandardItemModel& m) { m.removeRows(1, 3); }},
        {"nothing", "qqq", nullptr},
        {"cleared after nothing", "", nullptr},
    };
    Side reference(false);
    Side pane(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (Side* side : {&reference, &pane}) {
            if (step.filter)
                side->tree.onFilterChanged(QString::fromUtf8(step.filter));
            else if (step.edit)
                step.edit(side->model);
            else
                side->tree.expandAll();
        }
        EXPECT_EQ(pane.shown().toStdString(), step.paneShows ? step.paneShows : reference.shown().toStdString());
    }
}

// The order worked out a few rows a call before the tree takes the model,
// with rows added midway, shows and filters as Qt's proxy does.
TEST(SessionSortFilterProxyModel, AnOrderPreparedInStepsShowsAsOneMadeAtOnce)
{
    const auto addLate = [](QStandardItemModel& m) {
        addRow(m, QStringLiteral("Lab>Deep"), QStringLiteral("alpha"));
        addRow(m, QString(), QStringLiteral("aaa"));
    };
    Side reference(false);
    addLate(reference.model);
    reference.tree.model()->sort(0, Qt::AscendingOrder);
    Side pane(true, 3, addLate);
    EXPECT_GT(pane.preparedCalls, 4);
    for (const char* filter : {"", "we", ""}) {
        SCOPED_TRACE(filter);
        for (Side* side : {&reference, &pane}) {
            side->tree.onFilterChanged(QString::fromUtf8(filter));
            side->tree.expandAll();
        }
        EXPECT_EQ(pane.shown().toStdString(), reference.shown().toStdString());
    }
}

} // namespace test_SessionSortFilterProxyModelTest
