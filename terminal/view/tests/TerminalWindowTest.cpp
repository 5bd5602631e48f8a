/*
 * Runs a terminal window against real shell sessions and checks what a user would meet: menus,
 * tabs, prompts, message bars and tool tips. The window, the session store and the scripted
 * answers to dialogs come from the fixture, so a test sets an answer before it sends the event
 * that asks. Tests that talk to a shell store a session, open a tab with its uuid, wait until the
 * view can write, type a command and wait for its output. Window closing is tested by sending
 * close events straight to the window and reading whether they were accepted.
 */
#include "TermWindowFixture.h"

#include "app/StateBlob.h"
#include "app/SuperApplication.h"
#include "kit/KitPane.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/SenderPaneAccess.h"

#include "transport/SyncInputCenter.h"
#include "widgets/MessageBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidgetAction>
#include <QLabel>

#include <new>

namespace test_TerminalWindowTest {

// Headings in these menus are widget actions whose words sit in the "text" property of their
// default widget, not in the action. They are put in brackets so that a heading "[Shell Sessions]"
// can't be mistaken for an entry of the same name. A widget action without a default widget must
// not be passed in, as the pointer is used unchecked.
QStringList actionTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (auto* label = qobject_cast<QWidgetAction*>(action))
            texts << QStringLiteral("[%1]").arg(label->defaultWidget()->property("text").toString());
        else
            texts << action->text();
    }
    return texts;
}

// The submenu as it shows: it is filled as it opens.
QMenu* submenu(QMenu* menu, const QString& title)
{
    // Only the menu's own actions are searched, and the title must match exactly, with its
    // ampersand: "&All Sessions", not "All Sessions". A nested group is therefore reached by one
    // call for each level.
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->text() == title) {
            // Emitting the signal by hand makes the menu fill itself without popping up, which
            // would need a user to close it again.
            emit action->menu()->aboutToShow();
            return action->menu();
        }
    }
    return nullptr;
}

class TerminalWindowTest : public TermWindowFixture {
};

// The window's sender pane as a paste meets it: the texts it was handed.
class HandedSenders : public KitPane, public SenderPaneAccess {
public:
    explicit HandedSenders(QWidget* window) : KitPane(QStringLiteral("SenderPane"), window) {}
    Tovik::DockArea defaultDockArea() const override { return Tovik::BottomDockArea; }
    void initialize() override {}
    QByteArray saveState() const override { return {}; }
    bool restoreState(const QByteArray&) override { return true; }
    // Each call is kept as one string, so a test can compare text and count together: "ls" sent
    // twice is noted as "ls x2". The returned id is the number of texts so far, "1" for the first.
    QString addSender(const QString& text, int sendCount) override
    {
        handed.append(QStringLiteral("%1 x%2").arg(text).arg(sendCount));
        return QString::number(handed.size());
    }

    QStringList handed;
};

// "Send line by line" in the paste dialog puts the text, converted as chosen,
// into a new sender of the window's sender pane, sent once.
TEST_F(TerminalWindowTest, APasteSentLineByLineGoesToTheSenderPane)
{
    // The class is registered before the paste, so that the pane the window makes for the paste is
    // this recording one.
    KitClasses::registerPane<HandedSenders>(QStringLiteral("SenderPane"), {QStringLiteral("TerminalWindow")});
    auto* view = dynamic_cast<TerminalView*>(terminal_->newView(QString(), true, QStringLiteral("Last"), nullptr));
    ASSERT_NE(view, nullptr);
    pasteChoice_.result = 2;
    view->paste(QStringLiteral("echo a\necho b"));
    ASSERT_EQ(pasteAsked_.size(), 1);
    auto* pane = terminal_->findChild<HandedSenders*>();
    ASSERT_NE(pane, nullptr) << "the sender pane is shown";
    // Two lines make one sender, not two: the line feed between them has become a carriage return
    // inside the same text, and the count is 1.
    EXPECT_EQ(pane->handed, QStringList{QStringLiteral("echo a\recho b x1")});
}

