/*
 * Checks the category tree of the settings dialogs together with the page map that builds pages on
 * demand. CategoryDialog joins the two: a change of the tree's current item asks the map for the
 * page of that name, and the stack shows it. Items carry a translated text for display and an
 * untranslated name, and pages are looked up by the name. The tests cover how nested lists become
 * a tree, which page is shown and focused, and that a page is requested only once.
 */
#include "dialogs/CategoryPage.h"
#include "dialogs/CategoryPageMap.h"
#include "dialogs/CategoryTree.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace test_CategoryTreeTest {

namespace {

// The tree's categories as text: names in order, children in parentheses.
QString outline(const QStandardItem* parent)
{
    QStringList names;
    for (int row = 0; row < parent->rowCount(); ++row) {
        const QStandardItem* item = parent->child(row);
        QString text = item->data(CategoryTree::NameRole).toString();
        // Each level calls this again for its children, so A with the children A1 and A2 reads
        // "A(A1,A2)".
        if (item->rowCount() > 0)
            text += '(' + outline(item) + ')';
        names << text;
    }
    return names.join(',');
}

QString outline(const CategoryTree* tree)
{
    // The categories hang below the model's invisible root, which is therefore where the walk
    // starts.
    return outline(static_cast<QStandardItemModel*>(tree->itemModel())->invisibleRootItem());
}

class UpperCaseTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // Other contexts get a null string, which leaves their texts untranslated.
        return QByteArray(context) == "CategoryTreeTest" ? QString::fromUtf8(source).toUpper() : QString();
    }
};

// A dialog as the settings dialogs build it: the tree, the stack beside it,
// and a page builder for some names, counting what it builds.
class CategoryDialog : public QWidget {
public:
    explicit CategoryDialog(const QVariantList& categories)
    {
        stack = new QStackedWidget(this);
        tree = CategoryTree::build(this, categories, "CategoryTreeTest");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tree);
        layout->addWidget(stack);
        // Connected before selectFirst(), so that the first selection already brings up its page.
        // The stack is created earlier still, because the handler uses it.
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
            CategoryPageMap::show(stack, pageOf(tree->currentName()));
        });
        tree->selectFirst();
        // Runs once, after the first page is in the stack, so pages shown later leave the focus
        // where it is.
        CategoryPageMap::focusInitialWidget(stack);
    }

    QWidget* pageOf(const QString& name)
    {
        // The map calls the builder only on the first request for a name and also remembers a null
        // answer. The counter goes up before the name is judged, so requests for names without a
        // page are counted too.
        return pages.page(name.toUtf8(), [this, name]() -> QWidget* {
            ++requests[name];
            if (!name.startsWith('P'))
                return nullptr;
            auto* page = new CategoryPage(this);
            page->setObjectName(name);
            auto* edit = new QLineEdit(page);
            page->setInitialFocusWidget(edit);
            return page;
        });
    }

    // Clicks the row as a user would, so the row must be visible and its parents expanded. The
    // search stops at the first hit, so the size check catches a missing text but not a duplicate
    // one. A failed ASSERT leaves only this helper, not the test that called it.
    void click(const QString& shownText)
    {
        const QModelIndexList hits = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, shownText,
                                                          1, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(hits.size(), 1) << qPrintable(shownText);
        const QRect rect = tree->visualRect(hits.first());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QCoreApplication::processEvents();
    }

    QString shown() const { return stack->currentWidget() ? stack->currentWidget()->objectName() : QString(); }

    CategoryTree* tree = nullptr;
    QStackedWidget* stack = nullptr;
    CategoryPageMap pages;
    std::map<QString, int> requests;
};

} // namespace

TEST(CategoryTreeTest, FillsNestedListsUnderTheRightParentAndSkipsFilteredNames)
{
    const auto hideX = [](const QString& name) { return name.startsWith('X'); };
    // A list belongs to the name before it, or to the enclosing level when no name precedes it. In
    // the third case A0 comes before any name of its list and lands directly under A, while A11
    // follows A1 and goes below that. A filtered name is skipped as if it were not there, so the
    // list after X ends up under A.
    const struct {
        const char* what;
        QVariantList categories;
        CategoryTree::NameFilter hidden;
        const char* outline;
    } cases[] = {
        {"nested after a name", {"A", QVariantList{"A1", "A2"}, "B"}, {}, "A(A1,A2),B"},
        {"list first at the top", {QVariantList{"T1", "T2"}, "A"}, {}, "T1,T2,A"},
        {"list first inside a list", {"A", QVariantList{QVariantList{"A0"}, "A1", QVariantList{"A11"}}}, {},
         "A(A0,A1(A11))"},
        {"empty list", {"A", QVariantList{}, "B"}, {}, "A,B"},
        {"other elements ignored", {"A", 7, QVariant(), "B"}, {}, "A,B"},
        {"filtered name's list goes to the last shown", {"A", "X", QVariantList{"B1"}}, hideX, "A(B1)"},
        {"filtered name with filtered children", {"A", "X", QVariantList{"X1"}, "B"}, hideX, "A,B"},
    };
    for (const auto& c : cases) {
        // Built without a parent, so the unique_ptr is the only owner.
        std::unique_ptr<CategoryTree> tree(CategoryTree::build(nullptr, c.categories, "CategoryTreeTest", c.hidden));
        EXPECT_EQ(outline(tree.get()), c.outline) << c.what;
        EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(tree->frameStyle(), QFrame::StyledPanel | QFrame::Sunken);
        EXPECT_TRUE(tree->isHeaderHidden());
    }
}

