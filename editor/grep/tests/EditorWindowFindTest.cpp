#include "actions/ActionsLayer.h"
#include "app/SuperApplication.h"
#include "editor/EditorWindow.h"
#include "editor/grep/Grep.h"
#include "editor/grep/GrepView.h"
#include "kit/KitClasses.h"
#include "kit/KitHooks.h"
#include "kit/KitPrompts.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "panes/SearchPane.h"
#include "panes/ShellPane.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/view/TerminalWidget.h"
#include "widgets/LineEdit.h"
#include "widgets/SwitchButton.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/regex/RegexRecord.h"
#include "text/widgets/TextEdit.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QSharedPointer>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace test_EditorWindowFindTest {

// An editor window of the program with one file open and edited: find and
// replace in files go through the window, as the search pane starts them.
class EditorWindowFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Closing the window discards the edited document without asking.
        KitPrompts::install({[](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
                                 return QMessageBox::Discard;
                             },
                             {}, {}, {}});
        ASSERT_TRUE(TestSupport::writeFile(path("open.txt"), "one needle\nno\n"));
        ASSERT_TRUE(TestSupport::writeFile(path("closed.txt"), "needle two\n"));
        main_ = static_cast<SuperApplication*>(QCoreApplication::instance())->openWindow();
        main_->addKit(QStringLiteral("Editor"), true, QByteArray());
        window_ = qobject_cast<EditorWindow*>(static_cast<MainWindow*>(main_)->currentKit(true));
        ASSERT_NE(window_, nullptr);
        KitView* view = window_->openView(path("open.txt"), true, QStringLiteral("Last"), nullptr);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }, 20000));
        edit_ = qobject_cast<TextEdit*>(view->widget());
        ASSERT_NE(edit_, nullptr);
        // An edit that is not saved: the search must see it.
        edit_->insert(0, QStringLiteral("needle "));
    }

    void TearDown() override
    {
        auto* app = static_cast<SuperApplication*>(QCoreApplication::instance());
        app->exit();
        TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
        app->clearClosedWindows();
        KitPrompts::install({});
    }

    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Runs the request through the window; the text of the result view.
    QString run(uint8_t kind, const QString& replacement = QString())
    {
        auto request = QSharedPointer<Grep>::create();
        request->pattern = QStringLiteral("needle");
        request->options = SearchRequest::CaseSensitive;
        request->kind = kind;
        request->replacement = replacement;
        request->where = dir_.path();
        request->baseFolder = dir_.path();
        request->status = Grep::InFiles;
        window_->onSearchRequest(request);
        GrepView* view = resultView();
        EXPECT_NE(view, nullptr);
        if (!view)
            return QString();
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return view->subString(0, -1).section(QStringLiteral("\n\n"), 0, 0).contains("[Elapsed: "); },
            30000));
        return view->subString(0, -1).section(QStringLiteral("\n\n"), 0, 0);
    }

    GrepView* resultView() const
    {
        for (KitView* view : window_->viewsByPath(window_->name(), QStringLiteral("::Find Result"))) {
            if (auto* grep = qobject_cast<GrepView*>(view->widget()))
                return grep;
        }
        return nullptr;
    }

    TestProfile profile_;
    QTemporaryDir dir_;
    AbstractMainWindow* main_ = nullptr;
    EditorWindow* window_ = nullptr;
    TextEdit* edit_ = nullptr;
};

TEST_F(EditorWindowFind, AnOpenFileIsSearchedAndReplacedInItsView)
{
    const QString found = run(SearchRequest::FindAll);
    EXPECT_TRUE(found.contains(path("open.txt") + "\n  1: needle one needle\n")) << found.toStdString();
    EXPECT_TRUE(found.contains(path("closed.txt") + "\n  1: needle two\n")) << found.toStdString();

    // A double click on a hit brings the file's view forward at the line.
    GrepView* results = resultView();
    ASSERT_NE(results, nullptr);
    const int hitLine = found.left(found.indexOf(path("open.txt"))).count('\n') + 1;
    results->openHit(hitLine);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return window_->currentView() == kitViewOf(edit_); }));
    EXPECT_EQ(edit_->caretLine(), 0);

    const QString replaced = run(SearchRequest::ReplaceAll, QStringLiteral("pin"));
    EXPECT_TRUE(replaced.startsWith("[Replace ")) << replaced.toStdString();
    EXPECT_FALSE(replaced.contains("[Replace failed")) << replaced.toStdString();
    // The open file changed in its view, not behind it; the other on disk.
    EXPECT_EQ(edit_->subString(0, -1).toStdString(), "pin one pin\nno\n");
    EXPECT_EQ(TestSupport::readFile(path("open.txt")), "one needle\nno\n");
    EXPECT_EQ(TestSupport::readFile(path("closed.txt")), "pin two\n");
}

