/*
 * Drives the editor's view against real files in a temporary folder: detecting encodings, saving,
 * reloading, inserting files, following changes on disk and closing. A test typically writes
 * bytes, opens them in a view, edits, and then compares the file, the view's text and its modified
 * state. Loading and file reports arrive through the event loop, so the tests wait for a state
 * instead of reading it straight after the call. Questions the view asks go to the fixture, which
 * counts them and gives the answer the test has set beforehand. Saves that must fail or be killed
 * run in another process, so the test survives to look at what is left on disk.
 */
#include "app/FileWatcher.h"
#include "app/SuperApplication.h"
#include "editor/EditorView.h"
#include "editor/EditorViewConfig.h"
#include "editor/FileReader.h"
#include "editor/InterruptedSaves.h"
#include "editor/TextEncodings.h"
#include "kit/KitPrompts.h"
#include "testing/TestProfile.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "testing/TestSupport.h"
#include "text/storage/FileRewriter.h"
#include "text/storage/SaveJournal.h"
#include "widgets/MessageBar.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_EditorViewTest {

// Gives the UTF-16 bytes of the text without a byte order mark, so callers put their own in front.
// U+00E9 becomes 00 E9 in big-endian order and E9 00 in little-endian. A character outside the
// basic plane is already two code units in the QString, and each is written in turn.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (QChar c : text) {
        const ushort u = c.unicode();
        bytes.append(char(bigEndian ? u >> 8 : u & 0xFF));
        bytes.append(char(bigEndian ? u & 0xFF : u >> 8));
    }
    return bytes;
}

// Each test gets a fresh fixture, so the folder starts empty, the question count at zero and the
// answer at No.
class EditorViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler reads the answer when the question comes, not when it is installed, so a
        // test can change it between two calls. It holds a pointer to this fixture and so has to
        // be taken out in TearDown, before the fixture is gone.
        KitPrompts::install({[this](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
                                 ++questions;
                                 return answer;
                             },
                             {}, {}, {}});
    }
    void TearDown() override { KitPrompts::install({}); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return path;
    }
    // A view that has loaded the file, as a window's first activation does.
    std::unique_ptr<EditorView> open(const QString& path)
    {
        // The path is only noted by the first call; the second starts the load, which ends in the
        // event loop. The short spin afterwards lets work that was posted at the end of the load
        // run before the test looks at the view.
        auto view = std::make_unique<EditorView>();
        view->prepareUrl(path);
        view->loadUrlIfPending();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }, 20000));
        TestSupport::spin(20);
        return view;
    }

    // The application's watcher comes with its start-up; the windows that the
    // start-up opens are closed again at once.
    static bool isWatched(const QString& path)
    {
        // Needs startFileWatcher() to have run in this process, since the watcher is used here
        // without a null check.
        return static_cast<SuperApplication*>(QCoreApplication::instance())->fileWatcher()->files().contains(path);
    }
    static void startFileWatcher()
    {
        // The application is shared by all tests in the process, so a watcher started by an
        // earlier test is kept. Otherwise the windows have to be gone before the closed ones are
        // cleared, hence the wait between the two.
        auto* app = static_cast<SuperApplication*>(QCoreApplication::instance());
        if (app->fileWatcher())
            return;
        app->initialize();
        app->exit();
        TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
        app->clearClosedWindows();
    }

    TestProfile profile;
    QTemporaryDir folder;
    QMessageBox::StandardButton answer = QMessageBox::No;
    int questions = 0;
};

