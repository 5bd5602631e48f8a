/*
 * Checks the order a sorting proxy gives to rows of a remote listing, and that sorting by type
 * looks texts up once per kind of name instead of once per comparison. Rows are built from made-up
 * entries and set as children of the model's root item; the proxy sits on top and its rows are
 * read back by name. Once a sort column is set, replacing the children makes the proxy sort again
 * without another call, and several tests rely on that. Column 0 sorts by name, 1 by modified
 * time, 2 by type text and 3 by size. The last test looks at the local file model instead and how
 * it names its paths.
 */
#include "filer/FileSystemModel.h"
#include "filer/FileSystemSortFilterProxyModel.h"
#include "filer/FileTypeTexts.h"
#include "testing/TestSupport.h"
#include "transfer/FileSystemItem.h"
#include "transfer/RemoteFileSystemModel.h"
#include "transfer/TreeListItem.h"

#include <gtest/gtest.h>

#include <QDir>

namespace test_FileSystemSortFilterProxyModelTest {

// A size or time of -1 stands for unknown. The location is the same for each entry, so it plays no
// part in the order.
FileSystemItem entry(const QString& name, int type, int64_t size, int64_t modified)
{
    FileSystemItem item;
    item.setName(name);
    item.setType(type);
    item.setSize(size);
    item.setModifiedTime(modified);
    item.setLocation(QStringLiteral("/x/"));
    return item;
}

// A new proxy for each call keeps one sort from influencing the next, for instance through the
// order that equal rows were left in. Names are read from column 0 whichever column was sorted.
QStringList sortedNames(RemoteFileSystemModel& model, int column, Qt::SortOrder order)
{
    FileSystemSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(column, order);
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row)
        names.append(proxy.index(row, 0).data().toString());
    return names;
}

