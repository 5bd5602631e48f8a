// The filer pane's shipped entries (actions, context menu, tool bar) reach
// the file view's operations and change what is on disk or in the list.
#include "panes/tests/PanesFixture.h"

#include "actions/ActionsLayer.h"
#include "app/CGlobalConfig.h"
#include "filer/FileTree.h"
#include "filer/FileView.h"
#include "filer/FileViewBrowser.h"
#include "filer/FileViewForms.h"
#include "kit/ActionEngine.h"
#include "kit/KitHooks.h"
#include "kit/tests/KitTestClasses.h"
#include "panes/FilerPane.h"
#include "transfer/LocalTransfer.h"
#include "transfer/TransferCenter.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <memory>

namespace test_FilerPaneEntriesTest {

// The local back end, counting the reads of its fixed places (which list the
// mounts) and the high-speed requests that reach it.
class CountingLocalTransfer : public LocalTransfer {
public:
    using LocalTransfer::LocalTransfer;
    QStringList rootPaths() override
    {
        // Counted before the base call, so the number tells how many requests arrived, not how
        // many have finished.
        ++rootReads;
        return LocalTransfer::rootPaths();
    }
    void setHighSpeedMode(bool on) override
    {
        ++highSpeedRequests;
        LocalTransfer::setHighSpeedMode(on);
    }
    void refresh() override
    {
        ++refreshes;
        LocalTransfer::refresh();
    }

