/*
 * Exercises the session logger from pattern to finished file: how names expand, where a log may
 * land, which records are written, and how a file is appended to, emptied, rotated or renamed. The
 * first two tests compare only the strings the static path functions return. The fixture tests
 * open a logger on a temporary folder, write records, close it and read the file back; the close
 * comes first because writing happens on a worker thread. The last test sends bytes through a
 * commander instead, so the logger gets its records the way a running session delivers them.
 */
#include "app/Tovik.h"
#include "session/SessionLogger.h"
#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/MemoryTransport.h"
#include "terminal/emulator/OptionsHost.h"
#include "terminal/emulator/SuperCommander.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace test_SessionLoggerTest {

namespace {

// An unreadable or missing file gives an empty array, so comparing the result with expected text
// fails in either case.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The commander reads nothing without a view to follow it.
class NoView : public CommanderWatcher {
public:
    int mapToScreenColumn(QPoint) override { return -1; }
    QPoint mapToScreenPoint(QPoint) override { return QPoint(); }
    int mapToScreenRow(QPoint) override { return -1; }
    QColor requestWindowColor(const QString&, bool) override { return QColor(); }
};

// Day 2, month 3 and second 3 are single digits, so the expected names also show the padding with
// zeros: 2024-03-02 and 03 seconds.
const QDateTime at(int hour, int minute) { return QDateTime(QDate(2024, 3, 2), QTime(hour, minute, 3)); }

} // namespace

TEST(SessionLogPath, PlaceholdersExpand)
{
    // The second row covers three rules at once: in "a%qb%%c%" the unknown %q vanishes, %% becomes
    // one percent sign, and the lone % at the end stays, giving "ab%c%".
    struct Case {
        const char* pattern;
        const char* name;
        const char* host;
        QDateTime now;
        const char* expected;
    } cases[] = {
        {"%n_%Y-%m-%d_%H-%M-%S.log", "db1", "", at(9, 5), "db1_2024-03-02_09-05-03.log"},
        {"a%qb%%c%", "db1", "", at(9, 5), "ab%c%"},
        {"%h.log", "db1", "", at(9, 5), "UnknownIP.log"},
        {"%h.log", "db1", "10.1.2.3", at(9, 5), "10.1.2.3.log"},
        {"%I", "", "", at(0, 30), "12"},
        {"%I", "", "", at(12, 30), "12"},
        {"%I", "", "", at(21, 0), "09"},
        {"%C%m", "", "", at(1, 0), "2403"},
        // A replacement is never scanned again.
        {"%n", "%%x", "", at(1, 0), "%%x"},
        // Names from labels and hosts cannot carry a path.
        {"%n.log", "../../etc/passwd", "", at(1, 0), ".._.._etc_passwd.log"},
        {"%n.log", "..", "", at(1, 0), "__.log"},
        {"%h.log", "x", "a/b\\c", at(1, 0), "a_b_c.log"},
    };
    // The failing pattern and name are printed, because all rows share this one check.
    for (const Case& c : cases)
        EXPECT_EQ(SessionLogger::expandFilePattern(c.pattern, c.name, c.host, c.now), QString(c.expected))
            << c.pattern << " " << c.name;
}

TEST(SessionLogPath, RelativeNamesStayInTheSessionsFolder)
{
    const QString logs = "/profile/terminal/logs/";
    QString problem;
    // The pattern's own "logs/" is kept below the session's folder: the root, then db1, then
    // logs/x.log.
    EXPECT_EQ(SessionLogger::resolveFilePath("logs/x.log", "db1", "", at(1, 0), logs, &problem),
              "/profile/terminal/logs/db1/logs/x.log");
    // The name is used twice here, as the folder and for %n, and ".." has to become "__" in both
    // places or the file would land outside the logs folder.
    EXPECT_EQ(SessionLogger::resolveFilePath("%n.log", "..", "", at(1, 0), logs, &problem),
              "/profile/terminal/logs/__/__.log");
    // An absolute pattern is the user's own choice.
    EXPECT_EQ(SessionLogger::resolveFilePath("/var/tmp/%n.log", "db1", "", at(1, 0), logs, &problem),
              "/var/tmp/db1.log");
    // The three calls above share this string, so it being empty shows that none of them reported
    // a problem.
    EXPECT_TRUE(problem.isEmpty());

    // "a/../../x.log" goes down one level and up two, which leaves db1. "../db1x/x.log" ends in a
    // sibling whose path begins with the same letters as db1, so comparing bare prefixes would
    // wrongly accept it.
    for (const char* climbing : {"../x.log", "a/../../x.log", "../db1x/x.log", ".."}) {
        // Without this, the message from the previous pattern would satisfy the check for a
        // message below.
        problem.clear();
        EXPECT_TRUE(SessionLogger::resolveFilePath(climbing, "db1", "", at(1, 0), logs, &problem).isEmpty())
            << climbing;
        EXPECT_FALSE(problem.isEmpty()) << climbing;
    }
    // Climbing within the session's own folder is harmless.
    EXPECT_EQ(SessionLogger::resolveFilePath("a/../x.log", "db1", "", at(1, 0), logs, &problem),
              "/profile/terminal/logs/db1/x.log");
}

