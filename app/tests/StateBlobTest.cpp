/*
 * Checks how window records, histories, menus and tool bars are read from files, and what happens
 * when those files are old, damaged or absent. The record tests work on byte arrays in memory,
 * while the kit tests go through a TestProfile, which must exist before a kit reads or writes. A
 * history round trip writes with one kit and reads with a second, so nothing can pass through
 * shared memory. Damaged blobs are made by changing or cutting a good encoding, which leaves one
 * defect in each.
 */
#include "app/CKitConfig.h"
#include "app/ReopenHistory.h"
#include "app/StateBlob.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDataStream>

namespace test_StateBlobTest {

namespace {

// The two records differ in their focus flag, so swapped or dropped flags show up. The second has
// an empty state, which must survive as an ordinary value.
QList<ReopenRecord> sampleRecords()
{
    return {{"geometry-a", "state-a", false}, {"geometry-b", QByteArray(), true}};
}

// The test paths use this kit name in lower case, "terminal/". loadData() succeeds, so it can't be
// the reason when a load reports false.
class TestKitConfig : public CKitConfig {
public:
    const char* kitName() const override { return "Terminal"; }
    bool loadData() override { return true; }
};

} // namespace

TEST(ReopenHistory, RoundTrips)
{
    const QByteArray bytes = ReopenHistory::encode(sampleRecords());
    uint32_t tag = 0;
    QList<ReopenRecord> records;
    ASSERT_TRUE(ReopenHistory::decode(bytes, &tag, &records));
    EXPECT_EQ(tag, StateBlob::windowTag);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].geometry, QByteArray("geometry-a"));
    EXPECT_EQ(records[0].state, QByteArray("state-a"));
    EXPECT_FALSE(records[0].focusMode);
    EXPECT_TRUE(records[1].focusMode);
}

TEST(ReopenHistory, OlderVersionHasNoFocusModeFlags)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    StateBlob::prepare(stream);
    // Writes tag, record count, geometry and state, and then ends with no flags. The tag still
    // selects a readable layout, decode() hands it back as it was read, and the missing flag
    // becomes false.
    stream << quint32(0xB9E7E621) << qint32(1) << QByteArray("g") << QByteArray("s");
    uint32_t tag = 0;
    QList<ReopenRecord> records;
    ASSERT_TRUE(ReopenHistory::decode(bytes, &tag, &records));
    EXPECT_EQ(tag, 0xB9E7E621u);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].state, QByteArray("s"));
    EXPECT_FALSE(records[0].focusMode);
}

TEST(ReopenHistory, RejectsDamagedBlobsWhole)
{
    const QByteArray good = ReopenHistory::encode(sampleRecords());
    QByteArray foreign = good;
    foreign[0] = 0x12;
    QByteArray hugeCount = good;
    // The tag fills bytes 0 to 3 and the count bytes 4 to 7, high byte first. With 0x7F in byte 4
    // the count of 2 becomes 0x7F000002, or 2130706434, far more records than there are bytes.
    // With 0x80 the sign bit is set and the count is negative.
    hugeCount[4] = char(0x7F);
    QByteArray negativeCount = good;
    negativeCount[4] = char(0x80);

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"only a tag", good.left(4)},
        {"truncated in a record", good.left(good.size() - 3)},
        {"foreign tag", foreign},
        {"count beyond the file", hugeCount},
        {"negative count", negativeCount},
    };
    for (const Case& c : cases) {
        uint32_t tag = 0;
        // The list starts with one record so that a failed decode can be seen to leave the
        // caller's list as it was, with no half-read records added.
        QList<ReopenRecord> records{{"untouched", {}, false}};
        EXPECT_FALSE(ReopenHistory::decode(c.bytes, &tag, &records)) << c.what;
        EXPECT_EQ(records.size(), 1) << c.what;
    }
}

// Adding a URL that is already listed moves it to the front with its new values instead of storing
// it twice, and an empty URL is ignored. The four adds therefore leave "/a" with tab 2, then "/b".
TEST(HistoryList, AddsMostRecentFirstWithinItsLimit)
{
    HistoryList list;
    list.add("/a", {{"tab", 1}});
    list.add("/b", {});
    list.add("", {});
    list.add("/a", {{"tab", 2}});
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.items()[0].value("url").toByteArray(), QByteArray("/a"));
    EXPECT_EQ(list.items()[0].value("tab"), QVariant(2));

    // Once full, the oldest entry makes room for the newest.
    list.setLimit(2);
    list.add("/c", {});
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.items()[0].value("url").toByteArray(), QByteArray("/c"));
    EXPECT_EQ(list.items()[1].value("url").toByteArray(), QByteArray("/a"));
    list.add("/b", {});
    EXPECT_EQ(list.items()[0].value("url").toByteArray(), QByteArray("/b"));
    EXPECT_EQ(list.items()[1].value("url").toByteArray(), QByteArray("/c"));
    // A negative limit reads back as INT_MAX, so the list is in effect unbounded.
    list.setLimit(-1);
    EXPECT_EQ(list.limit(), INT_MAX);
}

