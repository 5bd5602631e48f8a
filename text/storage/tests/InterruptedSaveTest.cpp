#include "StorageTestSupport.h"

#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/FileRewriter.h"
#include "text/storage/RangeWriter.h"
#include "text/storage/SaveJournal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>

#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace test_InterruptedSaveTest {

using namespace StorageTest;

namespace {

FileRewriter::Step stopAt = FileRewriter::Step::NewTextWritten;

void stopAtStep(FileRewriter::Step step)
{
    if (step == stopAt)
        TestSupport::stopHere();
}

ino_t inodeOf(const QString& path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// A save of a big file after one typed character, killed at each step of
// its write: a file with a second name (written over in place) and one with
// one name (a new file renamed over it). Under every name the file holds the
// old text or the new one whole, or its save is found cut short with the new
// text whole; the next start clears whatever the save left behind, and the
// save found cut short is put right from its copy under every name.
TEST(InterruptedSave, ASaveKilledAtAnyStepLosesNothingAndLeavesNothing)
{
    using Step = FileRewriter::Step;
    struct Case {
        const char* name;
        bool linked;
        Step step;
        bool newText;    // the file holds the new text whole after the kill
        bool cutShort;   // the save is found cut short
    } cases[] = {
        {"one name, new file written", false, Step::NewTextWritten, false, false},
        {"two names, new text and old copy written", true, Step::NewTextWritten, false, false},
        {"two names, half written over", true, Step::Overwriting, false, true},
        {"two names, written over, copies still there", true, Step::Overwritten, true, false},
    };
    TestProfile profile;
    const QString saves = SaveJournal::folder();
    ASSERT_FALSE(saves.isEmpty());
    uint32_t seed = 3;
    const QByteArray old = randomText(seed, 3 << 20);
    QByteArray typed = old;
    typed.insert(100, 'x');
    FileRewriter::setStepHook(stopAtStep);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hl.txt"));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        ASSERT_TRUE(TestSupport::writeFile(path, old));
        if (c.linked) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        }
        const QStringList names = c.linked ? QStringList{"hl.txt", "other.txt"} : QStringList{"hl.txt"};
        stopAt = c.step;
        const bool killed = TestSupport::killAtStop([&] {
            CSuperBuffer64 storage(nullptr);
            if (!loadInChunks(storage, path, old, 1 << 16) || !edit(storage, 100, 0, "x"))
                return;
            RangeWriter(storage, QTextCodec::codecForName("UTF-8")).write(path, false, nullptr, 0, storage.length());
        });
        ASSERT_TRUE(killed);

        const QByteArray found = TestSupport::readFile(path);
        if (!c.cutShort) {
            EXPECT_TRUE(found == (c.newText ? typed : old));
        } else {
            EXPECT_TRUE(found != old && found != typed) << "the kill came where the file is whole";
        }
        const QList<SaveJournal::Record> cutShort = SaveJournal::clearLeftovers();
        ASSERT_EQ(cutShort.size(), c.cutShort ? 1 : 0);
        if (!c.cutShort) {
            EXPECT_EQ(namesIn(dir.path()), names);
            EXPECT_EQ(namesIn(saves), QStringList());
            continue;
        }
        // Found by its other name too, with the new text whole in its copy.
        const SaveJournal::Record record = SaveJournal::interruptedSaveOf(other);
        ASSERT_FALSE(record.path.isEmpty());
        EXPECT_TRUE(TestSupport::readFile(QFile::decodeName(record.newCopy)) == typed);
        EXPECT_EQ(SaveJournal::restore(record), QString());
        EXPECT_TRUE(TestSupport::readFile(path) == typed);
        EXPECT_TRUE(TestSupport::readFile(other) == typed);
        EXPECT_EQ(inodeOf(path), inodeOf(other));
        EXPECT_EQ(namesIn(dir.path()), names);
        EXPECT_EQ(namesIn(saves), QStringList());
        EXPECT_TRUE(SaveJournal::interruptedSaveOf(path).path.isEmpty());
    }
    FileRewriter::setStepHook(nullptr);
}