// Loading and saving must give back the same bytes, including byte order marks, CRLF line ends and
// bytes that are no text at all.
TEST_F(EditorViewTest, AnUnchangedDocumentSavedUnderAnotherNameIsTheSameFile)
{
    const QString text = QString::fromUtf8("line one — ünïcode\r\nline two\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* encoding;
    } rows[] = {
        {"utf8-bom.txt", "\xEF\xBB\xBF" + text.toUtf8(), "UTF-8"},
        {"utf16le-bom.txt", QByteArray("\xFF\xFE", 2) + utf16(text, false), "UTF-16LE"},
        {"utf16be-bom.txt", QByteArray("\xFE\xFF", 2) + utf16(text, true), "UTF-16BE"},
        {"latin.txt", QTextCodec::codecForName("windows-1252")->fromUnicode(QString("caf\u00e9 cr\u00e8me\nna\u00efve\n")),
         nullptr},
        {"sjis.txt", QTextCodec::codecForName("Shift_JIS")->fromUnicode(QString::fromUtf8("日本語のテキストです。\n")),
         nullptr},
        {"blob.bin", QByteArray("\x00\x01\x02\x03\x00\x00\x00\x00\x00\x00\x00\x00\xFF", 13), "Hexadecimal"},
    };
    for (const auto& row : rows) {
        const QString path = write(row.name, row.bytes);
        auto view = open(path);
        // A row with a null encoding leaves open which name detection picks; its bytes still have
        // to survive the round trip.
        if (row.encoding)
            EXPECT_EQ(view->encoding(), QString(row.encoding)) << row.name;
        EXPECT_FALSE(view->isModified()) << row.name;
        const QString copy = folder.filePath(QStringLiteral("copy-") + row.name);
        // With true as the last argument the view moves to the new file, as the check of url()
        // below shows. With false it would stay with the old one.
        EXPECT_EQ(view->saveToFile(copy, false, true), copy) << row.name;
        EXPECT_EQ(TestSupport::readFile(copy), row.bytes) << row.name;
        EXPECT_EQ(view->url(), copy) << row.name;
    }
}

TEST_F(EditorViewTest, SavingWritesOnlyAModifiedDocumentAndMovesTheSavePoint)
{
    const QString path = write("notes.txt", "alpha\nbeta\n");
    auto view = open(path);
    EXPECT_EQ(view->state(), QString("Normal"));
    const QFileInfo before(path);
    // The value kept is the modification time. If it is the same after save(), the file was not
    // written, although save() still returns the path as it does on success.
    const auto inode = before.fileTime(QFileDevice::FileModificationTime);
    QSignalSpy saved(view.get(), &EditorView::saved);
    EXPECT_EQ(view->save(), path);
    EXPECT_EQ(QFileInfo(path).fileTime(QFileDevice::FileModificationTime), inode);
    EXPECT_EQ(saved.count(), 0);

    view->insert(0, "gamma\n");
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(view->save(), path);
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("gamma\nalpha\nbeta\n"));
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(saved.count(), 1);
    // The state word follows the save with a delay, so it is waited for, while the modified flag
    // is already right when save() returns.
    TestSupport::waitUntil([&] { return view->state() == "Saved"; }, 1000);
    EXPECT_EQ(view->state(), QString("Saved"));
    // The save point lies after the insertion, so undoing it leaves a text that differs from the
    // file, and the document counts as modified again.
    view->undo();
    EXPECT_TRUE(view->isModified());
}

TEST_F(EditorViewTest, AFailedSaveSaysSoKeepsTheOldFileAndSetsNoSavePoint)
{
    const QString path = write("kept.txt", QByteArray(4096, 'k'));
    auto view = open(path);
    // The new text is 65,536 + 4,096 = 69,632 bytes, far above the 8,192 the child may write,
    // while the old file fits below that limit.
    view->insert(0, QString(64 * 1024, QChar('n')));
    // A child whose file-size limit is below the new text writes.
    const pid_t child = fork();
    // The limit is set in a child because it would otherwise hold for the rest of the test
    // program. The child works on its own copy of the view, so the parent's document is still
    // modified and unsaved afterwards.
    if (child == 0) {
        rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Going over the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write fails with an error instead, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        const bool failed = view->save().isEmpty() && view->isModified();
        // Leaves without running destructors or exit handlers; a normal exit from the child could
        // remove the temporary folder that the parent still uses.
        _exit(failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(TestSupport::readFile(path), QByteArray(4096, 'k'));

    QSignalSpy saved(view.get(), &EditorView::saved);
    // A failed save under another name leaves the view with its old file. The saved signal is
    // still emitted once, and it carries the old path, not the one that could not be written.
    EXPECT_TRUE(view->saveToFile(folder.filePath("no/such/folder/x.txt"), false, true).isEmpty());
    EXPECT_TRUE(view->isModified());
    EXPECT_EQ(view->url(), path);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), path);
    EXPECT_NE(view->findChild<MessageBar*>(), nullptr);
}

