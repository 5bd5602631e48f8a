// The start-up's offer of saves cut short runs on the profile this copy
// holds, never on one that another copy holds while the "Profile In Use"
// box waits for an answer.

#include "app/CGlobalConfig.h"
#include "app/MessagePrompt.h"
#include "app/SuperApplication.h"
#include "editor/InterruptedSaves.h"
#include "kit/KitPrompts.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/layout/VisibleText.h"
#include "text/storage/SaveJournal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_InterruptedSavesStartUpTest {

namespace {

// The record a save leaves when it is cut short while it writes over path.
bool writeRecord(const QString& record, const QString& path, const QString& newCopy, const QString& oldCopy)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           TestSupport::writeFile(record, "w\ntarget " + QFile::encodeName(path).toPercentEncoding("/") +
                                              "\ndevice " + QByteArray::number(static_cast<qulonglong>(info.st_dev)) +
                                              "\ninode " + QByteArray::number(static_cast<qulonglong>(info.st_ino)) +
                                              "\nnew " + QFile::encodeName(newCopy).toPercentEncoding("/") +
                                              "\nold " + QFile::encodeName(oldCopy).toPercentEncoding("/") + "\n");
}

} // namespace

TEST(InterruptedSavesStartUp, ACopyOnABusyProfileLeavesItsSavesAlone)
{
    TestProfile profile;
    const QString saves = SaveJournal::folder();
    ASSERT_FALSE(saves.isEmpty());
    // A save cut short as it began to write over its file: offered back at
    // the start of a copy that holds the profile.
    QTemporaryDir place;
    const QString path = place.filePath("hl.txt");
    const QString newCopy = place.filePath(".hl.txt.a.tmp");
    const QString oldCopy = place.filePath(".hl.txt.b.old");
    ASSERT_TRUE(TestSupport::writeFile(path, "old text\n"));
    ASSERT_TRUE(TestSupport::writeFile(oldCopy, "old text\n"));
    ASSERT_TRUE(TestSupport::writeFile(newCopy, "new text\n"));
    const QString record = saves + "cut.save";
    ASSERT_TRUE(writeRecord(record, path, newCopy, oldCopy));

    int saveQuestions = 0;
    KitPrompts::install({[&](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
                             ++saveQuestions;
                             return QMessageBox::Cancel;
                         },
                         {}, {}, {}});
    // Another copy holds the profile; the box about it runs the event loop
    // while it waits, as a real one does, and the person quits.
    const QByteArray lockPath = QFile::encodeName(profile.profileFolder() + "/profile.lock");
    const int otherCopy = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(otherCopy, 0);
    ASSERT_EQ(::flock(otherCopy, LOCK_EX | LOCK_NB), 0);
    int profileQuestions = 0;
    MessagePrompt::setHandler([&](const MessagePromptRequest&) {
        ++profileQuestions;
        TestSupport::spin(50);
        return Tovik::NoButton;
    });
    auto* app = superApp();
    InterruptedSaves::offerOnceProfileHeld(app);
    EXPECT_FALSE(app->initialize());
    TestSupport::spin(50);
    EXPECT_EQ(profileQuestions, 1);
    EXPECT_EQ(saveQuestions, 0);
    for (const QString& kept : {record, newCopy, oldCopy})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();

    // Once the profile is free this copy holds it, and the save is offered.
    ::close(otherCopy);
    profile.reload();
    EXPECT_TRUE(app->initialize());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return saveQuestions == 1; }));
    EXPECT_EQ(profileQuestions, 1);
    app->exit();
    TestSupport::waitUntil([app] { return app->windows().isEmpty(); });
    app->clearClosedWindows();
    MessagePrompt::setHandler({});
    KitPrompts::install({});
}

