/*
 * Checks how a kit window manages its tab groups and the views in them: building on first use,
 * splitting, merging, closing, searching, moving and activating. Groups sit in nested splitters
 * and are listed by walking these, so many checks compare ordered lists of group names or view
 * addresses. Emptied groups and splitters go away only once the event loop runs, so tests spin
 * before they count what is left. Prompts are replaced by functions that answer from local
 * variables.
 */
#include "app/CKitConfig.h"
#include "kit/KitFactory.h"
#include "kit/KitPrompts.h"
#include "kit/tests/KitFixture.h"
#include "widgets/Splitter.h"
#include "widgets/TabGroup.h"

#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>

namespace test_KitWindowGroupsTest {

namespace {

// Keeps the order of the list, so comparing names also checks where each group stands.
QStringList namesOf(const QList<KitGroup*>& groups)
{
    QStringList names;
    for (KitGroup* group : groups)
        names.append(group->name());
    return names;
}

// Keeps the order of the views, so a comparison covers tab order as well as content.
QStringList viewUrls(const QList<KitView*>& views)
{
    QStringList urls;
    for (KitView* view : views)
        urls.append(view->url());
    return urls;
}

} // namespace

class KitWindowGroupsTest : public KitFixture {
};

TEST_F(KitWindowGroupsTest, AKitIsBuiltOnFirstUseFromItsRecordOnce)
{
    window->addKit("Terminal", false, QByteArray());
    // The fixture's two kits take positions 0 and 1, so the one just added is at 2.
    auto* lazy = qobject_cast<KitWindow*>(window->kitStack()->widget(2));
    ASSERT_NE(lazy, nullptr);
    lazy->setProperty("History", QByteArray("not a record"));
    EXPECT_EQ(lazy->menuWidget(), nullptr);
    EXPECT_EQ(lazy->centralWidget(), nullptr);
    // Before its first use the window hands back the record it was given, byte for byte. Saving a
    // session therefore does not lose the layout of a kit that was never opened.
    EXPECT_EQ(lazy->saveState(false), QByteArray("not a record"));
    EXPECT_FALSE(lazy->restoreState(QByteArray("x"), false)) << "a pending window reads nothing";

    // Building uses up the stored record. This one cannot be read, so the default layout with one
    // group remains.
    lazy->initialize();
    EXPECT_FALSE(lazy->property("History").isValid());
    EXPECT_EQ(lazy->centralWidget(), lazy->rootSplitter());
    EXPECT_EQ(lazy->rootSplitter()->count(), 2);
    EXPECT_EQ(lazy->middleSplitter()->count(), 3);
    EXPECT_EQ(lazy->columnSplitter()->widget(0), lazy->centreSplitter());
    EXPECT_EQ(lazy->groupList().size(), 1) << "a damaged record leaves the default layout";
    EXPECT_NE(lazy->findChild<QMenuBar*>("MenuBar"), nullptr);
    EXPECT_NE(lazy->findChild<QWidget*>("FocusModeButton"), nullptr);
    EXPECT_EQ(lazy->name(), QString("Terminal"));
    // A second call must change nothing, or the window would gain another group.
    lazy->initialize();
    EXPECT_EQ(lazy->groupList().size(), 1);
}

TEST_F(KitWindowGroupsTest, SplittingMergingAndClosingGroups)
{
    KitWindow* kit = terminal();
    KitGroup* a = kit->activeGroup();
    EXPECT_FALSE(kit->canCloseGroup());
    // The request is ignored, because a window keeps at least one group.
    kit->closeGroup(a);
    EXPECT_EQ(kit->groupList().size(), 1);

    // A fixed width lets the split be checked: both halves must be equal to within a pixel.
    kit->centreSplitter()->resize(800, 400);
    KitGroup* b = kit->splitGroup(Tovik::Right, a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->count(), 1) << "a blank view";
    EXPECT_TRUE(b->currentView(false)->isLoaded() || !b->currentView(false)->isPending());
    const QList<int> sizes = kit->centreSplitter()->sizes();
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1);

    // The centre splitter runs sideways, so a split downwards puts B and the new group into a
    // vertical splitter of their own. The last argument leaves the new group without a blank view.
    KitGroup* c = kit->splitGroup(Tovik::Bottom, b, false);
    EXPECT_EQ(c->count(), 0);
    auto* nested = qobject_cast<QSplitter*>(b->parentWidget());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->orientation(), Qt::Vertical);
    EXPECT_EQ(nested->parentWidget(), kit->centreSplitter());
    // Breadth first: the centre's own groups, then one level down.
    EXPECT_EQ(namesOf(kit->groupList()), (QStringList{"A", "B", "C"}));
    // A split to the left follows the centre's own direction, so the group goes in before A
    // without nesting. Letters follow the order of creation, not position, which is why D comes
    // first.
    KitGroup* d = kit->splitGroup(Tovik::Left, a, false);
    EXPECT_EQ(namesOf(kit->groupList()), (QStringList{"D", "A", "B", "C"}));

    open(kit, "one", c);
    // The views of C move into A, and the emptied C then closes.
    kit->moveGroupToGroup("A", c);
    TestSupport::spin(20);
    EXPECT_EQ(viewUrls(a->views(QString(), false)), QStringList{"one"});
    EXPECT_EQ(namesOf(kit->groupList()), (QStringList{"D", "A", "B"}));

    // B is the last group in the nested splitter, so closing it has to take that splitter away
    // too.
    kit->closeGroup(b);
    TestSupport::spin(20);
    EXPECT_TRUE(kit->centreSplitter()->findChildren<QSplitter*>().isEmpty()) << "no empty splitter left";
    kit->closeGroup(d);
    EXPECT_FALSE(kit->canCloseGroup());
}