// Passed to the file rewriter as its step hook. It lets the other steps go by and halts only at
// the overwriting step, so the kill lands when the old file is no longer whole and the new one is
// not yet complete.
void stopWhileOverwriting(FileRewriter::Step step)
{
    if (step == FileRewriter::Step::Overwriting)
        TestSupport::stopHere();
}

// One character typed into a file with a second name, saved, and the program
// killed while the save writes over the file: the next open of the file (by
// either name) or the next start says so and offers the whole new text. Put
// back, it stands under both names and in the view; kept out, the file stays
// as it is and the copies go. Either way nothing is asked again.
TEST_F(EditorViewTest, ASaveKilledWhileItWritesOverTheFileIsOfferedBack)
{
    struct Case {
        const char* name;
        bool atStartUp;
        QMessageBox::StandardButton answer;
    } cases[] = {
        {"next open, put back", false, QMessageBox::Save},
        {"next start, kept as it is", true, QMessageBox::Discard},
    };
    // 17 bytes times 200,000 is 3,400,000 bytes. The one character typed at the front shifts all
    // of them, so a file written over only in part matches neither the old text nor the new.
    const QByteArray old = QByteArray("0123456789abcdef\n").repeated(200000);
    const QByteArray typed = "x" + old;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        const QString path = place.filePath("hl.txt");
        const QString other = place.filePath("link.txt");
        ASSERT_TRUE(TestSupport::writeFile(path, old));
        // A hard link gives the file its second name. Replacing the file with a new one would
        // leave this name on the old text, which is why both names are read again below.
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        auto view = open(path);
        FileRewriter::setStepHook(stopWhileOverwriting);
        const bool killed = TestSupport::killAtStop([&] {
            view->insert(0, "x");
            view->save();
        });
        // The hook is global to the process and must be gone before the next save, which would
        // otherwise stop at the same step.
        FileRewriter::setStepHook(nullptr);
        ASSERT_TRUE(killed);
        view.reset();
        const QByteArray mixed = TestSupport::readFile(path);
        // Guards the rest of the test: if the file held one of the whole texts, there would be
        // nothing to offer.
        EXPECT_TRUE(mixed != old && mixed != typed);

        questions = 0;
        answer = c.answer;
        // At start-up the question comes from this call, and the open that follows must not repeat
        // it. In the other case the open itself asks. The count is therefore one either way.
        if (c.atStartUp)
            InterruptedSaves::offerAtStartUp(nullptr);
        auto again = open(other);
        EXPECT_EQ(questions, 1);
        // Save puts the whole new text back, and Discard leaves the half-written bytes as they
        // are.
        const QByteArray now = c.answer == QMessageBox::Save ? typed : mixed;
        EXPECT_TRUE(TestSupport::readFile(path) == now);
        EXPECT_TRUE(TestSupport::readFile(other) == now);
        EXPECT_TRUE(again->subData(0, -1) == now);
        // Hidden entries are listed too, so a leftover copy under a dotted name would also be
        // found.
        EXPECT_EQ(QDir(place.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"hl.txt", "link.txt"}));
        open(path);
        EXPECT_EQ(questions, 1);
    }
}

