/*
 * Drives a real main window with one editor kit in it and checks how files get into tabs, how
 * their text gets back to disk, and how names are shown. For each test a window is opened through
 * the running application and closed again afterwards, with temporary files kept in a folder of
 * the test's own. Loading, dialogs and tool output finish in the event loop, so the tests wait on
 * conditions with a time limit instead of reading results at once. A file dialog blocks its
 * caller, so its answer has to be armed before the call that shows it.
 */
#include "actions/ToolRunner.h"
#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "kit/KitHooks.h"
#include "kit/KitPrompts.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "text/widgets/EditorWidget.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace test_EditorWindowTest {

// An editor window of the program's own main window, as a person meets it.
class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives Discard at once to a question that comes through this hook, so a test that ends
        // with changed text, as the save-all one does, need not wait for a person.
        KitPrompts::install({[](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
                                 return QMessageBox::Discard;
                             },
                             {}, {}, {}});
        main_ = static_cast<MainWindow*>(app()->openWindow());
        ASSERT_NE(main_, nullptr);
        main_->addKit(QStringLiteral("Editor"), true, QByteArray());
        // The cast gives null if the current kit is no EditorWindow, and the assertion then ends
        // the set-up before a test can use window_.
        window_ = qobject_cast<EditorWindow*>(main_->currentKit(true));
        ASSERT_NE(window_, nullptr);
        TestSupport::spin(50);
    }

    void TearDown() override
    {
        // The order matters: the Discard answer has to stay installed until the windows are gone,
        // and the closed windows are cleared only once the list of open ones is empty. The
        // application object outlives the test, so what is left in it would reach the next one.
        app()->exit();
        TestSupport::waitUntil([] { return app()->windows().isEmpty(); });
        app()->clearClosedWindows();
        KitPrompts::install({});
    }

    // The cast is unchecked: the test program has to create a SuperApplication as its application
    // object.
    static SuperApplication* app() { return static_cast<SuperApplication*>(QCoreApplication::instance()); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        // The name may hold a subfolder, as in "logs/app.log"; the test using that makes the
        // folder first.
        const QString path = folder_.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return path;
    }

    // Returns the view only after its text has loaded, since an edit or a comparison made earlier
    // could meet an incomplete document. The result is null if no editor view came back, and it
    // may be a tab that was open before.
    EditorView* openLoaded(const QString& path)
    {
        auto* view = dynamic_cast<EditorView*>(window_->openView(path, true, QStringLiteral("Last"), nullptr));
        EXPECT_NE(view, nullptr);
        if (view) {
            EXPECT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }, 20000));
        }
        return view;
    }

    QStringList editorUrls() const
    {
        // Keeps the order findViews gives, which the drop test compares, and cuts each path down
        // to its file name.
        QStringList urls;
        for (KitView* view : window_->findViews(QStringLiteral("Editor"), false))
            urls.append(QFileInfo(view->url()).fileName());
        return urls;
    }

    // Answers the next file dialog of the program once it is shown.
    static void answerFileDialog(const std::function<void(QFileDialog*)>& answer)
    {
        // Polls because the dialog runs its own event loop inside the call under test, where
        // timers still fire. The timer goes on until a visible file dialog turns up, so whatever
        // the answer captures by reference has to live that long.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (dialog && dialog->isVisible()) {
                    // Deletion is deferred because the lambda now running belongs to the timer.
                    // Stopping it before the answer keeps a second tick from answering again if
                    // the answer runs events itself.
                    timer->deleteLater();
                    timer->stop();
                    answer(dialog);
                    return;
                }
            }
        });
        timer->start(20);
    }

    void drop(const QList<QUrl>& urls, bool* enterAccepted, bool* dropAccepted)
    {
        // The events hold only a pointer to this data; it can live on the stack because sendEvent
        // returns after delivery.
        QMimeData data;
        data.setUrls(urls);
        const QPoint centre = window_->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that a true value afterwards can only come from the handling of the
        // event. The drop below is sent even when the enter was refused, which tests the two
        // answers separately.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(window_, &enter);
        *enterAccepted = enter.isAccepted();
        QDropEvent dropEvent(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        dropEvent.setAccepted(false);
        QCoreApplication::sendEvent(window_, &dropEvent);
        *dropAccepted = dropEvent.isAccepted();
    }

    TestProfile profile_;
    // Removed with its files when the fixture is destroyed, which is after TearDown has closed the
    // windows.
    QTemporaryDir folder_;
    MainWindow* main_ = nullptr;
    EditorWindow* window_ = nullptr;
};