TEST_F(TerminalWindowTest, TheAddTabMenuListsSessionsByGroupShellsAndRecentOnes)
{
    // The ">" in a group name separates levels, so this session belongs in menu B inside menu A.
    // It is stored before any session of A itself, so the outer level can't depend on having been
    // seen first.
    addShellSession([](Json::Value& s) { s["session.label"] = "inner"; s["session.group"] = "A>B"; });
    addShellSession([](Json::Value& s) { s["session.label"] = "outer"; s["session.group"] = "A"; });
    addShellSession([](Json::Value& s) { s["session.label"] = "bash"; s["session.group"] = "Shell sessions"; });
    // This group differs from the one above only in the case of its first letter. It must not be
    // taken for the shell group, so "odd" is checked below to be missing from the top level.
    addShellSession([](Json::Value& s) { s["session.label"] = "odd"; s["session.group"] = "shell sessions"; });
    ASSERT_NE(terminal_, nullptr);
    std::unique_ptr<QMenu> menu(terminal_->newTabMenu());
    const QStringList top = actionTexts(menu.get());
    ASSERT_GE(top.size(), 4);
    EXPECT_EQ(top[0], QStringLiteral("New Session"));
    EXPECT_EQ(top[1], QStringLiteral("&All Sessions"));
    // Entries 2 and 3 are compared as a pair, because the heading has to stand directly above its
    // session.
    EXPECT_EQ(top.mid(2, 2), (QStringList{"[Shell Sessions]", "bash"}));
    // Each level is filled as it opens: thousands of stored sessions cost
    // nothing until their group is opened.
    for (QAction* action : menu->actions()) {
        if (action->menu())
            EXPECT_TRUE(action->menu()->actions().isEmpty()) << action->text().toStdString();
    }
    QMenu* all = submenu(menu.get(), QStringLiteral("&All Sessions"));
    ASSERT_NE(all, nullptr);
    QMenu* a = submenu(all, QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    // Looked up with contains, since menu A holds its submenu B as well as this session. B is
    // compared whole below, as it has one entry.
    EXPECT_TRUE(actionTexts(a).contains(QStringLiteral("outer")));
    QMenu* b = submenu(a, QStringLiteral("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(actionTexts(b), QStringList{QStringLiteral("inner")});
    EXPECT_FALSE(top.contains(QStringLiteral("odd")));
    // Nothing has been opened in this test, so there is no recent session and its heading must be
    // left out too.
    EXPECT_FALSE(top.contains(QStringLiteral("[Recent Sessions]")));
}

TEST_F(TerminalWindowTest, NewSessionCancelledOpensNothing)
{
    ASSERT_NE(terminal_, nullptr);
    QStringList added;
    QObject::connect(terminal_, &TerminalWindow::userSessionAdded, [&added](const QString& uuid) { added << uuid; });
    QString url;
    // The url is passed by reference and is empty here, so the window has to ask for a session.
    // That ends without one, and the call must return false without announcing a new session.
    EXPECT_FALSE(terminal_->acceptUrl(url));
    EXPECT_TRUE(added.isEmpty());
    // A url that is already set passes straight through and keeps its value; even this text, which
    // is no uuid, is accepted at this step.
    url = QStringLiteral("kept");
    EXPECT_TRUE(terminal_->acceptUrl(url));
    EXPECT_EQ(url, QStringLiteral("kept"));
}

// A store made where a deleted one lived is a new store all the same: the
// window reads its menus. The allocator hands freed places out again, so a
// test suite that makes a store per test meets this by chance.
TEST_F(TerminalWindowTest, AStoreMadeWhereADeletedOneLivedHasItsMenusRead)
{
    // The profile needs the shipped menu file, or a freshly loaded store would have no "Kit" menu
    // to find and the test would fail for the wrong reason.
    ASSERT_TRUE(profile_.copyShipped(QStringLiteral("terminal/configs/menu.config")));
    // Both rounds build their store in this one buffer, which makes the reused address certain
    // instead of a matter of luck. The alignment is needed for placement new.
    alignas(CTerminalConfig) unsigned char place[sizeof(CTerminalConfig)];
    for (int round = 0; round < 2; ++round) {
        auto* store = new (place) CTerminalConfig;
        store->loadConfig();
        SessionConnector::setSessionStore(store);
        // In round 1 the store has the same address as the destroyed one of round 0. A window that
        // recognised stores by their address alone would take its menus as already read.
        EXPECT_NE(terminal_->kitConfig()->menus().findChild("Kit"), nullptr) << "round " << round;
        // The fixture's store goes back in before the other is destroyed, so the connector isn't
        // left pointing at a dead object. The destructor is called by hand because placement new
        // has no matching delete.
        SessionConnector::setSessionStore(store_.get());
        store->~CTerminalConfig();
    }
}

TEST_F(TerminalWindowTest, PeerAShellTabOpensFromTheMenuAndItsCloseIsAskedOnce)
{
    ASSERT_NE(terminal_, nullptr);
    const QString uuid = addShellSession([](Json::Value& s) { s["session.group"] = "Shell sessions"; });
    std::unique_ptr<QMenu> menu(terminal_->newTabMenu());
    QAction* shell = nullptr;
    for (QAction* action : menu->actions()) {
        // The entry is found by the uuid in its data rather than by its label, which other
        // sessions could share.
        if (action->data().toString() == uuid)
            shell = action;
    }
    ASSERT_NE(shell, nullptr);
    shell->trigger();
    // The tab is waited for, not expected at once, and the count of 1 also shows that a single
    // trigger opened a single view.
    ASSERT_TRUE(TestSupport::waitUntil([this] { return terminal_->findViews(QStringLiteral("Terminal"), false).size() == 1; }));
    auto* view = dynamic_cast<TerminalView*>(terminal_->findViews(QStringLiteral("Terminal"), false).constFirst());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->url(), uuid);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->isLoaded() && view->canWrite(); }, 10000));
    // The shell drops the empty quotes, so the echoed command shows "ta''b" while the output shows
    // "tab". Waiting for "tab" thus can't be satisfied by the typed line itself. Other commands in
    // these tests are split in the same way.
    view->write(QStringLiteral("echo ta''b\r"));
    EXPECT_TRUE(waitForText(view, QStringLiteral("tab\n"))) << text(view).toStdString();
    EXPECT_TRUE(view->isPermanentSession());
    EXPECT_EQ(view->title(), QStringLiteral("sh"));

    // Closing asks once; no keeps the window, yes with the box ticked stops asking.
    QCloseEvent refused;
    // The event goes to the window directly, so the answer can be read from its accepted flag. A
    // close event starts out accepted; a refusal means that the window ignored it.
    QCoreApplication::sendEvent(terminal_, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(prompts_.size(), 1);
    closeAnswer_ = QMessageBox::Yes;
    dontShowAgain_ = true;
    QCloseEvent accepted;
    QCoreApplication::sendEvent(terminal_, &accepted);
    EXPECT_TRUE(accepted.isAccepted());
    // The default passed here is true, so false can only come from a stored value: ticking the box
    // has really switched the option off.
    EXPECT_FALSE(terminal_->option("kit.askBeforeCloseWindow", true).toBool());
}

