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

// A save cut short while it wrote over a file with two names, and the name
// it wrote by removed, or another file's, before the next start: the file
// may live on, mixed, under its other name, and the copies are its only
// whole texts. The question says the name is lost and where both copies are,
// offers nothing that removes them, and Put Back by the lost name writes
// nothing and says where the new text is kept. A name that still names the
// file gets the usual question, Keep included.
TEST(InterruptedSavesStartUp, ASaveWhoseNameIsLostIsOfferedAndItsCopiesStay)
{
    enum class Since { Nothing, Removed, Replaced };
    const struct {
        const char* name;
        Since since;
    } cases[] = {
        {"the name still names the file", Since::Nothing},
        {"the name removed", Since::Removed},
        {"another file put under the name", Since::Replaced},
    };
    TestProfile profile;
    const QString saves = SaveJournal::folder();
    ASSERT_FALSE(saves.isEmpty());
    QStringList texts;
    QList<QMessageBox::StandardButtons> offered;
    KitPrompts::install({[&](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons buttons) {
                             texts << text;
                             offered << buttons;
                             return buttons.testFlag(QMessageBox::Save) ? QMessageBox::Save : QMessageBox::Ok;
                         },
                         {}, {}, {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        const QString path = place.filePath("hl.txt");
        const QString other = place.filePath("link.txt");
        const QString newCopy = place.filePath(".hl.txt.a.tmp");
        const QString oldCopy = place.filePath(".hl.txt.b.old");
        const QString record = saves + "cut.save";
        ASSERT_TRUE(TestSupport::writeFile(path, "new old text\n"));
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        ASSERT_TRUE(TestSupport::writeFile(oldCopy, "old old text\n"));
        ASSERT_TRUE(TestSupport::writeFile(newCopy, "new new text\n"));
        ASSERT_TRUE(writeRecord(record, path, newCopy, oldCopy));
        if (c.since == Since::Removed) {
            ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
        } else if (c.since == Since::Replaced) {
            const QString made = place.filePath("made.txt");
            ASSERT_TRUE(TestSupport::writeFile(made, "another file\n"));
            ASSERT_EQ(::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()), 0);
        }
        texts.clear();
        offered.clear();

        InterruptedSaves::offerAtStartUp(nullptr);
        if (c.since == Since::Nothing) {
            ASSERT_EQ(offered.size(), 1);
            EXPECT_TRUE(offered[0].testFlag(QMessageBox::Discard));
            EXPECT_TRUE(TestSupport::readFile(other) == "new new text\n");
            for (const QString& gone : {record, newCopy, oldCopy})
                EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
            continue;
        }
        ASSERT_EQ(offered.size(), 2);
        EXPECT_FALSE(offered[0].testFlag(QMessageBox::Discard));
        EXPECT_TRUE(offered[0].testFlag(QMessageBox::Save));
        for (const QString& copy : {newCopy, oldCopy})
            EXPECT_TRUE(texts[0].contains(copy)) << texts[0].toStdString();
        EXPECT_TRUE(texts[1].contains(newCopy)) << texts[1].toStdString();
        EXPECT_TRUE(TestSupport::readFile(other) == "new old text\n");
        EXPECT_EQ(QFileInfo::exists(path), c.since == Since::Replaced);
        for (const QString& kept : {record, newCopy, oldCopy})
            EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
        QFile::remove(record);
    }
    KitPrompts::install({});
}

} // namespace test_InterruptedSavesStartUpTest
