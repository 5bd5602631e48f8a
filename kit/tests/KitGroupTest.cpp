/*
 * Checks what a kit group does with its views: closing and the "recent" history, saving and
 * restoring, cloning, moving between windows, and the tab row's settings and layout. Tests open
 * views through the fixture, act on a group, then look at its urls, at the window's signals or at
 * the history of the static test configurations. Restored and cloned views may stay pending until
 * the event loop runs, so it matters whether a check comes before or after a spin. The layout test
 * runs in a process of its own, because the scale has to be set before the application starts.
 */
#include "app/CGlobalConfig.h"
#include "app/StateBlob.h"
#include "kit/KitFactory.h"
#include "kit/tests/KitFixture.h"
#include "testing/ScaledRun.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace test_KitGroupTest {

namespace {

// Lists the urls in stored order, newest first. They are kept as UTF-8 bytes and decoded here for
// comparing.
QStringList recentUrls(CKitConfig* config)
{
    QStringList urls;
    for (const QVariantMap& item : config->history("recent").items())
        urls.append(QString::fromUtf8(item.value("url").toByteArray()));
    return urls;
}


} // namespace

class KitGroupTest : public KitFixture {
};

TEST_F(KitGroupTest, AViewThatRefusesStaysUnrecordedAndNothingIsAnnounced)
{
    TestView* view = open(terminal(), "ssh://kept");
    QSignalSpy closed(terminal(), &KitWindow::viewClosed);
    QSignalSpy removed(terminal(), &KitWindow::viewRemoved);

    // A close can be refused at two points: by the view's confirmClose, and by the widget when it
    // ignores its close event. Each is tried alone, and neither may leave a history entry or a
    // signal behind.
    view->refuseClose = true;
    EXPECT_FALSE(view->closeView(false));
    view->refuseClose = false;
    view->refuseWidgetClose = true;
    EXPECT_FALSE(view->closeView(false)) << "the widget refused its close event";
    EXPECT_EQ(view->kitGroup()->indexOfView(view), 0);
    EXPECT_TRUE(recentUrls(TestKitConfig::terminal()).isEmpty());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(removed.count(), 0);

    view->refuseWidgetClose = false;
    EXPECT_TRUE(view->closeView(false));
    // The entry is written by the close that succeeds, so the two failed tries have left no
    // duplicates.
    EXPECT_EQ(recentUrls(TestKitConfig::terminal()), QStringList{"ssh://kept"});
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(KitGroupTest, RecentKeepsTheNewestOnceFullAndMovesARepeatToTheFront)
{
    HistoryList& recent = TestKitConfig::terminal()->history("recent");
    recent.setLimit(3);
    for (const char* url : {"a", "b", "c", "d"})
        open(terminal(), url)->closeView(false);
    // With room for three, the fourth close pushes out the oldest: c, b, a becomes d, c, b.
    EXPECT_EQ(recentUrls(TestKitConfig::terminal()), (QStringList{"d", "c", "b"}));

    TestView* again = open(terminal(), "c");
    again->savedState = "newer";
    again->closeView(false);
    // Closing "c" again moves its entry to the front instead of adding a second one, and the entry
    // takes the newly saved state with it.
    EXPECT_EQ(recentUrls(TestKitConfig::terminal()), (QStringList{"c", "d", "b"}));
    EXPECT_EQ(recent.items().first().value("data").toByteArray(), QByteArray("newer"));

    open(terminal(), "")->closeView(false);
    open(terminal(), "::Find Result")->closeView(false);
    EXPECT_EQ(recentUrls(TestKitConfig::terminal()).size(), 3) << "empty and internal urls are not recorded";
    // The configuration is a static object that outlives this test, so the limit must not stay at
    // three for the next one.
    recent.setLimit(-1);
}

TEST_F(KitGroupTest, ClonesAreRecordedOnlyWhenTheLastOneCloses)
{
    TestView* view = open(editor(), "/tmp/doc.txt");
    KitView* clone = editor()->cloneViewInto(view, false, nullptr);
    // No event loop has run since the clone was made, so it is still pending here. The original
    // stays open, so the url isn't recorded yet.
    EXPECT_TRUE(clone->closeView(false)) << "a pending clone is never asked";
    EXPECT_EQ(view->confirmCount, 0);
    EXPECT_TRUE(recentUrls(TestKitConfig::editor()).isEmpty());
    TestSupport::spin(20);
    EXPECT_TRUE(view->closeView(false));
    EXPECT_EQ(recentUrls(TestKitConfig::editor()), QStringList{"/tmp/doc.txt"});
}

TEST_F(KitGroupTest, SavingSkipsUnsavableViewsAndMovesTheCurrentIndex)
{
    KitGroup* group = terminal()->activeGroup();
    open(terminal(), "a");
    open(terminal(), "::result");
    TestView* b = open(terminal(), "b");
    open(terminal(), "c");
    group->setCurrentView(b);
    group->setTabColor(group->indexOfView(b), QColor(1, 2, 3, 0));

    QByteArray record = group->saveState();
    QDataStream in(record);
    StateBlob::prepare(in);
    qint32 current = -1;
    qint32 count = -1;
    in >> current >> count;
    // The group holds a, ::result, b, c with b current at index 2. The result view is left out, so
    // b is saved at index 1 and the count is 3.
    EXPECT_EQ(current, 1);
    EXPECT_EQ(count, 3);

    KitGroup* restored = terminal()->splitGroup(Tovik::Right, group, false);
    QHash<QString, KitView*> opened;
    // The hash maps urls to views that are already open, so that a repeated url can be recognised
    // while restoring.
    ASSERT_TRUE(restored->restoreState(StateBlob::windowTag, record, opened));
    EXPECT_EQ(urlsOf(restored), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(restored->currentIndex(), 1);
    EXPECT_FALSE(restored->tabColor(1).isValid()) << "a colour without alpha is not applied";
    // Only the current view, at index 1, has to be ready at once; this one waits until it is
    // needed.
    EXPECT_TRUE(restored->viewAt(0)->isPending());
}

TEST_F(KitGroupTest, EmptyRecordsAndOlderTags)
{
    KitGroup* group = terminal()->activeGroup();
    QHash<QString, KitView*> opened;
    // A record without bytes is an error, whereas the record below, which says zero views, is
    // valid.
    EXPECT_FALSE(group->restoreState(StateBlob::windowTag, QByteArray(), opened));

    QByteArray none;
    {
        // The stream gets the same preparation as on reading, since both sides must agree on its
        // format. The fields are the current index and the count.
        QDataStream out(&none, QIODevice::WriteOnly);
        StateBlob::prepare(out);
        out << qint32(0) << qint32(0);
    }
    KitGroup* editorGroup = editor()->activeGroup();
    ASSERT_TRUE(editorGroup->restoreState(StateBlob::windowTag, none, opened));
    ASSERT_EQ(editorGroup->count(), 1) << "one blank view";
    EXPECT_NE(editorGroup->currentView(false), nullptr);
    // A blank terminal view would open the default shell: the group stays
    // as empty as it was saved.
    ASSERT_TRUE(group->restoreState(StateBlob::windowTag, none, opened));
    EXPECT_EQ(group->count(), 0);

    // Without colours: the url of the second view follows the first history at once.
    QByteArray older;
    {
        QDataStream out(&older, QIODevice::WriteOnly);
        StateBlob::prepare(out);
        // Each view is a url followed by its history, with no colour between one view and the
        // next.
        out << qint32(0) << qint32(2) << QString("x") << QByteArray("hx") << QString("y") << QByteArray("hy");
    }
    KitGroup* other = terminal()->splitGroup(Tovik::Right, group, false);
    // The tag tells restoreState which layout to read. With the wrong one, the fields after "hx"
    // would be taken for something else.
    ASSERT_TRUE(other->restoreState(0xB9E7E614, older, opened));
    EXPECT_EQ(urlsOf(other), (QStringList{"x", "y"}));
    // The second view isn't current, and its history is found as a property of the widget.
    EXPECT_EQ(other->viewAt(1)->widget()->property("History").toByteArray(), QByteArray("hy"));
}

TEST_F(KitGroupTest, AUrlRestoredTwiceInAReusingWindowIsCloned)
{
    KitGroup* group = editor()->activeGroup();
    open(editor(), "/tmp/one.txt");
    const QByteArray record = group->saveState();
    KitGroup* second = editor()->splitGroup(Tovik::Right, group, false);
    // Seeding the hash with the first group's view makes the url count as already open when the
    // second group restores it.
    QHash<QString, KitView*> opened{{"/tmp/one.txt", group->viewAt(0)}};
    second->restoreState(StateBlob::windowTag, record, opened);
    TestSupport::spin(20);
    ASSERT_EQ(second->count(), 1);
    // A clone shares its source's configuration object, while a view opened afresh would have its
    // own.
    EXPECT_EQ(second->viewAt(0)->sharedConfig(), group->viewAt(0)->sharedConfig());
}

TEST_F(KitGroupTest, HoverAndNumberingFollowTheSettingsAtCreation)
{
    const struct {
        double seconds;
        int interval;
    } cases[] = {{0.05, 100}, {1.5, 1500}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        globalConfig()->setValue("tabbar.hoverToSelect", c.seconds);
        // The setting is read while a group is made, so each case needs a new group.
        KitGroup* group = createKitGroup(terminal(), false);
        EXPECT_EQ(group->tabGroup()->hoverInterval(), c.interval) << c.seconds;
        delete group;
    }
    globalConfig()->setValue("tabbar.showSequenceNumbers", QString("All"));
    KitGroup* group = createKitGroup(terminal(), false);
    EXPECT_EQ(group->tabGroup()->tabBar()->showSequenceNumbers(), QString("All"));
    delete group;
}

TEST_F(KitGroupTest, MovingViewsBetweenWindowsAnnouncesThem)
{
    MainWindow other;
    other.initialize();
    other.addKit("Terminal", true, QByteArray());
    KitWindow* there = other.findKit("Terminal");
    open(terminal(), "one");
    open(terminal(), "two");
    KitGroup* source = terminal()->activeGroup();
    // A second group keeps the window from being left without one when the source is emptied.
    terminal()->splitGroup(Tovik::Right, source, false);
    KitGroup* target = there->activeGroup();
    QSignalSpy added(there, &KitWindow::viewAdded);
    QSignalSpy removed(terminal(), &KitWindow::viewRemoved);
    target->moveViewsFrom(source);
    EXPECT_EQ(urlsOf(target), (QStringList{"one", "two"}));
    // Each moved view is announced once as added there and once as removed here.
    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(removed.count(), 2);
}

// The tab row of a group without tabs is nearly all empty: a double click
// on it, beside its buttons, opens a blank tab at the end of the group.
TEST_F(KitGroupTest, ADoubleClickOnTheEmptyTabRowOfAnEmptyGroupOpensATab)
{
    window->show();
    KitGroup* group = terminal()->activeGroup();
    // The row's size is used below, so the group must be on screen first.
    ASSERT_TRUE(TestSupport::waitUntil([group] { return group->isVisible(); }));
    ASSERT_EQ(group->count(), 0);
    TabGroup* row = group->tabGroup();
    const QPoint empty(row->width() / 3, row->height() / 2);
    // The event goes to the child under the point, or to the row itself where there is none, with
    // the point converted to that widget's coordinates.
    QWidget* target = row->childAt(empty) ? row->childAt(empty) : row;
    QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(row, empty));
    EXPECT_TRUE(TestSupport::waitUntil([group] { return group->count() == 1; }));
}

// At twice the scale the smallest window leaves every group's tab row room
// for its parts: the scroll arrows, the tabs, "A", "+" and "≡" stand side by
// side, each at least as wide as it needs, in groups side by side.
TEST(KitGroupAtScale, TheTabRowsPartsStandApartInTheSmallestWindow)
{
    const TestSupport::ScaledRun run = TestSupport::runAtScale(QStringLiteral("KitGroupScaled.*"), "2");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // A skipped test also ends with exit code 0, so the output must show that one test really
    // passed.
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run.output.toStdString();
}

class KitGroupScaled : public KitFixture {};

TEST_F(KitGroupScaled, TabRowPartsDoNotOverlap)
{
    if (!TestSupport::runsAtScale("2"))
        GTEST_SKIP() << "started at scale 2 by KitGroupAtScale";
    window->show();
    KitWindow* kit = terminal();
    KitGroup* left = kit->activeGroup();
    ASSERT_NE(left, nullptr);
    KitGroup* right = kit->splitGroup(Tovik::Right, left, false);
    ASSERT_NE(right, nullptr);
    for (KitGroup* group : {left, right}) {
        // Six long names are more than the smallest row can show, which brings up the scroll
        // arrows.
        for (int i = 0; i < 6; ++i)
            ASSERT_NE(open(kit, QStringLiteral("ssh://a-rather-long-host-name-%1").arg(i), group), nullptr);
    }
    // A size of 1 by 1 is raised to the window's minimum. Events run before it so that the minimum
    // is up to date, and after it so that the layout follows.
    const auto smallest = [this] {
        QCoreApplication::processEvents();
        window->resize(1, 1);
        QCoreApplication::processEvents();
    };
    smallest();
    for (KitGroup* group : {left, right}) {
        TabGroup* row = group->tabGroup();
        auto* arrow = row->findChild<QToolButton*>(QStringLiteral("TabScrollLeftButton"));
        ASSERT_NE(arrow, nullptr);
        EXPECT_TRUE(TestSupport::waitUntil([arrow] { return arrow->isVisible(); })) << "no scroll arrows";
        // The arrows may change the minimum size, so the window is shrunk again before measuring.
        smallest();
        QList<QWidget*> parts;
        for (QWidget* part : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The page area isn't part of the row. Direct children share one coordinate system, so
            // their geometries can be compared as they are.
            if (part->isVisible() && part != row->stackedWidget())
                parts.append(part);
        }
        ASSERT_GE(parts.size(), 6);
        for (int i = 0; i < parts.size(); ++i) {
            const QString name = parts[i]->objectName() + QLatin1Char(' ') + parts[i]->metaObject()->className();
            if (qobject_cast<QToolButton*>(parts[i]))
                EXPECT_GE(parts[i]->width(), parts[i]->minimumSizeHint().width()) << name.toStdString();
            // Starting at i + 1 compares each pair once. Parts that merely touch don't intersect.
            for (int j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                    << name.toStdString() << " and " << parts[j]->objectName().toStdString() << " overlap";
        }
    }
}

} // namespace test_KitGroupTest