// A save cut short while it wrote over a file with two names, then newer
// work in the file: a line appended, the mixed text saved here (as it is or
// with a line more), another program writing over it, a change between the
// question and Put Back, or both names removed and the inode given to a new
// file under the name. The newer work is never replaced by the cut-short
// save's copy, and the whole copies stay, offered, until the person lets
// them go: neither text may be whole anywhere else.
TEST(InterruptedSave, NewerWorkIsNeverPutBackOverAndTheCopiesStay)
{
    enum class Later { Appended, SavedAsItIs, SavedWithALine, OtherProgram, AfterTheQuestion, InodeReused };
    const struct {
        const char* name;
        Later later;
        bool changed; // the file holds other bytes than the cut write left
    } cases[] = {
        {"a line appended", Later::Appended, true},
        {"the mixed text saved here as it is", Later::SavedAsItIs, false},
        {"the mixed text saved here with a line more", Later::SavedWithALine, true},
        {"written over by another program", Later::OtherProgram, true},
        {"changed after the question", Later::AfterTheQuestion, true},
        {"every name removed, the inode given to a new file", Later::InodeReused, true},
    };
    TestProfile profile;
    const QString saves = SaveJournal::folder();
    ASSERT_FALSE(saves.isEmpty());
    uint32_t seed = 5;
    const QByteArray old = randomText(seed, 3 << 20);
    QByteArray typed = old;
    typed.insert(100, 'x');
    const QByteArray line = "newer work\n";
    const auto save = [](const QString& to, const QByteArray& text) {
        CSuperBuffer64 storage(nullptr);
        return edit(storage, 0, 0, text) &&
               RangeWriter(storage, QTextCodec::codecForName("UTF-8")).write(to, false, nullptr, 0, storage.length())
                   .isEmpty();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hl.txt"));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        ASSERT_TRUE(TestSupport::writeFile(path, old));
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        stopAt = FileRewriter::Step::Overwriting;
        FileRewriter::setStepHook(stopAtStep);
        ASSERT_TRUE(TestSupport::killAtStop([&] {
            CSuperBuffer64 storage(nullptr);
            if (!loadInChunks(storage, path, old, 1 << 16) || !edit(storage, 100, 0, "x"))
                return;
            RangeWriter(storage, QTextCodec::codecForName("UTF-8")).write(path, false, nullptr, 0, storage.length());
        }));
        FileRewriter::setStepHook(nullptr);
        const SaveJournal::Record record = SaveJournal::interruptedSaveOf(other);
        ASSERT_FALSE(record.path.isEmpty());
        const QByteArray mixed = TestSupport::readFile(path);

        QByteArray now = mixed + line;
        QStringList names{"hl.txt", "other.txt"};
        if (c.later == Later::Appended) {
            QFile file(other);
            EXPECT_TRUE(file.open(QIODevice::Append) && file.write(line) == line.size());
        } else if (c.later == Later::SavedAsItIs || c.later == Later::SavedWithALine) {
            now = c.later == Later::SavedAsItIs ? mixed : mixed + line;
            EXPECT_TRUE(save(other, now));
        } else if (c.later == Later::InodeReused) {
            // Made by hand: whether the system hands the inode on is its choice.
            now = line;
            names = QStringList{"hl.txt"};
            EXPECT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
            EXPECT_EQ(::unlink(QFile::encodeName(other).constData()), 0);
            EXPECT_TRUE(TestSupport::writeFile(path, now));
            struct stat info = {};
            EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
            QByteArray text = TestSupport::readFile(record.path);
            text.replace("inode " + QByteArray::number(static_cast<qulonglong>(record.inode)),
                         "inode " + QByteArray::number(static_cast<qulonglong>(info.st_ino)));
            EXPECT_TRUE(TestSupport::writeFile(record.path, text));
        } else {
            now = line;
            QFile file(other);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(line) == line.size());
        }
        if (c.later == Later::AfterTheQuestion)
            EXPECT_FALSE(SaveJournal::restore(record).isEmpty());

        const QList<SaveJournal::Record> offered = SaveJournal::clearLeftovers();
        EXPECT_EQ(offered.size(), 1);
        for (const SaveJournal::Record& found : offered) {
            EXPECT_EQ(found.changed, c.changed);
            EXPECT_FALSE(found.nameLost);
            if (c.changed) {
                EXPECT_FALSE(SaveJournal::restore(found).isEmpty());
            }
        }
        const SaveJournal::Record onOpen = SaveJournal::interruptedSaveOf(path);
        EXPECT_FALSE(onOpen.path.isEmpty());
        EXPECT_EQ(onOpen.changed, c.changed);
        EXPECT_TRUE(TestSupport::readFile(path) == now);
        EXPECT_TRUE(TestSupport::readFile(QFile::decodeName(record.newCopy)) == typed);
        EXPECT_TRUE(TestSupport::readFile(QFile::decodeName(record.oldCopy)) == old);
        // Only the person's word lets the copies go.
        SaveJournal::forget(record);
        EXPECT_EQ(namesIn(dir.path()), names);
        EXPECT_EQ(namesIn(saves), QStringList());
    }
}

