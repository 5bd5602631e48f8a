/*
 * Drives a FileView over a LocalTransfer that works on real files in a temporary folder, and
 * checks the status line, columns, path history, path box, renaming, deleting and properties. A
 * typical test lays out its files, lists a folder with go(), picks rows with select(), then reads
 * the result from the status label's tooltip, the tree's model or the disk. Folder changes and
 * file operations finish through the event loop, so most checks wait for a condition, or spin for
 * a fixed time where nothing is expected to happen. Prompt and form handlers live outside the view
 * and capture locals of the test, so they have to be taken out again once it ends. Two subclasses
 * of LocalTransfer supply what a plain disk cannot: odd names in a listing, and a stat that
 * blocks.
 */
#include "filer/FileTree.h"
#include "filer/FileView.h"
#include "filer/FileViewForms.h"
#include "app/MessagePrompt.h"
#include "kit/KitPrompts.h"
#include "testing/TestSupport.h"
#include "transfer/LocalTransfer.h"
#include "transfer/RemoteFileSystemModel.h"
#include "transfer/SizeTexts.h"
#include "transfer/TreeListItem.h"
#include "widgets/FilterEdit.h"
#include "widgets/HtmlLabel.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/TreeItemDelegate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace test_FileViewTest {

// A file view on the local back end (living in the test's thread, like the
// engine's own tests) over a fresh folder.
class FileViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a folder
        // that could not be made.
        ASSERT_TRUE(dir.isValid());
        transfer = std::make_unique<LocalTransfer>(nullptr);
        // The view gets a bare pointer, so the transfer is built first and has to outlive it.
        view = std::make_unique<FileView>(transfer.get());
        view->resize(700, 400);
        TestSupport::spin(10);
    }

    void TearDown() override
    {
        // Handlers left by a test refer to its locals, which are gone by now. An empty set drops
        // them before the next test can call one.
        KitPrompts::install({});
        FileViewForms::install({});
        // The view goes before the transfer it points to, the reverse of the order in SetUp.
        view.reset();
        transfer.reset();
    }

    // A trailing slash is kept, so path("B/") has the very form currentPath() reports for a
    // folder.
    QString path(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
    // Creates missing parent folders first, so "list/one" needs no mkpath beforehand. The byte
    // count matters where a test checks size totals. A failed assertion here leaves this helper,
    // not the test that called it.
    void write(const QString& relative, int bytes)
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        ASSERT_TRUE(TestSupport::writeFile(path(relative), QByteArray(bytes, 'x')));
    }
    // Changes folder and waits for the listing.
    void go(const QString& folder, bool record = true)
    {
        // cleanPath() drops a trailing slash and one is put back, so "x/p" and "x/p/" both wait
        // for "x/p/", the form currentPath() uses.
        const QString want = QDir::cleanPath(folder) + QLatin1Char('/');
        view->cd(folder, record);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return view->currentPath() == want; })) << folder.toStdString();
        // The wait above looks at the path and not at the rows, so the loop runs a little longer
        // for whatever follows the change of path.
        TestSupport::spin(20);
    }
    // Matches the text shown in the first column and returns the row in the tree's own model, so
    // the number goes stale once the list is sorted, filtered or listed anew. Returns -1 when no
    // row shows the name.
    int rowOf(const QString& name) const
    {
        QAbstractItemModel* model = view->tree()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name)
                return row;
        }
        return -1;
    }
    // Replaces the selection with the named rows. The names are shown texts, as for rowOf(); a
    // missing one fails and ends the helper, with the names before it already selected.
    void select(const QStringList& names)
    {
        QItemSelectionModel* selection = view->tree()->selectionModel();
        selection->clearSelection();
        for (const QString& name : names) {
            const int row = rowOf(name);
            ASSERT_GE(row, 0) << name.toStdString();
            selection->select(view->tree()->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // NoUpdate moves the current row without touching the selection built so far. The last
            // name ends up current.
            selection->setCurrentIndex(view->tree()->model()->index(row, 0), QItemSelectionModel::NoUpdate);
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<LocalTransfer> transfer;
    std::unique_ptr<FileView> view;
};

TEST_F(FileViewTest, StatusCountsEntriesAndSizesOfFiles)
{
    // 1024, 2048 and 4096 bytes add up to 7168, which is the 7 KB expected below; "one" and "two"
    // together give 3 KB of it. The subfolder adds to the count of items but not to the size.
    write("list/one", 1024);
    write("list/two", 2048);
    write("list/three", 4096);
    QDir().mkpath(path("list/sub"));
    QDir().mkpath(path("dirs/a"));
    go(path("dirs"));
    EXPECT_EQ(view->statusLabel()->toolTip(), QStringLiteral("1 item")) << "folders only: no size";
    go(path("list"));
    EXPECT_EQ(view->statusLabel()->toolTip(), QStringLiteral("4 items 7 KB"));
    select({"one", "two"});
    EXPECT_EQ(view->statusLabel()->toolTip(), QStringLiteral("2/4 items 3 KB/7 KB"));
    EXPECT_EQ(view->selectedPaths(), QStringList({path("list/one"), path("list/two")}));
}

// Every column is as wide as what it shows, in the first folder listed and in
// the next, and where all columns fit the view no scroll bar shows.
TEST_F(FileViewTest, ColumnsShowTheirTextsWholeWithoutANeedlessScrollBar)
{
    // A file of one byte comes first and one of 1048576 bytes second, so widths fitted to the
    // first folder alone would not be enough for the texts of the next.
    write("first/a", 1);
    write("big/one-mb.bin", 1048576);
    QDir().mkpath(path("big/folder"));
    view->show();
    go(path("first"));
    go(path("big"));
    QHeaderView* header = view->tree()->header();
    // The widths the view chose are saved now, because resizeSections() below overwrites them to
    // measure what the contents need.
    QVector<int> shown;
    for (int column = 0; column < header->count(); ++column)
        shown.append(header->sectionSize(column));
    header->resizeSections(QHeaderView::ResizeToContents);
    int contents = 0;
    for (int column = 0; column < header->count(); ++column) {
        const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
        // Wider than the contents is fine, narrower cuts a text.
        EXPECT_GE(shown[column], header->sectionSize(column)) << title.toStdString() << " is cut";
        if (!header->isSectionHidden(column))
            contents += header->sectionSize(column);
    }
    // With contents wider than the viewport a scroll bar would be right, and the check for its
    // absence would prove nothing.
    ASSERT_LT(contents, view->tree()->viewport()->width()) << "the case needs a view that holds every column";
    // The measuring replaced the view's own widths; they are put back so that the scroll bar is
    // judged on those.
    for (int column = 0; column < header->count(); ++column)
        header->resizeSection(column, shown[column]);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !view->tree()->horizontalScrollBar()->isVisible(); }));

    // Columns left wide by the folder before are fitted again in an empty one.
    header->resizeSection(2, 2 * view->tree()->viewport()->width());
    // The bar must be seen first, or the last check would pass without any column having been
    // fitted again.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->tree()->horizontalScrollBar()->isVisible(); }, 10000));
    QDir().mkpath(path("empty"));
    go(path("empty"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !view->tree()->horizontalScrollBar()->isVisible(); }));
}