    // Atomic, so a count may be raised on one thread while the test reads it on another.
    std::atomic<int> rootReads{0};
    std::atomic<int> highSpeedRequests{0};
    std::atomic<int> refreshes{0};
};

// A terminal window with the shipped actions, menus and tool bars whose
// filer pane browses a fresh folder through a real file view on the local
// back end.
class FilerPaneEntries : public PanesFixture {
protected:
    // The order matters: the shipped files are in the profile and reloaded, and the action hooks
    // installed, before the base set-up runs. The pane class and the file view are registered
    // before the pane is first made visible. The counting back end comes last, once the pane has
    // loaded.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        for (const char* file : {"global/orvo.actions", "global/orvo.keymaps", "terminal/configs/menu.config",
                                 "terminal/configs/toolbar.config"})
            profile_.writeShipped(QLatin1String(file), TestSupport::readFile(TestSupport::shippedPath(file)));
        profile_.reload();
        KitHooks::Hooks hooks;
        installActionsLayer(hooks);
        KitHooks::install(hooks);
        PanesFixture::SetUp();
        KitClasses::registerPane<FilerPane>(QStringLiteral("FilerPane"));
        FileViewBrowser::install();
        ASSERT_TRUE(openTab(addShellSession()));
        terminal_->setPaneVisible(QStringLiteral("FilerPane"), true);
        pane_ = qobject_cast<FilerPane*>(terminal_->findPane(QStringLiteral("FilerPane")));
        ASSERT_TRUE(pane_);
        pane_->loadIfPending();
        TestSupport::spin(20);
        // The fixture owns this back end and hands the pane a bare pointer, so it has to outlive
        // the pane.
        transfer_ = std::make_unique<CountingLocalTransfer>(nullptr);
        pane_->setTransfer(transfer_.get());
        // The cast fails if the pane got some other kind of file view. The view kept here is
        // borrowed from the browser and is not deleted by the fixture.
        auto* browser = qobject_cast<FileViewBrowser*>(pane_->fileView());
        ASSERT_TRUE(browser);
        view_ = browser->view();
    }

    void TearDown() override
    {
        // The forms a test installs capture that test's locals by reference, so they are replaced
        // by an empty set before anything else is taken down.
        FileViewForms::install({});
        LocalTransfer::setOpenLocalFile(nullptr);
        // The base tear-down comes before the back end is released, because the pane was given a
        // bare pointer to it.
        PanesFixture::TearDown();
        transfer_.reset();
        // The other filer tests run under the framework's test kits.
        installTestKitClasses();
    }

    // An empty argument gives the test folder with a closing slash, the form in which the view
    // reports its current folder. Thus path("") can be compared with currentPath() directly.
    QString path(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }
    // The closing slash is added after cleaning, so both "x/A" and "x/A/" wait for "x/A/". A
    // failed ASSERT here leaves this helper alone; the calling test runs on.
    void go(const QString& folder)
    {
        view_->cd(folder, true);
        ASSERT_TRUE(shows(QDir::cleanPath(folder) + QLatin1Char('/'))) << folder.toStdString();
    }
    // Gives back whether the folder was reached within the default wait. The short spin afterwards
    // handles events that follow the change of path, such as rows still coming in.
    bool shows(const QString& folder)
    {
        const bool reached = TestSupport::waitUntil([&] { return view_->currentPath() == folder; });
        TestSupport::spin(20);
        return reached;
    }
    // Goes through the window by action name, as a menu or key would, rather than calling the
    // view. Work that the action starts in the background may still be running on return, so
    // callers wait for its result.
    void run(const char* action)
    {
        window_->runAction(action);
        QCoreApplication::processEvents();
    }
    QStringList names() const
    {
        QStringList shown;
        QAbstractItemModel* model = view_->tree()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown.append(model->index(row, 0).data().toString());
        return shown;
    }
    // The row must already be listed: a missing name gives -1 and fails the ASSERT. ClearAndSelect
    // drops any earlier selection, so the next action applies to this one row.
    void select(const QString& name)
    {
        const int row = static_cast<int>(names().indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        const QModelIndex index = view_->tree()->model()->index(row, 0);
        view_->tree()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    }
    // Opens the pane's context menu, runs `inside` with it while it is open
    // and gives back the names of its actions.
    QStringList rightClick(const std::function<void(QMenu*)>& inside)
    {
        QStringList shipped;
        ActionEngine* engine = window_->actionEngine();
        // The zero timer is queued before the event is sent, so it fires while the menu runs its
        // own event loop, or at the latest in the processEvents call below. The lambda uses this
        // function's locals by reference and therefore has to run before the function returns.
        QTimer::singleShot(0, pane_, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // A submenu is noted by its visible text, a plain entry by its shipped action name,
            // and separators are left out. Callers look for plain entries by names such as
            // "Filer.GoUp".
            for (QAction* action : menu->actions()) {
                if (action->menu())
                    shipped.append(action->text());
                else if (!action->isSeparator())
                    shipped.append(QString::fromUtf8(engine->actionName(action)));
            }
            // What the caller does may close the menu and even delete it. The guarded pointer
            // turns null in that case, so the menu is closed here just when it still exists and is
            // visible.
            QPointer<QMenu> guard(menu);
            inside(menu);
            if (guard && guard->isVisible())
                guard->close();
        });
        // If a popup is still open after 30 seconds it is closed, so a menu that blocks in its own
        // loop cannot hang the run. The timer is a local and ends with this call.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        rescue.start(30000);
        const QPoint point(5, 5);
        // The event carries the same point twice, in the view's coordinates and on the screen, and
        // is sent straight to the view, so no real pointer is involved.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view_->mapToGlobal(point));
        QApplication::sendEvent(view_, &event);
        QCoreApplication::processEvents();
        return shipped;
    }

    QTemporaryDir dir_;
    FilerPane* pane_ = nullptr;
    std::unique_ptr<CountingLocalTransfer> transfer_;
    FileView* view_ = nullptr;
};