// The offer of a save killed while it wrote over the file cancelled on
// open, then the mixed text edited and saved: the copies are now the only
// whole texts, so that save keeps them, and the next start offers them again
// as a file changed since.
TEST_F(EditorViewTest, ASaveAfterACancelledOfferKeepsTheCutSavesCopies)
{
    const QByteArray old = QByteArray("0123456789abcdef\n").repeated(200000);
    QTemporaryDir place;
    const QString path = place.filePath("hl.txt");
    const QString other = place.filePath("link.txt");
    ASSERT_TRUE(TestSupport::writeFile(path, old));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    auto view = open(path);
    FileRewriter::setStepHook(stopWhileOverwriting);
    const bool killed = TestSupport::killAtStop([&] {
        view->insert(0, "x");
        view->save();
    });
    FileRewriter::setStepHook(nullptr);
    ASSERT_TRUE(killed);
    view.reset();
    const QByteArray mixed = TestSupport::readFile(path);

    questions = 0;
    // Cancel settles nothing: unlike Save and Discard it leaves the copies where they are, which
    // the rest of the test relies on.
    answer = QMessageBox::Cancel;
    auto again = open(other);
    EXPECT_EQ(questions, 1);
    again->insert(0, "y");
    again->save();
    EXPECT_TRUE(TestSupport::readFile(path) == "y" + mixed);
    const QList<SaveJournal::Record> offered = SaveJournal::clearLeftovers();
    EXPECT_EQ(offered.size(), 1);
    for (const SaveJournal::Record& record : offered) {
        // The save that added "y" altered the file after the cut save, so the record is marked as
        // changed. Its two copies still hold the texts from before and after the first edit, not
        // the mixed one.
        EXPECT_TRUE(record.changed);
        EXPECT_TRUE(TestSupport::readFile(QFile::decodeName(record.newCopy)) == "x" + old);
        EXPECT_TRUE(TestSupport::readFile(QFile::decodeName(record.oldCopy)) == old);
        SaveJournal::forget(record);
    }
}

TEST_F(EditorViewTest, TextTheFilesEncodingCannotHoldIsNeverSavedLossily)
{
    const QString path = write("latin.txt", QByteArray("caf\xE9\n"));
    auto view = open(path);
    // The document holds the text as UTF-8; the save writes Windows-1252.
    view->reload("Windows-1252", false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }));
    // A precondition: because the document holds UTF-8, the Greek letters can be typed, and the
    // problem shows only when the save converts them back.
    ASSERT_TRUE(view->viewConfig()->convertedToUtf8);
    view->insert(0, QString::fromUtf8("\u03b1\u03b2 "));
    EXPECT_TRUE(view->save().isEmpty());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("caf\xE9\n"));
    EXPECT_TRUE(view->isModified());
    EXPECT_NE(view->findChild<MessageBar*>(), nullptr);
}

TEST_F(EditorViewTest, ReloadingInAnotherEncodingOrAsHexadecimal)
{
    const QString path = write("text.txt", "plain words\n");
    auto view = open(path);
    view->reload("UTF-8", true);
    // Checked without waiting: asking for UTF-8 on this plain ASCII file leaves the view loaded
    // when the call returns, unlike the two reloads below.
    EXPECT_TRUE(view->isLoaded());
    view->reload("HEXADECIMAL", true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }));
    EXPECT_TRUE(view->isBinary());
    EXPECT_EQ(view->encoding(), QString("Hexadecimal"));
    // The encoding may be given as a label with the name in parentheses; encoding() then reports
    // the bare name.
    view->reload("Western European (Windows-1252)", true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }));
    EXPECT_FALSE(view->isBinary());
    EXPECT_EQ(view->encoding(), QString("Windows-1252"));
    EXPECT_TRUE(view->viewConfig()->convertedToUtf8);

    view->insert(0, "edit ");
    // The document now has an edit, so the reload asks. With No the text keeps the inserted word.
    answer = QMessageBox::No;
    view->reload("UTF-8", true);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(view->subString(0, 5), QString("edit "));
}