// A local back end that also lists what a hostile server may send: names
// that are not one plain name, each with a size.
class HostileListingTransfer : public LocalTransfer {
public:
    using LocalTransfer::LocalTransfer;
    // Keeps the real entries and appends four files of 1 MB each: an empty name, the two dot names
    // and one with a slash. Counting them would turn the 2 items and 3 KB of the test below into 6
    // items and over 4 MB.
    QList<FileSystemItem> list(const QString& folder, bool hidden) override
    {
        QList<FileSystemItem> items = LocalTransfer::list(folder, hidden);
        for (const char* name : {"", ".", "..", "a/b"}) {
            FileSystemItem item;
            item.setName(QString::fromLatin1(name));
            item.setType(FileSystemItem::File);
            item.setSize(1 << 20);
            items.append(item);
        }
        return items;
    }
};

TEST_F(FileViewTest, StatusCountsOnlyTheRowsItShows)
{
    // Assigning the new transfer destroys the old one, so the view that points to it has to go
    // first.
    view.reset();
    transfer = std::make_unique<HostileListingTransfer>(nullptr);
    view = std::make_unique<FileView>(transfer.get());
    write("list/one", 1024);
    write("list/two", 2048);
    go(path("list"));
    EXPECT_EQ(view->tree()->model()->rowCount(), 2);
    EXPECT_EQ(view->statusLabel()->toolTip(), QStringLiteral("2 items 3 KB"));
}