TEST_F(TerminalWindowTest, PeerAQuitOnATerminationSignalClosesWithoutAsking)
{
    ASSERT_NE(terminal_, nullptr);
    // The running session matters: without an open tab, a close that asks nothing would prove
    // little.
    TerminalView* view = openTab(addShellSession());
    ASSERT_NE(view, nullptr);
    // A person may still be asked; a termination signal has nobody to answer.
    TerminalWindow::setUnattendedQuit(true);
    QCloseEvent unattended;
    QCoreApplication::sendEvent(terminal_, &unattended);
    // The flag is static and outlives this window, so it is reset before the checks; otherwise
    // later tests would close their windows without being asked.
    TerminalWindow::setUnattendedQuit(false);
    EXPECT_TRUE(unattended.isAccepted());
    EXPECT_TRUE(prompts_.isEmpty());
    // The option is still on, so the silence came from the flag alone and the user's own choice
    // was not changed.
    EXPECT_TRUE(terminal_->option("kit.askBeforeCloseWindow", true).toBool());
}

TEST_F(TerminalWindowTest, PeerHostWindowRequestsActOnlyWhileTheUserAllowsThem)
{
    ASSERT_NE(terminal_, nullptr);
    TerminalView* view = openTab(addShellSession());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->boundCommander() != nullptr; }, 10000));
    // The tab is made the focused view first, so that a lack of focus can't be the reason why the
    // first pair of requests does nothing.
    QApplication::setActiveWindow(window_.get());
    view->edit()->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->isFocusedView(); }));
    SuperCommander* host = view->boundCommander();
    const QPoint start = window_->pos();
    const QPoint wanted = start + QPoint(37, 41);

    superApp()->setOption("terminal.allowWindowOperations", false);
    Q_EMIT host->moveWindow(wanted);
    Q_EMIT host->setWindowState(SuperCommander::Minimize);
    // Pending events are handled before the position is read. Without this, a request still
    // waiting in the queue would look like one that was refused.
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->pos(), start);
    EXPECT_FALSE(window_->isMinimized());

    superApp()->setOption("terminal.allowWindowOperations", true);
    Q_EMIT host->moveWindow(wanted);
    Q_EMIT host->setWindowState(SuperCommander::Minimize);
    QCoreApplication::processEvents();
    // The option is set on the application object, not on this window, so it is switched off again
    // as soon as the requests have been handled.
    superApp()->setOption("terminal.allowWindowOperations", false);
    EXPECT_EQ(window_->pos(), wanted);
    EXPECT_TRUE(window_->isMinimized());
}