TEST_F(EditorViewTest, ChangesOnDiskReloadACleanDocumentAndAskForAModifiedOne)
{
    startFileWatcher();
    const QString path = write("watched.txt", "first\n");
    auto view = open(path);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return isWatched(path); }));
    ASSERT_TRUE(TestSupport::writeFile(path, "second\n"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->subString(0, -1) == "second\n"; }, 10000));
    EXPECT_FALSE(view->isModified());
    // The reload from disk is itself a step that can be undone, so undo brings back the text from
    // before it. The redo then returns to "second" for the rest of the test.
    view->undo();
    EXPECT_EQ(view->subString(0, -1), QString("first\n"));
    view->redo();

    view->insert(0, "mine ");
    // Keeps the two writes' file times apart: "theirs" is as long as "second".
    TestSupport::spin(300);
    ASSERT_TRUE(TestSupport::writeFile(path, "theirs\n"));
    MessageBar* bar = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        bar = view->findChild<MessageBar*>();
        return bar && bar->id() == "FileReloadMessage";
    }, 10000));
    EXPECT_EQ(view->subString(0, -1), QString("mine second\n"));
    // Clicking the message away without choosing a button changes nothing in the text.
    Q_EMIT bar->clicked(Tovik::NoButton);
    EXPECT_EQ(view->subString(0, -1), QString("mine second\n"));

    // When the file disappears, the view reports an error but keeps the text, which is now the
    // only copy.
    QFile::remove(path);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->state() == "Error"; }, 10000));
    EXPECT_EQ(view->subString(0, -1), QString("mine second\n"));
}

TEST_F(EditorViewTest, ALoadCutShortLeavesTheDocumentReadOnlyAndUnsavable)
{
    const QByteArray line = QByteArray(63, 'q') + '\n';
    const QString path = write("shrinking.log", line.repeated(60 << 14)); // 60 MiB: huge
    // open() is not used here because it would wait for the load to finish, and this test has to
    // step in halfway.
    auto view = std::make_unique<EditorView>();
    view->initialize();
    view->load(path);
    // Without the event loop the view takes no chunk, so the reader stops after
    // two: the file is cut while the load is surely under way.
    std::atomic<int> delivered{0};
    // Connected without a receiver object, the lambda runs directly in the thread that emits the
    // signal, so the counter has to be atomic.
    QObject::connect(view->reader(), &FileReader::mapped, [&delivered] { ++delivered; });
    // Sleeps instead of spinning: running the event loop would let the view take chunks, and the
    // reader would go on past two.
    for (int waited = 0; delivered.load() < 2 && waited < 20000; waited += 5)
        QThread::msleep(5);
    ASSERT_EQ(delivered.load(), 2);
    ASSERT_EQ(::truncate(path.toLocal8Bit().constData(), 12 << 20), 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }, 20000));
    // The tab's state word is published on the next turn of the event loop.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->state() == "Error"; }));
    EXPECT_TRUE(view->isReadOnly());
    // The document holds only part of the original text, so saving it is refused even over its own
    // path, and the size on disk stays at what the truncation left.
    EXPECT_TRUE(view->saveToFile(path, false, true).isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), 12 << 20);
}

TEST_F(EditorViewTest, UntitledDocumentsAreNumberedAndTitledFromTheirFirstWords)
{
    auto first = std::make_unique<EditorView>();
    first->initialize();
    first->load(QString());
    first->updateWindowFilePath();
    const QString name = first->title();
    ASSERT_TRUE(name.startsWith("Untitled-"));
    // "Untitled-" has nine characters, so for "Untitled-7" this reads 7, and the next untitled
    // view must be "Untitled-8". The start is not assumed to be 1, since earlier tests may have
    // used up numbers.
    const int number = name.mid(9).toInt();
    auto second = std::make_unique<EditorView>();
    second->updateWindowFilePath();
    EXPECT_EQ(second->title(), QString("Untitled-%1").arg(number + 1));

    // The text reports its changes when it paints them.
    first->resize(400, 200);
    first->show();
    // The title takes the first line only and turns a run of blanks into one. An emptied document
    // goes back to its numbered name, and a long word is cut: 40 letters give a title of 32.
    first->insert(0, "hello    wide\r\nworld");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return first->title() == "hello wide"; }));
    first->clearAll();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return first->title() == name; }));
    first->insert(0, QString(40, QChar('x')));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return first->title() == QString(32, QChar('x')); }));
}