// The status line as a plain count over the whole listing and every
// selected row would show it.
QString recountedStatus(FileView& view, SuperTransfer& transfer)
{
    // Totals are taken from the source model, below the filter, so rows hidden by a filter still
    // count.
    const std::shared_ptr<RemoteFileSystemModel> source = transfer.model();
    int total = 0;
    int64_t bytes = 0;
    bool files = false;
    for (int row = 0; row < source->rowCount(); ++row) {
        const FileSystemItem item = source->fileSystemItem(source->index(row, 0));
        ++total;
        files = files || item.type() != FileSystemItem::Directory;
        // A negative size counts as zero and so cannot lower the sum.
        bytes += std::max<int64_t>(item.size(), 0);
    }
    // Selected indexes belong to the proxy. Its row numbers differ from the source's once sorted
    // or filtered, so each index is mapped back before its item is read.
    auto* proxy = static_cast<QAbstractProxyModel*>(view.tree()->model());
    int selected = 0;
    int64_t selectedBytes = 0;
    bool selectedFiles = false;
    // selectedRows(0) gives one index per selected row, however many columns or overlapping ranges
    // the selection was made of.
    for (const QModelIndex& index : view.tree()->selectionModel()->selectedRows(0)) {
        const FileSystemItem item = source->fileSystemItem(proxy->mapToSource(index));
        ++selected;
        selectedFiles = selectedFiles || item.type() != FileSystemItem::Directory;
        selectedBytes += std::max<int64_t>(item.size(), 0);
    }
    // Nine files of 1 to 9 KB and two folders give "11 items 45 KB". With just the two folders
    // selected it becomes "2/11 items 45 KB", since the selected size is shown when a file is
    // among the selected rows. There is no singular form, so this cannot be used for a listing of
    // one item.
    QString text = QStringLiteral("%1 items").arg(total);
    if (selected > 0)
        text = QStringLiteral("%1/").arg(selected) + text;
    if (files) {
        QString size = formatByteSize(static_cast<double>(bytes), true);
        if (selectedFiles)
            size = formatByteSize(static_cast<double>(selectedBytes), true) + QLatin1Char('/') + size;
        text += QLatin1Char(' ') + size;
    }
    return text;
}

TEST_F(FileViewTest, SelectionTotalsFollowEveryKindOfChange)
{
    // Each file has a size of its own, 1 to 9 KB, so taking the wrong file into the total changes
    // the sum instead of going unnoticed.
    for (int i = 1; i <= 9; ++i)
        write(QStringLiteral("list/f%1").arg(i), i * 1024);
    QDir().mkpath(path("list/dir1"));
    QDir().mkpath(path("list/dir2"));
    go(path("list"));
    QAbstractItemModel* model = view->tree()->model();
    QItemSelectionModel* selection = view->tree()->selectionModel();
    const auto rows = [&](int top, int bottom, QItemSelectionModel::SelectionFlags flags) {
        // The range spans all columns from top to bottom in the tree's model, both ends included.
        selection->select(QItemSelection(model->index(top, 0), model->index(bottom, model->columnCount() - 1)),
                          flags | QItemSelectionModel::Rows);
    };
    const auto sourceRoot = [&] { return transfer->model()->rootItem(); };
    // The order matters, as each step works on the selection the one before left. With 11 rows,
    // the first three steps leave rows 0 to 9 selected; deselecting 2 to 5 leaves 0, 1, 6, 7, 8
    // and 9; toggling 1 to 6 then leaves 0, 2 to 5 and 7 to 9. The overlapping range covers rows
    // already selected, which must not be added twice.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"select a range", [&] { rows(0, 4, QItemSelectionModel::ClearAndSelect); }},
        {"add a range", [&] { rows(7, 9, QItemSelectionModel::Select); }},
        {"add an overlapping range", [&] { rows(3, 8, QItemSelectionModel::Select); }},
        {"deselect part", [&] { rows(2, 5, QItemSelectionModel::Deselect); }},
        {"toggle across", [&] { rows(1, 6, QItemSelectionModel::Toggle); }},
        {"select all", [&] { view->tree()->selectAll(); }},
        {"filter", [&] { view->tree()->proxyModel()->setFilterText(QStringLiteral("f")); }},
        {"deselect under the filter", [&] { rows(0, 1, QItemSelectionModel::Deselect); }},
        {"filter off", [&] { view->tree()->proxyModel()->setFilterText(QString()); }},
        {"sort by size", [&] { view->tree()->header()->setSortIndicator(3, Qt::DescendingOrder); }},
        {"select after the sort", [&] { rows(0, 2, QItemSelectionModel::Select); }},
        {"rows removed under the selection", [&] { transfer->model()->removeRows(2, 3); }},
        {"rows added", [&] {
             // This row exists in the model alone, with no file behind it, so the refresh further
             // down takes it away again.
             FileSystemItem item;
             item.setName(QStringLiteral("added"));
             item.setType(FileSystemItem::File);
             item.setSize(100 * 1024);
             sourceRoot()->insertChildren(0, {RemoteFileSystemModel::makeRow(item)});
         }},
        {"select the added row too", [&] { view->tree()->selectAll(); }},
        {"listing refresh", [&] {
             view->refresh();
             // The listing streams in: its rows may be counted before the
             // last of them is shown, so the totals get their time too.
             ASSERT_TRUE(TestSupport::waitUntil([&] {
                 // The disk still holds nine files and two folders. The refresh brings back the
                 // three rows removed from the model and drops the added one, which makes 11.
                 return model->rowCount() == 11
                        && view->statusLabel()->toolTip() == recountedStatus(*view, *transfer);
             }));
         }},
        {"select after the refresh", [&] { rows(0, 5, QItemSelectionModel::ClearAndSelect); }},
        {"clear", [&] { selection->clearSelection(); }},
    };
    // The status is compared right after each step without running the event loop, so the view has
    // to update its totals at once. The refresh is the exception and does its waiting inside the
    // step.
    for (const auto& [name, step] : steps) {
        step();
        EXPECT_EQ(view->statusLabel()->toolTip().toStdString(), recountedStatus(*view, *transfer).toStdString())
            << name;
    }
}