TEST(KitHistory, WritesAndReadsItsReopenFile)
{
    TestProfile profile;
    {
        TestKitConfig kit;
        kit.history("recent").add("/x", {{"tab", 3}});
        kit.history("recent").setLimit(5);
        kit.history("find").setData(QStringList{"needle", "pin"});
        ASSERT_TRUE(kit.writeHistory());
    }
    TestKitConfig kit;
    ASSERT_TRUE(kit.readHistory());
    EXPECT_EQ(kit.recentUrls(), QStringList{"/x"});
    // The file's own limit for "recent" is not kept.
    EXPECT_EQ(kit.history("recent").limit(), 999);
    EXPECT_EQ(kit.history("find").data().toStringList(), (QStringList{"needle", "pin"}));
}

TEST(KitHistory, DropsForeignAndDamagedFiles)
{
    TestProfile profile;
    {
        TestKitConfig kit;
        kit.history("recent").add("/x", {});
        kit.history("where").add("/y", {});
        ASSERT_TRUE(kit.writeHistory());
    }
    const QString path = "terminal/reopen.history";
    const QByteArray good = profile.readUser(path);

    // Cutting six bytes damages only the end, yet "recent", which comes before it, isn't kept
    // either: the file is taken whole or not at all. readHistory() still returns true, so its
    // result doesn't tell whether the content was used.
    profile.writeUser(path, good.left(good.size() - 6));
    TestKitConfig truncated;
    EXPECT_TRUE(truncated.readHistory());
    EXPECT_TRUE(truncated.recentUrls().isEmpty());
    EXPECT_EQ(truncated.histories().size(), 1u);

    QByteArray foreign = good;
    foreign[3] = 0x22;
    profile.writeUser(path, foreign);
    TestKitConfig other;
    EXPECT_TRUE(other.readHistory());
    // The count is taken before history() is called on this kit. One history is present rather
    // than the two that were written, so none was added from the file.
    EXPECT_EQ(other.histories().size(), 1u);
    EXPECT_EQ(other.history("recent").limit(), 999);
}

TEST(KitHistory, DropsFilesWhoseValuesNestTooDeep)
{
    TestProfile profile;
    const QString path = "terminal/reopen.history";
    // A history's value as lists in lists, depth levels deep.
    auto fileNesting = [](int depth) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        StateBlob::prepare(stream);
        stream << quint32(StateBlob::historyTag) << qint32(1) << QByteArray("find");
        for (int i = 0; i < depth; ++i)
            stream << quint32(QMetaType::QVariantList) << qint8(0) << qint32(1);
        stream << QVariant(QStringLiteral("needle")) << qint32(0) << qint32(10);
        return bytes;
    };
    struct Case {
        int depth;
        // Three levels are kept and 100 are refused. At 50000 levels, a reader that recursed
        // without a bound could exhaust the stack before it reached the string. Refusing a file
        // doesn't make readHistory() return false.
        bool kept;
    } cases[] = {{3, true}, {100, false}, {50000, false}};
    for (const Case& c : cases) {
        profile.writeUser(path, fileNesting(c.depth));
        TestKitConfig kit;
        EXPECT_TRUE(kit.readHistory()) << c.depth;
        EXPECT_EQ(kit.histories().count("find"), c.kept ? 1u : 0u) << c.depth;
    }

    // What a history keeps, a few levels deep, comes back as it was.
    const QVariant nested = QVariantList{QVariantMap{{"texts", QStringList{"a", "b"}}, {"bytes", QByteArray("bin")}},
                                         QVariant(), 7, 2.5, true};
    {
        TestKitConfig kit;
        kit.history("find").setData(nested);
        kit.history("recent").add("/x", {{"tab", 3}, {"data", QByteArray("state")}});
        ASSERT_TRUE(kit.writeHistory());
    }
    TestKitConfig kit;
    ASSERT_TRUE(kit.readHistory());
    EXPECT_EQ(kit.history("find").data(), nested);
    ASSERT_EQ(kit.history("recent").count(), 1);
    EXPECT_EQ(kit.history("recent").items().first().value("data").toByteArray(), QByteArray("state"));
}

