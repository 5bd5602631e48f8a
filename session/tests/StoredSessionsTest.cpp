/*
 * Checks that stored sessions can be listed, searched and saved from the text of their file, with
 * a session parsed only when its value is needed. The store tests write a sessions file into a
 * temporary profile, load a store over it and compare what it answers, what it writes back and how
 * many sessions it parsed. The other tests give text straight to a SessionList and hold it against
 * the program's JSON parser, which serves as the reference. The parse count adds up over the life
 * of a list, so each test reads it after the calls it is meant to cover.
 */
#include "StoreFixture.h"

#include "app/JsonFile.h"
#include "session/SessionFields.h"
#include "session/SessionList.h"

#include <json/value.h>

#include <QAction>

#include <iterator>

namespace test_StoredSessionsTest {

namespace {

using StoredSessionsTest = StoreFixture;

// Session i gets uuid-i and host-i, and its group alternates from "Even" at 0, so an even count
// fills both groups equally: 300 sessions give 150 in each.
Json::Value manySessions(int count)
{
    Json::Value sessions(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value session(Json::objectValue);
        session["session.uuid"] = QStringLiteral("uuid-%1").arg(i).toStdString();
        session["session.label"] = QStringLiteral("host-%1").arg(i).toStdString();
        session["session.group"] = i % 2 ? "Odd" : "Even";
        session["session.protocol"] = "SSH";
        session["session.port"] = 22;
        sessions.append(session);
    }
    return sessions;
}

// Some hundred thousand sessions parsed at start-up cost seconds and several
// times the file: loading and listing them parses none.
TEST_F(StoredSessionsTest, LoadingAndListingParseNoSession)
{
    writeSessions(renderJson(manySessions(300)));
    CTerminalConfig& store = loadStore();
    ASSERT_TRUE(store.userSessions());
    EXPECT_EQ(store.userSessions()->size(), 300);
    // The empty group comes first although every session here has a group of its own.
    EXPECT_EQ(store.sessionGroups(), QStringList({QString(), "Even", "Odd"}));
    // The actions are handed over to the caller, who deletes them.
    const QList<QAction*> odd = store.sessionActions({QStringLiteral("Odd")});
    EXPECT_EQ(odd.size(), 150);
    qDeleteAll(odd);
    EXPECT_FALSE(store.hasStoredSecrets());
    // Counted after the size, groups, actions and secrets were asked for, so a parse in any of
    // them would show here.
    EXPECT_EQ(store.userSessions()->parsedCount(), 0);

    // A caller gets a whole Json::Value here, so this one session has to be parsed, and the count
    // goes from 0 to 1.
    const Json::Value* used = store.findSession("uuid-250");
    ASSERT_TRUE(used);
    EXPECT_EQ(SessionFields::text(*used, "session.label"), "host-250");
    EXPECT_EQ(store.userSessions()->parsedCount(), 1);
}

// Saving copies what did not change and writes the rest as the writer does:
// the file's bytes are those of the whole list written anew.
TEST_F(StoredSessionsTest, SavingWritesTheWritersBytes)
{
    // Each changed session is hard to reproduce in its own way: escapes and UTF-8 in a string, an
    // array with an object inside, and a fraction. Session 0 stays plain.
    Json::Value sessions = manySessions(4);
    sessions[1]["session.label"] = "quote \" slash \\ tab \t accent \xC3\xA9";
    sessions[2]["ssh.forwardings"][0]["note"] = "nested";
    sessions[3]["ratio"] = 0.5;
    writeSessions(renderJson(sessions));
    CTerminalConfig& store = loadStore();
    ASSERT_TRUE(store.saveSessions());
    EXPECT_EQ(readSessions(), renderJson(sessions));

    // The change reaches the file without a call to saveSessions. Only the session that changed is
    // parsed; the other three are still copied as text.
    ASSERT_TRUE(store.setSessionValue("uuid-2", "session.label", Json::Value("renamed")));
    sessions[2]["session.label"] = "renamed";
    EXPECT_EQ(readSessions(), renderJson(sessions));
    EXPECT_EQ(store.userSessions()->parsedCount(), 1);
}

// Members read from the text agree with the parsed session, whatever the
// value or the way it is written.
TEST_F(StoredSessionsTest, MembersReadFromTheTextAgreeWithTheParse)
{
    // The first object mixes value types and nests a second "s" that must not be taken for the
    // outer one. The second repeats a name and has a string that looks like a member. The third
    // writes the name "s" as an escape, and the last element is no object at all.
    const QByteArray text = "[\n"
                            " {\"s\": \"plain\", \"e\": \"tab\\tquote\\\" \\u00e9\", \"n\": -42, \"z\": 0,\n"
                            "  \"r\": 1.5e3, \"big\": 123456789012345678901, \"t\": true, \"f\": false,\n"
                            "  \"null\": null, \"o\": {\"s\": \"inner\"}, \"a\": [1, 2], \"v\": \"s\"},\n"
                            " {\"s\": \"first\", \"s\": \"last\", \"x\": \"\\\"s\\\": \\\"fake\\\"\"},\n"
                            " {\"\\u0073\": \"escaped name\", /* note */ \"n\": 7},\n"
                            " 5\n"
                            "]";
    SessionList list;
    ASSERT_TRUE(list.read(text, nullptr));
    const Json::Value parsed = parseJson(text);
    ASSERT_EQ(list.size(), int(parsed.size()));
    const char* const keys[] = {"s", "e", "n", "z", "r", "big", "t", "f", "null", "o", "a", "v", "x", "missing"};
    constexpr int keyCount = int(std::size(keys));
    for (int i = 0; i < list.size(); ++i) {
        // The same members are read twice, all in one call and one by one, and both ways have to
        // give the parser's answer.
        QString together[keyCount];
        list.texts(i, keys, keyCount, together);
        for (int k = 0; k < keyCount; ++k) {
            const Json::Value& session = parsed[Json::ArrayIndex(i)];
            const QString expected = SessionFields::text(session, keys[k]);
            EXPECT_EQ(list.text(i, keys[k]), expected) << "session " << i << " member " << keys[k];
            EXPECT_EQ(together[k], expected) << "session " << i << " member " << keys[k] << " read with others";
            EXPECT_EQ(list.has(i, keys[k]), SessionFields::has(session, keys[k])) << "session " << i << " " << keys[k];
        }
        // Stored bytes, where the session is flat and every member asked for
        // is a string without escapes, or absent.
        const char* const plainKeys[] = {"s", "v", "missing"};
        std::string_view stored[3];
        // Only session 1 qualifies: its "s" is plain, and "v" and "missing" are absent. Session 0
        // has nested values, session 2 an escaped name, and session 3 is a number.
        const bool plain = list.plainTexts(i, plainKeys, 3, stored);
        EXPECT_EQ(plain, i == 1) << "session " << i;
        for (int k = 0; plain && k < 3; ++k)
            EXPECT_EQ(QString::fromUtf8(stored[k].data(), int(stored[k].size())),
                      SessionFields::text(parsed[Json::ArrayIndex(i)], plainKeys[k]))
                << "session " << i << " member " << plainKeys[k];
        // Session 1 is refused as well now, because its "x" contains escaped quotes.
        const char* const escapedKey[] = {"s", "x"};
        EXPECT_FALSE(list.plainTexts(i, escapedKey, 2, stored)) << "session " << i << " with an escaped member";
    }
    // Of a repeated name the last value counts, an escaped name is found by its decoded form, and
    // text inside a string value is no member.
    EXPECT_EQ(list.indexOf("s", "last"), 1);
    EXPECT_EQ(list.indexOf("s", "escaped name"), 2);
    EXPECT_EQ(list.indexOf("s", "fake"), -1);
    EXPECT_EQ(list.parsedCount(), 0) << "only read from the text";
}

// The text is a list exactly when the program's JSON reader reads it as one.
TEST_F(StoredSessionsTest, ReadsWhatTheJsonReaderReads)
{
    // No expected results are listed, since parseJson decides each case. The text "{}" parses but
    // is an object, so read has to refuse it.
    const char* const texts[] = {
        "[]", " [ ] trailing words", "[1,]", "[{\"a\":1,},]", "[ // line\n 1 /* block */ ]", "[-0.5e+3, true, null]",
        "[\"\\u00e9\\n\"]", "{}", "", "[", "[1 2]", "[\"open]", "[{\"a\" 1}]", "[-]", "[1.]", "[\"\\u12\"]",
        "[nul]", "[{1:2}]", "[/* open ]", "[1,,2]",
    };
    for (const char* text : texts) {
        SessionList list;
        EXPECT_EQ(list.read(text, nullptr), parseJson(text).isArray()) << text;
    }
}

} // namespace

} // namespace test_StoredSessionsTest
