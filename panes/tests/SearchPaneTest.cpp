#include "PanesFixture.h"

#include "actions/ActionsLayer.h"
#include "kit/KitHooks.h"
#include "kit/KitWindow.h"
#include "panes/SearchPane.h"
#include "panes/ShellPane.h"
#include "terminal/view/TerminalView.h"
#include "text/editor/SearchRequest.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"
#include "widgets/LineEdit.h"
#include "widgets/SwitchButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace test_SearchPaneTest {

class SearchPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        pane_ = new SearchPane(terminal_);
        pane_->show();
    }

    QSharedPointer<SearchRequest> lastRequest()
    {
        QSignalSpy spy(pane_, &SearchPane::searchRequest);
        spy.wait(1000);
        return spy.isEmpty() ? QSharedPointer<SearchRequest>() : spy.last().first().value<QSharedPointer<SearchRequest>>();
    }

    SearchPane* pane_ = nullptr;
};

TEST_F(SearchPaneTest, TextsWithPatternCharactersAreSearchedAsWritten)
{
    pane_->toggle(SearchPane::RegexToggle)->setChecked(true);
    pane_->doSearch(true, QStringLiteral("abc"));
    EXPECT_TRUE(pane_->toggle(SearchPane::RegexToggle)->isChecked());
    pane_->doSearch(true, QStringLiteral("a.c"));
    EXPECT_FALSE(pane_->toggle(SearchPane::RegexToggle)->isChecked());
}

TEST_F(SearchPaneTest, AnInvalidPatternIsMarkedAndSendsNothing)
{
    pane_->setupSearch(SearchPane::FindMode, QString());
    pane_->toggle(SearchPane::IncrementalToggle)->setChecked(false);
    pane_->toggle(SearchPane::RegexToggle)->setChecked(true);
    QSignalSpy requests(pane_, &SearchPane::searchRequest);
    pane_->findEdit()->setText(QStringLiteral("("));
    EXPECT_EQ(pane_->findEdit()->property("state").toString(), QStringLiteral("Error"));
    pane_->button(1)->click();
    TestSupport::spin(50);
    EXPECT_EQ(requests.count(), 0);
    pane_->findEdit()->setText(QStringLiteral("(a)"));
    EXPECT_FALSE(pane_->findEdit()->property("state").isValid());
}

TEST_F(SearchPaneTest, HistoryKeepsThirtyTwoDistinctEntriesNewestFirst)
{
    pane_->setupSearch(SearchPane::FindMode, QString());
    pane_->toggle(SearchPane::IncrementalToggle)->setChecked(false);
    for (int i = 0; i < 33; ++i) {
        pane_->findEdit()->setText(QStringLiteral("t%1").arg(i));
        pane_->button(1)->click();
    }
    QStringList history = pane_->historyOf(0);
    EXPECT_EQ(history.size(), 32);
    EXPECT_EQ(history.first(), QStringLiteral("t32"));
    EXPECT_FALSE(history.contains(QStringLiteral("t0")));
    pane_->findEdit()->setText(QStringLiteral("t5"));
    pane_->button(1)->click();
    history = pane_->historyOf(0);
    EXPECT_EQ(history.first(), QStringLiteral("t5"));
    EXPECT_EQ(history.count(QStringLiteral("t5")), 1);
}