TEST_F(KitWindowGroupsTest, ViewsByPatternLoadWhatTheyFind)
{
    KitWindow* kit = terminal();
    KitGroup* group = kit->activeGroup();
    kit->newView("alpha", false, "Last", group);
    kit->newView("beta", false, "Last", group);
    kit->newView("::result", false, "Last", group);
    // The unbalanced bracket is no valid regular expression. The answer is an empty list, not an
    // error and not every view.
    EXPECT_TRUE(kit->views("(").isEmpty()) << "an invalid pattern";
    // The pattern "a$" fits both "alpha" and "beta". The views were still pending, and being found
    // is what loads them.
    const QVariantList found = kit->views("a$");
    ASSERT_EQ(found.size(), 2);
    EXPECT_FALSE(testView(found[0])->isPending());
    EXPECT_EQ(kit->views().size(), 2) << "result views are of another kind";
    // A pattern may match anywhere in the address, so "bet" is enough to find "beta".
    EXPECT_EQ(testView(kit->view("bet"))->url(), QString("beta"));
    EXPECT_FALSE(kit->view("zzz").isValid());
}

TEST_F(KitWindowGroupsTest, EditorPathsAreComparedWithCase)
{
    TestView* lower = open(editor(), "/tmp/a.txt");
    EXPECT_EQ(editor()->findView("Editor", "/tmp/a.txt"), lower);
    EXPECT_EQ(editor()->findView("Editor", "/tmp/A.txt"), nullptr);
    EXPECT_EQ(editor()->findView("Editor", "/tmp/a.txt "), nullptr) << "a blank ends another file's name";
    // A path that differs only in case opens a new view, while the exact path returns the one
    // already open.
    EXPECT_NE(editor()->openView("/tmp/A.txt", true, "Last", nullptr), lower) << "two documents";
    EXPECT_EQ(editor()->openView("/tmp/a.txt", true, "Last", nullptr), lower);
}

TEST_F(KitWindowGroupsTest, MovingAndSplittingViews)
{
    KitWindow* kit = terminal();
    KitGroup* a = kit->activeGroup();
    TestView* one = open(kit, "one");
    // Moving the only tab would just leave an empty group behind, so the split is refused with an
    // invalid variant.
    EXPECT_FALSE(kit->splitViewToGroup(Tovik::Right, QVariant::fromValue(static_cast<TestTerminalView*>(one))).isValid())
        << "the only tab stays";
    TestView* two = open(kit, "two");
    // The name contains tags to show that it is carried along as plain text, unchanged.
    kit->renameView(kitViewToVariant(two), "<b>named</b>");
    kit->setTabColor(kitViewToVariant(two), QColor(Qt::red));
    const QVariant moved = kit->splitViewToGroup(Tovik::Right, kitViewToVariant(two));
    KitGroup* b = kitGroupFromVariant(moved);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(two->kitGroup(), b);
    // The name and colour the user gave the tab go with it.
    const auto look = [](KitView* view) {
        KitGroup* group = view->kitGroup();
        const int index = group->indexOfView(view);
        return qMakePair(group->tabTitle(index), group->tabColor(index));
    };
    EXPECT_EQ(look(two), qMakePair(QString("<b>named</b>"), QColor(Qt::red)));

    kit->moveViewToGroup("B", kitViewToVariant(two));
    EXPECT_EQ(two->kitGroup(), b) << "already there";
    // This takes the last tab out of B, so B closes once the event loop has run.
    kit->moveViewToGroup("A", kitViewToVariant(two));
    EXPECT_EQ(two->kitGroup(), a);
    EXPECT_EQ(look(two), qMakePair(QString("<b>named</b>"), QColor(Qt::red)));
    TestSupport::spin(20);
    EXPECT_EQ(kit->groupList().size(), 1) << "the emptied group closes";

    // The first split creates a group to the right of A. The second finds that group there and
    // adds its view to it.
    KitView* first = kit->splitViewOf(Tovik::Right, one);
    KitView* second = kit->splitViewOf(Tovik::Right, one);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kitGroup(), second->kitGroup()) << "the group to the right is reused";
}