TEST_F(TerminalWindowTest, PeerHostOutputNeverMarksTheTabModified)
{
    ASSERT_NE(terminal_, nullptr);
    TerminalView* view = openTab(addShellSession());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    QList<bool> dirty;
    // Every change is recorded, so a tab that was marked modified for a moment during the output
    // is caught even if it is unmarked by the end.
    QObject::connect(view, &TextView::saveStateChanged, [&dirty](bool d) { dirty << d; });
    view->write(QStringLiteral("i=0; while [ $i -lt 300 ]; do echo line $i; i=$((i+1)); done; echo wr''ote\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("wrote\n"))) << text(view).toStdString();
    view->clearScreen();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isModified());
    EXPECT_FALSE(view->isWindowModified());
    EXPECT_FALSE(dirty.contains(true));
    // The tab's own close check must agree without a question; the empty prompt list at the end
    // covers this call as well.
    EXPECT_TRUE(view->confirmClose());
    // With the window question off, closing the window asks nothing at all.
    terminal_->setOption("kit.askBeforeCloseWindow", false);
    QCloseEvent close;
    QCoreApplication::sendEvent(terminal_, &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(prompts_.isEmpty());
}

TEST_F(TerminalWindowTest, PeerAHostTitleIsPlainTextInTheTabAndItsToolTip)
{
    ASSERT_NE(terminal_, nullptr);
    TerminalView* view = openTab(addShellSession([](Json::Value& s) { s["window.autoAdjustTabTitle"] = true; }));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    const QString title = QStringLiteral("<img src=\"/etc/passwd\"><b>host</b>");
    // The printf escapes make the terminal sequence that sets the title: escape, "]0;", the title,
    // then the bell character. Single quotes keep the shell from acting on the double quotes and
    // angle brackets inside.
    view->write(QStringLiteral("printf '\\033]0;%1\\007'\r").arg(title));
    // Only the end of the tab text is compared, as the title may have something in front of it.
    // The markup must show there as typed.
    ASSERT_TRUE(TestSupport::waitUntil([view, &title] { return view->tabText().endsWith(title); }, 10000))
        << view->tabText().toStdString();
    const QString tip = view->toolTip();
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
    // A tool tip can be shown as rich text, so the title has to appear there in escaped form, with
    // "&lt;img" in place of "<img".
    EXPECT_TRUE(tip.contains(title.toHtmlEscaped())) << tip.toStdString();
}

TEST_F(TerminalWindowTest, PeerBidiControlsOfAHostTitleReorderNothingInTheTab)
{
    ASSERT_NE(terminal_, nullptr);
    TerminalView* view = openTab(addShellSession([](Json::Value& s) { s["window.autoAdjustTabTitle"] = true; }));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    QStringList named;
    QObject::connect(view, &TerminalWidget::windowTitleChanged, [&named](const QString& name) { named << name; });
    // abc, RIGHT-TO-LEFT OVERRIDE, txt.exe, RIGHT-TO-LEFT ISOLATE, x, POP DIRECTIONAL ISOLATE, RLM.
    view->write(QStringLiteral("printf '\\033]0;abc\\342\\200\\256txt.exe\\342\\201\\247x\\342\\201\\251\\342\\200\\217\\007'\r"));
    // The octal groups are UTF-8 bytes, three for each control: \342\200\256 is U+202E. With all
    // four controls removed, "abc", "txt.exe" and "x" join up as "abctxt.exex".
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->tabText().endsWith(QLatin1String("abctxt.exex")); }, 10000))
        << view->tabText().toStdString();
    EXPECT_TRUE(view->toolTip().contains(QLatin1String("abctxt.exex"))) << view->toolTip().toStdString();
    // Listeners to the signal get the cleaned name too, and get it once; the raw title is not sent
    // out first.
    EXPECT_EQ(named, QStringList{QStringLiteral("abctxt.exex")});
}