// Find in files from the pane itself: its Where text and the folder of the
// current file decide what is searched, not the whole disk nor nothing.
TEST_F(EditorWindowFind, ThePanesWhereTextAndBaseFolderDecideWhatIsSearched)
{
    ASSERT_TRUE(QDir(dir_.path()).mkpath("build"));
    ASSERT_TRUE(TestSupport::writeFile(path("skip.log"), "needle log\n"));
    ASSERT_TRUE(TestSupport::writeFile(path("build/built.txt"), "needle built\n"));
    // A sibling of the base folder, as a walk of its parent would meet it.
    QTemporaryDir outsideDir;
    const QString outside = outsideDir.filePath("out.txt");
    ASSERT_TRUE(TestSupport::writeFile(outside, "needle outside\n"));

    window_->showSearchPane(QStringLiteral("FindInFilesPane"), QStringLiteral("needle"));
    auto* pane = qobject_cast<SearchPane*>(window_->searchPane());
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->searchMode(), SearchPane::FindInFilesMode);
    pane->whereEdit()->setText(QStringLiteral(". : *.txt ; -build/"));
    pane->search(SearchRequest::FindAll);

    GrepView* results = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            results = resultView();
            return results && results->subString(0, -1).contains("[Elapsed: ");
        },
        30000));
    const QString found = results->subString(0, -1);
    EXPECT_TRUE(found.contains(path("open.txt") + "\n")) << found.toStdString();
    EXPECT_TRUE(found.contains(path("closed.txt") + "\n")) << found.toStdString();
    for (const QString& left : {path("skip.log"), path("build/built.txt"), outside})
        EXPECT_FALSE(found.contains(left)) << left.toStdString() << "\n" << found.toStdString();
}

// A window whose current tab is a blank untitled one, as a fresh editor
// starts: the results still go to a result view of their own.
TEST_F(EditorWindowFind, ResultsOfAFreshWindowGoToAResultViewNotTheBlankTab)
{
    KitView* blank = window_->openView(QString(), true, QStringLiteral("Last"), nullptr);
    ASSERT_NE(blank, nullptr);
    ASSERT_TRUE(blank->url().isEmpty());
    const QString found = run(SearchRequest::FindAll);
    EXPECT_TRUE(found.contains(path("closed.txt") + "\n  1: needle two\n")) << found.toStdString();
    EXPECT_TRUE(blank->url().isEmpty());
}

