// Saving a view to a file: what a failed save must leave alone (the old file,
// the save point, the document's line ends) and what a good one does.
#include "text/widgets/tests/TextViewFixture.h"

#include "app/SuperApplication.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "widgets/MessageBar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

namespace test_TextViewSaveTest {

namespace {

std::shared_ptr<Document> documentOf(TextView* view)
{
    return Editor::documentOf(view->send(2357));
}

void putText(TextView* view, const QByteArray& text)
{
    std::shared_ptr<Document> document = documentOf(view);
    const bool readOnly = document->isReadOnly();
    document->setReadOnly(false);
    document->insertBytes(0, text.constData(), text.size());
    document->setReadOnly(readOnly);
}

bool isModified(TextView* view)
{
    return view->send(2159).toBool();
}

struct SaveFixture {
    // A plain view is built view-only, without undo, where no change would
    // ever count as one to save.
    SaveFixture() { view->setViewOnly(false); }
    StandardLayoutInstalled layout;
    TestProfile profile;
    QTemporaryDir dir;
    std::unique_ptr<TextView> view{recordingView()};
};

// Root writes into any folder, so the save runs in a child that has given up
// root first: the folder then refuses it however the test is started.
TEST(TextViewSave, FailedSaveIntoReadOnlyFolderKeepsOldFileAndSavePoint)
{
    SaveFixture f;
    const QString folder = f.dir.path() + "/locked";
    QDir().mkpath(folder);
    const QString path = folder + "/old.txt";
    ASSERT_TRUE(TestSupport::writeFile(path, "old contents\n"));
    chmod(QFile::encodeName(f.dir.path()).constData(), 0755);
    chmod(QFile::encodeName(folder).constData(), 0555);
    putText(f.view.get(), "new text\n");
    ASSERT_TRUE(isModified(f.view.get()));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(100);
        int failures = 0;
        failures += !f.view->saveToFile(path, false, true).isEmpty();
        failures += !isModified(f.view.get());
        failures += f.view->messageBar("FileErrorMessage") == nullptr;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: the child could not give up root";
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("old contents\n"));
}

// The write runs in a child whose file-size limit is smaller than the text,
// so the write fails however privileged the test runs.
TEST(TextViewSave, FailedWriteUnderFileSizeLimitKeepsOldFileSavePointAndLineEnds)
{
    SaveFixture f;
    f.profile.writeUser("user.config", R"({"text.unifyEolOnSave": true})");
    f.profile.reload();
    const QString path = f.dir.path() + "/old.txt";
    ASSERT_TRUE(TestSupport::writeFile(path, "old\n"));
    QByteArray text;
    for (int i = 0; i < 4000; ++i)
        text += "line\r\n";
    text += "last\n";
    putText(f.view.get(), text);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int failures = 0;
        // A copy and a selection never touch the document, a save keeps its save point.
        failures += !f.view->saveToFile(path, false, false).isEmpty();
        failures += documentOf(f.view.get())->textBytes(0, text.size()) != text;
        failures += !f.view->saveToFile(path, false, true).isEmpty();
        failures += !isModified(f.view.get());
        failures += f.view->messageBar("FileErrorMessage") == nullptr;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("old\n"));
}

// A blank at the end of a file's name is part of it: the copy goes there, not
// beside it.
TEST(TextViewSave, GoodSavesWriteThePathAsGivenAndOnlySaveAsSetsTheSavePoint)
{
    SaveFixture f;
    putText(f.view.get(), "alpha beta");
    const QString path = f.dir.path() + "/copy.txt ";
    EXPECT_EQ(f.view->saveToFile(path, false, false), path);
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("alpha beta"));
    EXPECT_FALSE(QFileInfo::exists(path.trimmed()));
    EXPECT_TRUE(isModified(f.view.get()));

    const QString saved = f.dir.path() + "/saved.txt";
    EXPECT_EQ(f.view->saveToFile(saved, false, true), saved);
    EXPECT_FALSE(isModified(f.view.get()));
}

TEST(TextViewSave, CancelledDialogIsSilent)
{
    SaveFixture f;
    TextView::setSaveFileAsker([](QWidget*, const QString&, const QString&, const QString&) { return QString(); });
    EXPECT_TRUE(f.view->save().isEmpty());
    EXPECT_EQ(f.view->messageBar("FileErrorMessage"), nullptr);
    TextView::setSaveFileAsker(nullptr);
}

} // namespace

} // namespace test_TextViewSaveTest