TEST_F(FilerPaneEntries, BackForwardUpAndRecentPlacesChangeTheFolder)
{
    for (const char* name : {"A", "B"})
        QDir().mkpath(path(name));
    go(path("A"));
    go(path("B"));
    run("Filer.GoBack");
    EXPECT_TRUE(shows(path("A/")));
    run("Filer.GoForward");
    EXPECT_TRUE(shows(path("B/")));
    run("Filer.GoUp");
    EXPECT_TRUE(shows(path("")));

    // The pane's tool bar holds the same moves; the arrow of Back lists the
    // places, and choosing one goes there.
    ActionEngine* engine = window_->actionEngine();
    QHash<QByteArray, QToolButton*> buttons;
    for (QToolButton* button : pane_->findChildren<QToolButton*>()) {
        QAction* proxy = button->defaultAction();
        QObject* shipped = proxy ? proxy->property("dynamic").value<QObject*>() : nullptr;
        if (shipped)
            buttons.insert(engine->actionName(qobject_cast<QAction*>(shipped)), button);
    }
    // A name that is not in the hash gives a null button, so this stops the test before a missing
    // one is used.
    ASSERT_TRUE(buttons.value("Filer.GoBack") && buttons.value("Filer.GoForward") && buttons.value("Filer.GoUp"));
    QMenu* places = buttons.value("Filer.GoBack")->menu();
    ASSERT_TRUE(places);
    // The signal is sent by hand so that the list of places is filled without opening a popup that
    // would block. The entries are therefore read after it.
    Q_EMIT places->aboutToShow();
    QAction* entryOfA = nullptr;
    QStringList texts;
    for (QAction* entry : places->actions()) {
        texts.append(entry->text());
        if (entry->text() == path("A/"))
            entryOfA = entry;
    }
    ASSERT_TRUE(entryOfA) << texts.join(' ').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("/")));
    entryOfA->trigger();
    EXPECT_TRUE(shows(path("A/")));
    Q_EMIT places->aboutToHide();

    // Up from A leads to the same parent that the earlier Up reached. One Back from there is
    // expected to pass over A, which was chosen from the list, and land on B.
    buttons.value("Filer.GoUp")->click();
    EXPECT_TRUE(shows(path("")));
    // Up was recorded, the chosen place was not: back goes to B.
    buttons.value("Filer.GoBack")->click();
    EXPECT_TRUE(shows(path("B/")));
}

// Forward at the newest folder stays there and Back returns where the person
// came from; the enabled states, asked several times a second, come from the
// history alone and never list the mounts (a hung one would freeze the
// program).
TEST_F(FilerPaneEntries, ForwardAtTheNewestStaysAndTheStatesReadNoMounts)
{
    for (const char* name : {"A", "B"})
        QDir().mkpath(path(name));
    ActionEngine* engine = window_->actionEngine();
    QAction* back = engine->findOrCreateAction("Filer.GoBack");
    QAction* forward = engine->findOrCreateAction("Filer.GoForward");
    // Brings both actions up to date and gives back their enabled states as (back, forward). The
    // number of reads is taken first and compared afterwards, so a read caused by either update
    // fails the check.
    const auto states = [&] {
        const int reads = transfer_->rootReads;
        engine->updateActionState(back);
        engine->updateActionState(forward);
        EXPECT_EQ(transfer_->rootReads, reads) << "the states listed the fixed places";
        return std::make_pair(back->isEnabled(), forward->isEnabled());
    };
    // Waits for the folder to change and turns the answer round: true means that 300 ms went by
    // without a move. A passing call therefore takes that whole time.
    const auto stays = [&](const QString& folder) {
        return !TestSupport::waitUntil([&] { return view_->currentPath() != folder; }, 300);
    };

    // The folder the view opened on is the first one visited.
    go(path("A"));
    // The folder the view opened on lies behind A and nothing lies ahead, hence back on and
    // forward off.
    EXPECT_EQ(states(), std::make_pair(true, false));
    run("Filer.GoForward");
    EXPECT_TRUE(stays(path("A/")));
    go(path("B"));
    EXPECT_EQ(states(), std::make_pair(true, false));
    run("Filer.GoForward");
    EXPECT_TRUE(stays(path("B/")));
    run("Filer.GoBack");
    EXPECT_TRUE(shows(path("A/")));
    // The view now stands on A, with the opening folder behind it and B ahead, so both directions
    // are on.
    EXPECT_EQ(states(), std::make_pair(true, true));
    run("Filer.GoForward");
    EXPECT_TRUE(shows(path("B/")));
    run("Filer.GoForward");
    EXPECT_TRUE(stays(path("B/")));
    // One Back has to reach A. Had the Forward at the newest folder added a second entry for B,
    // this step would show B again.
    run("Filer.GoBack");
    EXPECT_TRUE(shows(path("A/")));
}