// Each test gets its own temporary folder. The logs folder in it does not exist at first, so a
// successful open also shows that the logger makes the folders it needs.
class SessionLoggerTest : public ::testing::Test {
protected:
    // The slash at the end matters, since names are simply appended to this string.
    QString logs() const { return dir_.path() + "/logs/"; }
    QString inSession(const QString& name) const { return logs() + "db1/" + name; }

    QTemporaryDir dir_;
};

TEST_F(SessionLoggerTest, KindsAndDoNotLogMarksDecideWhatIsWritten)
{
    {
        SessionLogger logger;
        // The mask admits one kind of record, the option makes the do-not-log mark count, and the
        // line pattern "%v" writes the bare text of the record.
        ASSERT_TRUE(logger.open("db1", "", Tovik::eLogTerm, Tovik::eLogCheckDontLog, 100, "term.log", "%v", logs()));
        logger.write("printable", Tovik::eLogPrintable, false);
        logger.write("protocol", Tovik::eLogProtocol, false);
        logger.write("sequence", Tovik::eLogTerm, false);
        // Same kind as the accepted record before it, so only the mark can keep this one out.
        logger.write("secret", Tovik::eLogTerm, true);
        logger.close();
    }
    EXPECT_EQ(readAll(inSession("term.log")), "sequence\n");

    SessionLogger unchecked;
    // With no option set, the mark passed to write has no effect.
    ASSERT_TRUE(unchecked.open("db1", "", Tovik::eLogEverything, 0, 100, "all.log", "%v", logs()));
    unchecked.write("marked", Tovik::eLogPrintable, true);
    unchecked.close();
    EXPECT_EQ(readAll(inSession("all.log")), "marked\n");

    SessionLogger none;
    // A mask of no kinds opens nothing and leaves no empty file behind.
    EXPECT_FALSE(none.open("db1", "", 0, 0, 100, "none.log", "%v", logs()));
    EXPECT_FALSE(QFile::exists(inSession("none.log")));
}

TEST_F(SessionLoggerTest, OverwriteEmptiesTheFileElseRecordsAreAppended)
{
    // Two rounds append, which leaves two lines, and the third empties the file before writing its
    // own. Had overwriting not worked, three lines would be left instead of one.
    for (int option : {0, 0, int(Tovik::eLogOverwrite)}) {
        SessionLogger logger;
        ASSERT_TRUE(logger.open("db1", "", Tovik::eLogPrintable, option, 100, "x.log", "%v", logs()));
        logger.write("line", Tovik::eLogPrintable, false);
        logger.close();
    }
    EXPECT_EQ(readAll(inSession("x.log")), "line\n");
    SessionLogger logger;
    ASSERT_TRUE(logger.open("db1", "", Tovik::eLogPrintable, 0, 100, "x.log", "%v", logs()));
    logger.write("more", Tovik::eLogPrintable, false);
    logger.close();
    EXPECT_EQ(readAll(inSession("x.log")), "line\nmore\n");
}

TEST_F(SessionLoggerTest, DefaultLinePatternStampsEachRecord)
{
    SessionLogger logger;
    // An empty line pattern selects the default one, a date and time in brackets before the text.
    ASSERT_TRUE(logger.open("db1", "", Tovik::eLogPrintable, 0, 100, "x.log", "", logs()));
    logger.write("hello", Tovik::eLogPrintable, false);
    logger.close();
    const QByteArray text = readAll(inSession("x.log"));
    EXPECT_TRUE(QRegularExpression(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] hello\n$)").match(text).hasMatch()) << text.data();
}

TEST_F(SessionLoggerTest, FileRotatesOnceAtItsSizeLimit)
{
    SessionLogger logger;
    // The limit is 1 KiB. A record takes 1 + 600 bytes and a newline, 602 in all, so two need 1204
    // and pass 1024.
    ASSERT_TRUE(logger.open("db1", "", Tovik::eLogPrintable, 0, 1, "big.log", "%v", logs()));
    const QByteArray record(600, 'x');
    // The first letter tells the records apart: b moves a into big.1.log, c replaces that with b,
    // and d replaces it with c.
    for (char c : {'a', 'b', 'c', 'd'})
        logger.write(QByteArray(1, c) + record, Tovik::eLogPrintable, false);
    logger.close();
    // Two records never fit 1 KiB: each starts a new file, the previous one
    // becomes big.1.log, and older ones are gone.
    EXPECT_EQ(readAll(inSession("big.log")), "d" + record + "\n");
    EXPECT_EQ(readAll(inSession("big.1.log")), "c" + record + "\n");
    EXPECT_EQ(QDir(logs() + "db1").entryList(QDir::Files).size(), 2);
    // What a session shows and what is typed into it is its owner's alone,
    // in the first file and in the ones a rotation makes.
    for (const char* name : {"big.log", "big.1.log"})
        EXPECT_EQ(QFileInfo(inSession(name)).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions()) << name;
}