TEST_F(TerminalWindowTest, PeerDroppedNamesReachALocalShellAsWordsThatRunNothing)
{
    ASSERT_NE(terminal_, nullptr);
    QTemporaryDir folder;
    // The name holds both forms of command substitution, spaces that would split it into words,
    // and a single quote that would end a simply quoted string.
    const QString hostile = folder.filePath(QStringLiteral("$(touch PWNED) it's `touch PWNED2`"));
    ASSERT_TRUE(TestSupport::writeFile(hostile, "x"));
    const QString uuid = addShellSession([&folder](Json::Value& s) {
        // The shell starts in this folder, so a "touch PWNED" that did run would leave its file
        // where the checks below look for it.
        s["process.workingDirectory"] = folder.path().toStdString();
    });
    TerminalView* view = openTab(uuid);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
    // No Return is sent yet: the dropped name becomes the argument of this printf. It repeats its
    // format for each argument, so a name split into words would print several bracketed pieces
    // instead of one.
    view->write(QStringLiteral("printf '<%s>\\n' "));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(hostile)});
    EXPECT_TRUE(terminal_->acceptsDrop(&data));
    EXPECT_TRUE(terminal_->dropData(&data));
    view->write(QStringLiteral("; echo dr''opped\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("dropped\n"))) << text(view).toStdString();
    // The shell's first prompt may land before the output on its line.
    EXPECT_TRUE(text(view).contains(QLatin1Char('<') + hostile + QStringLiteral(">\n"))) << text(view).toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("PWNED"))));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("PWNED2"))));

    // A line break would end the command line however it is quoted: the
    // name is refused with a message and nothing at all is typed.
    const QString broken = folder.filePath(QStringLiteral("a\ntouch PWNED3"));
    ASSERT_TRUE(TestSupport::writeFile(broken, "x"));
    QMimeData refused;
    // One harmless line and one broken line are dropped together, to show that the refusal covers
    // the whole drop and not just the name with the line break.
    refused.setUrls({QUrl::fromLocalFile(hostile), QUrl::fromLocalFile(broken)});
    const QString before = text(view);
    // The drop still counts as handled although nothing is typed; the message bar is what tells
    // the user.
    EXPECT_TRUE(terminal_->dropData(&refused));
    MessageBar* bar = view->messageBar(QStringLiteral("SessionErrorMessage"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->messages().constLast().value(QStringLiteral("text")).toString().contains(QStringLiteral("not typed")));
    // This command marks the end of the wait: anything the drop had typed would have reached the
    // shell before it and would show in the text after "before".
    view->write(QStringLiteral("echo af''ter\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("after\n"))) << text(view).toStdString();
    EXPECT_FALSE(text(view).mid(before.size()).contains(QStringLiteral("PWNED"))) << text(view).toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("PWNED3"))));
}