TEST_F(SearchPaneTest, EnterSearchesBackwardInTerminalsAndFilesGoToTheRunWithWhereAndBase)
{
    pane_->setEnterSearchesBackward(true);
    pane_->setupSearch(SearchPane::FindMode, QStringLiteral("needle"));
    pane_->findEdit()->setFocus();
    QTest::keyClick(pane_->findEdit(), Qt::Key_Return);
    QSharedPointer<SearchRequest> request = lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, SearchRequest::FindPrevious);
    QTest::keyClick(pane_->findEdit(), Qt::Key_Return, Qt::ShiftModifier);
    request = lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, SearchRequest::FindNext);
    EXPECT_EQ(request->status & 0x2, 0);

    pane_->setupSearch(SearchPane::FindInFilesMode, QStringLiteral("needle"));
    pane_->whereEdit()->setText(QStringLiteral("src; -build"));
    pane_->findEdit()->setFocus();
    QTest::keyClick(pane_->findEdit(), Qt::Key_Return);
    request = lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, SearchRequest::FindAll);
    EXPECT_EQ(request->status & 0x2, 0x2);
    EXPECT_EQ(pane_->property("whereText").toString(), QStringLiteral("src; -build"));
    EXPECT_EQ(pane_->property("baseFolder").toString(),
              QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

TEST_F(SearchPaneTest, TheBrowserButtonChoosesAFolderForWhereAndSearchesNothing)
{
    QStringList starts;
    QString answer = QStringLiteral("/tmp/chosen");
    SearchPane::setFolderChooser([&](QWidget*, const QString& start) {
        starts.append(start);
        return answer;
    });
    pane_->setupSearch(SearchPane::ReplaceInFilesMode, QStringLiteral("needle"));
    pane_->whereEdit()->setText(QStringLiteral("src; /tmp/last"));
    QSignalSpy requests(pane_, &SearchPane::searchRequest);
    pane_->button(6)->click();
    EXPECT_EQ(pane_->whereEdit()->text(), QStringLiteral("/tmp/chosen"));
    answer.clear(); // cancelled: the field keeps its text
    pane_->button(6)->click();
    EXPECT_EQ(pane_->whereEdit()->text(), QStringLiteral("/tmp/chosen"));
    SearchPane::setFolderChooser(nullptr);
    EXPECT_EQ(starts, (QStringList{"/tmp/last", "/tmp/chosen"}));
    EXPECT_FALSE(requests.wait(600));
}

TEST_F(SearchPaneTest, AClickIntoTheWhereFieldKeepsTheFocusThere)
{
    pane_->setupSearch(SearchPane::FindInFilesMode, QStringLiteral("needle"));
    TestSupport::spin(20);
    window_->activateWindow();
    QApplication::setActiveWindow(window_.get());
    QTest::mouseClick(pane_->findEdit(), Qt::LeftButton);
    ASSERT_TRUE(pane_->findEdit()->parentWidget()->hasFocus());
    QTest::mouseClick(pane_->whereEdit(), Qt::LeftButton);
    EXPECT_TRUE(pane_->whereEdit()->parentWidget()->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// The terminal window's own pane, as the program makes it: its requests run
// in the current terminal tab.
class TerminalSearchPane : public PanesFixture {
protected:
    // The terminal of a shown shell pane running /bin/sh, holding the focus,
    // after it printed "needle" on two lines of their own; null when it did not come.
    TerminalWidget* focusedShellPaneWithNeedle()
    {
        KitClasses::registerPane<SearchPane>(QStringLiteral("SearchPane"));
        KitClasses::registerPane<ShellPane>(QStringLiteral("ShellPane"));
        const QByteArray shell = qgetenv("SHELL");
        qputenv("SHELL", "/bin/sh");
        addShellSession();
        terminal_->setPaneVisible(QStringLiteral("ShellPane"), true);
        auto* pane = qobject_cast<ShellPane*>(terminal_->findPane(QStringLiteral("ShellPane")));
        if (pane)
            pane->loadIfPending();
        qputenv("SHELL", shell);
        TerminalWidget* view = pane ? pane->currentTerminal() : nullptr;
        if (!view || !TestSupport::waitUntil([view] { return view->canWrite(); }, 10000) || !waitForPrompt(view))
            return nullptr;
        view->write(QStringLiteral("echo ne''edle; echo ne''edle\r"));
        if (!waitForText(view, QStringLiteral("\nneedle\nneedle\n")))
            return nullptr;
        window_->activateWindow();
        QApplication::setActiveWindow(window_.get());
        view->setFocus();
        if (!TestSupport::waitUntil([view] { return findTextView(QApplication::focusWidget()) == view; }, 5000))
            return nullptr;
        return view;
    }

    // Searches the bar's text once, not as it is typed, and waits for the
    // terminal to select the word printed last.
    static bool selectsTheLastNeedle(SearchPane* find, TerminalWidget* view)
    {
        find->toggle(SearchPane::IncrementalToggle)->setChecked(false);
        find->findEdit()->setText(QStringLiteral("needle"));
        find->button(0)->click();
        const int64_t hit = text(view).lastIndexOf(QStringLiteral("\nneedle\n")) + 1;
        return TestSupport::waitUntil([&] { return view->selectionStartP(-1) == hit; }, 5000)
            && view->selectionEndP(-1) == hit + 6;
    }
};

TEST_F(TerminalSearchPane, FindsInTheCurrentTab)
{
    KitClasses::registerPane<SearchPane>(QStringLiteral("SearchPane"));
    TerminalView* view = openTab(addShellSession());
    ASSERT_TRUE(view && TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    ASSERT_TRUE(waitForPrompt(view)) << text(view).toStdString();
    view->write(QStringLiteral("echo ne''edle\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("\nneedle\n"))) << text(view).toStdString();
    terminal_->activateView(0);
    terminal_->setPaneVisible(QStringLiteral("FindPane"), true);
    auto* pane = qobject_cast<SearchPane*>(terminal_->findChild<SearchPane*>());
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->enterSearchesBackward());
    pane->toggle(SearchPane::IncrementalToggle)->setChecked(false);
    pane->findEdit()->setText(QStringLiteral("needle"));
    pane->button(0)->click();

    const int64_t hit = text(view).lastIndexOf(QStringLiteral("\nneedle\n")) + 1;
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->selectionStartP(-1) == hit; }))
        << view->selectionStartP(-1) << " " << hit << " " << text(view).toStdString();
    EXPECT_EQ(view->selectionEndP(-1), hit + 6);
}

// The find bar takes the focus from the terminal it was opened over: a
// terminal of the shell pane is no tab of the window, and with no tab open
// the window has no current view to search instead.
TEST_F(TerminalSearchPane, FindsInTheShellPaneTerminalThatHadTheFocus)
{
    TerminalWidget* view = focusedShellPaneWithNeedle();
    ASSERT_TRUE(view);
    ASSERT_EQ(terminal_->currentView(), nullptr);

    terminal_->setPaneVisible(QStringLiteral("FindPane"), true);
    auto* find = terminal_->findChild<SearchPane*>();
    ASSERT_TRUE(find);
    ASSERT_TRUE(TestSupport::waitUntil([find] { return find->isAncestorOf(QApplication::focusWidget()); }));
    EXPECT_TRUE(selectsTheLastNeedle(find, view)) << view->selectionStartP(-1) << " " << text(view).toStdString();

    // Closing the bar gives the keys back to the terminal it searched.
    terminal_->setPaneVisible(QStringLiteral("FindPane"), false);
    EXPECT_TRUE(TestSupport::waitUntil([view] { return findTextView(QApplication::focusWidget()) == view; }));
}

// The same pane reached by the keys the shipped key map gives terminals, as
// typed into the pane's terminal with a tab open beside it.
class ShippedKeysTerminalSearchPane : public TerminalSearchPane {
protected:
    void SetUp() override
    {
        useShippedActions({"global/orvo.actions", "global/orvo.keymaps"});
        // The key maps see key presses through the application's filter,
        // which the program's start-up installs.
        qApp->installEventFilter(qApp);
        TerminalSearchPane::SetUp();
    }

    void TearDown() override
    {
        TerminalSearchPane::TearDown();
        qApp->removeEventFilter(qApp);
    }

    // As a keyboard gives it: Ctrl makes the text a control character.
    static void press(int key, Qt::KeyboardModifiers modifiers, const QString& text)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }

};

TEST_F(ShippedKeysTerminalSearchPane, CtrlShiftFInTheShellPaneTerminalOpensTheBarOverIt)
{
    TerminalView* tab = openTab(addShellSession());
    ASSERT_TRUE(tab && TestSupport::waitUntil([tab] { return tab->canWrite(); }, 10000));
    TerminalWidget* view = focusedShellPaneWithNeedle();
    ASSERT_TRUE(view);

    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(0x06)));
    auto* find = terminal_->findChild<SearchPane*>();
    ASSERT_TRUE(find && TestSupport::waitUntil([find] { return find->isVisible(); }, 5000));
    EXPECT_TRUE(TestSupport::waitUntil([find] { return find->isAncestorOf(QApplication::focusWidget()); }));
    ASSERT_TRUE(selectsTheLastNeedle(find, view)) << view->selectionStartP(-1) << " " << text(view).toStdString();
    const auto marked = [view] { return view->edit()->editor()->hasFoundMatches(); };
    EXPECT_TRUE(TestSupport::waitUntil(marked));

    // Find Previous and Find Next from the bar go on in the terminal it searched.
    const int64_t first = text(view).indexOf(QStringLiteral("\nneedle\n")) + 1;
    const int64_t last = view->selectionStartP(-1);
    ASSERT_LT(first, last);
    press(Qt::Key_F3, Qt::ShiftModifier, QString());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->selectionStartP(-1) == first; }))
        << view->selectionStartP(-1) << " " << first;
    press(Qt::Key_F3, Qt::NoModifier, QString());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->selectionStartP(-1) == last; }))
        << view->selectionStartP(-1) << " " << last;

    // Esc gives the keys back to the terminal it searched, though hiding the
    // bar moves the focus on to the tab, as the program's focus chain does.
    TestSupport::moveFocusWhenHidden(find, tab);
    press(Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b)));
    EXPECT_TRUE(TestSupport::waitUntil([find] { return !find->isVisible(); }));
    EXPECT_TRUE(TestSupport::waitUntil([view] { return findTextView(QApplication::focusWidget()) == view; }))
        << QApplication::focusWidget();
    // And takes its match marks away with it.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !marked(); }));
}