TEST(CategoryTreeTest, ShowsAndFocusesTheFirstPageExpandedAtOnce)
{
    CategoryDialog dialog({"Pone", QVariantList{"Ptwo"}, "Pthree"});
    EXPECT_EQ(dialog.shown(), "Pone");
    EXPECT_EQ(dialog.tree->currentName(), "Pone");
    EXPECT_TRUE(dialog.tree->isExpanded(dialog.tree->model()->index(0, 0)));
    dialog.show();
    // Qt reports a focus widget only while the window is active, so being exposed would not be
    // enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* first = static_cast<CategoryPage*>(dialog.stack->currentWidget());
    EXPECT_EQ(QApplication::focusWidget(), first->initialFocusWidget());

    dialog.click("Ptwo");
    EXPECT_EQ(dialog.shown(), "Ptwo");
    auto* second = static_cast<CategoryPage*>(dialog.stack->currentWidget());
    EXPECT_NE(QApplication::focusWidget(), second->initialFocusWidget()) << "later pages do not take the focus";
}

TEST(CategoryTreeTest, BuildsEachPageOnceAndKeepsThePageForANameWithout)
{
    CategoryDialog dialog({"Pone", "Empty", "Ptwo"});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* first = dialog.stack->currentWidget();
    auto* edit = first->findChild<QLineEdit*>();
    // The typed text marks this page, so a rebuilt one would show up as an empty field later.
    QTest::keyClicks(edit, "typed");

    dialog.click("Empty");
    EXPECT_EQ(dialog.tree->currentName(), "Empty");
    EXPECT_EQ(dialog.shown(), "Pone") << "no page: the shown one stays";
    // With Ptwo shown, Empty is tried again: the page that stays is the last one shown, not the
    // first.
    dialog.click("Ptwo");
    dialog.click("Empty");
    EXPECT_EQ(dialog.shown(), "Ptwo");
    dialog.click("Pone");
    EXPECT_EQ(dialog.stack->currentWidget(), first);
    EXPECT_EQ(edit->text(), "typed") << "a revisit shows what the user left";
    dialog.tree->selectFirst();
    // Only Pone and Ptwo have pages, and neither the revisit nor the request for Empty adds to the
    // stack.
    EXPECT_EQ(dialog.stack->count(), 2);

    for (const QString name : {"Pone", "Empty", "Ptwo"})
        EXPECT_EQ(dialog.requests[name], 1) << qPrintable(name);
    // An empty name has no page either. Asking twice but counting one request shows that the null
    // answer is kept.
    EXPECT_EQ(dialog.pageOf(""), nullptr);
    EXPECT_EQ(dialog.pageOf(""), nullptr);
    EXPECT_EQ(dialog.requests[""], 1);
}

TEST(CategoryTreeTest, ShowsTranslatedTextsAndFindsPagesByTheUntranslatedName)
{
    UpperCaseTranslator translator;
    // Only needed while the tree is built, because the items keep the text they were given then.
    QCoreApplication::installTranslator(&translator);
    CategoryDialog dialog({"Pone", QVariantList{"Ptwo"}});
    QCoreApplication::removeTranslator(&translator);

    const QModelIndex second = dialog.tree->model()->index(0, 0, dialog.tree->model()->index(0, 0));
    EXPECT_EQ(second.data().toString(), "PTWO");
    EXPECT_EQ(second.data(CategoryTree::NameRole).toString(), "Ptwo");
    EXPECT_FALSE(dialog.tree->selectByText("Ptwo")) << "found by the shown text only";
    EXPECT_TRUE(dialog.tree->selectByText("PTWO"));
    // The builder would accept "PTWO" as well, since it also starts with P, so the page being
    // named "Ptwo" proves that the lookup used the untranslated name.
    EXPECT_EQ(dialog.shown(), "Ptwo");
}

} // namespace test_CategoryTreeTest