// A save cut short while it wrote over a file with two names, then found at
// the next start. Where the file still holds what the cut write left, the
// person may put the new text back. Where the name it wrote by is lost
// (removed, or another file's), or the file changed since (a line appended,
// or every name removed and the inode given to a new file), the copies may
// be the only whole texts: the question says so and where both copies are,
// offers no Put Back, and only Delete Copies removes them; Cancel asks again
// at the next start. Names show their bidirectional controls and line feeds
// by name.
TEST(InterruptedSavesStartUp, ASaveWhoseFileIsNotAsTheCutLeftItKeepsItsCopiesUntilTheyAreDeleted)
{
    enum class Since { Nothing, Removed, Replaced, Appended, InodeReused };
    const struct {
        const char* name;
        Since since;
        const char* says; // in the question, besides the copies' names
    } cases[] = {
        {"the name still names the file", Since::Nothing, "Put back"},
        {"the name removed", Since::Removed, "no longer names that file"},
        {"another file put under the name", Since::Replaced, "no longer names that file"},
        {"a line appended", Since::Appended, "changed after that"},
        {"every name removed, the inode given to a new file", Since::InodeReused, "changed after that"},
    };
    TestProfile profile;
    const QString saves = SaveJournal::folder();
    ASSERT_FALSE(saves.isEmpty());
    QStringList texts;
    QList<QMessageBox::StandardButtons> offered;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    KitPrompts::install({[&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons buttons) {
                             texts << text;
                             offered << buttons;
                             return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
                         },
                         {}, {}, {}});
    const QString name = QString::fromUtf8("\u202Eevil\n.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        const QString path = place.filePath(name);
        const QString other = place.filePath("link.txt");
        const QString newCopy = place.filePath("." + name + ".a.tmp");
        const QString oldCopy = place.filePath("." + name + ".b.old");
        const QString record = saves + "cut.save";
        ASSERT_TRUE(TestSupport::writeFile(path, "new old text\n"));
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        ASSERT_TRUE(TestSupport::writeFile(oldCopy, "old old text\n"));
        ASSERT_TRUE(TestSupport::writeFile(newCopy, "new new text\n"));
        if (c.since == Since::InodeReused) {
            // Made by hand: whether the system hands the inode on is its choice.
            ASSERT_EQ(::unlink(QFile::encodeName(other).constData()), 0);
            ASSERT_TRUE(TestSupport::writeFile(path, "another file\n"));
        }
        ASSERT_TRUE(writeRecord(record, path, newCopy, oldCopy));
        QByteArray left = c.since == Since::InodeReused ? "another file\n" : "new old text\n";
        if (c.since == Since::Removed) {
            ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
        } else if (c.since == Since::Replaced) {
            const QString made = place.filePath("made.txt");
            ASSERT_TRUE(TestSupport::writeFile(made, "another file\n"));
            ASSERT_EQ(::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()), 0);
        } else if (c.since == Since::Appended) {
            left += "a line more\n";
            QFile file(other);
            ASSERT_TRUE(file.open(QIODevice::Append));
            ASSERT_EQ(file.write("a line more\n"), 12);
        }
        const QString fileName = c.since == Since::InodeReused ? path : other;
        texts.clear();
        offered.clear();

        answer = QMessageBox::Save;
        InterruptedSaves::offerAtStartUp(nullptr);
        EXPECT_EQ(offered.size(), 1);
        for (const QString& text : qAsConst(texts)) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
            for (const QString& shown : {path, newCopy, oldCopy})
                EXPECT_TRUE(text.contains(visibleText(shown))) << text.toStdString();
            EXPECT_TRUE(text.contains("<RLO>evil<LF>.txt")) << text.toStdString();
            EXPECT_FALSE(text.contains(QChar(0x202E))) << text.toStdString();
        }
        if (c.since == Since::Nothing) {
            for (const QMessageBox::StandardButtons buttons : qAsConst(offered))
                EXPECT_EQ(int(buttons), int(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel));
            EXPECT_TRUE(TestSupport::readFile(other) == "new new text\n");
            for (const QString& gone : {record, newCopy, oldCopy})
                EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
            continue;
        }
        // Nothing put back, nothing removed; asked again next time.
        for (const QMessageBox::StandardButtons buttons : qAsConst(offered))
            EXPECT_EQ(int(buttons), int(QMessageBox::Discard | QMessageBox::Cancel));
        answer = QMessageBox::Cancel;
        InterruptedSaves::offerAtStartUp(nullptr);
        EXPECT_EQ(offered.size(), 2);
        EXPECT_TRUE(TestSupport::readFile(fileName) == left);
        for (const QString& kept : {record, newCopy, oldCopy})
            EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
        // Delete Copies: the file stays as it is, the copies go.
        answer = QMessageBox::Discard;
        InterruptedSaves::offerAtStartUp(nullptr);
        EXPECT_EQ(offered.size(), 3);
        EXPECT_TRUE(TestSupport::readFile(fileName) == left);
        for (const QString& gone : {record, newCopy, oldCopy})
            EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
        QFile::remove(record);
    }
    KitPrompts::install({});
}