// With the keys in a widget that is no text and no find bar (a tree, a filter
// box), Paste and Save act on the tab in front, not on a pane's terminal that
// had the keys before.
TEST_F(ShippedKeysTerminalSearchPane, OutsideTheFindBarTheActiveTextIsTheTabInFront)
{
    TerminalView* tab = openTab(addShellSession());
    ASSERT_TRUE(tab && TestSupport::waitUntil([tab] { return tab->canWrite(); }, 10000));
    TerminalWidget* view = focusedShellPaneWithNeedle();
    ASSERT_TRUE(view);
    ASSERT_EQ(window_->activeText(), view);

    tab->write(QStringLiteral("echo ne''edle\r"));
    ASSERT_TRUE(waitForText(tab, QStringLiteral("\nneedle\n"))) << text(tab).toStdString();

    auto* filter = new QLineEdit(terminal_);
    filter->show();
    filter->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([filter] { return QApplication::focusWidget() == filter; }));
    EXPECT_EQ(window_->activeText(), tab);

    // So does Find, as the tool bar's Find opens the bar.
    terminal_->setPaneVisible(QStringLiteral("FindPane"), true);
    auto* find = terminal_->findChild<SearchPane*>();
    ASSERT_TRUE(find && TestSupport::waitUntil([find] { return find->isVisible(); }, 5000));
    EXPECT_TRUE(selectsTheLastNeedle(find, tab)) << tab->selectionStartP(-1) << " " << text(tab).toStdString();
}

} // namespace test_SearchPaneTest