TEST_F(FileViewTest, ChangingOneRowOfAHugeSelectionReadsOnlyThatRow)
{
    // The folder on disk stays empty. The rows go straight into the model, which spares the test
    // creating 100000 files.
    QDir().mkpath(path("huge"));
    go(path("huge"));
    QList<TreeListItem*> rows;
    for (int i = 0; i < 100000; ++i) {
        FileSystemItem item;
        item.setName(QStringLiteral("n%1").arg(i));
        item.setType(FileSystemItem::File);
        item.setSize(1);
        rows.append(RemoteFileSystemModel::makeRow(item));
    }
    transfer->model()->rootItem()->insertChildren(0, rows);
    view->tree()->selectAll();
    // arg() replaces both %1 markers that remain, so the same size stands on either side of the
    // slash.
    const QString all = QStringLiteral("100000/100000 items %1/%1").arg(formatByteSize(100000, true));
    EXPECT_EQ(view->statusLabel()->toolTip(), all);
    QAbstractItemModel* model = view->tree()->model();
    const QModelIndex row = model->index(500, 0);
    // The view counts the rows it reads for its selection totals, and the difference shows the
    // cost of the two changes without measuring time.
    const int64_t before = view->selectionRowsRead();
    view->tree()->selectionModel()->select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    view->tree()->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // One row leaves the selection and comes back, which allows one read each way. Summing the
    // selection anew would read about 200000 rows.
    EXPECT_LE(view->selectionRowsRead() - before, 2);
    EXPECT_EQ(view->statusLabel()->toolTip(), all);
}

TEST_F(FileViewTest, BackAndForwardMoveThroughTheHistoryWithoutReordering)
{
    for (const char* name : {"A", "B", "C"})
        QDir().mkpath(path(name));
    go(path("A"));
    go(path("B"));
    go(path("C"));
    // recentPaths() starts with the back end's root paths. Skipping as many entries as there are
    // roots leaves the visited folders, newest first.
    const int roots = transfer->rootPaths().size();
    EXPECT_EQ(view->recentPaths().mid(roots, 3), QStringList({path("C/"), path("B/"), path("A/")}));
    view->goBackward();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->currentPath() == path("B/"); }));
    TestSupport::spin(10);
    // The list stays C, B, A although B is now shown: a step back moves the position in the
    // history and not the entry.
    EXPECT_EQ(view->recentPaths().mid(roots, 3), QStringList({path("C/"), path("B/"), path("A/")}));
    EXPECT_TRUE(view->canGoForward());
    view->goForward();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->currentPath() == path("C/"); }));
    TestSupport::spin(10);
    // Forward from the newest entry stays put.
    EXPECT_FALSE(view->canGoForward());
    view->goForward();
    // No change is expected, so there is no condition to wait for; the spin gives a wrong move
    // time to show itself.
    TestSupport::spin(50);
    EXPECT_EQ(view->currentPath(), path("C/"));
    // Visiting B again moves it to the front.
    go(path("B"));
    EXPECT_EQ(view->recentPaths().mid(roots, 3), QStringList({path("B/"), path("C/"), path("A/")}));
}

TEST_F(FileViewTest, RefusedMoveDoesNotSwallowTheNextChange)
{
    for (const char* name : {"A", "B", "D"})
        QDir().mkpath(path(name));
    go(path("A"));
    go(path("B"));
    // A back move to a folder that has gone is refused by the back end.
    ASSERT_TRUE(QDir(path("A")).removeRecursively());
    view->goBackward();
    // The path stays at B, which leaves nothing to wait for but time.
    TestSupport::spin(30);
    EXPECT_EQ(view->currentPath(), path("B/"));
    go(path("D"));
    const int roots = transfer->rootPaths().size();
    // Had the refused step back still counted as under way, the change to D could be taken for a
    // history move and D would not come to the front.
    EXPECT_EQ(view->recentPaths().value(roots), path("D/"));
}

