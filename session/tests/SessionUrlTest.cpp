/*
 * Checks how a session's JSON turns into a URL and display names, how typed text is split into
 * parts, how the store answers such text with a saved or a newly made session, and how icons are
 * picked from a list of ids. The table tests compare exact text, with SCOPED_TRACE naming the row
 * that failed. The store test first appends two saved sessions, because its lookups are made
 * against them.
 */
#include "StoreFixture.h"

#include "session/SessionFields.h"
#include "session/SessionIcons.h"
#include "session/SessionList.h"
#include "session/SessionNames.h"
#include "session/SessionUrl.h"

#include <QCoreApplication>
#include <QSet>

namespace test_SessionUrlTest {

namespace {

// Leaves a member out when its argument is empty or null, so a row can tell a missing port,
// Json::Value(), from a stored -1. The text arguments are dereferenced, so pass "" and not a null
// pointer.
Json::Value makeSession(const char* protocol, const char* label, const char* group, const char* target,
                        const Json::Value& port)
{
    Json::Value session(Json::objectValue);
    session["session.uuid"] = "u";
    if (*protocol)
        session["session.protocol"] = protocol;
    if (*label)
        session["session.label"] = label;
    if (*group)
        session["session.group"] = group;
    if (*target)
        session["session.target"] = target;
    if (!port.isNull())
        session["session.port"] = port;
    return session;
}

TEST(SessionUrl, MadeFromTheSession)
{
    // The port is shown only where it differs from the protocol's default: 22 is dropped for SSH
    // but kept for Telnet, which drops 23. A port of -1 or none adds nothing, while 0 on Tcp is
    // shown.
    const struct {
        const char* protocol;
        const char* label;
        const char* group;
        const char* target;
        Json::Value port;
        bool withTarget;
        const char* expected;
    } cases[] = {
        {"SSH", "Web", "Servers", "", 22, false, "ssh://servers/web"},
        {"SSH", "Web", "Servers", "", 2222, false, "ssh://servers/web:2222"},
        {"SSH", "Web", "Servers", "root@Host", 22, true, "ssh://servers/web - r***@host"},
        {"SSH", "Web", "", "", -1, false, "ssh://web"},
        {"SSH", "Web", "", "", Json::Value(), false, "ssh://web"},
        {"SSH", "Web", "", "", "2200", false, "ssh://web:2200"},
        {"Telnet", "Box", "", "", 23, false, "telnet://box"},
        {"Telnet", "Box", "", "", 22, false, "telnet://box:22"},
        {"ssh", "Web", "A>B", "", 22, false, "ssh://a>b/web"},
        // Without a label the label is the masked target: no target part.
        {"SSH", "", "", "admin@db", 22, true, "ssh://a****@db"},
        {"Tcp", "x", "", "x", 0, true, "tcp://x:0"},
        // Nothing to show after the dash when there is no target.
        {"SSH", "Web", "", "", 22, true, "ssh://web"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(makeSessionUrl(makeSession(c.protocol, c.label, c.group, c.target, c.port), c.withTarget),
                  c.expected);
    }
}

TEST(SessionUrl, ParsedFromTypedText)
{
    // The first slash parts group from label, so "a/b/c" gives "a" and "b/c". In these rows a
    // colon starts a port only when digits follow: "box:2323" is split, "x:y" stays a label.
    const struct {
        const char* text;
        const char* protocol;
        const char* group;
        const char* label;
        const char* port;
    } cases[] = {
        {"telnet://box:2323", "telnet", "", "box", "2323"},
        {"box", "", "", "box", ""},
        {"host:2222", "", "", "host", "2222"},
        {"a/b/c", "", "a", "b/c", ""},
        {"ssh://servers/web", "ssh", "servers", "web", ""},
        {"ssh://x:y", "ssh", "", "x:y", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Parts that were not typed come back empty; no default protocol or port is filled in at
        // this stage.
        const ParsedSessionUrl parsed = parseSessionUrl(c.text);
        EXPECT_EQ(parsed.protocol, c.protocol);
        EXPECT_EQ(parsed.group, c.group);
        EXPECT_EQ(parsed.label, c.label);
        EXPECT_EQ(parsed.port, c.port);
    }
}

TEST(SessionNames, MaskedLabelAndDisplayName)
{
    // The running test program is a file that surely exists, so its row can expect the base name,
    // while the missing script keeps its whole path.
    const QString program = QCoreApplication::applicationFilePath();
    const struct {
        const char* protocol;
        const char* label;
        QString target;
        // The first letter of the user stays and each further one becomes a star: "alice" gives
        // "a****", and "a" has nothing left to hide.
        QString masked;
        QString displayName;
    } cases[] = {
        {"SSH", "", "alice@host", "a****@host", "host"},
        {"SSH", "", "a@host", "a@host", "host"},
        {"SSH", "", "@host", "@host", "host"},
        {"SSH", "", "host", "host", "host"},
        {"SSH", "Label", "bob@host", "b**@host", "Label"},
        // A label that would read otherwise in a tab: "exe.txt.live", "..".
        {"SSH", "\u202e" "evil.txt.exe", "bob@host", "b**@host", "<RLO>evil.txt.exe"},
        {"SSH", " .. ", "bob@host", "b**@host", "<SP>..<SP>"},
        {"Telnet", "", "bob@host", "b**@host", "bob@host"},
        {"Shell", "", program, program, QFileInfo(program).baseName()},
        {"Shell", "", "/no/such/thing.sh", "/no/such/thing.sh", "/no/such/thing.sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        Json::Value session = makeSession(c.protocol, c.label, "", "", Json::Value());
        SessionFields::setText(session, "session.target", c.target);
        EXPECT_EQ(readMaskedSessionTarget(session), c.masked);
        // The label comes back as stored, even with the override character in it; only the display
        // name spells that out. Without a label the masked target takes its place.
        EXPECT_EQ(readSessionLabel(session), *c.label ? QString(c.label) : c.masked);
        EXPECT_EQ(sessionDisplayName(session), c.displayName);
    }
}

using SessionFromUrlTest = StoreFixture;

TEST_F(SessionFromUrlTest, FindsSavedSessionsOrMakesUrlSessions)
{
    CTerminalConfig& store = loadStore();
    Json::Value web = session("w", "Web", "Servers");
    web["session.port"] = 22;
    store.appendSession(web);
    Json::Value shell = session("s", "Bash");
    shell["session.protocol"] = "Shell";
    shell["session.target"] = "/bin/bash";
    shell["session.system"] = "bash";
    store.appendSession(shell);

    EXPECT_EQ(store.sessionFromUrl("SSH://Servers/WEB", true), web);
    EXPECT_EQ(store.sessionFromUrl("shell://BASH", false), shell) << "a saved session, not a new one";
    // With true a URL that matches nothing gives null; with false, as in the table below, a
    // session is made for it.
    EXPECT_TRUE(store.sessionFromUrl("ssh://elsewhere", true).isNull());
    EXPECT_EQ(store.sessionUrl("w", true), "ssh://servers/web");
    EXPECT_EQ(store.sessionDisplayNameForUuid("w"), "Web");
    EXPECT_EQ(store.sessionDisplayNameForUuid("not a uuid"), "not a uuid");

    const struct {
        const char* url;
        const char* protocol;
        const char* target;
        // What a URL without a port ends up with: 22 for SSH, 23 for Telnet, 0 for tcp and Shell.
        int port;
        const char* group;
        const char* system;
    } cases[] = {
        {"telnet://box:2323", "telnet", "box", 2323, "", ""},
        {"box", "SSH", "box", 22, "", ""},
        {"a/b/c", "SSH", "b/c", 22, "a", ""},
        {"Telnet://old", "Telnet", "old", 23, "", ""},
        {"tcp://raw", "tcp", "raw", 0, "", ""},
        {"bash", "Shell", "/bin/bash", 0, "", "bash"},
        {"shell://BASH:0", "shell", "/bin/bash", 0, "", "bash"},
        {"ssh://bash", "ssh", "bash", 22, "", ""},
    };
    QSet<QString> uuids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const Json::Value made = store.sessionFromUrl(c.url, false);
        EXPECT_EQ(SessionFields::text(made, "session.protocol"), c.protocol);
        EXPECT_EQ(SessionFields::text(made, "session.target"), c.target);
        EXPECT_EQ(made["session.port"], Json::Value(c.port));
        EXPECT_EQ(SessionFields::text(made, "session.group"), c.group);
        EXPECT_EQ(SessionFields::text(made, "session.system"), c.system);
        // The typed name went into the target, so the label stays absent and readSessionLabel
        // falls back to the masked target.
        EXPECT_FALSE(made.isMember("session.label"));
        const QString uuid = SessionFields::text(made, "session.uuid");
        // The length of a UUID written with hyphens and without braces.
        EXPECT_EQ(uuid.size(), 36);
        EXPECT_TRUE(store.findSession(uuid)) << "found by uuid for the rest of the run";
        uuids.insert(uuid);
    }
    // Typed twice without a match: two sessions.
    EXPECT_NE(store.sessionFromUrl("box", false)["session.uuid"], store.sessionFromUrl("box", false)["session.uuid"]);
    // The set drops duplicates, so the sizes agree only if each row got a uuid of its own.
    EXPECT_EQ(uuids.size(), int(std::size(cases)));
    EXPECT_EQ(store.userSessions()->size(), 2) << "URL sessions are never saved sessions";
}

TEST(SessionIcons, PickedFromTheThemeIds)
{
    const QStringList ids{"knot-red", "knot-blue", "square-red", "square-deeppink", "plain"};
    EXPECT_EQ(SessionIcons::iconByName(ids, "SQUARE"), "session::square-deeppink");
    EXPECT_TRUE(SessionIcons::iconByName(ids, "none").startsWith("session::knot-"));
    // Only one id has this colour, so the random pick has a single possible result.
    EXPECT_EQ(SessionIcons::randomIcon(ids, "blue"), "session::knot-blue");
    EXPECT_TRUE(SessionIcons::randomIcon(ids, "triangle").isEmpty());
    EXPECT_EQ(SessionIcons::groupIcon(ids, "quick"), "session::square-deeppink");
    EXPECT_TRUE(SessionIcons::groupIcon({"plain"}, "Web").isEmpty());
    // A group keeps its colour.
    const QString colour = SessionIcons::groupIcon(ids, "Servers").section('-', 1);
    // A colour drawn at random could agree once by chance, hence the repeats. Only the part after
    // the hyphen is compared, so the shape in front of it may differ from call to call.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(SessionIcons::groupIcon(ids, "Servers").section('-', 1), colour);
}

} // namespace

} // namespace test_SessionUrlTest
