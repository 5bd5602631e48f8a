/*
 * Opens the dialog on a temporary folder and checks that it accepts choices a plain QFileDialog
 * would refuse: a file together with a folder in Directory mode, and a missing file in
 * ExistingFile mode. The dialog deletes itself on closing, so each test holds it in a QPointer and
 * waits for that to turn null before the folder is removed.
 */
#include "widgets/FileDialog.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileSystemModel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace test_FileDialogTest {

namespace {
// Finds the button by its label, which QFileDialog words differently by mode, "Open" or "Choose".
// Returns the first match among the children, or null, and relies on English labels.
QPushButton* acceptButton(QFileDialog* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        const QString text = button->text().toLower();
        if (text.contains("open") || text.contains("choose"))
            return button;
    }
    return nullptr;
}
} // namespace

TEST(FileDialogTest, DirectoryModeAcceptsFilesAndFoldersTogether)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder"));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() + "/file.txt", "x"));

    QPointer<FileDialog> dialog = new FileDialog(QFileDialog::Directory);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    // The platform's own dialog would have no Qt widgets for the test to find and click.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    dialog->setDirectory(dir.path());
    dialog->open();

    QPushButton* open = acceptButton(dialog);
    ASSERT_NE(open, nullptr);
    // Nothing the dialog does can grey the accept button out.
    open->setEnabled(false);
    EXPECT_TRUE(open->isEnabled());

    // Picked as a person does: a click on the file and a Ctrl+click on the
    // folder in the view shown, whichever of the two that is.
    auto* list = dialog->findChild<QListView*>("listView");
    // These are the object names QFileDialog gives its two views; both exist, but only one is
    // shown at a time.
    auto* tree = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(tree, nullptr);
    QAbstractItemView* view = tree->isVisible() ? static_cast<QAbstractItemView*>(tree) : list;
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The file system model reads folders in the background, so the rows turn up some time after
    // the dialog opens.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->model()->rowCount(view->rootIndex()) == 2; }));
    // Looks rows up by name, so the test does not depend on the sort order. Two rows are enough
    // after the wait above; a name not found gives an invalid index.
    const auto rowNamed = [&](const QString& name) {
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            if (index.data().toString() == name)
                return index;
        }
        return QModelIndex();
    };
    const QModelIndex file = rowNamed(QStringLiteral("file.txt"));
    const QModelIndex folder = rowNamed(QStringLiteral("folder"));
    ASSERT_TRUE(file.isValid() && folder.isValid());
    EXPECT_TRUE(view->model()->flags(file) & Qt::ItemIsEnabled);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(file).center());
    // With Ctrl held, the click adds the folder to the selection and does not replace the file.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(folder).center());

    QSignalSpy accepted(dialog.data(), &QDialog::accepted);
    QStringList chosen;
    // The choice is read while the signal is being delivered, when the dialog surely still exists.
    QObject::connect(dialog.data(), &QDialog::accepted, [&] { chosen = dialog->selectedFiles(); });
    open->click();
    EXPECT_EQ(accepted.count(), 1);
    // The order of the selected files is not part of the check, so they are sorted: "file.txt"
    // comes before "folder".
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({dir.path() + "/file.txt", dir.path() + "/folder"}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog.isNull(); }));
}

TEST(FileDialogTest, OtherModesAcceptWithoutChecks)
{
    QTemporaryDir dir;
    QPointer<FileDialog> dialog = new FileDialog(QFileDialog::ExistingFile);
    dialog->setDirectory(dir.path());
    dialog->open();
    // A file that does not exist would make QFileDialog refuse.
    dialog->selectFile(dir.path() + "/missing.txt");
    QSignalSpy accepted(dialog.data(), &QDialog::accepted);
    // Accepting must succeed at the first call, with no warning that would keep the dialog open.
    dialog->accept();
    EXPECT_EQ(accepted.count(), 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog.isNull(); }));
}

} // namespace test_FileDialogTest