TEST_F(FileViewTest, PathBoxGoesToTypedPathsAndRestoresWhenLeftEmpty)
{
    QDir().mkpath(path("p/q"));
    go(path("p"));
    // The box is a local that goes away before the view does, so it is detached at the end of the
    // test.
    FilterEdit box;
    view->setFilterEdit(&box);
    EXPECT_EQ(box.text(), path("p/"));
    box.setText(path("p/q"));
    // setText() does not press Return, so the signal is sent by hand to ask for the typed folder.
    emit box.returnPressed();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->currentPath() == path("p/q/"); }));
    box.clear();
    // Leaving the box empty is no request to go anywhere: the shown folder's path comes back.
    emit box.focusChanged(false, Qt::OtherFocusReason);
    TestSupport::spin(10);
    EXPECT_EQ(box.text(), path("p/q/"));
    view->setFilterEdit(nullptr);
    EXPECT_TRUE(box.text().isEmpty()) << "detaching clears the box";
}

// Typing a path into the box offers the entries of the folder it names,
// which is listed off the GUI thread: the list comes up when they arrive,
// showing folders first, then names case ignored (whatever the disk's
// order), and completing to whole paths; a filter offers nothing.
TEST_F(FileViewTest, PathBoxCompletesTheTypedFolderAsItsListingArrives)
{
    QDir().mkpath(path("p"));
    // The folder "alps" comes first although "al10" sorts before it. "al10" precedes "al9" because
    // characters are compared, not numbers. "alpha.txt" precedes "alPine" because h comes before
    // i; with case respected the capital P would put "alPine" ahead.
    const QStringList inMenuOrder{"alps", "al10", "al9", "alpha.txt", "alPine"};
    for (const QString& name : inMenuOrder.mid(1))
        write("other/" + name, 1);
    QDir().mkpath(path("other/alps"));
    // Does not start with "al", so it must be missing from the offered list.
    write("other/beta.txt", 1);
    go(path("p"));
    FilterEdit box;
    view->setFilterEdit(&box);
    box.show();
    // A widget gets the keyboard focus while its window is active, so the window is activated
    // before setFocus().
    QApplication::setActiveWindow(&box);
    box.setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return box.hasFocus(); }));
    box.setText(path("other/"));
    // The last letters are typed as keys because QLineEdit reports an edit by the user for keys
    // but not for setText().
    QTest::keyClicks(&box, QStringLiteral("al"));
    QCompleter* completer = box.completer();
    ASSERT_TRUE(completer);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return completer->popup()->isVisible(); }, 10000));
    QStringList shown;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
        shown.append(completer->completionModel()->index(row, 0).data().toString());
    EXPECT_EQ(shown.join(' ').toStdString(), inMenuOrder.join(' ').toStdString());
    completer->setCurrentRow(0);
    // The rows show bare names, while the completion put into the box is the whole path.
    EXPECT_TRUE(completer->currentCompletion().startsWith(path("other/al"))) << completer->currentCompletion().toStdString();
    completer->popup()->hide();

    box.clear();
    QTest::keyClicks(&box, QStringLiteral("al"));
    // A list that must not appear cannot be waited for, so the listing gets a fixed time in which
    // it could have come.
    TestSupport::spin(300);
    EXPECT_FALSE(completer->popup()->isVisible());
    view->setFilterEdit(nullptr);
}

// The pane's views share one path box: whichever holds it completes the
// typed path, the view that came second as well as the first on its return.
TEST_F(FileViewTest, PathBoxCompletesForWhicheverViewHoldsIt)
{
    QDir().mkpath(path("p"));
    go(path("p"));
    // Declared before the second view and therefore destroyed after it, as the view keeps using
    // it.
    LocalTransfer secondTransfer(nullptr);
    FileView second(&secondTransfer);
    // A new view finds its way to a first folder by itself; that has to be over before it takes
    // the box.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !second.currentPath().isEmpty(); }));
    TestSupport::spin(20);
    FilterEdit box;
    box.show();
    QApplication::setActiveWindow(&box);
    box.setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return box.hasFocus(); }));
    FileView* holder = nullptr;
    const std::pair<FileView*, QString> turns[] = {{view.get(), "one"}, {&second, "two"}, {view.get(), "three"}};
    for (const auto& [next, folder] : turns) {
        SCOPED_TRACE(folder.toStdString());
        // A folder of its own for each turn: a completer left from the turn
        // before offers nothing there.
        write(folder + "/alpha.txt", 1);
        // The old holder lets go before the next one takes the box, because detaching clears the
        // text and would otherwise wipe what the new holder put there.
        if (holder)
            holder->setFilterEdit(nullptr);
        next->setFilterEdit(&box);
        holder = next;
        box.setText(path(folder + "/"));
        QTest::keyClicks(&box, QStringLiteral("al"));
        QCompleter* completer = box.completer();
        ASSERT_TRUE(completer);
        // The folder may be read after the keys came, which then found no
        // entry: the last key typed again asks anew, as a person would.
        QElapsedTimer sinceKey;
        sinceKey.start();
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            if (!completer->popup()->isVisible() && sinceKey.elapsed() > 500) {
                // Backspace and "l" leave the same text, "al", but each counts as an edit. The
                // half second between attempts keeps the retyping from disturbing a list about to
                // open.
                QTest::keyClick(&box, Qt::Key_Backspace);
                QTest::keyClicks(&box, QStringLiteral("l"));
                sinceKey.restart();
            }
            return completer->popup()->isVisible();
        }, 10000));
        ASSERT_EQ(completer->completionModel()->rowCount(), 1);
        completer->setCurrentRow(0);
        EXPECT_EQ(completer->currentCompletion(), path(folder + "/alpha.txt"));
        completer->popup()->hide();
    }
    // The box is destroyed before either view, so the last holder has to give it up here.
    holder->setFilterEdit(nullptr);
}