TEST_F(FilerPaneEntries, TheContextMenuOffersEveryOperationAndRunsThem)
{
    QDir().mkpath(path("in"));
    go(path("in"));
    // The entry is run from the keyboard: it is made the active one and Return is pressed. The
    // callback returns at once because the menu may be closing by then, and the failure below is
    // reached if no entry matched.
    const QStringList entries = rightClick([](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("U&p")) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        ADD_FAILURE() << "no entry U&p";
    });
    EXPECT_TRUE(shows(path("")));
    for (const char* name : {"Filer.OpenWithDefaultEditor", "Filer.GoBack", "Filer.GoForward", "Filer.GoUp",
                             "Filer.MoveTo", "Filer.NewLink", "Filer.ShowHiddenItems",
                             "Filer.HighSpeedMode", "Filer.SetDefaultEditor", "Filer.Properties"})
        EXPECT_TRUE(entries.contains(QLatin1String(name))) << name << " in " << entries.join(' ').toStdString();
}

// The shipped key refreshes the list where the focus is in it, as the
// context menu's Refresh does.
TEST_F(FilerPaneEntries, F5InTheFileListRefreshesIt)
{
    QDir().mkpath(path("in"));
    go(path("in"));
    // The key maps see key presses through the application's filter, which
    // the program's start-up installs.
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(app);
    QApplication::setActiveWindow(window_.get());
    view_->tree()->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view_->tree()->hasFocus(); }));
    ASSERT_TRUE(pane_->containsFocus());
    // Taken after the focus has settled, so refreshes from entering the folder up to this point do
    // not count as the work of the key.
    const int before = transfer_->refreshes;
    QTest::keyClick(view_->tree(), Qt::Key_F5);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return transfer_->refreshes > before; }));
    app->removeEventFilter(app);
}

TEST_F(FilerPaneEntries, NewLinkAndMoveToChangeTheDisk)
{
    QDir().mkpath(path("work/into"));
    ASSERT_TRUE(TestSupport::writeFile(path("work/file.txt"), "x"));
    go(path("work"));
    // Starts as a mode that neither step expects, so the checks below fail if the form is not
    // asked for at all.
    FileViewForms::Mode asked = FileViewForms::PropertyMode;
    FileViewForms::Answer answer;
    FileViewForms::Forms forms;
    // Stands in for the dialog and accepts at once. It reads the answer by reference at the time
    // of the call, so the test can fill in new fields before each action without installing the
    // forms again.
    forms.remoteFile = [&](QWidget*, SuperTransfer*, const FileSystemItem&, FileViewForms::Mode mode, uint32_t*,
                           std::function<void(const FileViewForms::Answer&)> accepted) {
        asked = mode;
        accepted(answer);
    };
    FileViewForms::install(forms);

    answer.linkName = QStringLiteral("link.txt");
    answer.linkTarget = QStringLiteral("file.txt");
    run("Filer.NewLink");
    EXPECT_EQ(asked, FileViewForms::CreateLinkMode);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo(path("work/link.txt")).isSymLink(); }));
    // The link was asked for with the bare name file.txt, while Qt reports the target as an
    // absolute path resolved from the link's own folder.
    EXPECT_EQ(QFileInfo(path("work/link.txt")).symLinkTarget(), path("work/file.txt"));

    // The view lists the folder anew after the link is made. Waiting for the new row keeps the
    // selection made next from being lost to that update.
    TestSupport::waitUntil([&] { return names().contains(QStringLiteral("link.txt")); });
    select(QStringLiteral("file.txt"));
    answer.targetFolder = path("work/into");
    run("Filer.MoveTo");
    EXPECT_EQ(asked, FileViewForms::MoveToMode);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(path("work/into/file.txt")); }));
    EXPECT_FALSE(QFile::exists(path("work/file.txt")));
}