// A find whose search runs long leaves the GUI thread: the view searches on
// a thread of its own and the request goes on with its answer, while the
// pane offers Stop and the status says how to stop. Escape in the pane, or
// Stop, ends such a search as "Search stopped" and leaves the pane open.
TEST_F(EditorWindowFind, ALongFindGoesOffTheGuiThreadAndEscapeOrStopEndsIt)
{
    // Every start in the run of letters reads on to its end: the square of
    // the run's length in steps, past the GUI thread's share. A class
    // intersection, which PCRE2 has no form of, keeps the search on the
    // engine, which counts those steps.
    edit_->insert(0, QString(3000, QLatin1Char('a')) + QStringLiteral("-aq\n"));
    edit_->gotoPosition(0);
    window_->showSearchPane(QStringLiteral("FindPane"), QString());
    auto* pane = qobject_cast<SearchPane*>(window_->searchPane());
    ASSERT_NE(pane, nullptr);
    pane->toggle(SearchPane::RegexToggle)->setChecked(true);
    pane->findEdit()->setText(QStringLiteral("[a-z&&[^x]]+q"));
    QPushButton* stop = nullptr;
    for (QPushButton* button : pane->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Stop"))
            stop = button;
    }
    ASSERT_NE(stop, nullptr);
    QSignalSpy running(edit_, SIGNAL(searchRunningChanged(bool)));
    pane->search(SearchRequest::FindNext);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return edit_->selectionStartP() == 3001; }, 30000));
    EXPECT_EQ(edit_->selectionEndP(), 3003);
    ASSERT_EQ(running.count(), 2);
    EXPECT_TRUE(running.at(0).at(0).toBool());
    EXPECT_FALSE(running.at(1).at(0).toBool());

    // Without a step limit the search of a longer run would read on for
    // hours: only a stop ends it.
    edit_->insert(0, QString(400000, QLatin1Char('a')) + QStringLiteral("-\n"));
    edit_->gotoPosition(0);
    const uint64_t limit = matchStepLimit();
    setMatchStepLimit(0);
    for (bool byEscape : {true, false}) {
        pane->search(SearchRequest::FindNext);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return edit_->isSearchRunning(); }, 30000)) << byEscape;
        EXPECT_TRUE(stop->isVisible());
        EXPECT_EQ(edit_->statusTip(), QStringLiteral("Searching... (Esc to stop)"));
        if (byEscape)
            QTest::keyClick(pane->findEdit(), Qt::Key_Escape);
        else
            stop->click();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !edit_->isSearchRunning(); })) << byEscape;
        EXPECT_EQ(edit_->statusTip(), QStringLiteral("Search stopped"));
        EXPECT_FALSE(stop->isVisible());
        EXPECT_TRUE(pane->isVisible());
        EXPECT_EQ(edit_->caretPosition(), 0);
    }
    setMatchStepLimit(limit);
}

// A search that ran out of its step budget says so: its count of none would
// read as "no match" where a line further on holds one.
TEST_F(EditorWindowFind, ASearchStoppedAtItsLimitSaysSoNotNoneFound)
{
    // Every start in the run of "a" back-tracks until the step limit: the
    // search as a whole passes its budget long before the line "ab".
    const uint64_t limit = matchStepLimit();
    setMatchStepLimit(100000);
    edit_->insert(0, QString(2000, QLatin1Char('a')) + QStringLiteral("\nab\n"));
    window_->showSearchPane(QStringLiteral("ReplacePane"), QString());
    auto* pane = qobject_cast<SearchPane*>(window_->searchPane());
    ASSERT_NE(pane, nullptr);
    pane->toggle(SearchPane::RegexToggle)->setChecked(true);
    pane->findEdit()->setText(QStringLiteral("(?:a+)+[^a\\n]"));
    pane->replaceEdit()->setText(QStringLiteral("Z"));
    const QString before = edit_->subString(0, -1);
    for (const int kind : {SearchRequest::FindAll, SearchRequest::FindNext, SearchRequest::ReplaceAll}) {
        edit_->gotoPosition(0);
        edit_->setStatusTip(QString());
        pane->search(kind);
        // Done once the search and the marking of matches have both ended.
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] {
                const QString status = edit_->statusTip();
                return !edit_->isSearchRunning() && !edit_->send(20215).toBool() && !status.isEmpty()
                       && !status.startsWith(QStringLiteral("Searching"));
            },
            60000))
            << kind;
        // The marking of matches reports its count of none, whenever it ends.
        edit_->showSearchStatus(false);
        EXPECT_EQ(edit_->statusTip().toStdString(), "Search stopped: limit exceeded") << kind;
    }
    EXPECT_EQ(edit_->subString(0, -1), before);
    setMatchStepLimit(limit);
}

