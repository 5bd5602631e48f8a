/*
 * Saves a terminal kit's layout to a binary record, rebuilds kits from such records and compares
 * the splitter trees, docks and bars. Most tests start from buildLayout(), then pass its bytes, or
 * bytes written by hand, to restored(), which makes a new main window around them. The handwritten
 * records spell out the stream format field by field, so they have to change together with the
 * reader. Damaged or oversized records must still leave a window with at least one group.
 */
#include "app/CGlobalConfig.h"
#include "app/StateBlob.h"
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitLayoutRecord.h"
#include "kit/tests/KitFixture.h"
#include "widgets/Splitter.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSplitter>

namespace test_KitWindowStateTest {

namespace {

// Every file under the folder with its size and time, to see that a restore wrote nothing.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    // Hidden files are included, but folders are not listed, so an empty folder made by a restore
    // would go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files.append(QString("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    // QDirIterator promises no order; sorting lets two listings be compared as lists.
    files.sort();
    return files;
}

} // namespace

class KitWindowStateTest : public KitFixture {
protected:
    // The terminal kit's layout: [[one two] three] with an explorer dock on the left.
    QByteArray buildLayout()
    {
        KitWindow* kit = terminal();
        KitGroup* a = kit->activeGroup();
        open(kit, "one", a);
        // Splitting a to the right puts b beside it. Splitting a again, this time to the bottom,
        // nests a and c in a column of their own, which gives [[one two] three].
        KitGroup* b = kit->splitGroup(Tovik::Right, a, false);
        open(kit, "three", b);
        KitGroup* c = kit->splitGroup(Tovik::Bottom, a, false);
        open(kit, "two", c);
        kit->addPane("explorer", Tovik::LeftDockArea);
        kit->setBarVisible("StatusBar", false);
        return kit->saveState(false);
    }

    // A fresh terminal kit made from a record, as the next start makes it.
    KitWindow* restored(const QByteArray& record)
    {
        // This destroys the window of the previous call, so a KitWindow pointer from an earlier
        // restored() dangles from here on.
        fresh.reset(new MainWindow);
        // The unique_ptr owns the window; with delete-on-close a close would free it a second
        // time.
        fresh->setAttribute(Qt::WA_DeleteOnClose, false);
        fresh->addKit("Terminal", true, record);
        return fresh->findKit("Terminal");
    }

    // Outlives TearDown(), but as a member of the derived class it is destroyed before the
    // inherited ones such as profile.
    std::unique_ptr<MainWindow> fresh;
};

TEST_F(KitWindowStateTest, TheLayoutRoundTripsWithGroupsViewsDocksAndBars)
{
    const QByteArray record = buildLayout();
    EXPECT_EQ(treeOf(terminal()->centreSplitter()), QString("[[one two] three]"));
    KitWindow* kit = restored(record);
    EXPECT_EQ(treeOf(kit->centreSplitter()), QString("[[one two] three]"));
    EXPECT_EQ(kit->leftSplitter()->count(), 1);
    EXPECT_NE(kit->findPane("explorer"), nullptr);
    EXPECT_TRUE(kit->isHidden("StatusBar"));
    EXPECT_FALSE(kit->isHidden("MenuBar"));
    // The argument is evaluated first, so kit is saved while its window still exists; only then
    // does restored() replace that window.
    EXPECT_EQ(treeOf(restored(kit->saveState(false))->centreSplitter()), QString("[[one two] three]"));
}