// Names stand after the room of their icons, where the rename editor opens:
// the editor covers the name it edits instead of standing beside it.
TEST_F(FileViewTest, RenameEditorCoversTheNameAfterItsIcon)
{
    write("icons/name.txt", 1);
    go(path("icons"));
    view->show();
    QCoreApplication::processEvents();
    FileTree* tree = view->tree();
    const int row = rowOf("name.txt");
    ASSERT_GE(row, 0);
    const QModelIndex index = tree->model()->index(row, 0);
    const QRect cell = tree->visualRect(index);
    // Painting only the name's cell leaves its layout in the row widget.
    QPixmap canvas(tree->viewport()->size());
    tree->viewport()->render(&canvas, QPoint(), QRegion(cell));
    // The label's x is relative to the row widget, so the cell's left edge is added to get its
    // place in the viewport.
    const int titleLeft = cell.left() + tree->itemDelegate()->titleLabel()->x();

    tree->setCurrentIndex(index);
    tree->edit(index);
    QCoreApplication::processEvents();
    QLineEdit* editor = tree->itemDelegate()->currentEditor();
    ASSERT_TRUE(editor);
    // Both edges are turned into screen coordinates, since the editor and the viewport each count
    // from their own corner. An editor starting right of the name would leave part of it
    // uncovered.
    EXPECT_LE(editor->mapToGlobal(QPoint(0, 0)).x(), tree->viewport()->mapToGlobal(QPoint(titleLeft, 0)).x());
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
}

TEST_F(FileViewTest, OpeningALinkToAFolderEntersItsTarget)
{
    QDir().mkpath(path("real/inside"));
    QDir().mkpath(path("here"));
    ASSERT_TRUE(QFile::link(path("real"), path("here/link")));
    go(path("here"));
    const int row = rowOf("link");
    ASSERT_GE(row, 0);
    view->openIndex(view->tree()->model()->index(row, 0), false);
    // The path shown is the target's own, "real/", and not "here/link/".
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->currentPath() == path("real/"); }));
}

