/*
 * Checks the store's list of sessions: finding, changing, grouping, copying and removing them, and
 * what is derived from the list, such as menu actions and recent entries. Most tests append
 * sessions in memory and then call one operation. Appending and duplicating leave the file alone,
 * while setting a value, renaming a group and a successful import write it, so several tests look
 * at the file as well as at the list. The hooks for view labels and importers are set on the class
 * rather than on one store.
 */
#include "StoreFixture.h"

#include "session/SessionFields.h"
#include "session/SessionList.h"

#include <QAction>
#include <QUuid>

#include <algorithm>

namespace test_SessionListTest {

namespace {

using SessionListTest = StoreFixture;

// A missing session gives a text of its own, so a failed lookup shows up as a readable difference
// instead of a null access.
QString labelOf(const Json::Value* session)
{
    return session ? SessionFields::text(*session, "session.label") : QString("<none>");
}

TEST_F(SessionListTest, DuplicateUuidsActOnTheFirstOnly)
{
    CTerminalConfig& store = loadStore();
    EXPECT_FALSE(store.findSession("u1"));
    // A session without a uuid could not be found again, so saving it is refused.
    EXPECT_FALSE(store.saveSession(session("", "no uuid")));

    store.appendSession(session("u1", "first"));
    store.appendSession(session("u1", "second"));
    EXPECT_EQ(labelOf(store.findSession("u1")), "first");
    EXPECT_FALSE(store.findSession(""));

    ASSERT_TRUE(store.replaceSession("u1", session("u1", "replaced")));
    // The replacement took the place of the first entry; the second one with the same uuid keeps
    // its position and its label.
    EXPECT_EQ(labelOf(&store.userSessions()->at(1)), "second");
    ASSERT_TRUE(store.removeSession("u1"));
    // With the first entry gone, the same uuid now leads to the second. Removing took away one
    // entry, not all that share the uuid.
    EXPECT_EQ(labelOf(store.findSession("u1")), "second");
    EXPECT_FALSE(store.removeSession("missing"));
}

TEST_F(SessionListTest, SetSessionValueWritesOnlyChanges)
{
    writeSessions("[{\"session.uuid\": \"u1\", \"window.rows\": 30}]");
    CTerminalConfig& store = loadStore();

    ASSERT_TRUE(store.setSessionValue("u1", "window.rows", 30));
    // The compact spelling is the proof: a save would have laid the list out over several lines
    // with spaces around the colons, so equal bytes mean that nothing was written.
    EXPECT_EQ(readSessions(), QByteArray("[{\"session.uuid\": \"u1\", \"window.rows\": 30}]")) << "unchanged: not written";

    // A null value takes the member out of the session instead of storing a null.
    ASSERT_TRUE(store.setSessionValue("u1", "window.rows", Json::Value()));
    EXPECT_FALSE(readSessions().contains("window.rows"));
    ASSERT_TRUE(store.setSessionValue("u1", "window.columns", 132));
    EXPECT_TRUE(readSessions().contains("\"window.columns\" : 132"));
    EXPECT_FALSE(store.setSessionValue("nobody", "window.rows", 1));
}

TEST_F(SessionListTest, GroupsAreListedRenamedAndRemovedByExactPath)
{
    CTerminalConfig& store = loadStore();
    EXPECT_TRUE(store.sessionGroups().isEmpty());
    store.appendSession(session("n", "none"));
    EXPECT_TRUE(store.sessionGroups().isEmpty()) << "no leading empty text without groups";

    store.appendSession(session("b", "b", "b"));
    store.appendSession(session("A", "A", "A"));
    store.appendSession(session("ac", "ac", "a>c"));
    store.appendSession(session("Ax", "Ax", "A>x"));
    store.appendSession(session("AB", "AB", "AB"));
    store.appendSession(session("CA", "CA", "C>A"));
    store.appendSession(session("Apps", "Apps", "A>Apps"));
    // The empty text stands for the session without a group and is listed only once there are
    // named groups. The order ignores case, and ">" sorts before letters, so "A>x" comes before
    // "AB".
    EXPECT_EQ(store.sessionGroups(), (QStringList{"", "A", "A>Apps", "a>c", "A>x", "AB", "b", "C>A"}));

    // A new name equal to the old one changes nothing and is reported as false.
    EXPECT_FALSE(store.renameSessionGroup("A", "A"));
    // The rename covers the group itself and the paths below it: "A>x" becomes "B>x". "AB" only
    // begins with the same letter, "C>A" has the name further down its path, and "a>c" differs in
    // case, so these three stay.
    ASSERT_TRUE(store.renameSessionGroup("A", "B"));
    const auto groupOf = [&](const char* uuid) { return SessionFields::text(*store.findSession(uuid), "session.group"); };
    EXPECT_EQ(groupOf("A"), "B");
    EXPECT_EQ(groupOf("Ax"), "B>x");
    EXPECT_EQ(groupOf("Apps"), "B>Apps");
    EXPECT_EQ(groupOf("AB"), "AB");
    EXPECT_EQ(groupOf("CA"), "C>A");
    EXPECT_EQ(groupOf("ac"), "a>c");
    EXPECT_TRUE(readSessions().contains("B>Apps")) << "a rename is saved";
    EXPECT_FALSE(store.renameSessionGroup("missing", "other"));
    // The group list follows every change of the sessions.
    EXPECT_TRUE(store.sessionGroups().contains("B>x"));
    EXPECT_FALSE(store.sessionGroups().contains("A>x"));

    // Unlike the rename, removing takes only the sessions directly in the group. The session in
    // "B>x" stays.
    ASSERT_TRUE(store.removeSessionGroup("B"));
    EXPECT_FALSE(store.findSession("A"));
    EXPECT_TRUE(store.findSession("Ax")) << "subgroups stay";
    EXPECT_FALSE(store.removeSessionGroup("B"));
    EXPECT_FALSE(store.sessionGroups().contains("B"));
    // A group exists only through its sessions: "New" appears when a session is moved into it and
    // goes when that session is removed.
    ASSERT_TRUE(store.replaceSession("n", session("n", "none", "New")));
    EXPECT_TRUE(store.sessionGroups().contains("New"));
    ASSERT_TRUE(store.removeSession("n"));
    EXPECT_FALSE(store.sessionGroups().contains("New"));
}

TEST_F(SessionListTest, DuplicateNamesTheCopyAfterTheFirstFreeNumber)
{
    CTerminalConfig& store = loadStore();
    store.appendSession(session("w", "web"));
    // This label takes the number 1, so the copy of "web" has to become "web(2)".
    store.appendSession(session("w1", "web(1)"));
    Json::Value unlabelled = session("t", "");
    unlabelled["session.target"] = "root@host";
    store.appendSession(unlabelled);

    const QString copy = store.duplicateSession("w");
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_FALSE(QUuid(copy).isNull());
    // A uuid has 32 digits and 4 hyphens, so 36 characters mean that it comes without braces.
    EXPECT_EQ(copy.size(), 36);
    EXPECT_EQ(labelOf(store.findSession(copy)), "web(2)");
    // Without a label the copy is named after the target, and the user in it is masked:
    // "root@host" becomes "r***@host" before the number is added.
    EXPECT_EQ(labelOf(store.findSession(store.duplicateSession("t"))), "r***@host(1)");
    EXPECT_TRUE(store.duplicateSession("missing").isEmpty());
    EXPECT_FALSE(QFile::exists(sessionsPath())) << "duplicating does not write";
}

TEST_F(SessionListTest, ActionsListGroupedSessionsFirst)
{
    CTerminalConfig& store = loadStore();
    store.appendSession(session("1", "zeta"));
    store.appendSession(session("2", "beta", "web"));
    store.appendSession(session("3", "Alpha"));
    store.appendSession(session("4", "alpha", "DB"));
    store.appendSession(session("5", ""));
    QList<QAction*> actions = store.sessionActions();
    QStringList order;
    for (QAction* action : actions)
        order.append(action->data().toString());
    // The caller owns the actions. They are deleted once their uuids have been copied into the
    // order.
    qDeleteAll(actions);
    // The grouped sessions come first, "DB" before "web", then the others by label without regard
    // to case. Session 5 has neither a label nor a group and is not offered.
    EXPECT_EQ(order, (QStringList{"4", "2", "3", "1"}));
}

TEST_F(SessionListTest, RecentListDropsDeletedSessionsAndWritesJson)
{
    CTerminalConfig& store = loadStore();
    const QString kept = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // This uuid is in the history but belongs to no session in the store, which is how a deleted
    // session looks. The file path below has no session either and still has to stay.
    const QString gone = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json::Value web = session(kept.toUtf8().constData(), "we\\b\"x", "Servers");
    web["session.icon"] = "session::knot-red";
    web["session.port"] = 2222;
    store.appendSession(web);
    HistoryList& recent = store.history("recent");
    recent.add(gone, {{"url", gone}});
    recent.add("/home/file.txt", {{"url", "/home/file.txt"}});
    recent.add(kept, {{"url", kept}});

    const QStringList urls = store.recentUrls(false);
    ASSERT_EQ(urls.size(), 2);
    // The entry added last comes first. The group appears in small letters as the host, and the
    // backslash and the quote of the label are escaped so that the text stays valid JSON.
    EXPECT_EQ(urls.at(0), "{\"data\":\"" + kept + "\",\"icon\":\"session::knot-red\",\"text\":\"ssh://servers/we\\\\b\\\"x:2222\"}");
    EXPECT_EQ(urls.at(1), "/home/file.txt");
    // Asking for the list also cleans the history itself: three entries were added and two are
    // left.
    EXPECT_EQ(recent.count(), 2) << "the deleted session left the history too";
}

} // namespace

namespace {

TEST_F(SessionListTest, RemovedSessionsRelabelTheirViews)
{
    QStringList marked;
    // The marker refers to a local list and is kept by the class, beyond this store. It has to be
    // taken out again before the test ends, or a later removal would write to a list that no
    // longer exists.
    CTerminalConfig::setSessionViewMarker(
        [&](const QString& uuid, const QString& label) { marked.append(uuid + '=' + label); });
    CTerminalConfig& store = loadStore();
    store.appendSession(session("a", "one", "G"));
    store.appendSession(session("b", "two", "G"));
    store.appendSession(session("c", "three"));
    store.removeSession("c");
    store.removeSessionGroup("G");
    CTerminalConfig::setSessionViewMarker({});
    // Each removed session is reported with its label. The group is cleared from the end of the
    // list, so "b" comes before "a".
    EXPECT_EQ(marked, (QStringList{"c=three", "b=two", "a=one"}));
}

TEST_F(SessionListTest, ImportersRunByKindAndSaveWhenTheyAdded)
{
    CTerminalConfig::registerSessionImporter("test-adds", [](CTerminalConfig& store) {
        store.appendSession(session("imported", "imported"));
        return true;
    });
    CTerminalConfig::registerSessionImporter("test-none", [](CTerminalConfig&) { return false; });
    CTerminalConfig& store = loadStore();
    // Kinds are matched without regard to case, and an unknown one is passed over. Since no
    // importer added a session, the result is false and no file is written.
    EXPECT_FALSE(store.importExternalSessions({"TEST-NONE", "unknown"}));
    EXPECT_FALSE(QFile::exists(sessionsPath()));
    EXPECT_TRUE(store.importExternalSessions({"Test-Adds"}));
    EXPECT_TRUE(readSessions().contains("imported"));
}

TEST_F(SessionListTest, TempFolderIsOwnAndRemovedWithTheStore)
{
    // The first store is held by a pointer so that it can be destroyed in the middle of the test
    // while the second one lives on.
    auto first = std::make_unique<CTerminalConfig>();
    CTerminalConfig second;
    const QString folder = first->tempFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(profile_.profileFolder()));
    EXPECT_EQ(first->tempFolder(), folder);
    EXPECT_NE(second.tempFolder(), folder);
    // The name is appended directly, so the folder's path has to end with a separator. The file
    // makes sure that a folder with content is removed too.
    TestSupport::writeFile(folder + "copy.txt", "remote file");
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

} // namespace

} // namespace test_SessionListTest