TEST_F(KitWindowStateTest, SplitterRecordsAreWrittenBreadthFirst)
{
    const QByteArray record = buildLayout();
    QDataStream in(record);
    // A QDataStream does not take over the settings of another, so each nested block needs its own
    // prepare() before it is read or written.
    StateBlob::prepare(in);
    quint32 tag = 0;
    QByteArray docks, centre;
    in >> tag >> docks >> centre;
    EXPECT_EQ(tag, StateBlob::windowTag);
    QDataStream block(centre);
    StateBlob::prepare(block);
    qint8 placement = 0;
    QByteArray root, middle, column;
    // The centre block opens with the placement byte of the bottom area and three byte arrays; the
    // splitter records fill the rest up to the end.
    block >> placement >> root >> middle >> column;
    QStringList records;
    while (!block.atEnd()) {
        qint32 id = 0, count = 0;
        QByteArray state;
        block >> id >> count >> state;
        QString kinds;
        for (int i = 0; i < count; ++i) {
            qint8 kind = 0;
            block >> kind;
            kinds += QString::number(kind);
            // Only a child of kind 2 is followed by a byte array. It has to be read even though it
            // is not used, or its length would be taken for the next kind.
            if (kind == 2) {
                QByteArray group;
                block >> group;
            }
        }
        records.append(QString("%1:%2").arg(id).arg(kinds));
    }
    // The root, id 0, holds a nested splitter (1) and the group with "three" (2). The nested
    // splitter follows as id 1 with two groups, hence "22". Depth-first writing would put record 1
    // inside record 0 and break this parse.
    EXPECT_EQ(records, (QStringList{"0:12", "1:22"}));
}

TEST_F(KitWindowStateTest, StartupSessionsDecideWhatTheCentreKeeps)
{
    const QByteArray kept = buildLayout();
    globalConfig()->setValue("terminal.startupSessions", QString("NoSessions"));
    // Saved while NoSessions is set, so the record itself already lacks the groups, though its
    // docks are still there.
    const QByteArray none = terminal()->saveState(false);
    KitWindow* kit = restored(none);
    EXPECT_EQ(treeOf(kit->centreSplitter()), QString("[]")) << "one empty group";
    EXPECT_EQ(kit->groupList().size(), 1);
    EXPECT_EQ(kit->leftSplitter()->count(), 1) << "docks as saved";

    // This record was saved before the setting changed and still describes three groups; the
    // reader drops them by itself.
    kit = restored(kept);
    EXPECT_EQ(kit->groupList().size(), 1) << "the setting is read when restoring too";
    globalConfig()->setValue("terminal.startupSessions", QString("LastSessions"));
}

TEST_F(KitWindowStateTest, ASnapshotLeavesTheGroupsAndFloatingDocksGoBack)
{
    buildLayout();
    KitWindow* kit = terminal();
    auto* dock = qobject_cast<KitDock*>(kit->leftSplitter()->widget(0));
    dock->setFloating(true);
    const QByteArray snapshot = kit->saveState(true);
    EXPECT_FALSE(dock->isFloating()) << "saving docks every floating dock back";

    kit->setBarVisible("StatusBar", true);
    // Opened after the snapshot was taken. That it survives the restore shows that a snapshot
    // brings back bars and docks but does not roll back the views.
    open(kit, "four");
    ASSERT_TRUE(kit->restoreState(snapshot, true));
    EXPECT_TRUE(kit->isHidden("StatusBar"));
    EXPECT_TRUE(treeOf(kit->centreSplitter()).contains("four"));
    EXPECT_NE(kit->findPane("explorer"), nullptr);
}

TEST_F(KitWindowStateTest, RecordsWithoutTheBarBlockKeepTheBars)
{
    const QByteArray record = buildLayout();
    QByteArray older = record;
    // A ReadWrite stream starts at position 0, so the write below replaces just the four bytes of
    // the tag. The rest of the record, which was saved with the status bar hidden, stays the same,
    // yet the bar must come up visible.
    QDataStream patch(&older, QIODevice::ReadWrite);
    StateBlob::prepare(patch);
    patch << quint32(0xB9E7E621);
    KitWindow* kit = restored(older);
    EXPECT_EQ(treeOf(kit->centreSplitter()), QString("[[one two] three]"));
    EXPECT_FALSE(kit->isHidden("StatusBar"));
}