TEST_F(FilerPaneEntries, HiddenItemsAndHighSpeedFollowTheirToggles)
{
    ASSERT_TRUE(TestSupport::writeFile(path("h/.secret"), "x"));
    ASSERT_TRUE(TestSupport::writeFile(path("h/plain"), "x"));
    go(path("h"));
    const bool before = names().contains(QStringLiteral(".secret"));
    ActionEngine* engine = window_->actionEngine();
    QAction* hidden = engine->findOrCreateAction("Filer.ShowHiddenItems");
    for (int turn = 0; turn < 2; ++turn) {
        run("Filer.ShowHiddenItems");
        // The first turn has to flip the state and the second to restore it, whatever it was. With
        // hidden items off at first, before is false and wanted is true, then false; with them on,
        // it is false, then true.
        const bool wanted = (turn == 0) != before;
        EXPECT_TRUE(TestSupport::waitUntil([&] { return names().contains(QStringLiteral(".secret")) == wanted; }))
            << "turn " << turn;
        EXPECT_EQ(CGlobalConfig::instance()->value("filer.hiddenItemsVisible").toBool(), wanted);
        engine->updateActionState(hidden);
        EXPECT_EQ(hidden->isChecked(), wanted);
    }

    QAction* highSpeed = engine->findOrCreateAction("Filer.HighSpeedMode");
    run("Filer.HighSpeedMode");
    EXPECT_TRUE(view_->highSpeedMode());
    engine->updateActionState(highSpeed);
    EXPECT_TRUE(highSpeed->isChecked());
    run("Filer.HighSpeedMode");
    EXPECT_FALSE(view_->highSpeedMode());
    // One request per toggle reaches the back end.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return transfer_->highSpeedRequests >= 2; }));
    // The wait above ends as soon as two requests are in. This spin gives a surplus third one time
    // to arrive before the exact count is checked.
    TestSupport::spin(30);
    EXPECT_EQ(transfer_->highSpeedRequests, 2);
}

// With no default editor yet the action asks for one, keeps it and starts it
// with the chosen file.
TEST_F(FilerPaneEntries, OpenWithDefaultEditorAsksForOneAndStartsIt)
{
    const QString editor = path("editor.sh");
    const QString marker = path("opened");
    // The script writes its first argument to the marker file without a line end, so the content
    // can be compared with the file's path as it stands.
    ASSERT_TRUE(TestSupport::writeFile(editor, ("#!/bin/sh\nprintf '%s' \"$1\" > '" + marker + "'\n").toUtf8()));
    QFile(editor).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(TestSupport::writeFile(path("docs/note.txt"), "x"));
    // The hook posts the call to the transfer center's own thread instead of making it directly.
    // The path and the flag are captured by value because the hook has returned by the time the
    // call runs.
    LocalTransfer::setOpenLocalFile([](const QString& file, bool useDefaultEditor) {
        QMetaObject::invokeMethod(
            TransferCenter::instance(),
            [file, useDefaultEditor] { TransferCenter::instance()->openLocalPath(file, useDefaultEditor); },
            Qt::QueuedConnection);
    });
    int asked = 0;
    FileViewForms::Forms forms;
    forms.defaultEditor = [&] {
        ++asked;
        return editor;
    };
    FileViewForms::install(forms);
    go(path("docs"));
    select(QStringLiteral("note.txt"));
    run("Filer.OpenWithDefaultEditor");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(CGlobalConfig::instance()->value("filer.defaultEditor").toString(), editor);
    // The editor is a separate process, and the marker may exist before it is filled. The wait is
    // therefore for the whole path, not for the file to appear.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QString::fromUtf8(TestSupport::readFile(marker)) == path("docs/note.txt"); }, 10000));

    // Choosing another one keeps that one.
    forms.defaultEditor = [] { return QStringLiteral("/bin/true"); };
    // The form now gives another answer, so the set is installed again before the action that asks
    // for it.
    FileViewForms::install(forms);
    run("Filer.SetDefaultEditor");
    EXPECT_EQ(CGlobalConfig::instance()->value("filer.defaultEditor").toString(), QStringLiteral("/bin/true"));
}

} // namespace test_FilerPaneEntriesTest