TEST_F(EditorWindowTest, DroppedFilesOpenInNaturalOrderAndFoldersAreRefused)
{
    const QString file2 = write("file2.txt", "two\n");
    const QString file10 = write("file10.txt", "ten\n");
    ASSERT_TRUE(QDir(folder_.path()).mkdir("sub"));
    const QUrl sub = QUrl::fromLocalFile(folder_.filePath("sub"));

    // Both start as the opposite of what is expected, so the checks rest on values drop() wrote.
    bool entered = true;
    bool dropped = true;
    drop({sub}, &entered, &dropped);
    EXPECT_FALSE(entered);
    EXPECT_FALSE(dropped);

    // One file among the urls is enough for acceptance. The files are given as 10 before 2, which
    // is also how plain text comparison sorts them ('1' before '2'), so only a numeric order gives
    // file2 first. The exact list also shows that the folder got no tab.
    drop({sub, QUrl::fromLocalFile(file10), QUrl::fromLocalFile(file2)}, &entered, &dropped);
    EXPECT_TRUE(entered);
    EXPECT_TRUE(dropped);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editorUrls().size() >= 2; }));
    EXPECT_EQ(editorUrls(), QStringList({"file2.txt", "file10.txt"}));
}

TEST_F(EditorWindowTest, TheOpenDialogOpensTheChosenFileInATab)
{
    const QString path = write("chosen.txt", "chosen text\n");
    QString startFolder;
    answerFileDialog([&](QFileDialog* dialog) {
        startFolder = dialog->directory().absolutePath();
        dialog->selectFile(path);
        // QFileDialog's own accept is protected, so the slot is called by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    window_->openFileDialog(path);
    // Can be read straight away because openFileDialog returns only after the dialog has been
    // answered; given a file's path, the dialog starts in that file's folder.
    EXPECT_EQ(startFolder, QDir(folder_.path()).absolutePath());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editorUrls().contains("chosen.txt"); }));
    auto* view = dynamic_cast<EditorView*>(window_->currentView());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }, 20000));
    EXPECT_EQ(view->subString(0, -1), QString("chosen text\n"));

    // A cancelled dialog opens nothing.
    answerFileDialog([](QFileDialog* dialog) { dialog->reject(); });
    window_->openFileDialog();
    TestSupport::spin(100);
    EXPECT_EQ(editorUrls().count("chosen.txt"), 1);
}

TEST_F(EditorWindowTest, AnUntitledTabWithTypedTextKeepsItWhenAFileIsOpened)
{
    auto* untitled = dynamic_cast<EditorView*>(window_->openView(QString(), true, QStringLiteral("Last"), nullptr));
    ASSERT_NE(untitled, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return untitled->isLoaded(); }));
    // The typed text is what sets this tab apart from the blank one further down: the next file
    // must get a view of its own here, whereas there the very same view pointer is expected back.
    untitled->insert(0, QStringLiteral("typed, never saved"));
    ASSERT_EQ(untitled->subString(0, -1), QString("typed, never saved"));
    const QString path = write("other.txt", "other\n");
    EditorView* opened = openLoaded(path);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, untitled) << "a tab holding typed text is no blank tab";
    EXPECT_EQ(untitled->subString(0, -1), QString("typed, never saved"));

    // A tab nothing was typed into still takes the file.
    auto* blank = dynamic_cast<EditorView*>(window_->openView(QString(), true, QStringLiteral("Last"), nullptr));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(openLoaded(write("third.txt", "third\n")), blank);
}

TEST_F(EditorWindowTest, SaveAllSavesEveryModifiedDocumentAndStopsAtACancelledSave)
{
    const QString first = write("first.txt", "1\n");
    const QString second = write("second.txt", "2\n");
    openLoaded(first)->insert(0, "a");
    openLoaded(second)->insert(0, "b");
    window_->saveAll();
    EXPECT_EQ(TestSupport::readFile(first), QByteArray("a1\n"));
    EXPECT_EQ(TestSupport::readFile(second), QByteArray("b2\n"));

    // An untitled document before a modified file: its save dialog is
    // cancelled, and the file after it stays unsaved.
    auto* untitled = dynamic_cast<EditorView*>(window_->openView(QString(), true, QStringLiteral("First"), nullptr));
    ASSERT_NE(untitled, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return untitled->isLoaded(); }));
    untitled->insert(0, "new words");
    // value(0) gives null for an empty list, so a failed lookup ends in the assertion below and
    // not in an out-of-range access.
    auto* modified = dynamic_cast<EditorView*>(window_->viewsByPath(QStringLiteral("Editor"), second).value(0));
    ASSERT_NE(modified, nullptr);
    // The view now holds "cb2\n" while the disk still has "b2\n"; the cancelled save has to leave
    // both as they are, with the view still marked modified.
    modified->insert(0, "c");
    answerFileDialog([](QFileDialog* dialog) { dialog->reject(); });
    window_->saveAll();
    EXPECT_EQ(TestSupport::readFile(second), QByteArray("b2\n"));
    EXPECT_TRUE(modified->isModified());
}