TEST_F(EditorViewTest, ThePropertyPanelOfAVanishedFileStillShowsTheBuffer)
{
    const QString path = write("gone.txt", "one\ntwo\n");
    auto view = open(path);
    // The file comes first in the tab's tool tip.
    EXPECT_TRUE(view->toolTip().contains("<table><tr><td align=right>File: </td><td><b>" + path.toHtmlEscaped()))
        << qPrintable(view->toolTip());
    ASSERT_TRUE(QFile::remove(path));
    std::unique_ptr<QWidget> panel(view->createPropertyWidget());
    QStringList texts;
    for (QLabel* label : panel->findChildren<QLabel*>())
        texts.append(label->text());
    // The panel's labels come as name followed by value, so the value is the text after the name.
    // A name that is not found gives -1 + 1 = 0, the first label, instead of an error.
    const auto valueOf = [&](const QString& name) { return texts.value(texts.indexOf(name) + 1); };
    EXPECT_EQ(valueOf("Disk Path:"), QString("None"));
    EXPECT_EQ(valueOf("Modified Time:"), QString("None"));
    // The two line ends make three lines, the last of them empty. The size is 3 + 1 + 3 + 1 = 8
    // bytes.
    EXPECT_EQ(valueOf("Buffer Lines:"), QString("3"));
    EXPECT_EQ(valueOf("Buffer Characters:"), QString("8 Bytes"));
    EXPECT_EQ(panel->findChildren<QToolButton*>().size(), 4);
}

TEST_F(EditorViewTest, InsertedFilesArriveInTheDocumentsEncodingAsOneStep)
{
    const QString target = write("target.txt", QTextCodec::codecForName("windows-1252")->fromUnicode("abc \u00e9\n"));
    auto view = open(target);
    ASSERT_EQ(view->encoding(), QString("Windows-1252"));
    const QString wide = write("wide.txt", QByteArray("\xFF\xFE", 2) + utf16(QString("\u00fcber "), false));
    // The result counts bytes as the document holds them: the text has five characters, but the
    // first takes two bytes in UTF-8, giving 6. The byte order mark of the inserted file is not
    // carried over.
    EXPECT_EQ(view->insertFile(wide, 0), 6);
    EXPECT_EQ(view->subString(0, -1), QString("\u00fcber abc \u00e9\n"));
    EXPECT_EQ(view->insertFile(write("empty.txt", QByteArray()), -1), 0);
    // An unreadable file gives -1, which tells it apart from an empty one or a declined insertion,
    // both of which give 0.
    EXPECT_EQ(view->insertFile(folder.filePath("missing.txt"), 0), -1);

    const QByteArray big = QByteArray("0123456789abcde\n").repeated(6 << 16); // 6 MiB
    const qlonglong before = view->length();
    // The position lies far past the end of the text and is still accepted. 393,216 lines of 16
    // bytes are inserted, and a single undo has to take them all out again.
    EXPECT_EQ(view->insertFile(write("big.txt", big), 1 << 30), big.size());
    EXPECT_EQ(view->length(), before + big.size());
    view->undo();
    EXPECT_EQ(view->length(), before);

    // Characters that a document kept in its own encoding cannot hold are asked about first.
    auto latin = open(write("latin.txt", "plain\n"));
    latin->reload("ISO-8859-1", false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return latin->isLoaded(); }));
    // Unlike the Windows-1252 document above, this one stays in its own encoding, so Greek text
    // has no place in it and the question comes at insertion, not at saving.
    ASSERT_FALSE(latin->viewConfig()->convertedToUtf8);
    const QString greek = write("greek.txt", QString::fromUtf8("αβγ δέλτα ελληνικά\n").toUtf8());
    answer = QMessageBox::No;
    EXPECT_EQ(latin->insertFile(greek, 0), 0);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(latin->subString(0, -1), QString("plain\n"));
}