TEST_F(KitWindowStateTest, TheUntaggedFormIsReadWhole)
{
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    StateBlob::prepare(out);
    // This form has no leading tag and no nested blocks: three dock areas, each a count of 0 and
    // an empty state, are followed directly by the centre's fields.
    for (int area = 0; area < 3; ++area)
        out << qint32(0) << QByteArray();
    out << qint8(1) << QByteArray() << QByteArray() << QByteArray();
    QByteArray group;
    {
        QDataStream g(&group, QIODevice::WriteOnly);
        StateBlob::prepare(g);
        // The second number is the count of views; each view follows as a name and a byte array.
        g << qint32(0) << qint32(1) << QString("old") << QByteArray();
    }
    // One splitter record: id 0, one child, an empty state, then kind 2 with the group's bytes.
    out << qint32(0) << qint32(1) << QByteArray() << qint8(2) << group;
    KitWindow* kit = restored(record);
    EXPECT_EQ(treeOf(kit->centreSplitter()), QString("[old]"));
}

// The bottom area is where the record's placement byte says, and a byte that
// names no placement leaves it spanning the width.
TEST_F(KitWindowStateTest, TheBottomPlacementByteMovesTheAreaOrIsTheDefault)
{
    auto withPlacement = [](qint8 placement) {
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        StateBlob::prepare(out);
        for (int area = 0; area < 3; ++area)
            out << qint32(0) << QByteArray();
        out << placement << QByteArray() << QByteArray() << QByteArray();
        out << qint32(0) << qint32(1) << QByteArray() << qint8(2) << QByteArray();
        return record;
    };
    // Each case pairs the byte in the record with the flag expected from the kit. 1 and 0 are
    // taken as they are, while 7 and -1 name no placement and end up as 1.
    const struct {
        qint8 byte;
        int8_t flag;
    } cases[] = {{1, 1}, {0, 0}, {7, 1}, {-1, 1}};
    for (const auto& c : cases) {
        KitWindow* kit = restored(withPlacement(c.byte));
        EXPECT_EQ(kit->bottomAreaSpansWidth(), c.flag) << int(c.byte);
        // Spanning the width means the bottom area hangs in the root splitter; otherwise it sits
        // in the column splitter. It is the second widget in both.
        const QSplitter* holder = c.flag == 1 ? static_cast<QSplitter*>(kit->rootSplitter()) : kit->columnSplitter();
        EXPECT_EQ(holder->widget(1), kit->bottomSplitter()) << int(c.byte);
        // Hiding and showing is tried in each placement because the area has a different parent
        // splitter in each.
        kit->setDockAreaVisible(Tovik::BottomDockArea, false);
        EXPECT_FALSE(kit->isDockAreaVisible(Tovik::BottomDockArea)) << int(c.byte);
        kit->setDockAreaVisible(Tovik::BottomDockArea, true);
        EXPECT_TRUE(kit->isDockAreaVisible(Tovik::BottomDockArea)) << int(c.byte);
    }
}

// A record may ask for no more groups and views than a window can show; one
// that asks for more is damaged, however well formed.
TEST_F(KitWindowStateTest, RecordsAskingForMoreGroupsOrViewsThanAWindowShowsAreDamaged)
{
    // Builds a correct untagged record in which every group is a direct child of the root and
    // holds the same number of views, so its size is the one thing the reader can object to.
    auto untagged = [](int groups, int viewsPerGroup) {
        QByteArray group;
        {
            QDataStream g(&group, QIODevice::WriteOnly);
            StateBlob::prepare(g);
            g << qint32(0) << qint32(viewsPerGroup);
            for (int i = 0; i < viewsPerGroup; ++i)
                g << QString("v%1").arg(i) << QByteArray();
        }
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        StateBlob::prepare(out);
        for (int area = 0; area < 3; ++area)
            out << qint32(0) << QByteArray();
        out << qint8(1) << QByteArray() << QByteArray() << QByteArray();
        out << qint32(0) << qint32(groups) << QByteArray();
        for (int i = 0; i < groups; ++i)
            out << qint8(2) << group;
        return record;
    };
    // The first case stays within the limits and is built in full. The second has one group too
    // many. In the third the views are over the limit only when both groups are added up: were
    // maxViews 100, each would hold 51 and the two together 102.
    struct Case {
        int groups;
        int viewsPerGroup;
        int groupsMade;
    } cases[] = {
        {3, 2, 3},
        {KitLayoutRecord::maxGroups + 1, 1, 1},
        {2, KitLayoutRecord::maxViews / 2 + 1, 1},
    };
    for (const Case& c : cases) {
        KitWindow* kit = restored(untagged(c.groups, c.viewsPerGroup));
        EXPECT_EQ(kit->groupList().size(), c.groupsMade) << c.groups << " groups of " << c.viewsPerGroup;
        if (c.groupsMade == 1)
            EXPECT_LE(kit->findViews(QString(), false).size(), 1) << "the default layout";
    }
}