TEST_F(FileViewTest, RenameAndCreateGoThroughTheBackEnd)
{
    write("ops/old.txt", 3);
    go(path("ops"));
    emit view->tree()->aboutToRename(QStringLiteral("old.txt"), QStringLiteral("old.txt"));
    // Taken literally this would move the file out of "ops" into the folder above. It and the
    // unchanged name before it must be ignored, or "old.txt" would be gone when the valid rename
    // below arrives.
    emit view->tree()->aboutToRename(QStringLiteral("old.txt"), QStringLiteral("../escaped.txt"));
    emit view->tree()->aboutToRename(QStringLiteral("old.txt"), QStringLiteral("new.txt"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(path("ops/new.txt")); }));
    EXPECT_FALSE(QFile::exists(path("escaped.txt")));

    QString typed;
    FileViewForms::Forms forms;
    // Stands in for the dialog and accepts at once. It refers to "typed", so changing that
    // variable changes the next answer without installing the forms again.
    forms.remoteFile = [&typed](QWidget*, SuperTransfer*, const FileSystemItem&, FileViewForms::Mode,
                                uint32_t*, std::function<void(const FileViewForms::Answer&)> accepted) {
        FileViewForms::Answer answer;
        answer.name = typed;
        answer.linkName = typed;
        answer.linkTarget = QStringLiteral("new.txt");
        answer.permissions = 0755;
        accepted(answer);
    };
    FileViewForms::install(forms);
    typed = QStringLiteral("made");
    view->mkDir();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo(path("ops/made")).isDir(); }));

    // "." and ".." name the folder or its parent: refused with a word, no request.
    QStringList warnings;
    // Answers with OK in place of a box and keeps the text. The handler refers to a local list, so
    // it is removed again before the test ends.
    MessagePrompt::setHandler([&warnings](const MessagePromptRequest& request) {
        warnings << request.text;
        return Tovik::OkButton;
    });
    QStringList errors;
    QObject::connect(transfer.get(), &SuperTransfer::error, view.get(),
                     [&errors](int, const QString& text) { errors << text; });
    for (const char* name : {".", ".."}) {
        typed = QString::fromLatin1(name);
        view->mkDir();
        view->mkFile();
        view->mkLink();
    }
    TestSupport::spin(50);
    MessagePrompt::setHandler(nullptr);
    // Two names tried with each of mkDir, mkFile and mkLink make six warnings. An entry in
    // "errors" would mean that a request had reached the back end after all.
    EXPECT_EQ(warnings.size(), 6);
    EXPECT_TRUE(warnings.value(0).contains(QStringLiteral("\".\"")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_FALSE(QFileInfo(path("new.txt")).exists());
}

// Answered in the program's own question box, which shows its text as it
// stands: the name must read as the name, markup and all.
TEST_F(FileViewTest, DeleteAsksWithTheNameAsTextAndHonoursNo)
{
    write("del/<b>ok", 1);
    write("del/x", 1);
    write("del/y", 1);
    go(path("del"));
    // With no askers installed the question comes up as a real QMessageBox, which is what this
    // test examines.
    KitPrompts::install({});
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    // Runs while remove() is blocked in the box's own event loop. It notes title and text, then
    // clicks whatever "answer" holds at that moment. If no box appears it records nothing, and the
    // size check after remove() fails.
    const auto answerTheBox = [&] {
        TestSupport::waitUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked.append(box->windowTitle() + "|" + box->text());
        // Read as rich text, "<b>ok" would show a bold "ok" and hide part of the name.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(answer)->click();
    };

    select({"<b>ok"});
    // Queued before remove(), because that call does not return until the box has been answered.
    QTimer::singleShot(0, view.get(), answerTheBox);
    view->remove();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0), "Remove items|Are you sure you want to delete item \"" + path("del/<b>ok") + "\"?");
    TestSupport::spin(30);
    EXPECT_TRUE(QFile::exists(path("del/<b>ok")));

    answer = QMessageBox::Yes;
    // With several rows selected the question gives their number instead of a name.
    select({"x", "y", "<b>ok"});
    QTimer::singleShot(0, view.get(), answerTheBox);
    view->remove();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.at(1), QStringLiteral("Remove items|Are you sure you want to delete 3 selected items?"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !QFile::exists(path("del/x")); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !QFile::exists(path("del/<b>ok")); }));
}

TEST_F(FileViewTest, CopyIntoItsOwnSubfolderIsLeftOut)
{
    QDir().mkpath(path("src/a/b"));
    QDir().mkpath(path("src/ab"));
    go(path("src"));
    QStringList paths = {path("src/a"), path("src/ab")};
    // The list is changed in place. "src/a" is dropped because the target "src/a/b/" lies inside
    // it; "src/ab" shares the same first letters but is a different folder and stays.
    view->checkSubfolders(paths, path("src/a/b/"));
    EXPECT_EQ(paths, QStringList({path("src/ab")}));
    auto boxes = view->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0)->detailedText(), path("src/a"));
    // The box is a child of the view and stays after the call, so the test deletes it.
    delete boxes.at(0);
    paths = QStringList{path("src/a")};
    view->checkSubfolders(paths, path("src/ab"));
    EXPECT_EQ(paths.size(), 1) << "a name that merely starts the same is no conflict";
}