// Another program wrote the file after it was opened: a save asks whether to
// overwrite that text, reload it or do nothing, and does nothing unasked.
TEST_F(EditorViewTest, SavingOverAChangeOnDiskAsksFirst)
{
    // The saved column only tells whether save() returns the path or an empty string. Discard
    // reloads their text and counts as no save, so it returns an empty string just as Cancel does.
    const struct {
        QMessageBox::StandardButton answer;
        const char* saved;
        const char* file;
        const char* text;
    } rows[] = {
        {QMessageBox::Cancel, "", "theirs, longer\n", "mine first\n"},
        {QMessageBox::Discard, "", "theirs, longer\n", "theirs, longer\n"},
        {QMessageBox::Save, "path", "mine first\n", "mine first\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        const QString path = write("shared.txt", "first\n");
        auto view = open(path);
        view->insert(0, "mine ");
        questions = 0;
        // The new text also differs in length from the old one, so the change can be noticed even
        // if both writes fall within the same file time.
        ASSERT_TRUE(TestSupport::writeFile(path, "theirs, longer\n"));
        answer = row.answer;
        EXPECT_EQ(view->save(), *row.saved ? path : QString());
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(TestSupport::readFile(path), QByteArray(row.file));
        EXPECT_EQ(view->subString(0, -1), QString(row.text));
    }
    // A file the view wrote itself, or reloaded, is no change of someone else's.
    const QString path = write("own.txt", "one\n");
    auto view = open(path);
    questions = 0;
    // The second save would ask if the first had not made the view remember the file as it had
    // just written it.
    for (const char* text : {"two ", "three "}) {
        view->insert(0, text);
        EXPECT_EQ(view->save(), path);
    }
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("three two one\n"));
}

TEST_F(EditorViewTest, ClosingAModifiedDocumentAsksFirst)
{
    const QString path = write("close.txt", "x\n");
    auto view = open(path);
    EXPECT_TRUE(view->confirmClose());
    view->insert(0, "y");
    // The order of answers matters: neither Cancel nor Discard clears the modified state, so the
    // last question still has an edit to write when it is answered with Save.
    answer = QMessageBox::Cancel;
    EXPECT_FALSE(view->confirmClose());
    answer = QMessageBox::Discard;
    EXPECT_TRUE(view->confirmClose());
    answer = QMessageBox::Save;
    EXPECT_TRUE(view->confirmClose());
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("yx\n"));
}

// What another program may do to an open file while a person edits it.
enum class DiskChange { Append, Touch, Truncate, Rewrite };

// Changes the file behind the view's back. Append and Truncate alter the size, Touch alters only
// the modification time, and Rewrite alters the bytes but keeps the size.
void changeOnDisk(const QString& path, DiskChange change)
{
    const QByteArray name = QFile::encodeName(path);
    switch (change) {
    case DiskChange::Append: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("their line\n");
        break;
    }
    case DiskChange::Touch: {
        // UTIME_OMIT leaves the access time as it is; the modification time is set an hour ahead,
        // so it surely differs from the one the view saw.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {QDateTime::currentSecsSinceEpoch() + 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        break;
    }
    case DiskChange::Truncate:
        ASSERT_EQ(::truncate(name.constData(), 10), 0);
        break;
    case DiskChange::Rewrite: {
        // Written over in place, as a shell's redirection does: the same
        // file, other bytes.
        const qint64 size = QFileInfo(path).size();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(static_cast<int>(size), 'Z'));
        break;
    }
    }
}