// The name the cut save wrote by is removed since: the file, opened by its
// other name, is still offered and put right under that name.
TEST(InterruptedSave, ACutSaveIsFoundAndPutBackByTheFilesOtherName)
{
    TestProfile profile;
    uint32_t seed = 7;
    const QByteArray old = randomText(seed, 3 << 20);
    QByteArray typed = old;
    typed.insert(100, 'x');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hl.txt"));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    ASSERT_TRUE(TestSupport::writeFile(path, old));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    stopAt = FileRewriter::Step::Overwriting;
    FileRewriter::setStepHook(stopAtStep);
    ASSERT_TRUE(TestSupport::killAtStop([&] {
        CSuperBuffer64 storage(nullptr);
        if (!loadInChunks(storage, path, old, 1 << 16) || !edit(storage, 100, 0, "x"))
            return;
        RangeWriter(storage, QTextCodec::codecForName("UTF-8")).write(path, false, nullptr, 0, storage.length());
    }));
    FileRewriter::setStepHook(nullptr);
    ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
    const SaveJournal::Record record = SaveJournal::interruptedSaveOf(other);
    ASSERT_FALSE(record.path.isEmpty());
    EXPECT_EQ(SaveJournal::restore(record, other), QString());
    EXPECT_TRUE(TestSupport::readFile(other) == typed);
    EXPECT_EQ(namesIn(SaveJournal::folder()), QStringList());
}

// The name the cut save wrote by is lost before the next start: removed or
// moved, or another file's now (put there by another program, and perhaps
// saved here since). The file may live on under its other name, mixed. The
// start-up offers the save rather than take it for newer work and remove the
// only whole copies, and the other name still finds it and puts it right.
TEST(InterruptedSave, AStartAfterTheSavedNameWentKeepsTheCopies)
{
    enum class Since { Removed, Replaced, ReplacedAndSavedHere };
    const struct {
        const char* name;
        Since since;
    } cases[] = {
        {"the name removed", Since::Removed},
        {"another file put under the name", Since::Replaced},
        {"another file put under the name, then saved here", Since::ReplacedAndSavedHere},
    };
    TestProfile profile;
    uint32_t seed = 11;
    const QByteArray old = randomText(seed, 3 << 20);
    QByteArray typed = old;
    typed.insert(100, 'x');
    const QByteArray replacement = "another file\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hl.txt"));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        ASSERT_TRUE(TestSupport::writeFile(path, old));
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        stopAt = FileRewriter::Step::Overwriting;
        FileRewriter::setStepHook(stopAtStep);
        ASSERT_TRUE(TestSupport::killAtStop([&] {
            CSuperBuffer64 storage(nullptr);
            if (!loadInChunks(storage, path, old, 1 << 16) || !edit(storage, 100, 0, "x"))
                return;
            RangeWriter(storage, QTextCodec::codecForName("UTF-8")).write(path, false, nullptr, 0, storage.length());
        }));
        FileRewriter::setStepHook(nullptr);
        if (c.since == Since::Removed) {
            ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
        } else {
            const QString made = dir.filePath(QStringLiteral("made.txt"));
            ASSERT_TRUE(TestSupport::writeFile(made, replacement));
            ASSERT_EQ(::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()), 0);
        }
        QByteArray atName = replacement;
        if (c.since == Since::ReplacedAndSavedHere) {
            atName += "saved here\n";
            CSuperBuffer64 storage(nullptr);
            ASSERT_TRUE(edit(storage, 0, 0, atName));
            EXPECT_EQ(RangeWriter(storage, QTextCodec::codecForName("UTF-8"))
                          .write(path, false, nullptr, 0, storage.length()),
                      QString());
        }

        const QList<SaveJournal::Record> offered = SaveJournal::clearLeftovers();
        ASSERT_EQ(offered.size(), 1);
        EXPECT_TRUE(offered.first().nameLost);
        EXPECT_TRUE(TestSupport::readFile(QFile::decodeName(offered.first().newCopy)) == typed);
        EXPECT_TRUE(TestSupport::readFile(QFile::decodeName(offered.first().oldCopy)) == old);
        // Put Back by the lost name writes nothing and keeps the record.
        EXPECT_FALSE(SaveJournal::restore(offered.first()).isEmpty());
        EXPECT_TRUE(SaveJournal::interruptedSaveOf(path).path.isEmpty());
        if (c.since == Since::Removed) {
            EXPECT_FALSE(QFile::exists(path));
        } else {
            EXPECT_TRUE(TestSupport::readFile(path) == atName);
        }
        const SaveJournal::Record record = SaveJournal::interruptedSaveOf(other);
        ASSERT_FALSE(record.path.isEmpty());
        EXPECT_EQ(SaveJournal::restore(record, other), QString());
        EXPECT_TRUE(TestSupport::readFile(other) == typed);
        EXPECT_EQ(namesIn(SaveJournal::folder()), QStringList());
    }
}