// The editor window's shell pane reached by the keys the shipped key map
// gives terminals: the bar opened over the pane's terminal searches that
// terminal, not the file in front, and goes on there with Find Previous.
class EditorShellPaneFind : public EditorWindowFind {
protected:
    void SetUp() override
    {
        for (const char* file : {"global/orvo.actions", "global/orvo.keymaps"})
            profile_.writeShipped(QLatin1String(file), TestSupport::readFile(TestSupport::shippedPath(file)));
        for (const char* shipped : {"terminal/terms", "terminal/protocols", "terminal/configs/session.config"})
            ASSERT_TRUE(profile_.copyShipped(QLatin1String(shipped)));
        profile_.reload();
        store_ = std::make_unique<CTerminalConfig>();
        store_->loadConfig();
        SuperSession::setSessionStore(store_.get());
        SessionConnector::setSessionStore(store_.get());
        Json::Value session(Json::objectValue);
        session["session.uuid"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        session["session.label"] = "sh";
        session["session.protocol"] = "Shell";
        session["session.target"] = "/bin/sh";
        session["process.environment"] = "PS1=$ ";
        store_->appendSession(session);
        savedHooks_ = KitHooks::hooks();
        KitHooks::Hooks hooks = savedHooks_;
        installActionsLayer(hooks);
        KitHooks::install(hooks);
        // The key maps see key presses through the application's filter,
        // which the program's start-up installs.
        qApp->installEventFilter(qApp);
        KitClasses::registerPane<ShellPane>(QStringLiteral("ShellPane"));
        // The pane starts the session named after the user's shell.
        shell_ = qgetenv("SHELL");
        qputenv("SHELL", "/bin/sh");
        EditorWindowFind::SetUp();
    }

    void TearDown() override
    {
        EditorWindowFind::TearDown();
        SessionConnector::closeAll();
        SessionConnector::setSessionStore(nullptr);
        SuperSession::setSessionStore(nullptr);
        qApp->removeEventFilter(qApp);
        KitHooks::install(savedHooks_);
        qputenv("SHELL", shell_);
    }

    static QString text(TextView* view) { return view->subString(0, view->length()); }

    // As a keyboard gives it: Ctrl makes the text a control character.
    static void press(int key, Qt::KeyboardModifiers modifiers, const QString& keyText)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, keyText);
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }

    std::unique_ptr<CTerminalConfig> store_;
    KitHooks::Hooks savedHooks_;
    QByteArray shell_;
};

TEST_F(EditorShellPaneFind, CtrlShiftFInTheShellPaneTerminalSearchesThatTerminal)
{
    window_->setPaneVisible(QStringLiteral("ShellPane"), true);
    auto* pane = qobject_cast<ShellPane*>(window_->findPane(QStringLiteral("ShellPane")));
    ASSERT_TRUE(pane);
    pane->loadIfPending();
    TerminalWidget* view = pane->currentTerminal();
    ASSERT_TRUE(view && TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return text(view).trimmed().endsWith(QLatin1Char('$')); }, 10000));
    view->write(QStringLiteral("echo ne''edle; echo ne''edle\r"));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return text(view).contains(QStringLiteral("\nneedle\nneedle\n")); },
                                       10000))
        << text(view).toStdString();
    ASSERT_TRUE(window_->currentView());
    main_->show();
    QApplication::setActiveWindow(main_);
    view->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return findTextView(QApplication::focusWidget()) == view; }));

    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(0x06)));
    auto* find = qobject_cast<SearchPane*>(window_->searchPane());
    ASSERT_TRUE(find && TestSupport::waitUntil([find] { return find->isVisible(); }, 5000));
    ASSERT_TRUE(TestSupport::waitUntil([find] { return find->isAncestorOf(QApplication::focusWidget()); }));
    find->toggle(SearchPane::IncrementalToggle)->setChecked(false);
    find->findEdit()->setText(QStringLiteral("needle"));
    press(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    const int64_t first = text(view).indexOf(QStringLiteral("\nneedle\n")) + 1;
    const int64_t last = text(view).lastIndexOf(QStringLiteral("\nneedle\n")) + 1;
    ASSERT_LT(first, last);
    const auto selected = [view] { return view->selectionStartP(-1); };
    EXPECT_TRUE(TestSupport::waitUntil([&] { return selected() == first || selected() == last; }))
        << selected() << " " << text(view).toStdString();
    EXPECT_EQ(view->selectionEndP(-1), selected() + 6);
    EXPECT_TRUE(edit_->isSelectionEmpty());

    // Of two matches the previous one is the other.
    const int64_t other = selected() == first ? last : first;
    press(Qt::Key_F3, Qt::ShiftModifier, QString());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return selected() == other; })) << selected() << " " << other;

    // Closing the bar gives the keys back to the terminal it searched,
    // though hiding it moves the focus on to the file, as the program's focus
    // chain does.
    TestSupport::moveFocusWhenHidden(find, edit_);
    press(Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b)));
    EXPECT_TRUE(TestSupport::waitUntil([find] { return !find->isVisible(); }));
    EXPECT_TRUE(TestSupport::waitUntil([view] { return findTextView(QApplication::focusWidget()) == view; }))
        << QApplication::focusWidget();
}

} // namespace test_EditorWindowFindTest