// A new mode or a second link changes the file's metadata, so the watcher reports it, but not its
// text. The view must neither reload nor ask, whether or not it has edits.
TEST_F(EditorViewTest, ANewModeOrLinkIsNoChangeOfTheText)
{
    startFileWatcher();
    FileWatcher* watcher = static_cast<SuperApplication*>(QCoreApplication::instance())->fileWatcher();
    const struct {
        const char* what;
        bool modified;
    } rows[] = {{"chmod", true}, {"chmod", false}, {"link", true}, {"link", false}};
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.what) + (r.modified ? " modified" : " clean"));
        const QString path = write(QStringLiteral("mode%1.txt").arg(row++), "one\ntwo\n");
        auto view = open(path);
        if (r.modified)
            view->insert(0, "mine ");
        const QString text = view->subString(0, -1);
        int reports = 0;
        // Queued after the view's own handler, which was connected first.
        QObject::connect(watcher, &FileWatcher::fileChanged, view.get(),
                         [&reports, path](const QString& changed) { reports += changed == path; },
                         Qt::QueuedConnection);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return isWatched(path); }));
        const QByteArray name = QFile::encodeName(path);
        if (QByteArray(r.what) == "chmod")
            ASSERT_EQ(::chmod(name.constData(), 0600), 0);
        else
            ASSERT_EQ(::link(name.constData(), (name + ".link").constData()), 0);
        // Waiting for the report proves that the view was told of the change. Without it, the
        // checks below would pass simply because nothing had happened yet.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return reports > 0; }, 10000));
        TestSupport::spin(20);
        EXPECT_EQ(view->findChild<MessageBar*>(), nullptr);
        EXPECT_EQ(view->subString(0, -1), text);
        EXPECT_EQ(view->isModified(), r.modified);

        // A change of the bytes afterwards is still one.
        changeOnDisk(path, DiskChange::Append);
        MessageBar* bar = nullptr;
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            bar = view->findChild<MessageBar*>();
            return bar && bar->id() == "FileReloadMessage";
        }, 10000));
    }
}

// Crosses a small file and a huge one with each kind of change, and expects the edited text to
// come out whole under another name and under its own.
TEST_F(EditorViewTest, TheTextOutlivesAnyChangeToItsFileOnDisk)
{
    const QByteArray line = QByteArray(63, 'q') + '\n';
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"small.log", line.repeated(3)},
        {"huge.log", line.repeated((20 << 14) + 1)}, // just over the shipped 20 MiB: read from disk
    };
    const DiskChange changes[] = {DiskChange::Append, DiskChange::Touch, DiskChange::Truncate, DiskChange::Rewrite};
    for (const auto& file : files) {
        for (DiskChange change : changes) {
            SCOPED_TRACE(std::string(file.name) + " change " + std::to_string(int(change)));
            const QString path = write(file.name, file.bytes);
            auto view = open(path);
            const std::shared_ptr<Document> document = Editor::documentOf(view->documentPointer());
            ASSERT_TRUE(document);
            const bool huge = file.bytes.size() > (20 << 20);
            ASSERT_EQ(view->isHugeFile(), huge);
            if (huge) {
                // Until the document reads from a copy of its own, it depends on the file itself,
                // and a change made now would reach text that it has not yet secured.
                ASSERT_TRUE(TestSupport::waitUntil([&] { return document->readsOwnCopyOfFile(); }, 20000));
            }
            view->insert(view->length(), "MYEDIT");
            const QByteArray mine = file.bytes + "MYEDIT";

            changeOnDisk(path, change);
            // The last 70 bytes are one whole line of 64 and the six of "MYEDIT". After the cut to
            // 10 bytes they lie far beyond the end of the file, so they cannot have come from it.
            EXPECT_EQ(view->subString(view->length() - 70, -1).toUtf8(), mine.right(70));
            EXPECT_FALSE(view->isReadOnly());
            const QString other = folder.filePath("other.log");
            // With false as the last argument only a copy is written and the view stays with its
            // own file, which the save() below then writes.
            EXPECT_EQ(view->saveToFile(other, false, false), other);
            EXPECT_TRUE(TestSupport::readFile(other) == mine);
            answer = QMessageBox::Save; // Overwrite
            EXPECT_EQ(view->save(), path);
            EXPECT_TRUE(TestSupport::readFile(path) == mine);
            EXPECT_FALSE(view->isModified());
            if (huge) {
                // Bound to the saved file now, the text takes a copy of that one too.
                ASSERT_TRUE(TestSupport::waitUntil([&] { return document->readsOwnCopyOfFile(); }, 20000));
                // The same change is made to the file just saved, to show that the text does not
                // depend on that one either.
                changeOnDisk(path, change);
                EXPECT_EQ(view->saveToFile(other, false, false), other);
                EXPECT_TRUE(TestSupport::readFile(other) == mine);
            }
            answer = QMessageBox::No;
        }
    }
}

} // namespace test_EditorViewTest