// Closing the other tabs asks once, as closing one tab does, when sessions
// still run in them; No keeps every tab.
TEST_F(TerminalWindowTest, PeerClosingOtherTabsAsksOnceForTheirRunningSessions)
{
    ASSERT_NE(terminal_, nullptr);
    QList<TerminalView*> tabs;
    for (int i = 0; i < 3; ++i) {
        TerminalView* view = openTab(addShellSession());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 10000));
        tabs.append(view);
    }
    // Tabs are counted from 1 here, so this activates the first one opened.
    terminal_->activateView(1);
    ASSERT_EQ(terminal_->currentView(), tabs[0]);
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    KitPrompts::Askers askers;
    // The answer is captured by reference, so changing the variable to Yes later takes effect
    // without installing the askers again.
    askers.question = [&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons) {
        asked.append(text);
        return answer;
    };
    KitPrompts::install(askers);
    const auto open = [this] { return terminal_->findViews(QStringLiteral("Terminal"), false).size(); };

    terminal_->closeAllViewsButActive();
    // Three sessions run, but the active tab stays open, so the question counts the other two.
    EXPECT_EQ(asked.join('|').toStdString(), "Do you want to close 2 running sessions?");
    EXPECT_EQ(open(), 3);
    answer = QMessageBox::Yes;
    terminal_->closeAllViewsButActive();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(terminal_->currentView(), tabs[0]);
    // Nothing to the right of the only tab: nothing to ask.
    terminal_->closeRightViews();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(open(), 1);
}

TEST_F(TerminalWindowTest, TabsWithoutUrlAreNumberedAndKeepTheirNumber)
{
    ASSERT_NE(terminal_, nullptr);
    auto* first = dynamic_cast<TerminalView*>(createView(QStringLiteral("Terminal"), terminal_));
    auto* second = dynamic_cast<TerminalView*>(createView(QStringLiteral("Terminal"), terminal_));
    ASSERT_TRUE(first && second);
    first->updateWindowFilePath();
    second->updateWindowFilePath();
    // The number is read from the first name instead of being fixed, because the counter need not
    // start at 1 here. If the first tab is "Untitled-4", the second must be "Untitled-5".
    const int a = first->windowFilePath().section('-', 1).toInt();
    EXPECT_TRUE(first->windowFilePath().startsWith(QStringLiteral("Untitled-")));
    EXPECT_EQ(second->windowFilePath(), QStringLiteral("Untitled-%1").arg(a + 1));
    // Asking for the name again must not use up a new number.
    first->updateWindowFilePath();
    EXPECT_EQ(first->windowFilePath(), QStringLiteral("Untitled-%1").arg(a));
    EXPECT_FALSE(first->prepareUrl(QStringLiteral("not a uuid")));
    delete first;
    delete second;
}