TEST(KitConfig, ReadsMenusAndToolBars)
{
    TestProfile profile;
    // The 42 is no object and is skipped, so five entries give four children. The "Recent" menu
    // has no actions but still becomes a container.
    profile.writeShipped("terminal/configs/menu.config", R"({
        "MainMenu": [
            { "Action": "newWindow" },
            { "Separator": true },
            { "Menu": "Recent", "Actions": [] },
            { "Menu": "View", "Actions": [ { "Action": "zoomIn" } ] },
            42
        ]
    })");
    profile.writeShipped("terminal/configs/toolbar.config", R"({
        "Main": [
            { "Action": "a", "Popup": "More" },
            { "Action": "b", "Menu": "Recent" },
            { "Action": "c" },
            { "Action": "d", "Popup": "More", "Columns": 20, "Style": "TextUnderIcon" },
            { "Action": "e", "Style": "Sideways" },
            { "Separator": "group" },
            { "Separator": true },
            { "ToolBar": "More" },
            { "Spacer": 1 }, { "AddressBar": 1 }, { "FilterEdit": 1 }, { "Label": "Hosts" }
        ]
    })");
    profile.writeShipped("terminal/configs/statusbar.config", R"([ { "type": "label" } ])");
    TestKitConfig kit;
    // No history file yet: the load says so, but menus and tool bars are read.
    EXPECT_FALSE(kit.load());

    const ActionTree* menu = kit.menus().findChild("MainMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->children.size(), 4u);
    EXPECT_EQ(menu->children[0].item.kind(), ActionItem::Action);
    EXPECT_EQ(menu->children[1].item.kind(), ActionItem::Separator);
    EXPECT_EQ(menu->children[2].item.kind(), ActionItem::Container);
    EXPECT_TRUE(menu->children[2].children.empty());
    ASSERT_EQ(menu->children[3].children.size(), 1u);
    EXPECT_EQ(menu->children[3].children[0].item.name, QByteArray("zoomIn"));

    const ActionTree* bar = kit.toolBars().findChild("Main");
    ASSERT_NE(bar, nullptr);
    const auto& items = bar->children;
    ASSERT_EQ(items.size(), 12u);
    // One row for each entry of the bar, in file order. The target comes from "Popup" or "Menu",
    // and the menu field tells which of the two it was.
    struct Expect {
        ActionItem::Kind kind;
        const char* name;
        const char* target;
        bool menu;
        int columns;
        int style;
    };
    // A popup has 3 columns unless told otherwise, and the 20 asked for by "d" comes out as 4. An
    // action without a popup has 1, and the other kinds have 0. "TextUnderIcon" gives 3, the value
    // of Qt::ToolButtonTextUnderIcon, while the unknown "Sideways" falls back to 0. A separator
    // takes its name from a string value only, so true leaves it empty.
    const Expect expected[] = {
        {ActionItem::Action, "a", "More", false, 3, 0},
        {ActionItem::Action, "b", "Recent", true, 1, 0},
        {ActionItem::Action, "c", "", false, 1, 0},
        {ActionItem::Action, "d", "More", false, 4, 3},
        {ActionItem::Action, "e", "", false, 1, 0},
        {ActionItem::Separator, "group", "", false, 0, 0},
        {ActionItem::Separator, "", "", false, 0, 0},
        {ActionItem::Container, "More", "", false, 0, 0},
        {ActionItem::Spacer, "", "", false, 0, 0},
        {ActionItem::AddressBar, "", "", false, 0, 0},
        {ActionItem::FilterEdit, "", "", false, 0, 0},
        {ActionItem::Label, "Hosts", "", false, 0, 0},
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const ActionItem& item = items[i].item;
        EXPECT_EQ(item.kind(), expected[i].kind) << i;
        EXPECT_EQ(item.name, QByteArray(expected[i].name)) << i;
        EXPECT_EQ(item.target, QByteArray(expected[i].target)) << i;
        EXPECT_EQ(item.targetIsMenu(), expected[i].menu) << i;
        EXPECT_EQ(item.columns(), expected[i].columns) << i;
        EXPECT_EQ(item.toolButtonStyle(), expected[i].style) << i;
    }

    EXPECT_EQ(kit.statusBarConfig().toList().size(), 1);
    // The file is replaced without another load(), and the next call already sees two entries:
    // statusBarConfig() doesn't answer from what load() read.
    profile.writeShipped("terminal/configs/statusbar.config", R"([ {}, {} ])");
    EXPECT_EQ(kit.statusBarConfig().toList().size(), 2);
}

TEST(KitConfig, MissingMenuFileKeepsTheTree)
{
    TestProfile profile;
    TestKitConfig kit;
    // A missing file is reported through the result, and the tree stays as it was, here empty.
    EXPECT_FALSE(kit.loadMenuConfig());
    EXPECT_TRUE(kit.menus().children.empty());
}

} // namespace test_StateBlobTest