TEST_F(SessionLoggerTest, FileNamedBeforeTheHostWasKnownIsRenamedAtClose)
{
    SessionLogger logger;
    ASSERT_TRUE(logger.open("db1", "", Tovik::eLogPrintable, 0, 100, "%h.log", "%v", logs()));
    // The host is still empty at open, so %h expands to its fallback name.
    EXPECT_EQ(logger.filePath(), inSession("UnknownIP.log"));
    logger.write("one", Tovik::eLogPrintable, false);
    logger.setHostAddress("10.1.2.3");
    logger.close();
    EXPECT_EQ(logger.filePath(), inSession("10.1.2.3.log"));
    EXPECT_FALSE(QFile::exists(inSession("UnknownIP.log")));
    EXPECT_EQ(readAll(inSession("10.1.2.3.log")), "one\n");
}

TEST_F(SessionLoggerTest, FailuresAreReported)
{
    // A pattern that climbs out of the session's folder.
    SessionLogger climbing;
    QSignalSpy climbingErrors(&climbing, &SessionLogger::error);
    // Two levels up from logs/db1 is the temporary folder itself, which is where the file is
    // looked for below.
    EXPECT_FALSE(climbing.open("db1", "", Tovik::eLogPrintable, 0, 100, "../../escape.log", "%v", logs()));
    ASSERT_EQ(climbingErrors.size(), 1);
    EXPECT_EQ(climbingErrors[0][0].toInt(), -1);
    EXPECT_FALSE(QFile::exists(dir_.filePath("escape.log")));

    // A file where the session's folder should be.
    ASSERT_TRUE(QDir().mkpath(logs()));
    // A plain file named db1 stops the logger from making a folder of that name.
    ASSERT_TRUE(TestSupport::writeFile(logs() + "db1", "in the way"));
    SessionLogger blocked;
    QSignalSpy blockedErrors(&blocked, &SessionLogger::error);
    EXPECT_FALSE(blocked.open("db1", "", Tovik::eLogPrintable, 0, 100, "x.log", "%v", logs()));
    EXPECT_EQ(blockedErrors.size(), 1);
    EXPECT_FALSE(blocked.isOpen());

    // A write that fails on the worker thread reaches the logger's thread.
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    SessionLogger full;
    QSignalSpy fullErrors(&full, &SessionLogger::error);
    // This device opens normally but fails each write for lack of space, so the error can come
    // only from writing.
    ASSERT_TRUE(full.open("db1", "", Tovik::eLogPrintable, 0, 100, "/dev/full", "%v", logs()));
    full.write("lost", Tovik::eLogPrintable, false);
    // Pushes the record out now, so that the failure comes while the logger is still open.
    full.flush();
    ASSERT_TRUE(fullErrors.wait(10000));
    EXPECT_TRUE(fullErrors[0][1].toString().contains("/dev/full"));
    full.close();
}

TEST_F(SessionLoggerTest, BinarySessionTrafficIsLoggedAsHexDump)
{
    OptionsHost host;
    host.setOption("session.protocol", "Tcp");
    host.setOption("session.dataType", "binary");
    SessionLogger logger;
    ASSERT_TRUE(logger.open("db1", "", Tovik::eLogPrintable, 0, 100, "bin.log", "%v", logs()));
    // The commander finds the logger by this name, so it is registered before being attached.
    host.addLogger("bin", &logger);
    MemoryTransport transport;
    SuperCommander commander(&host, &transport);
    NoView view;
    commander.asyncSetWatcher(&view);
    commander.asyncAttachLogger("bin");
    // Lets the watcher and the logger take effect before any data arrives.
    QCoreApplication::processEvents();
    // The length is given because the data starts with a zero byte: 5 bytes and 16 characters make
    // 21. The literal is split so that A, B and 0 are not read as part of the hex escapes before
    // them.
    transport.push(QByteArray("\x00\x01" "AB\xff" "0123456789abcdef", 21));
    commander.bridgeRead();
    logger.close();
    const QList<QByteArray> lines = readAll(inSession("bin.log")).split('\n');
    // A heading, two dump rows and the empty piece after the last newline.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Received 21 bytes.");
    EXPECT_EQ(lines[1], "0000: 00 01 41 42 ff 30 31 32 33 34 35 36 37 38 39 61    ..AB.0123456789a");
    // The offset 0010 is 16 in hex; the 5 bytes left over are padded so that the text column stays
    // aligned.
    EXPECT_EQ(lines[2], "0010: 62 63 64 65 66                                     bcdef");
}

} // namespace test_SessionLoggerTest
