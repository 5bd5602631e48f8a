/*
 * Tests a path field: splitting off the folder of a typed path, moving the completion model to
 * that folder, and browsing. Real dialogs are never opened, as handlers installed on the class
 * answer in their place.
 */
#include "widgets/PathEdit.h"
#include "widgets/SideButton.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace test_PathEditTest {

TEST(PathEditTest, DirectoryPartOfTypedPaths)
{
    // The folder runs up to and including the last slash or backslash. A bare drive is kept whole,
    // and a name without a separator has no folder.
    struct Case {
        const char* text;
        const char* directory;
    } cases[] = {
        {"/home/user/file.txt", "/home/user/"},
        {"/home/user/", "/home/user/"},
        {"C:", "C:"},
        {"C:\\Users\\me", "C:\\Users\\"},
        {"file", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathEdit::directoryPart(c.text), QString(c.directory)) << c.text;
}

TEST(PathEditTest, CompletionFollowsTheTypedFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    PathEdit edit(true, dir.path());
    ASSERT_NE(edit.fileSystemModel(), nullptr);
    EXPECT_EQ(edit.fileSystemModel()->rootPath(), dir.path());
    const QString folder = dir.path() + "/sub/";
    edit.setText(folder);
    // The model's root is the cleaned path, without the trailing slash.
    EXPECT_EQ(edit.fileSystemModel()->rootPath(), QDir::cleanPath(folder));
    edit.setText(folder + "na");
    // A half-typed name leaves the root at its folder.
    EXPECT_EQ(edit.fileSystemModel()->rootPath(), QDir::cleanPath(folder));

    QSignalSpy clicked(&edit, &PathEdit::browseButtonClicked);
    ASSERT_NE(edit.browseButton(), nullptr);
    EXPECT_EQ(edit.browseButton()->text(), "...");
    edit.browseButton()->click();
    EXPECT_EQ(clicked.count(), 1);

    PathEdit plain(false, dir.path());
    EXPECT_EQ(plain.fileSystemModel(), nullptr);
    EXPECT_EQ(plain.browseButton(), nullptr);
    // Without a browse button no width is set aside at the side.
    EXPECT_EQ(plain.sideWidth(true), 0);
}

TEST(PathEditTest, BrowseUsesStartPathAndKeepsTextOnCancel)
{
    PathEdit edit(false, QString());
    edit.setText("  /typed/path  ");
    QString seenStart;
    QString seenCaption;
    QString answer;
    // An empty answer stands for a cancelled dialog. The lambda refers to locals of this test, so
    // it must not be called after the test ends.
    auto handler = [&](QWidget*, const QString& caption, const QString& start, const QString&) {
        seenCaption = caption;
        seenStart = start;
        return answer;
    };
    PathEdit::setOpenFileHandler(handler);
    PathEdit::setSaveFileHandler(handler);
    PathEdit::setDirectoryHandler(handler);

    edit.browseFile(QFileDialog::AcceptOpen, QString(), "*.txt");
    // With no start path given, the field's text is used, trimmed; the cancelled dialog leaves the
    // text itself untouched, spaces included.
    EXPECT_EQ(seenStart, "/typed/path");
    EXPECT_EQ(seenCaption, "Browse File");
    EXPECT_EQ(edit.text(), "  /typed/path  ");

    answer = "/chosen/file.txt";
    edit.browseFile(QFileDialog::AcceptSave, "/given", "*.txt");
    // A given start path goes before the field's text.
    EXPECT_EQ(seenStart, "/given");
    EXPECT_EQ(edit.text(), QDir::toNativeSeparators("/chosen/file.txt"));

    answer = "/chosen/dir";
    edit.browseDirectory(QString());
    EXPECT_EQ(seenCaption, "Browse Directory");
    // The field holds native separators by now, but the handler gets forward slashes.
    EXPECT_EQ(seenStart, "/chosen/file.txt");
    EXPECT_EQ(edit.text(), QDir::toNativeSeparators("/chosen/dir"));

    // The handlers are shared by the whole class, so they are reset before the captured locals go
    // away.
    PathEdit::setOpenFileHandler(nullptr);
    PathEdit::setSaveFileHandler(nullptr);
    PathEdit::setDirectoryHandler(nullptr);
}

} // namespace test_PathEditTest
