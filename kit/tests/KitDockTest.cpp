/*
 * Exercises the docks that hold panes along the edges of a kit window: finding and toggling panes,
 * saving and restoring, splitting, closing, floating, expanding and the dock's menu, then the keys
 * handled inside panes. Docks sit in one splitter per area, and an area is shown or hidden apart
 * from the docks in it, so many checks look at both the splitter's count and the area's
 * visibility. Several steps take effect on a later layout or event loop turn, which is why the
 * tests wait or spin before they check.
 */
#include "app/StateBlob.h"
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitMenuBuilder.h"
#include "kit/tests/KitFixture.h"
#include "widgets/Menu.h"
#include "widgets/Splitter.h"
#include "widgets/TabGroup.h"

#include <QAction>
#include <algorithm>
#include <QDataStream>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

namespace test_KitDockTest {

class KitDockTest : public KitFixture {
protected:
    // The window is shown for every test, as the visibility of panes and the sizes of areas depend
    // on it.
    void SetUp() override
    {
        KitFixture::SetUp();
        window->show();
    }
};

TEST_F(KitDockTest, PanesAreFoundByEitherFormOfTheirName)
{
    KitDock* dock = createKitDock(terminal(), false);
    terminal()->leftSplitter()->addWidget(dock);
    EXPECT_EQ(dock->addPanes({"explorer", "session"}, -1), -1);
    EXPECT_EQ(dock->count(), 2);
    EXPECT_EQ(dock->indexOf("session"), 1);
    // The short name and the full one lead to the same pane, because names are normalised before
    // the lookup.
    EXPECT_EQ(dock->indexOf("SessionPane"), 1);
    EXPECT_EQ(dock->indexOf("Output"), -1);
    // Toggling a pane the dock lacks appends it, here at index 2, and makes it current; toggling
    // it again takes it out of the dock.
    dock->togglePane("output");
    EXPECT_EQ(dock->currentIndex(), 2);
    dock->togglePane("output");
    EXPECT_EQ(dock->indexOf("output"), -1);
    EXPECT_NE(terminal()->findPane("output"), nullptr) << "a removed pane stays, hidden";
}

TEST_F(KitDockTest, PanesNeverShownSaveTheHistoryTheyWereGiven)
{
    // The dock is kept out of the window for now, so its pane stays hidden and is not initialised.
    KitDock* dock = createKitDock(terminal(), false);
    QByteArray record;
    {
        QDataStream out(&record, QIODevice::WriteOnly);
        StateBlob::prepare(out);
        // The record is the current index, the number of panes, then a name and a history for each
        // pane. Index 1 points at the pane that cannot be made, so the restore also has to cope
        // with a current index beyond the one pane left.
        out << qint32(1) << qint32(2) << QString("ExplorerPane") << QByteArray("explorer state")
            << QString("NoSuchPane") << QByteArray("x");
    }
    ASSERT_TRUE(dock->restoreState(record));
    ASSERT_EQ(dock->count(), 1) << "a pane that cannot be made is skipped";
    auto* pane = static_cast<TestPane*>(dock->paneAt(0));
    EXPECT_EQ(pane->initializeCount, 0);
    // The pane has not yet taken up its history, so the dock must save the bytes it was given;
    // asking the pane would lose them.
    QByteArray saved = dock->saveState();
    QDataStream in(saved);
    // Reader and writer need the same stream preparation, or the fields would not decode alike.
    StateBlob::prepare(in);
    qint32 current = 0, count = 0;
    QString name;
    QByteArray history;
    in >> current >> count >> name >> history;
    EXPECT_EQ(name, QString("ExplorerPane"));
    EXPECT_EQ(history, QByteArray("explorer state"));

    terminal()->leftSplitter()->addWidget(dock);
    // Showing the area shows the pane, which is then initialised once and handed the history kept
    // for it.
    terminal()->setDockAreaVisible(Tovik::LeftDockArea, true);
    ASSERT_TRUE(TestSupport::waitUntil([pane] { return pane->isVisible(); }));
    EXPECT_EQ(pane->initializeCount, 1);
    EXPECT_EQ(pane->state, QByteArray("explorer state"));
    EXPECT_FALSE(dock->restoreState(QByteArray()));
}

TEST_F(KitDockTest, TheOnlyDockOfAnAreaHidesTheAreaWhenClosed)
{
    terminal()->addPane("output", Tovik::BottomDockArea);
    QSplitter* bottom = terminal()->bottomSplitter();
    // An empty area has no size; the one with a dock gets its share on the next layout.
    ASSERT_TRUE(TestSupport::waitUntil([this] { return terminal()->isDockAreaVisible(Tovik::BottomDockArea); }));
    ASSERT_EQ(bottom->count(), 1);
    auto* dock = qobject_cast<KitDock*>(bottom->widget(0));
    // The last dock is not deleted: it stays in the splitter and the area is hidden, so there is
    // still a dock to show again or to split.
    dock->close();
    EXPECT_EQ(bottom->count(), 1);
    EXPECT_FALSE(terminal()->isDockAreaVisible(Tovik::BottomDockArea));

    KitDock* second = dock->split();
    ASSERT_NE(second, nullptr);
    second->close();
    // Events run before the count, so it holds after a deferred deletion too.
    TestSupport::spin(20);
    EXPECT_EQ(bottom->count(), 1) << "one of several docks goes";
}

TEST_F(KitDockTest, SplitGivesEveryDockTheSameShare)
{
    QSplitter* bottom = terminal()->bottomSplitter();
    terminal()->addPane("output", Tovik::BottomDockArea);
    auto* dock = qobject_cast<KitDock*>(bottom->widget(0));
    dock->split();
    // A known width between the two splits gives the second one real space to share out.
    bottom->resize(600, 100);
    dock->split();
    const QList<int> sizes = bottom->sizes();
    ASSERT_EQ(sizes.size(), 3);
    // A width that three does not divide leaves a remainder: 598 pixels free would give 199, 199
    // and 200, hence the one pixel allowed.
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end()), 1);
    EXPECT_TRUE(dock->split()->isExpandable());
}

