/*
 * Checks how PuTTY session files turn into stored sessions, first with the importer alone and then
 * through the store. One helper writes a folder of four files: an SSH login, an SSH host with open
 * forwarding, a raw connection and a serial line. The importer reads the folder into a list of
 * JSON sessions, and the tests look each one up by label, so the order of the files does not
 * matter. The store tests then check what a repeated import replaces and what a refused file
 * leaves alone.
 */
#include "StoreFixture.h"

#include "session/PuttyImport.h"
#include "session/SessionFields.h"
#include "session/SessionList.h"

#include <QFile>
#include <QTemporaryDir>

namespace test_PuttyImportTest {

namespace {

// The result points into the vector passed in, so it holds only while that vector lives unchanged.
// Null means that no session has the label.
const Json::Value* byLabel(const std::vector<Json::Value>& sessions, const QString& label)
{
    for (const Json::Value& session : sessions) {
        if (SessionFields::text(session, "session.label") == label)
            return &session;
    }
    return nullptr;
}

// PuTTY's own session files: one per session, named by the percent-encoded
// session name.
void writePuttyFixture(const QString& folder)
{
    // The forwarding list ends in a comma, so it has an empty last piece, which must not become a
    // tunnel.
    TestSupport::writeFile(folder + "/My%20Server",
                           "HostName=db.example.com\nPortNumber=2222\nProtocol=ssh\nUserName=alice\n"
                           "LocalPortAcceptAll=0\n"
                           "PortForwardings=4L8080=db:5432,L127.0.0.1:9090=x:1,D1080,R7070=localhost:22,L8080=db:5432,\n");
    // This file has CRLF line ends; a carriage return left on a value would show up in the tunnel
    // text compared below.
    TestSupport::writeFile(folder + "/open%2Fwide",
                           "HostName=wide.example.com\r\nPortNumber=22\r\nProtocol=ssh\r\nLocalPortAcceptAll=1\r\n"
                           "PortForwardings=L8080=db:5432\r\n");
    TestSupport::writeFile(folder + "/raw", "HostName=10.0.0.5\nPortNumber=7000\nProtocol=raw\nUserName=ignored\n");
    TestSupport::writeFile(folder + "/line",
                           "Protocol=serial\nSerialLine=/dev/ttyS0\nSerialSpeed=115200\nSerialDataBits=7\n"
                           "SerialFlowControl=2\nSerialParity=3\nSerialStopHalfbits=3\n");
}

} // namespace

TEST(PuttyImport, SessionFilesBecomeSessions)
{
    QTemporaryDir dir;
    writePuttyFixture(dir.path());
    PuttyImport import;
    ASSERT_TRUE(import.readFolder(dir.path()));
    ASSERT_EQ(import.sessions().size(), 4);

    const Json::Value* ssh = byLabel(import.sessions(), "My Server");
    ASSERT_TRUE(ssh);
    EXPECT_EQ(SessionFields::text(*ssh, "session.protocol"), "ssh");
    EXPECT_EQ(SessionFields::text(*ssh, "session.group"), "Putty sessions");
    EXPECT_EQ(SessionFields::text(*ssh, "session.target"), "alice@db.example.com");
    EXPECT_EQ((*ssh)["session.port"].asInt(), 2222);
    // The leading digit (the address family) is skipped, a listening address
    // is not understood, and a repeated rule is kept once.
    EXPECT_EQ(SessionFields::text(*ssh, "ssh.tunnels"),
              "Local(localhost),8080,db:5432;Dynamic(localhost),1080,Any;Remote(localhost),7070,localhost:22;");

    const Json::Value* wide = byLabel(import.sessions(), "open/wide");
    ASSERT_TRUE(wide);
    // LocalPortAcceptAll=1 gives plain "Local", where the 0 of the first session gives
    // "Local(localhost)".
    EXPECT_EQ(SessionFields::text(*wide, "ssh.tunnels"), "Local,8080,db:5432;");

    const Json::Value* raw = byLabel(import.sessions(), "raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(SessionFields::text(*raw, "session.protocol"), "Tcp");
    // The user name in the raw file is dropped: only the SSH session gets a "user@" in front of
    // its host.
    EXPECT_EQ(SessionFields::text(*raw, "session.target"), "10.0.0.5");
    EXPECT_FALSE(raw->isMember("ssh.tunnels"));

    const Json::Value* serial = byLabel(import.sessions(), "line");
    ASSERT_TRUE(serial);
    EXPECT_EQ(SessionFields::text(*serial, "session.target"), "/dev/ttyS0");
    EXPECT_FALSE(serial->isMember("session.port"));
    EXPECT_EQ((*serial)["serial.baudRate"].asInt(), 115200);
    EXPECT_EQ((*serial)["serial.dataBits"].asInt(), 7);
    // The file holds numbers for these: flow control 2, parity 3, and stop bits counted in halves,
    // so 3 halves become 1.5.
    EXPECT_EQ(SessionFields::text(*serial, "serial.flowControl"), "RTS/CTS");
    EXPECT_EQ(SessionFields::text(*serial, "serial.parity"), "Mark");
    EXPECT_EQ(SessionFields::text(*serial, "serial.stopBits"), "1.5");
}

class PuttyImportStoreTest : public StoreFixture {};

TEST_F(PuttyImportStoreTest, ImportingAgainReplacesTheGroup)
{
    QTemporaryDir dir;
    CTerminalConfig& store = loadStore();
    // An empty folder counts as a failed import and does not even create the list of sessions.
    EXPECT_FALSE(store.importPuttySessions(dir.path()));
    EXPECT_EQ(store.userSessions(), nullptr);

    writePuttyFixture(dir.path());
    ASSERT_TRUE(store.importPuttySessions(dir.path()));
    const QString firstUuid = SessionFields::text(store.userSessions()->at(0), "session.uuid");
    ASSERT_TRUE(store.importPuttySessions(dir.path()));
    EXPECT_EQ(store.userSessions()->size(), 4);
    // The second import gives its sessions new uuids, so the old one finds nothing; the size stays
    // 4 instead of growing to 8.
    EXPECT_EQ(store.findSession(firstUuid), nullptr);
}

TEST_F(PuttyImportStoreTest, FilesThatAreNoSessionsAreRefusedWithAMessage)
{
    QTemporaryDir dir;
    CTerminalConfig& store = loadStore();
    TestSupport::writeFile(dir.path() + "/good", "HostName=db.example.com\nPortNumber=22\nProtocol=ssh\n");
    // The length is given because the data holds a zero byte, at which a plain C string would end
    // after 8 of the 18 bytes. The literal is split after \x7f because the E that follows is a hex
    // digit and would be read as part of the escape.
    TestSupport::writeFile(dir.path() + "/noise", QByteArray("\x7f" "ELF\x02\x01\n=\x00\xff junk=1\n", 18));
    TestSupport::writeFile(dir.path() + "/notes.txt", "HostName=x\nshopping=milk\n");
    TestSupport::writeFile(dir.path() + "/odd", "Protocol=gopher\nHostName=y\n");
    ASSERT_TRUE(store.importPuttySessions(dir.path()));
    ASSERT_EQ(store.userSessions()->size(), 1);
    EXPECT_EQ(SessionFields::text(store.userSessions()->at(0), "session.label"), "good");
    // The three refused files share one message; the good file is imported all the same.
    ASSERT_EQ(messages_.size(), 1);
    for (const char* name : {"noise", "notes.txt", "odd: unknown protocol \"gopher\""})
        EXPECT_TRUE(messages_[0].contains(name)) << messages_[0].toStdString();
    EXPECT_FALSE(messages_[0].contains("good")) << messages_[0].toStdString();

    // A folder of nothing but such files leaves the sessions imported before.
    QFile::remove(dir.path() + "/good");
    EXPECT_FALSE(store.importPuttySessions(dir.path()));
    EXPECT_EQ(store.userSessions()->size(), 1);
    EXPECT_EQ(messages_.size(), 2);
}

} // namespace test_PuttyImportTest