// The folder of a cut save moved (renamed, or a drive not mounted at the
// start, where the empty mount point or a new folder or link may stand at
// its old path): its copies are not where the record says, which never
// means the save ended. The record stays, and the file opened where it is
// now finds its copies beside it. An answer that comes after the record went
// (a second question about it) removes nothing.
TEST(InterruptedSave, AStartAfterTheFolderMovedKeepsTheSaveAndFindsItsCopiesThere)
{
    enum class AtOldPath { Nothing, AnEmptyFolder, ALinkToAnotherFolder };
    const struct {
        const char* name;
        AtOldPath at;
    } cases[] = {
        {"nothing at the old path", AtOldPath::Nothing},
        {"an empty folder at the old path (a mount point)", AtOldPath::AnEmptyFolder},
        {"the old path a link to another folder", AtOldPath::ALinkToAnotherFolder},
    };
    TestProfile profile;
    uint32_t seed = 17;
    const QByteArray old = randomText(seed, 3 << 20);
    QByteArray typed = old;
    typed.insert(100, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("proj"));
        const QString moved = dir.filePath(QStringLiteral("proj-moved"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/hl.txt");
        ASSERT_TRUE(TestSupport::writeFile(path, old));
        ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                         QFile::encodeName(folder + QStringLiteral("/link.txt")).constData()),
                  0);
        stopAt = FileRewriter::Step::Overwriting;
        FileRewriter::setStepHook(stopAtStep);
        ASSERT_TRUE(TestSupport::killAtStop([&] {
            CSuperBuffer64 storage(nullptr);
            if (!loadInChunks(storage, path, old, 1 << 16) || !edit(storage, 100, 0, "x"))
                return;
            RangeWriter(storage, QTextCodec::codecForName("UTF-8")).write(path, false, nullptr, 0, storage.length());
        }));
        FileRewriter::setStepHook(nullptr);
        ASSERT_EQ(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(moved).constData()), 0);
        if (c.at == AtOldPath::AnEmptyFolder) {
            ASSERT_TRUE(QDir().mkpath(folder));
        } else if (c.at == AtOldPath::ALinkToAnotherFolder) {
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("other"))));
            ASSERT_EQ(::symlink("other", QFile::encodeName(folder).constData()), 0);
        }

        // Two starts with the copies away: the save is offered each time and nothing goes.
        for (int start = 0; start < 2; ++start) {
            const QList<SaveJournal::Record> offered = SaveJournal::clearLeftovers();
            ASSERT_EQ(offered.size(), 1);
            EXPECT_TRUE(offered.first().copiesAway);
            EXPECT_EQ(namesIn(SaveJournal::folder()).size(), 1);
        }
        const QStringList copies =
            namesIn(moved).filter(QRegularExpression(QStringLiteral("^\\.hl\\.txt\\..*\\.(tmp|old)$")));
        EXPECT_EQ(copies.size(), 2) << namesIn(moved).join(' ').toStdString();

        // Opened where it is now, by its other name: the copies beside it put the text back.
        const QString other = moved + QStringLiteral("/link.txt");
        const SaveJournal::Record record = SaveJournal::interruptedSaveOf(other);
        ASSERT_FALSE(record.path.isEmpty());
        EXPECT_TRUE(record.newCopy.startsWith(QFile::encodeName(moved)));
        EXPECT_EQ(SaveJournal::restore(record, other), QString());
        EXPECT_TRUE(TestSupport::readFile(other) == typed);
        EXPECT_EQ(namesIn(SaveJournal::folder()), QStringList());
        EXPECT_EQ(namesIn(moved), QStringList({QStringLiteral("hl.txt"), QStringLiteral("link.txt")}));

        // A late answer for a record already gone removes nothing.
        ASSERT_TRUE(TestSupport::writeFile(QFile::decodeName(record.newCopy), typed));
        SaveJournal::forget(record);
        EXPECT_TRUE(QFile::exists(QFile::decodeName(record.newCopy)));
    }
}

