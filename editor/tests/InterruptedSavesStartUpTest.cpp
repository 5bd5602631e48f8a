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
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    const QString record = saves + "cut.save";
    ASSERT_TRUE(TestSupport::writeFile(
        record, "w\ntarget " + QFile::encodeName(path).toPercentEncoding("/") + "\ndevice " +
                    QByteArray::number(static_cast<qulonglong>(info.st_dev)) + "\ninode " +
                    QByteArray::number(static_cast<qulonglong>(info.st_ino)) + "\nnew " +
                    QFile::encodeName(newCopy).toPercentEncoding("/") + "\nold " +
                    QFile::encodeName(oldCopy).toPercentEncoding("/") + "\n"));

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

} // namespace test_InterruptedSavesStartUpTest