TEST_F(EditorWindowTest, AFileReachedThroughALinkedFolderIsTheTabAlreadyOpen)
{
    ASSERT_TRUE(QDir(folder_.path()).mkdir("logs"));
    const QString real = write("logs/app.log", "one\n");
    const QString linked = folder_.filePath("rf");
    ASSERT_TRUE(QFile::link(folder_.filePath("logs"), linked));
    EditorView* first = openLoaded(real);
    ASSERT_NE(first, nullptr);
    const int tabs = window_->findViews(QStringLiteral("Editor"), false).size();
    // The path differs as text, "rf/app.log" against "logs/app.log", but leads to the same file,
    // so the same view pointer has to come back.
    EXPECT_EQ(window_->openView(linked + "/app.log", true, QStringLiteral("Last"), nullptr), first);

    // Opened with other files, as a drop or the open dialog does.
    const QString other = write("other.log", "two\n");
    window_->open(QStringList{other, linked + "/app.log"});
    // Two paths go in and only other.log is new, hence one more tab; the lookup by the linked path
    // then finds the first view exactly once.
    EXPECT_EQ(window_->findViews(QStringLiteral("Editor"), false).size(), tabs + 1);
    EXPECT_EQ(window_->viewsByPath(QStringLiteral("Editor"), linked + "/app.log"), QList<KitView*>{first});
}

TEST_F(EditorWindowTest, InsertFileWithoutAnEditorViewInsertsNothing)
{
    for (KitView* view : window_->findViews(QStringLiteral("Editor"), false))
        view->closeView(true);
    TestSupport::spin(50);
    ASSERT_EQ(window_->currentView(), nullptr);
    // No dialog answer is armed here, so the call has to return -1 without showing a dialog, which
    // would block the test.
    EXPECT_EQ(window_->insertFileDialog(), -1);
}

// The window keeps a tool's output only as far as it uses it; these
// destinations put all of it into a document.
TEST_F(EditorWindowTest, AToolsOutputGoesWholeIntoTheDocument)
{
    EditorView* view = openLoaded(write("target.txt", "old\n"));
    ASSERT_NE(view, nullptr);
    // The hooks are copied whole and only the runner is exchanged, so the others stay in force;
    // the saved copy goes back at the end because the hooks outlast this test.
    const KitHooks::Hooks before = KitHooks::hooks();
    KitHooks::Hooks hooks = before;
    hooks.toolRunner = [](const std::shared_ptr<Tool>& tool, QObject* parent) -> ToolProcess* {
        return new ToolRunner(tool, parent);
    };
    KitHooks::install(hooks);
    // In the raw string the JSON parser turns the double backslash into one, so tr receives \0 and
    // makes an "a" of each of the 200000 zero bytes. A length of exactly 200000 also shows that
    // "old\n" was replaced: appending would give 200004.
    const qint64 pid = window_->startExternalTool(
        R"js({"command": "sh", "arguments": ["-c", "head -c 200000 /dev/zero | tr '\\0' a"], "stdout": "replaceBuffer"})js");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->length() == 200000; }, 20000)) << view->length();
    KitHooks::install(before);
}

// A file's name may begin or end with a blank: its tab opens that very file
// and saves into it, never into the trimmed name beside it.
TEST_F(EditorWindowTest, AFileNamedWithABlankAtAnEndIsOpenedAndSavedAsItself)
{
    for (const QString name : {QStringLiteral("notes.txt "), QStringLiteral(" notes.txt")}) {
        const QString path = write(name, "old\n");
        EditorView* view = openLoaded(path);
        ASSERT_NE(view, nullptr) << name.toStdString();
        EXPECT_EQ(view->url(), path) << name.toStdString();
        EXPECT_EQ(view->subString(0, -1), QString("old\n")) << name.toStdString();
        view->replace(0, view->length(), QStringLiteral("new\n"));
        EXPECT_EQ(view->save(), path) << name.toStdString();
        EXPECT_EQ(TestSupport::readFile(path), QByteArray("new\n")) << name.toStdString();
        // Both names trim to "notes.txt", which the test never writes, so its presence would mean
        // a save went to the wrong file.
        EXPECT_FALSE(QFileInfo::exists(folder_.filePath(name.trimmed()))) << name.toStdString();
    }
}

// Bidirectional controls in a file's name are shown by name in its tab (and
// so in the explorer's row) and in the window's title, which they would
// otherwise read backwards, the program's name with them.
TEST_F(EditorWindowTest, BidiControlsInAFileNameAreShownByNameInTheTabAndTheTitle)
{
    // Keyboard focus takes effect only in an active window, and the title checked below is that of
    // the view given the focus.
    main_->show();
    QApplication::setActiveWindow(main_);
    EditorView* view = openLoaded(write(QString::fromUtf8("\u202Eevil.txt.exe"), "x\n"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->tabText(), QString("<RLO>evil.txt.exe"));
    view->edit()->setFocus();
    EXPECT_TRUE(TestSupport::waitUntil([this] { return main_->windowTitle().startsWith("<RLO>"); }))
        << main_->windowTitle().toStdString();
    EXPECT_EQ(main_->windowTitle(), "<RLO>evil.txt.exe - " + QApplication::applicationName());
}

} // namespace test_EditorWindowTest