// The machine went down while a save wrote over the file, before the file
// was synced: the pieces of the new text that reached the disk are not one
// run from the start, and where the new text is longer, what the file grew
// by may read as zeros where its piece had not reached the disk. The next
// start still finds the save cut short, keeps both copies and puts the new
// text back whole.
TEST(InterruptedSave, PiecesOfTheNewTextOutOfOrderAreACutSaveToo)
{
    TestProfile profile;
    const QString saves = SaveJournal::folder();
    ASSERT_FALSE(saves.isEmpty());
    uint32_t seed = 13;
    const QByteArray old = randomText(seed, 3 << 20);
    QByteArray typed = old;
    typed.insert(100, 'x');
    const QByteArray longer = typed + randomText(seed, 1 << 20);
    constexpr int kPiece = 1 << 16;
    const auto piecesOver = [&old](const QByteArray& text, std::initializer_list<int> at) {
        QByteArray left = old;
        for (const int from : at)
            left.replace(from, kPiece, text.mid(from, kPiece));
        return left;
    };
    const int grownBy = longer.size() - old.size();
    const struct {
        const char* name;
        QByteArray typed;
        QByteArray left;
    } cases[] = {
        {"two pieces written", typed, piecesOver(typed, {0, 2 << 20})},
        {"grown to the new length, the new end not yet written", longer,
         piecesOver(longer, {0}) + QByteArray(grownBy, '\0')},
        {"grown halfway, the new end not yet written", longer,
         piecesOver(longer, {0}) + QByteArray(grownBy / 2, '\0')},
        {"the new end written, a grown piece before it not", longer,
         piecesOver(longer, {0}) + QByteArray(grownBy - kPiece, '\0') + longer.right(kPiece)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hl.txt"));
        const QString newCopy = dir.filePath(QStringLiteral(".hl.txt.a.tmp"));
        const QString oldCopy = dir.filePath(QStringLiteral(".hl.txt.b.old"));
        ASSERT_TRUE(TestSupport::writeFile(path, c.left));
        ASSERT_TRUE(TestSupport::writeFile(newCopy, c.typed));
        ASSERT_TRUE(TestSupport::writeFile(oldCopy, old));
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        ASSERT_TRUE(TestSupport::writeFile(
            saves + QStringLiteral("cut.save"),
            "w\ntarget " + QFile::encodeName(path).toPercentEncoding("/") + "\ndevice " +
                QByteArray::number(static_cast<qulonglong>(info.st_dev)) + "\ninode " +
                QByteArray::number(static_cast<qulonglong>(info.st_ino)) + "\nnew " +
                QFile::encodeName(newCopy).toPercentEncoding("/") + "\nold " +
                QFile::encodeName(oldCopy).toPercentEncoding("/") + "\n"));

        const QList<SaveJournal::Record> offered = SaveJournal::clearLeftovers();
        ASSERT_EQ(offered.size(), 1);
        EXPECT_FALSE(offered.first().nameLost);
        EXPECT_EQ(SaveJournal::restore(offered.first()), QString());
        EXPECT_TRUE(TestSupport::readFile(path) == c.typed);
        EXPECT_EQ(namesIn(dir.path()), QStringList{"hl.txt"});
        EXPECT_EQ(namesIn(saves), QStringList());
    }
}

// The kill harness itself: a child that hangs before its stop is killed
// and fails the test rather than holding the run up.
TEST(InterruptedSave, AChildThatNeverStopsFailsInsteadOfHanging)
{
    EXPECT_FALSE(TestSupport::killAtStop(
        [] {
            for (;;)
                ::pause();
        },
        200));
}

} // namespace test_InterruptedSaveTest
