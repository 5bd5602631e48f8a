/*
 * Checks what the store reads from and writes to its files: the sessions, the quick bar and the
 * default settings. A test usually puts exact bytes in place, loads a store from them, and then
 * compares the store's answers, the bytes on disk and the messages shown to the user. Damage is
 * expected to be found while loading, and the copy set aside then decides whether a later save may
 * replace the file. Write failures are brought about by a limit on the file size or by a file
 * standing where a folder belongs, since permissions would not hold back the superuser.
 */
#include "StoreFixture.h"

#include "app/ConfigDocument.h"
#include "app/JsonFile.h"
#include "session/JsonArrayFile.h"
#include "session/SessionBounds.h"
#include "terminal/emulator/TermDefinition.h"
#include "terminal/emulator/TermDefinitionList.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <csignal>

#include <sys/resource.h>

namespace test_SessionFileTest {

namespace {

using SessionFileTest = StoreFixture;

// A disk that is full past the given size for as long as this lives: writes
// beyond it fail, for the superuser too, whom permissions do not stop.
class FullDisk {
public:
    // The limit applies to the size of each file the process writes, not to the disk as a whole.
    // Crossing it raises SIGXFSZ, which by default ends the process; once ignored, the write
    // returns an error instead. The initializer therefore silences the signal before the body
    // lowers the limit.
    explicit FullDisk(rlim_t bytes)
        : previousHandler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit tight = previous_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        tight.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FullDisk()
    {
        // The order is the reverse of the set-up: the limit goes first, so there is no moment in
        // which it is in force while the signal could end the process.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler when it is destroyed, while the original
    // still counts on them.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    void (*previousHandler_)(int);
    rlimit previous_{};
};

TEST_F(SessionFileTest, SaveWritesMembersInByteOrderAndIsByteStable)
{
    // Written by hand: members out of order, a comment, odd spacing.
    writeSessions("[ // mine\n"
                  " {\"session.uuid\": \"u1\", \"ssh.x11\": true, \"session.label\": \"Web\",\n"
                  "  \"session.port\": 2222, \"Zeta\": 1, \"alpha\": \"a\"} ]\n");
    // The comment in the file is accepted when read, but it is not part of the list and is gone
    // after the save.
    CTerminalConfig& store = loadStore();
    ASSERT_TRUE(store.userSessions());
    ASSERT_TRUE(store.saveSessions());
    // Byte order puts capitals before small letters: "Zeta" comes before "alpha" because Z is 0x5A
    // and a is 0x61. An order that ignores case would swap them.
    const QByteArray expected = "[\n"
                                "    {\n"
                                "        \"Zeta\" : 1,\n"
                                "        \"alpha\" : \"a\",\n"
                                "        \"session.label\" : \"Web\",\n"
                                "        \"session.port\" : 2222,\n"
                                "        \"session.uuid\" : \"u1\",\n"
                                "        \"ssh.x11\" : true\n"
                                "    }\n"
                                "]\n";
    EXPECT_EQ(readSessions(), expected);

    // The second round starts from the store's own output. Equal bytes mean that loading and
    // saving without a change leaves no difference in the file.
    CTerminalConfig& again = loadStore();
    ASSERT_TRUE(again.saveSessions());
    EXPECT_EQ(readSessions(), expected);
    EXPECT_TRUE(messages_.isEmpty());
}

// A label of megabytes hung the start while every view laid it out; what is
// read is bounded, and a sealed secret is never cut into one that no longer
// opens.
TEST_F(SessionFileTest, HugeStringsAreBoundedWhenRead)
{
    const std::string accented = "\xC3\xA9"; // two bytes: a cut never splits it
    Json::Value huge(Json::objectValue);
    huge["session.uuid"] = "big";
    // The accented letter takes bytes 1024 and 1025 of the label. A cut after 1024 bytes would
    // keep half of it, so the cut has to move back to 1023.
    huge["session.label"] = std::string(1023, 'l') + accented + std::string(5 << 20, 'l');
    huge["session.group"] = std::string(3000, 'g');
    huge["session.target"] = std::string(100000, 't');
    huge["ssh.forwardings"][0]["note"] = std::string(70000, 'n');
    // One byte over the bound is enough: a secret is dropped as a whole, where a label or a target
    // is shortened.
    huge["session.autoLogin"] = std::string(SessionBounds::secretBytes + 1, 's');
    huge[std::string(2000, 'k')] = 1;
    Json::Value fair(Json::objectValue);
    fair["session.uuid"] = "fair";
    // These two values are exactly as long as allowed, so they show that the bounds are inclusive:
    // both have to come back whole.
    fair["session.label"] = std::string(SessionBounds::nameBytes, 'f');
    fair["session.proxyPassword"] = std::string(SessionBounds::secretBytes, 'p');
    Json::Value sessions(Json::arrayValue);
    sessions.append(huge);
    sessions.append(fair);
    writeSessions(renderJson(sessions));

    CTerminalConfig& store = loadStore();
    const Json::Value* big = store.findSession("big");
    ASSERT_TRUE(big);
    const std::string label = (*big)["session.label"].asString();
    // The comparison is made outside the macro, so a failure prints the size and not a text that
    // may be megabytes long.
    EXPECT_TRUE(label == std::string(1023, 'l')) << "a label of " << label.size() << " bytes";
    EXPECT_EQ((*big)["session.group"].asString().size(), size_t(SessionBounds::nameBytes));
    EXPECT_EQ((*big)["session.target"].asString().size(), size_t(SessionBounds::textBytes));
    EXPECT_EQ((*big)["ssh.forwardings"][0]["note"].asString().size(), size_t(SessionBounds::textBytes));
    EXPECT_FALSE(big->isMember("session.autoLogin"));
    // Seven members were written. The oversized login and the one with the long name are gone,
    // which leaves the uuid, label, group, target and forwardings.
    EXPECT_EQ(big->size(), 5u) << "the member with a name of 2000 bytes is dropped";
    const Json::Value* kept = store.findSession("fair");
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)["session.label"].asString(), std::string(SessionBounds::nameBytes, 'f'));
    EXPECT_EQ((*kept)["session.proxyPassword"].asString().size(), size_t(SessionBounds::secretBytes));
}

// An object at the root is valid JSON and still counts as damage, because the file has to hold a
// list. An empty file counts as damage too, not as a list without sessions.
TEST_F(SessionFileTest, DamagedFileIsKeptAsideReportedAndSurvivesTheNextSave)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", "[{\"session.uuid\": \"u1\", "},
        {"object root", "{\"session.uuid\": \"u1\"}"},
        {"empty file", ""},
        {"not JSON", "\x01\x02 garbage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy of the previous case has to go, or this one would be kept under the next free
        // name, ".damaged-1", and the checks below would read the wrong file.
        QFile::remove(sessionsPath() + ".damaged");
        messages_.clear();
        writeSessions(c.bytes);

        CTerminalConfig& store = loadStore();
        // The list is null, not empty, so callers can tell a file that could not be read from one
        // that holds no sessions.
        EXPECT_FALSE(store.userSessions());
        ASSERT_FALSE(store.sessionsFileProblem().isEmpty());
        EXPECT_TRUE(store.sessionsFileProblem().contains(sessionsPath() + ".damaged"));
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_EQ(messages_.first(), store.sessionsFileProblem());
        EXPECT_EQ(TestSupport::readFile(sessionsPath() + ".damaged"), c.bytes);

        // Saving may replace the damaged file now, since its bytes are kept in the copy. The copy
        // itself must not change with that save.
        ASSERT_TRUE(store.saveSession(session("u2", "new")));
        EXPECT_EQ(TestSupport::readFile(sessionsPath() + ".damaged"), c.bytes);
        EXPECT_TRUE(readSessions().contains("\"u2\""));
    }
}

TEST_F(SessionFileTest, LaterDamageNeverOverwritesAnEarlierCopy)
{
    writeSessions("[1,");
    loadStore();
    writeSessions("[2,");
    CTerminalConfig& store = loadStore();
    EXPECT_EQ(TestSupport::readFile(sessionsPath() + ".damaged"), QByteArray("[1,"));
    EXPECT_EQ(TestSupport::readFile(sessionsPath() + ".damaged-1"), QByteArray("[2,"));
    // The message has to name the copy made by this load, not the older one, or the user would be
    // sent to the wrong file.
    EXPECT_TRUE(store.sessionsFileProblem().contains(".damaged-1"));
}

TEST_F(SessionFileTest, DamagedFileThatCannotBeCopiedIsNotReplaced)
{
    // No room for the copy: saving must leave the only one there is.
    const QByteArray damaged = "[{\"session.uuid\": \"precious\", \"session.label\": \"" + QByteArray(300, 'p');
    // The file has more than 300 bytes and is written before the limit of 64 takes hold, so it is
    // complete while a copy of it cannot be.
    writeSessions(damaged);
    {
        // The limit has to last over both steps: the copy is tried while loading, and the save
        // afterwards depends on how that went.
        FullDisk full(64);
        CTerminalConfig& store = loadStore();
        EXPECT_TRUE(store.sessionsFileProblem().contains("no copy of it could be kept"))
            << store.sessionsFileProblem().toStdString();
        QString failure;
        EXPECT_FALSE(store.saveSession(session("u2", "new"), &failure));
        // The save reports the problem found while loading, not an error of its own from writing:
        // it is refused because no copy exists.
        EXPECT_EQ(failure, store.sessionsFileProblem());
    }
    EXPECT_EQ(readSessions(), damaged);
    // The attempt must not leave a shortened copy behind, which would pass for the kept file.
    EXPECT_FALSE(QFile::exists(sessionsPath() + ".damaged"));
}

TEST_F(SessionFileTest, FailedWriteReturnsFailure)
{
    writeSessions("[]\n");
    CTerminalConfig& store = loadStore();
    const QString folder = profile_.profileFolder() + "/terminal";

    // A folder the superuser cannot write either: a file stands in its place.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(TestSupport::writeFile(folder, "in the way"));
    QString failure;
    EXPECT_FALSE(store.saveSession(session("u1", "web"), &failure));
    EXPECT_TRUE(failure.contains(sessionsPath())) << failure.toStdString();
    // Without a place for the message, the user is shown it.
    EXPECT_FALSE(store.saveSessions());
    // The count of one covers both calls: the first was given a place for its message and showed
    // no box, the second had none and showed one.
    EXPECT_EQ(messages_.size(), 1);
}

TEST_F(SessionFileTest, SaveOntoAFullDiskFailsAndKeepsTheOldFile)
{
    writeSessions("[]\n");
    CTerminalConfig& store = loadStore();
    // Appending changes the list in memory only. The file still holds the empty list until the
    // save below.
    store.appendSession(session("u1", "web"));
    QString failure;
    bool saved = true;
    {
        // The 3 bytes of the old file fit under 16, the list with a session does not. The write
        // therefore fails part of the way, and the old content survives only if it was not written
        // over in place.
        FullDisk full(16);
        saved = store.saveSessions(&failure);
    }
    // The result is judged after the block, when the limit is lifted, because the limit would also
    // apply to a log file that the test's own messages go to.
    EXPECT_FALSE(saved);
    EXPECT_TRUE(failure.contains(sessionsPath())) << failure.toStdString();
    EXPECT_EQ(readSessions(), QByteArray("[]\n"));
}

TEST_F(SessionFileTest, QuickBarRoundTripAndDamage)
{
    CTerminalConfig& store = loadStore();
    // Null stands for a quick bar that was never saved. The empty list further down is a different
    // answer, so the two must not be mixed up.
    EXPECT_TRUE(store.quickBarConfig().isNull());

    Json::Value commands(Json::arrayValue);
    Json::Value command(Json::objectValue);
    command["quick.uuid"] = "q1";
    command["quick.type"] = "Send Text";
    // The text ends in a backslash and the letter r, two characters and not a carriage return. The
    // round trip has to give back both.
    command["quick.text"] = "ls -l\\r";
    command["quick.label"] = "List";
    command["quick.group"] = "Quick";
    command["quick.icon"] = "session::knot-red";
    commands.append(command);
    ASSERT_TRUE(store.saveQuickBarConfig(commands));
    const QByteArray written = profile_.readUser("terminal/quickbar.config");
    EXPECT_LT(written.indexOf("quick.group"), written.indexOf("quick.icon"));

    CTerminalConfig& again = loadStore();
    EXPECT_EQ(again.quickBarConfig(), commands);
    ASSERT_TRUE(again.saveQuickBarConfig(again.quickBarConfig()));
    EXPECT_EQ(profile_.readUser("terminal/quickbar.config"), written);

    // A null document is the empty list and reads back as one.
    ASSERT_TRUE(again.saveQuickBarConfig(Json::Value()));
    EXPECT_EQ(loadStore().quickBarConfig(), Json::Value(Json::arrayValue));

    profile_.writeUser("terminal/quickbar.config", "[{\"quick.uuid\": ");
    CTerminalConfig& damaged = loadStore();
    // Damage also reads as null, so quickBarFileProblem is what tells it from a missing file.
    EXPECT_TRUE(damaged.quickBarConfig().isNull());
    EXPECT_FALSE(damaged.quickBarFileProblem().isEmpty());
    ASSERT_TRUE(damaged.saveQuickBarConfig(commands));
    EXPECT_EQ(profile_.readUser("terminal/quickbar.config.damaged"), QByteArray("[{\"quick.uuid\": "));
}

TEST_F(SessionFileTest, DefaultSettingsResolveShippedOverBuiltIn)
{
    const struct {
        const char* name;
        QByteArray shipped; // empty: no shipped file
        const char* key;
        QVariant expected;
    } cases[] = {
        {"built-in columns", "", "window.columns", 80},
        {"built-in type", "", "session.term", "VT100"},
        {"built-in answer-back", "", "terminal.answerBack", ""},
        {"built-in upload command", "", "zmodem.uploadCommand", "rz\r"},
        {"shipped wins", "{\"window.rows\": 30}", "window.rows", 30},
        {"shipped null hides nothing", "{\"window.rows\": null}", "window.rows", 24},
        {"damaged shipped file", "{\"window.rows\": ", "window.rows", 24},
        {"nobody has it", "{}", "session.user", "fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = profile_.applicationFolder() + "/terminal/configs/session.config";
        // The file of the previous case would otherwise still be there for the rows that want
        // none.
        QFile::remove(path);
        if (!c.shipped.isEmpty())
            profile_.writeShipped("terminal/configs/session.config", c.shipped);
        CTerminalConfig& store = loadStore();
        ASSERT_TRUE(store.sessionDefaults());
        // Both sides are compared as text, so the number 80 and the text "80" count as equal.
        // "fallback" comes back only when neither the shipped file nor the built-in table has the
        // key; a null in the shipped file lets the built-in 24 through.
        EXPECT_EQ(store.sessionDefaults()->value(c.key, "fallback").toString(), c.expected.toString());
    }
}

TEST_F(SessionFileTest, ShippedDefaultsFileAgreesWithTheBuiltInTable)
{
    // The shipped file repeats the built-in values so they can be read and
    // changed in one place; a drift between the two would go unnoticed. Where
    // it differs on purpose, it says what people get.
    const QMap<QString, QVariant> shippedOnPurpose{
        // New sessions are of a type that programs know to have colours, an
        // alternate screen, mouse reports and bracketed paste.
        {"session.term", "xterm-256color"},
    };
    // These are the files the program ships, not samples written for the test. The terminal types
    // are needed as well, since the default type is looked up among them below.
    ASSERT_TRUE(profile_.copyShipped("terminal/configs/session.config"));
    ASSERT_TRUE(profile_.copyShipped("terminal/terms"));
    const CTerminalConfig& store = loadStore();
    const QVariantMap values = store.sessionDefaults()->systemRoot().toMap();
    // A setting added to or taken from the shipped file changes this count, so the number has to
    // be changed along with it.
    EXPECT_EQ(values.size(), 40);
    const TermDefinition* type = store.termDefinitions()->find(values.value("session.term").toByteArray());
    ASSERT_NE(type, nullptr) << "no shipped file for the shipped type";
    EXPECT_EQ(type->family, TermDefinition::Xterm);

    CTerminalConfig builtInOnly;
    // The file is removed before the second store asks for its defaults, which leaves it only the
    // built-in table. The shipped values are already held in a map and do not need the file any
    // more.
    QFile::remove(profile_.applicationFolder() + "/terminal/configs/session.config");
    builtInOnly.defaultSessionSettings();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QByteArray key = it.key().toUtf8();
        const QVariant builtIn = builtInOnly.sessionDefaults()->value(key.constData(), QVariant());
        // An intended difference is checked from both sides: the shipped value must be the one
        // listed, and it must still differ from the built-in one. An entry that is no longer
        // needed in the list therefore fails.
        if (shippedOnPurpose.contains(it.key())) {
            EXPECT_EQ(it.value(), shippedOnPurpose.value(it.key())) << key.constData();
            EXPECT_NE(builtIn, it.value()) << key.constData() << " no longer differs from the built-in value";
        } else {
            EXPECT_EQ(builtIn, it.value()) << key.constData();
        }
    }
}

} // namespace

} // namespace test_SessionFileTest