TEST_F(KitDockTest, FloatingAndDockingBackKeepTheIndexAndTheArea)
{
    terminal()->addPane("explorer", Tovik::LeftDockArea);
    terminal()->addPane("output", Tovik::LeftDockArea);
    QSplitter* left = terminal()->leftSplitter();
    ASSERT_EQ(left->count(), 2);
    // The first of two docks is floated, so coming back at index 0 shows that its place was
    // remembered; appended, it would be at 1.
    auto* dock = qobject_cast<KitDock*>(left->widget(0));
    dock->setFloating(true);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->isWindow());
    EXPECT_EQ(left->count(), 1);
    // Hidden while the dock floats, so docking back has to show the area again.
    terminal()->setDockAreaVisible(Tovik::LeftDockArea, false);
    // The spy starts after the dock has floated and so counts the way back alone.
    QSignalSpy floated(dock, &KitDock::floated);
    dock->setFloating(false);
    EXPECT_EQ(floated.count(), 1);
    EXPECT_EQ(left->indexOf(dock), 0);
    EXPECT_FALSE(dock->isWindow());
    EXPECT_TRUE(terminal()->isDockAreaVisible(Tovik::LeftDockArea));
    dock->setFloating(false);
    EXPECT_EQ(floated.count(), 1) << "no change, no signal";
}

TEST_F(KitDockTest, TheExpandButtonOfAFloatingDockDoesNothing)
{
    terminal()->addPane("output", Tovik::BottomDockArea);
    auto* dock = qobject_cast<KitDock*>(terminal()->bottomSplitter()->widget(0));
    QSignalSpy expanded(dock, &KitDock::expanded);
    // Emitted by hand in place of a click on the expand button. The signal count goes to 1 here
    // and to 2 when folding back, and the request made while floating must leave it at 2.
    Q_EMIT dock->paneGroup()->expandRequested(true);
    EXPECT_EQ(expanded.count(), 1);
    EXPECT_FALSE(terminal()->rootSplitter()->isIndexVisible(0)) << "the row above folds away";
    // Expanding concerns the whole area, so the buttons of all its docks have to show the same
    // state.
    for (KitDock* d : terminal()->bottomSplitter()->findChildren<KitDock*>())
        EXPECT_TRUE(d->paneGroup()->button("ExpandButton")->property("expanded").toBool());
    Q_EMIT dock->paneGroup()->expandRequested(false);
    EXPECT_TRUE(terminal()->rootSplitter()->isIndexVisible(0));
    dock->setFloating(true);
    Q_EMIT dock->paneGroup()->expandRequested(true);
    EXPECT_EQ(expanded.count(), 2);
    dock->setFloating(false);
}