TEST_F(KitWindowGroupsTest, ActivatingByNumberAndInTurn)
{
    KitWindow* kit = terminal();
    KitGroup* a = kit->activeGroup();
    for (const char* url : {"a1", "a2", "a3"})
        open(kit, url, a);
    KitGroup* b = kit->splitGroup(Tovik::Right, a, false);
    open(kit, "b1", b);
    a->setCurrentIndex(0);
    // The context group decides which group the following commands act on, whatever has the focus.
    kit->setContextGroup(a);
    // Numbers count from one and 0 stands for the last tab. Of three tabs, 0 picks a3 and 1 picks
    // a1, while 9 is out of range and changes nothing.
    kit->activateView(0);
    EXPECT_EQ(a->currentView(false)->url(), QString("a3"));
    kit->activateView(1);
    EXPECT_EQ(a->currentView(false)->url(), QString("a1"));
    kit->activateView(9);
    EXPECT_EQ(a->currentView(false)->url(), QString("a1"));
    a->setCurrentIndex(2);
    // The walk runs through the groups as one ring: a3 is followed by b1, b1 by a1, and going back
    // from b1 gives a3.
    EXPECT_EQ(kit->adjacentView(true)->url(), QString("b1"));
    kit->setContextGroup(b);
    EXPECT_EQ(kit->adjacentView(true)->url(), QString("a1")) << "wraps to the first group";
    EXPECT_EQ(kit->adjacentView(false)->url(), QString("a3"));
    kit->setContextGroup(nullptr);
}

TEST_F(KitWindowGroupsTest, RenamingAndColouringAskWhenNotTold)
{
    KitWindow* kit = terminal();
    TestView* view = open(kit, "ssh://host");
    // Text and colour start out null and invalid, which the window treats as a cancelled prompt.
    // The askers read them by reference, so assigning them later changes the next answer.
    QString answer;
    QColor colour;
    KitPrompts::Askers askers;
    askers.text = [&](QWidget*, const QString&, const QString&, const QString& current) {
        EXPECT_EQ(current, QString("host"));
        return answer;
    };
    askers.color = [&](QWidget*, const QString&, const QColor&) { return colour; };
    KitPrompts::install(askers);
    QSignalSpy changed(kit, &KitWindow::viewChanged);
    kit->renameView(kitViewToVariant(view));
    EXPECT_EQ(view->tabText(), QString("host")) << "cancelled";
    answer = "named";
    kit->renameView(kitViewToVariant(view));
    EXPECT_EQ(view->tabText(), QString("named"));
    // The cancelled rename sent no signal, so the count is one after two calls.
    EXPECT_EQ(changed.count(), 1);

    KitGroup* group = view->kitGroup();
    kit->setTabColor(kitViewToVariant(view));
    EXPECT_FALSE(group->tabColor(0).isValid());
    colour = Qt::red;
    kit->setTabColor(kitViewToVariant(view));
    EXPECT_EQ(group->tabColor(0), QColor(Qt::red));
    // The prompt would still answer red, so a blue tab shows that a colour passed in is used
    // without asking.
    kit->setTabColor(kitViewToVariant(view), Qt::blue);
    EXPECT_EQ(group->tabColor(0), QColor(Qt::blue));
    // The askers refer to variables of this test, so they have to be removed before it returns.
    KitPrompts::install({});
}

TEST_F(KitWindowGroupsTest, ClosingViewsOfTheWindow)
{
    KitWindow* kit = terminal();
    for (const char* url : {"v1", "v2", "v3", "v4"})
        open(kit, url);
    KitGroup* group = kit->activeGroup();
    // The active tab is v2, with v3 and v4 to its right.
    group->setCurrentIndex(1);
    testView(group->viewAt(3))->refuseClose = true;
    // The refusal of v4 does not stop the others: v3 closes and v4 stays.
    kit->closeRightViews();
    EXPECT_EQ(viewUrls(group->views(QString(), false)), (QStringList{"v1", "v2", "v4"}));
    // With v3 gone, v4 has moved from index 3 to index 2.
    testView(group->viewAt(2))->refuseClose = false;
    kit->closeAllViewsButActive();
    EXPECT_EQ(viewUrls(group->views(QString(), false)), QStringList{"v2"});
    kit->closeAllViews();
    EXPECT_TRUE(group->views(QString(), false).isEmpty());
}

TEST_F(KitWindowGroupsTest, TheLastTabClosedClosesItsGroupAndClearsTheTitle)
{
    KitWindow* kit = terminal();
    KitGroup* a = kit->activeGroup();
    KitGroup* b = kit->splitGroup(Tovik::Right, a, false);
    TestView* view = open(kit, "only", b);
    // The title is set by hand so that the check below can tell that closing the tab cleared it.
    window->setWindowTitle("title");
    // B loses its only tab and closes with it, while A stays as the window's last group.
    view->closeView(false);
    TestSupport::spin(20);
    EXPECT_EQ(kit->groupList(), QList<KitGroup*>{a});
    EXPECT_TRUE(window->windowTitle().isEmpty());
}

} // namespace test_KitWindowGroupsTest