TEST(FileSystemSortFilterProxyModel, FoldersFirstThenTheColumnsAttribute)
{
    RemoteFileSystemModel model;
    model.rootItem()->setChildren({
        RemoteFileSystemModel::makeRow(entry("b", FileSystemItem::File, 10, 2000)),
        RemoteFileSystemModel::makeRow(entry("A", FileSystemItem::File, -1, -1)),
        RemoteFileSystemModel::makeRow(entry("z", FileSystemItem::Directory, 4096, 1000)),
        RemoteFileSystemModel::makeRow(entry("c", FileSystemItem::DirectoryLink, 3, 3000)),
    });
    // Only z counts as a folder: the directory link c is placed among the files. By size, z leads
    // despite its 4096, then come A with -1, c with 3 and b with 10. By time the unknown A moves
    // to the end, after 2000 and 3000. Descending turns the whole order round, so the folder comes
    // last. By type, b and A are both plain files and stay in the order of the listing.
    struct Case {
        int column;
        Qt::SortOrder order;
        QStringList names;
    } cases[] = {
        {0, Qt::AscendingOrder, {"z", "A", "b", "c"}},
        // Unknown sizes first, unknown times last.
        {3, Qt::AscendingOrder, {"z", "A", "c", "b"}},
        {1, Qt::AscendingOrder, {"z", "b", "c", "A"}},
        {0, Qt::DescendingOrder, {"c", "b", "A", "z"}},
        // By type text; equal types keep their order.
        {2, Qt::AscendingOrder, {"z", "c", "b", "A"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sortedNames(model, c.column, c.order), c.names) << c.column;
}

// A sort by type looks each kind of name up once, and every entry still
// gets the text its own look-up gives: names the MIME database knows as a
// whole keep theirs.
TEST(FileSystemSortFilterProxyModel, TypeTextsAreLookedUpOncePerKindOfName)
{
    struct Case {
        const char* name;
        int type;
        int32_t permissions;
    } cases[] = {
        {"a.txt", FileSystemItem::File, 0644},      {"CMakeLists.txt", FileSystemItem::File, 0644},
        {"b.TXT", FileSystemItem::File, 0644},      {"x.tar.gz", FileSystemItem::File, 0644},
        {"y.gz", FileSystemItem::File, 0644},       {"libz.so.1.2", FileSystemItem::File, 0755},
        {"Makefile", FileSystemItem::File, 0644},   {"makefile", FileSystemItem::File, 0644},
        {"run", FileSystemItem::File, 0755},        {"notes", FileSystemItem::File, 0644},
        {"core", FileSystemItem::File, 0644},       {"old.c~", FileSystemItem::File, 0644},
        {"main.c", FileSystemItem::File, 0644},     {"main.C", FileSystemItem::File, 0644},
        {"data.xyz123", FileSystemItem::File, 0644}, {".bashrc", FileSystemItem::File, 0644},
        {"dir.txt", FileSystemItem::Directory, 0755}, {"link", FileSystemItem::FileLink, 0777},
    };
    // One object serves the whole list, so texts kept for earlier names are on offer for later
    // ones. That is what makes pairs such as a.txt and CMakeLists.txt, x.tar.gz and y.gz, or
    // main.c and main.C telling: a text kept under too coarse a key would be handed to the wrong
    // name. The directory dir.txt must likewise not get the text of a .txt file.
    FileTypeTexts texts;
    for (const Case& c : cases) {
        FileSystemItem item = entry(QString::fromLatin1(c.name), c.type, 1, 1);
        item.setPermissions(c.permissions);
        EXPECT_EQ(texts.typeText(item), item.typeText()) << c.name;
    }

    RemoteFileSystemModel model;
    QList<TreeListItem*> rows;
    for (int i = 0; i < 3000; ++i) {
        static const char* const suffixes[] = {".txt", ".c", ".tar.gz"};
        // The suffix follows the row number modulo 3, so the rows start f0.txt, f1.c, f2.tar.gz,
        // f3.txt and hold three kinds in all.
        rows.append(RemoteFileSystemModel::makeRow(
            entry(QStringLiteral("f%1%2").arg(i).arg(QLatin1String(suffixes[i % 3])), FileSystemItem::File, 1, 1)));
    }
    model.rootItem()->setChildren(rows);
    FileSystemSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(proxy.typeLookups(), 3);
    // The C sources have the type text that sorts first, and f1.c is the first of them in the
    // listing. It leads only because rows of equal type keep their order.
    EXPECT_EQ(proxy.index(0, 0).data().toString(), QStringLiteral("f1.c"));
}

// A view sorted by type re-sorts by itself whenever the back end lists the
// folder again; that sort must take the texts per kind as well, or each
// comparison looks a MIME type up and a big folder freezes the program.
TEST(FileSystemSortFilterProxyModel, ReSortsAfterARelistingLookUpOncePerKindOfName)
{
    const auto listing = [](int count, const QStringList& suffixes) {
        QList<TreeListItem*> rows;
        for (int i = 0; i < count; ++i)
            rows.append(RemoteFileSystemModel::makeRow(
                entry(QStringLiteral("f%1%2").arg(i).arg(suffixes[i % suffixes.size()]), FileSystemItem::File, 1, 1)));
        return rows;
    };
    RemoteFileSystemModel model;
    model.rootItem()->setChildren(listing(300, {".txt", ".c"}));
    FileSystemSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(2, Qt::AscendingOrder);
    ASSERT_EQ(proxy.typeLookups(), 2);

    // A re-listing with one new kind, then one with a file of yet another kind.
    model.rootItem()->setChildren(listing(3000, {".txt", ".c", ".h"}));
    EXPECT_EQ(proxy.typeLookups(), 3);
    FileSystemItem renamed = entry(QStringLiteral("f0.py"), FileSystemItem::File, 1, 1);
    model.rootItem()->setChildren(listing(3000, {".txt", ".c", ".h"}) << RemoteFileSystemModel::makeRow(renamed));
    EXPECT_EQ(proxy.typeLookups(), 4);

    ASSERT_EQ(proxy.rowCount(), 3001);
    QString previous;
    // Samples every 250th row, from 0 to 3000. The text comes from each entry itself and not from
    // the proxy's kept texts, so a wrong kept text would show up as a break in the order. The
    // empty first value compares as no greater than whatever follows it.
    for (int row = 0; row < proxy.rowCount(); row += 250) {
        const QModelIndex source = proxy.mapToSource(proxy.index(row, 0));
        const QString text = model.fileSystemItem(source).typeText();
        EXPECT_LE(previous.compare(text, Qt::CaseInsensitive), 0) << row;
        previous = text;
    }
}

// The keys a sort reads once a row must not outlive the rows: a
// re-listing, a changed entry and a sort by another column each sort by
// what the entries hold now.
TEST(FileSystemSortFilterProxyModel, SortKeysFollowChangedRows)
{
    // The position in the list gives the name and the time, the value gives the size: {3, 1, 2}
    // makes f0 of size 3 and time 0, f1 of size 1 and time 10, f2 of size 2 and time 20.
    const auto listing = [](const QList<int64_t>& sizes) {
        QList<TreeListItem*> rows;
        for (int i = 0; i < sizes.size(); ++i)
            rows.append(RemoteFileSystemModel::makeRow(
                entry(QStringLiteral("f%1").arg(i), FileSystemItem::File, sizes[i], 10 * i)));
        return rows;
    };
    const auto shown = [](const FileSystemSortFilterProxyModel& proxy) {
        QStringList names;
        for (int row = 0; row < proxy.rowCount(); ++row)
            names.append(proxy.index(row, 0).data().toString());
        return names;
    };
    RemoteFileSystemModel model;
    model.rootItem()->setChildren(listing({3, 1, 2}));
    FileSystemSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(3, Qt::AscendingOrder);
    EXPECT_EQ(shown(proxy), QStringList({"f1", "f2", "f0"}));

    // The same names come back with other sizes and no sort call follows. Keys kept from the old
    // rows would still give f1, f2, f0.
    model.rootItem()->setChildren(listing({1, 3, 2}));
    EXPECT_EQ(shown(proxy), QStringList({"f0", "f2", "f1"}));

    // Replaces the entry of f0 as a whole, now with size 9 and time 15. Sizes are then 9, 3, 2,
    // which descending gives f0, f1, f2; times are 15, 10, 20, which ascending gives f1, f0, f2.
    // The old time 0 would have put f0 first in the second sort.
    model.rootItem()->child(0)->setData(QVariant::fromValue(entry(QStringLiteral("f0"), FileSystemItem::File, 9, 15)),
                                        Qt::UserRole, 0);
    proxy.sort(3, Qt::DescendingOrder);
    EXPECT_EQ(shown(proxy), QStringList({"f0", "f1", "f2"}));

    proxy.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(shown(proxy), QStringList({"f1", "f0", "f2"}));
}

TEST(FileSystemSortFilterProxyModel, NamesEqualButForCaseKeepTheirOrder)
{
    // Both orders are tried because a comparison that used case to break the tie would still pass
    // one of them.
    for (const QStringList& order : {QStringList{"Readme", "readme"}, QStringList{"readme", "Readme"}}) {
        RemoteFileSystemModel model;
        model.rootItem()->setChildren({
            RemoteFileSystemModel::makeRow(entry(order[0], FileSystemItem::File, 1, 1)),
            RemoteFileSystemModel::makeRow(entry(order[1], FileSystemItem::File, 1, 1)),
        });
        EXPECT_EQ(sortedNames(model, 0, Qt::AscendingOrder), order);
    }
}

TEST(FileSystemModel, FirstColumnShowsNativePathsWithoutTrailingSeparator)
{
    FileSystemModel model;
    const QModelIndex root = model.setRootPath(QStringLiteral("/"));
    const QModelIndex rootIndex = model.index(QStringLiteral("/"));
    EXPECT_EQ(rootIndex.data().toString(), QStringLiteral("/")) << "the root keeps its name";
    const QModelIndex tmp = model.index(QDir::tempPath());
    // The first column has to hold the full path in the platform's notation, not just its last
    // part.
    EXPECT_EQ(tmp.data().toString(), QDir::toNativeSeparators(QDir::tempPath()));
    (void)root;
}

} // namespace test_FileSystemSortFilterProxyModelTest