// Linux lets a name hold control characters. The row names them, and every
// operation reads the real name from the item, never the shown text.
TEST_F(FileViewTest, ANameWithControlCharactersShowsThemNamedAndActsOnTheRealName)
{
    const QString lineFeed = QStringLiteral("a\nb");
    const QString tab = QStringLiteral("d\te");
    // The two sizes differ, so the copy of 3 bytes found in "got" further down must come from the
    // line feed file.
    write("ctl/" + lineFeed, 3);
    write("ctl/" + tab, 1);
    QDir().mkpath(path("got"));
    go(path("ctl"));
    ASSERT_GE(rowOf(QStringLiteral("a<LF>b")), 0);
    ASSERT_GE(rowOf(QStringLiteral("d<HT>e")), 0);
    EXPECT_EQ(rowOf(lineFeed), -1);

    select({QStringLiteral("a<LF>b")});
    EXPECT_EQ(view->selectedPaths(), QStringList({path("ctl/" + lineFeed)}));
    view->transferSelectionTo(path("got"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo(path("got/" + lineFeed)).size() == 3; }));

    // Renamed as the editor commits: the shown text left as it was is no new name.
    auto* proxy = qobject_cast<QAbstractProxyModel*>(view->tree()->model());
    ASSERT_NE(proxy, nullptr);
    // The delegate's signal carries an index of the source model, so the shown row is mapped back
    // first.
    const QModelIndex source = proxy->mapToSource(view->tree()->model()->index(rowOf(QStringLiteral("a<LF>b")), 0));
    // Treating this text as a new name would create a file really called "a<LF>b", which the
    // checks below rule out.
    emit view->tree()->itemDelegate()->commitText(proxy->sourceModel(), source, QStringLiteral("a<LF>b"));
    emit view->tree()->itemDelegate()->commitText(proxy->sourceModel(), source, QStringLiteral("c"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(path("ctl/c")); }));
    EXPECT_FALSE(QFile::exists(path("ctl/" + lineFeed)));
    EXPECT_FALSE(QFile::exists(path("ctl/a<LF>b")));

    // The delete question names it as the list does.
    QString asked;
    KitPrompts::Askers askers;
    askers.question = [&asked](QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons) {
        asked = text;
        return QMessageBox::Yes;
    };
    KitPrompts::install(askers);
    select({QStringLiteral("d<HT>e")});
    view->remove();
    // The question shows "<HT>" while the file removed is the one with the real tab in its name.
    EXPECT_EQ(asked, "Are you sure you want to delete item \"" + path("ctl/d<HT>e") + "\"?");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !QFile::exists(path("ctl/" + tab)); }));
}

// A local back end on a thread of its own whose stat, once held, waits until
// the test lets it go: an engine busy with a transfer or waiting on a server
// that stopped answering.
class HeldStatTransfer : public LocalTransfer {
public:
    using LocalTransfer::LocalTransfer;
    FileSystemItem stat(const QString& path) override
    {
        // The wait ends after ten seconds at the latest, so a test that fails before the release
        // does not hang the engine thread for good.
        if (hold.load())
            released.tryAcquire(1, 10000);
        // Set after the wait, so it stays false for as long as stat is being held.
        statDone.store(true);
        return LocalTransfer::stat(path);
    }
    // Written in one thread and read in the other, hence atomic.
    std::atomic<bool> hold{false};
    std::atomic<bool> statDone{false};
    QSemaphore released;
};

TEST_F(FileViewTest, PropertiesOfTheShownFolderNeverWaitForTheEngine)
{
    write("shown/file.txt", 3);
    QThread engine;
    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    // It is deleted through deleteLater when the engine thread finishes, so no smart pointer holds
    // it.
    auto* held = new HeldStatTransfer(nullptr);
    held->moveToThread(&engine);
    QObject::connect(&engine, &QThread::finished, held, &QObject::deleteLater);
    engine.start();
    auto heldView = std::make_unique<FileView>(held);
    heldView->cd(path("shown"), true);
    // go() works on the fixture's view, so the same wait is written out here for this one.
    const QString want = QDir::cleanPath(path("shown")) + QLatin1Char('/');
    ASSERT_TRUE(TestSupport::waitUntil([&] { return heldView->currentPath() == want; }));

    int opened = 0;
    FileSystemItem shown;
    FileViewForms::Forms forms;
    forms.remoteFile = [&](QWidget*, SuperTransfer*, const FileSystemItem& item, FileViewForms::Mode mode, uint32_t*,
                           std::function<void(const FileViewForms::Answer&)>) {
        if (mode == FileViewForms::PropertyMode) {
            ++opened;
            shown = item;
        }
    };
    FileViewForms::install(forms);
    // Held from here on and not earlier, so that the listing above could arrive unhindered.
    held->hold.store(true);
    heldView->property();
    // Back at once, with the engine still held; the form waits for its answer.
    EXPECT_FALSE(held->statDone.load());
    // A form opened already would have been filled without the answer from stat.
    EXPECT_EQ(opened, 0);
    // One permit lets one waiting stat through; its answer then opens the form back in the test's
    // thread.
    held->released.release();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return opened == 1; }));
    EXPECT_EQ(shown.name(), QStringLiteral("shown"));
    EXPECT_EQ(shown.type(), FileSystemItem::Directory);

    // The view goes while its transfer still exists, as the transfer is deleted once the thread
    // finishes. wait() then keeps the QThread object from being destroyed while its thread still
    // runs, which Qt treats as fatal.
    heldView.reset();
    engine.quit();
    engine.wait();
}

} // namespace test_FileViewTest