// A blank terminal view opens the default shell as it shows: the window
// tells its groups so, and a group saved without views comes back without
// views instead of with a session nobody opened.
TEST_F(TerminalWindowTest, AGroupSavedEmptyComesBackEmpty)
{
    ASSERT_NE(terminal_, nullptr);
    // The new group is made without a view, and the count of 0 is checked first, so that the 0
    // after the restore means that none was added.
    KitGroup* group = terminal_->splitGroup(Tovik::Right, terminal_->activeGroup(), false);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->count(), 0);
    QByteArray none;
    {
        // The inner block ends the stream before the bytes are used.
        QDataStream out(&none, QIODevice::WriteOnly);
        StateBlob::prepare(out);
        out << qint32(0) << qint32(0);
    }
    QHash<QString, KitView*> opened;
    // The restore must report success: an empty group that came from a failed restore would prove
    // nothing.
    ASSERT_TRUE(group->restoreState(StateBlob::windowTag, none, opened));
    EXPECT_EQ(group->count(), 0);
}

TEST_F(TerminalWindowTest, TheChannelBarPausesResumesAndClosesItsChannel)
{
    ASSERT_NE(terminal_, nullptr);
    TerminalView* a = openTab(addShellSession());
    TerminalView* b = openTab(addShellSession());
    ASSERT_TRUE(a && b);
    // Channel names are case sensitive: "b" is not taken as "B" and the tab stays in channel 0,
    // which means none.
    a->joinSyncChannel(QStringLiteral("b"));
    EXPECT_EQ(SyncInputCenter::instance()->channelOf(a), 0);
    a->joinSyncChannel(QStringLiteral("B"));
    b->joinSyncChannel(QStringLiteral("B"));
    MessageBar* bar = a->messageBar(QStringLiteral("SyncChannelMessage"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->messages().constLast().value(QStringLiteral("text")).toString(),
        QStringLiteral("Synchronizing input in channel B"));
    QAbstractButton* pause = bar->findButton(QStringLiteral("&Pause"));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->objectName(), QStringLiteral("PauseButton"));
    pause->click();
    EXPECT_EQ(pause->text(), QStringLiteral("&Resume"));
    // The button's state is kept in a dynamic property. After resuming, the property is gone
    // altogether rather than set to another word, which is why its validity is checked below.
    EXPECT_EQ(pause->property("state").toString(), QStringLiteral("Paused"));
    pause->click();
    EXPECT_EQ(pause->text(), QStringLiteral("&Pause"));
    EXPECT_FALSE(pause->property("state").isValid());
    EXPECT_TRUE(a->toolTip().contains(QStringLiteral("Sync channel: </td><td><b>B</b>"))) << a->toolTip().toStdString();

    // The button is on the first tab's bar, yet both tabs must leave: it closes the channel for
    // its members, not just for the tab where it was clicked.
    bar->findButton(QStringLiteral("&Close Channel"))->click();
    EXPECT_EQ(SyncInputCenter::instance()->channelOf(a), 0);
    EXPECT_EQ(SyncInputCenter::instance()->channelOf(b), 0);
}

TEST_F(TerminalWindowTest, ThePropertyPopUpShowsTheConnectionTimes)
{
    ASSERT_NE(terminal_, nullptr);
    TerminalView* view = openTab(addShellSession());
    ASSERT_NE(view, nullptr);
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, so each part of the time differs and the
    // short ones need a leading zero.
    view->setLocalBaseTime(started - 3725 * 1000);
    std::unique_ptr<QWidget> properties(view->createPropertyWidget());
    // A busy machine may take seconds to build the pop-up: any elapsed time
    // from 1:02:05 to the time it took is right.
    const qint64 took = (QDateTime::currentMSecsSinceEpoch() - started) / 1000 + 1;
    QStringList values;
    for (QLabel* label : properties->findChildren<QLabel*>())
        values << label->text();
    bool shown = false;
    // Each second that could be showing is formatted and looked up. If building took 2.4 seconds,
    // "took" is 2 + 1 = 3 and the times from 1:02:05 to 1:02:08 are accepted. For 3725 the parts
    // are 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5.
    for (qint64 s = 3725; s <= 3725 + took; ++s)
        shown = shown || values.contains(QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0')));
    EXPECT_TRUE(shown) << values.join('|').toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Buffer Lines:")));
}

} // namespace test_TerminalWindowTest