TEST_F(KitDockTest, TheDockMenuTicksThePanesOfThisDock)
{
    KitMenuBuilder::Builder builder;
    // Per action when the menu showed: 2 ticked, 1 tickable, 0 left alone.
    QList<int> shown;
    // Makes a menu with a pane this dock holds, a pane it lacks and an entry that names no pane.
    // The dock prepares the actions after this returns.
    builder.createMenu = [&](CKitConfig*, const QByteArray& name, QWidget* parent) -> QMenu* {
        auto* menu = new Menu(QString::fromUtf8(name), parent);
        menu->addAction("Explorer")->setData("name=ExplorerPane");
        menu->addAction("Output")->setData("name=OutputPane");
        menu->addAction("Other")->setData("plain");
        // The timer fires once the menu runs its event loop, when the ticks are set. It notes them
        // and closes the menu, without which showConfigMenu() would not return.
        QTimer::singleShot(0, menu, [menu, &shown] {
            for (QAction* a : menu->actions())
                shown.append(a->isChecked() ? 2 : a->isCheckable() ? 1 : 0);
            menu->close();
        });
        return menu;
    };
    KitMenuBuilder::install(builder);
    terminal()->addPane("explorer", Tovik::LeftDockArea);
    auto* dock = qobject_cast<KitDock*>(terminal()->leftSplitter()->widget(0));
    dock->showConfigMenu();
    // The builder captures local variables by reference, so it must be gone before the test ends.
    KitMenuBuilder::install({});
    EXPECT_EQ(shown, (QList<int>{2, 1, 0})) << "ticked, tickable, left as made";
}

TEST_F(KitDockTest, EscapeAndTabInsidePanes)
{
    KitPane* search = createPane(terminal(), "search");
    KitPane* output = createPane(terminal(), "output");
    QSignalSpy hide(search, &KitPane::hideRequest);
    QSignalSpy focus(output, &KitPane::focusViewRequest);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(search, &escape);
    // The same key means different things: the search pane asks to be hidden, the output pane asks
    // for the view to get the focus. With Shift the output pane does neither, so its count stays
    // at 1.
    QCoreApplication::sendEvent(output, &escape);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
    QCoreApplication::sendEvent(output, &shifted);
    EXPECT_EQ(hide.count(), 1);
    EXPECT_EQ(focus.count(), 1);
}

namespace {

// A pane whose Tab cycles through three edits.
class ChainPane : public TestPane {
public:
    explicit ChainPane(QWidget* parent) : TestPane("OutputPane", Tovik::BottomDockArea, parent)
    {
        auto* column = new QVBoxLayout(this);
        // The loop variable refers to the array element itself, so each new edit is stored in it;
        // the pane owns the edits as their parent.
        for (QLineEdit*& edit : edits) {
            edit = new QLineEdit(this);
            column->addWidget(edit);
        }
    }
    QList<QWidget*> focusChain() const override { return {edits[0], edits[1], edits[2]}; }
    // focusNextPrevChild() is protected in QWidget; this lets the test press Tab (true) or
    // Shift+Tab (false) without key events.
    bool step(bool next) { return focusNextPrevChild(next); }

    QLineEdit* edits[3] = {};
};

} // namespace

TEST_F(KitDockTest, TabCyclesThroughTheVisibleWidgetsOfTheChain)
{
    ChainPane pane(nullptr);
    pane.show();
    pane.edits[1]->hide();
    const struct {
        int from;
        bool next;
        // With edit 1 hidden, going on from 0 skips to 2, and going on from 2 wraps to 0.
        // Backwards, 0 wraps to 2 and 2 skips to 0.
        int to;
    } cases[] = {{0, true, 2}, {0, false, 2}, {2, false, 0}, {2, true, 0}};
    for (const auto& c : cases) {
        pane.edits[c.from]->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return pane.focusWidget() == pane.edits[c.from]; }));
        EXPECT_TRUE(pane.step(c.next));
        EXPECT_EQ(pane.focusWidget(), pane.edits[c.to]) << c.from << " " << c.next;
    }
}

} // namespace test_KitDockTest