// Truncated and mutated records: the reader never crashes, never loops, never
// writes a file, and either rebuilds a layout with a group or keeps the default.
TEST_F(KitWindowStateTest, DamagedRecordsFallBackToTheDefaultLayout)
{
    const QByteArray record = buildLayout();
    const QStringList before = filesUnder(profile.profilesFolder());
    QList<QByteArray> damaged;
    // Cuts the record at about a hundred evenly spaced lengths, from empty up to just short of
    // whole. A record of 970 bytes gives 0, 10, 20 and so on up to 960; max() keeps the step above
    // zero for a short one.
    for (int length = 0; length < record.size(); length += std::max(1, record.size() / 97))
        damaged.append(record.left(length));
    // Overwrites every third byte in turn with three values. Some of these bytes may already hold
    // the value or not matter to the layout, so the loop at the end asks only for a group and not
    // for the default layout.
    for (int at = 0; at < record.size(); at += 3) {
        for (const char value : {char(0x00), char(0x7F), char(0xFF)}) {
            QByteArray mutated = record;
            mutated[at] = value;
            damaged.append(mutated);
        }
    }
    // An id never handed out, and a huge child count.
    auto withCentre = [&](const std::function<void(QDataStream&)>& write) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        StateBlob::prepare(s);
        QByteArray docks, centre, bars;
        {
            QDataStream d(&docks, QIODevice::WriteOnly);
            StateBlob::prepare(d);
            for (int area = 0; area < 3; ++area)
                d << qint32(0) << QByteArray();
        }
        {
            QDataStream c(&centre, QIODevice::WriteOnly);
            StateBlob::prepare(c);
            c << qint8(1) << QByteArray() << QByteArray() << QByteArray();
            write(c);
        }
        // Tag, docks and centre are well formed and the bar block is empty, so only what write()
        // put into the centre can be wrong.
        s << quint32(StateBlob::windowTag) << docks << centre << bars;
        return out;
    };
    // The first record claims id 5, although at that point the root, id 0, is the only splitter
    // known.
    damaged.append(withCentre([](QDataStream& c) { c << qint32(5) << qint32(1) << QByteArray() << qint8(2) << QByteArray(); }));
    // A count of 0x7FFFFFFF with a single child behind it: a reader that trusted the count would
    // allocate or loop far past the end of the data.
    damaged.append(withCentre([](QDataStream& c) { c << qint32(0) << qint32(0x7FFFFFFF) << QByteArray() << qint8(1); }));
    // The root announces splitter 1, which announces one more splitter. The third record then uses
    // id 1 again instead of the new splitter's id, so one id is described twice and the other not
    // at all.
    damaged.append(withCentre([](QDataStream& c) {
        c << qint32(0) << qint32(1) << QByteArray() << qint8(1);
        c << qint32(1) << qint32(1) << QByteArray() << qint8(1);
        c << qint32(1) << qint32(1) << QByteArray() << qint8(2) << QByteArray();
    }));

    for (const QByteArray& bytes : damaged) {
        KitWindow* kit = restored(bytes);
        EXPECT_GE(kit->groupList().size(), 1) << bytes.toHex().toStdString();
    }
    // Compares paths, sizes and times with the listing taken before the first restore.
    EXPECT_EQ(filesUnder(profile.profilesFolder()), before);
}

} // namespace test_KitWindowStateTest
