/*
 * Tests the pane that lists the open terminal views: its rows, the channel mark on a row, the
 * mark's look in the shipped themes, and filtering by title. The fixture registers the pane class;
 * a test opens tabs, calls showPane() and works on the list from there, whose row widgets are
 * SessionControllers. Joining a channel is played by emitting the controller's syncInputRequested
 * signal, not by clicking.
 */
#include "PanesFixture.h"

#include "app/AppPaths.h"
#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"

#include "panes/ExplorerList.h"
#include "panes/ExplorerPane.h"
#include "panes/SessionController.h"
#include "widgets/FilterEdit.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QToolButton>

namespace test_ExplorerPaneTest {

class ExplorerPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        KitClasses::registerPane<ExplorerPane>(QStringLiteral("ExplorerPane"));
    }

    // Makes the pane visible, then runs a load that is still pending at once and lets queued
    // events settle. Returns null if there is no such pane, so callers assert on the result.
    ExplorerPane* showPane()
    {
        terminal_->setPaneVisible(QStringLiteral("ExplorerPane"), true);
        auto* pane = qobject_cast<ExplorerPane*>(terminal_->findPane(QStringLiteral("ExplorerPane")));
        if (pane)
            pane->loadIfPending();
        QCoreApplication::processEvents();
        return pane;
    }

    // Titles of the rows on show, in list order; filtered-out rows stay in the list but are
    // hidden, so count() alone would not tell.
    static QStringList titles(ExplorerPane* pane)
    {
        QStringList texts;
        for (int row = 0; row < pane->list()->count(); ++row) {
            if (!pane->list()->item(row)->isHidden())
                texts.append(pane->list()->controllerAt(row)->title());
        }
        return texts;
    }
};

TEST_F(ExplorerPaneTest, RowsFollowTheViewsAndTheEmptyTextComesBack)
{
    TerminalView* early = openTab(addSession(QStringLiteral("early"), QString()));
    ASSERT_TRUE(early);
    // The pane is opened between the two tabs, so one row must come from filling the list and the
    // other from following a new view.
    ExplorerPane* pane = showPane();
    ASSERT_TRUE(pane);
    TerminalView* late = openTab(addSession(QStringLiteral("late"), QString()));
    ASSERT_TRUE(late);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->list()->count(), terminal_->findViews(QStringLiteral("Terminal"), false).size());
    EXPECT_TRUE(pane->list()->itemForView(early));
    EXPECT_TRUE(pane->list()->itemForView(late));
    EXPECT_TRUE(pane->list()->isVisible());

    terminal_->closeAllViews();
    TestSupport::waitUntil([pane] { return pane->list()->count() == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->list()->count(), 0);
    EXPECT_TRUE(pane->emptyLabel()->isVisible());
    EXPECT_EQ(pane->emptyLabel()->text(), QStringLiteral("No session opened"));
}

TEST_F(ExplorerPaneTest, JoiningAChannelMarksTheRowAndLeavingClearsIt)
{
    TerminalView* view = openTab(addSession(QStringLiteral("one"), QString()));
    ASSERT_TRUE(view);
    ExplorerPane* pane = showPane();
    ASSERT_TRUE(pane);
    QListWidgetItem* row = pane->list()->itemForView(view);
    ASSERT_TRUE(row);
    auto* controller = qobject_cast<SessionController*>(pane->list()->itemWidget(row));
    ASSERT_TRUE(controller && controller->actionButton());
    EXPECT_EQ(controller->actionButton()->objectName(), QStringLiteral("SyncInputButton"));
    // An unmarked row gives its room to the title, next to the icon.
    controller->resize(400, controller->sizeHint().height());
    // Applies the new width at once; otherwise the title's position below could still be that of
    // the old size.
    controller->layout()->activate();
    QWidget* title = controller->findChild<QWidget*>(QStringLiteral("TitleLabel"));
    ASSERT_TRUE(title);
    EXPECT_LT(title->x(), 60);
    // Channel 2 must read as the letter B; 0 means no channel and must remove the property, not
    // just empty it.
    Q_EMIT controller->syncInputRequested(view, 2);
    EXPECT_EQ(controller->stateLabel()->property("channel").toString(), QStringLiteral("B"));
    Q_EMIT controller->syncInputRequested(view, 0);
    EXPECT_FALSE(controller->stateLabel()->property("channel").isValid());
}

// The marks are drawn by the themes' style sheets: each shipped theme must
// show a joined channel and leave an unmarked row's room to the title.
TEST_F(ExplorerPaneTest, EveryShippedThemeShowsTheChannelMarkOfARow)
{
    const QString themes = TestSupport::shippedPath("global/themes");
    ASSERT_FALSE(themes.isEmpty());
    // The themes sit two levels below the application folder: X/global/themes/../.. cleans to X.
    AppPaths::setApplicationFolder(QDir::cleanPath(themes + "/../.."));
    ApplicationTheme::instance()->reset();
    TerminalView* view = openTab(addSession(QStringLiteral("one"), QString()));
    ASSERT_TRUE(view);
    ExplorerPane* pane = showPane();
    ASSERT_TRUE(pane);
    auto* controller = qobject_cast<SessionController*>(pane->list()->itemWidget(pane->list()->itemForView(view)));
    ASSERT_TRUE(controller);
    controller->resize(400, controller->sizeHint().height());
    const QStringList names = ApplicationTheme::instance()->themes();
    EXPECT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        superApp()->setTheme(name);
        // First 3, then 0, so that each theme has to show the mark and also take it back: 4 pixels
        // wide when joined, 0 when not.
        for (int channel : {3, 0}) {
            Q_EMIT controller->syncInputRequested(view, channel);
            controller->layout()->activate();
            EXPECT_EQ(controller->stateLabel()->width(), channel ? 4 : 0) << name.toStdString();
            const QImage shot = controller->grab().toImage();
            const QColor mark = shot.pixelColor(controller->stateLabel()->geometry().center());
            if (channel) {
                EXPECT_EQ(mark, QColor(0x1e88e5)) << name.toStdString();
            }
        }
    }
    // Theme, style sheet and application folder are shared by the whole process, so they are put
    // back for the tests that follow.
    ApplicationTheme::instance()->reset();
    qApp->setStyleSheet(QString());
    AppPaths::setApplicationFolder(QString());
}

TEST_F(ExplorerPaneTest, TheFilterHidesRowsWhoseTitlesLackTheCharactersInOrder)
{
    auto* filter = new FilterEdit(terminal_);
    ASSERT_TRUE(openTab(addSession(QStringLiteral("alpha"), QString())));
    ExplorerPane* pane = showPane();
    ASSERT_TRUE(pane);
    pane->list()->setFilterEdit(filter);
    const QStringList before = titles(pane);
    ASSERT_FALSE(before.isEmpty());
    const QString first = before.first();
    // No title is expected to hold four z in order, so each row must vanish; the first two
    // characters of a title must then bring its row back.
    Q_EMIT filter->filterChanged(QStringLiteral("zzzz"));
    EXPECT_TRUE(titles(pane).isEmpty());
    Q_EMIT filter->filterChanged(first.left(2));
    EXPECT_TRUE(titles(pane).contains(first));
}

} // namespace test_ExplorerPaneTest