// The folder of a cut save was moved (or its drive is not mounted at the
// start): the question says its copies cannot be reached, removes nothing,
// and Forget lets only the record go. Opened where it is now, the file finds
// its copies beside it and the new text is put back.
TEST(InterruptedSavesStartUp, ASaveWhoseFolderMovedIsAskedAboutAndPutBackWhereTheFolderIsNow)
{
    TestProfile profile;
    const QString saves = SaveJournal::folder();
    ASSERT_FALSE(saves.isEmpty());
    QStringList texts;
    QList<QMessageBox::StandardButtons> offered;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    KitPrompts::install({[&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons buttons) {
                             texts << text;
                             offered << buttons;
                             return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
                         },
                         {}, {}, {}});
    QTemporaryDir place;
    const QString folder = place.filePath("proj");
    const QString moved = place.filePath("proj-moved");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/hl.txt";
    const QString record = saves + "cut.save";
    ASSERT_TRUE(TestSupport::writeFile(path, "new old text\n"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder + "/link.txt").constData()), 0);
    ASSERT_TRUE(TestSupport::writeFile(folder + "/.hl.txt.a.tmp", "new new text\n"));
    ASSERT_TRUE(TestSupport::writeFile(folder + "/.hl.txt.b.old", "old old text\n"));
    ASSERT_TRUE(writeRecord(record, path, folder + "/.hl.txt.a.tmp", folder + "/.hl.txt.b.old"));
    ASSERT_TRUE(QDir().rename(folder, moved));

    for (const QMessageBox::StandardButton given : {QMessageBox::Cancel, QMessageBox::Discard}) {
        answer = given;
        texts.clear();
        offered.clear();
        InterruptedSaves::offerAtStartUp(nullptr);
        ASSERT_EQ(offered.size(), 1);
        EXPECT_EQ(int(offered.first()), int(QMessageBox::Discard | QMessageBox::Cancel));
        EXPECT_TRUE(texts.first().contains("cannot be reached")) << texts.first().toStdString();
        EXPECT_TRUE(texts.first().contains(folder + "/.hl.txt.a.tmp")) << texts.first().toStdString();
        EXPECT_EQ(QFileInfo::exists(record), given == QMessageBox::Cancel);
        for (const char* kept : {"/.hl.txt.a.tmp", "/.hl.txt.b.old"})
            EXPECT_TRUE(QFileInfo::exists(moved + kept)) << kept;
        if (given == QMessageBox::Cancel) {
            answer = QMessageBox::Save;
            offered.clear();
            InterruptedSaves::offerFor(nullptr, moved + "/link.txt");
            ASSERT_EQ(offered.size(), 1);
            EXPECT_EQ(int(offered.first()), int(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel));
            EXPECT_TRUE(TestSupport::readFile(moved + "/hl.txt") == "new new text\n");
            EXPECT_FALSE(QFileInfo::exists(record));
            EXPECT_FALSE(QFileInfo::exists(moved + "/.hl.txt.a.tmp"));
            // Again, for Forget.
            ASSERT_TRUE(TestSupport::writeFile(moved + "/.hl.txt.a.tmp", "new new text\n"));
            ASSERT_TRUE(TestSupport::writeFile(moved + "/.hl.txt.b.old", "old old text\n"));
            ASSERT_TRUE(QDir().rename(moved, folder));
            ASSERT_TRUE(writeRecord(record, path, folder + "/.hl.txt.a.tmp", folder + "/.hl.txt.b.old"));
            ASSERT_TRUE(QDir().rename(folder, moved));
        }
    }
    KitPrompts::install({});
}

} // namespace test_InterruptedSavesStartUpTest
