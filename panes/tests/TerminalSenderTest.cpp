/*
 * Checks how a sender turns typed text into bytes and paces them, first through two static rules
 * and then over a real TCP connection. The fixture opens a terminal tab to a socat peer, job()
 * describes what to send to that tab, and the sender runs it between start() and wait(). Bytes go
 * from the sender through the tab to capture_, where the tests compare them, their arrival times
 * and the progress reports with expected values. The capture fills only while this thread handles
 * events, so the tests wait with waitUntil() before they compare.
 */
#include "PanesFixture.h"
#include "SocatCapture.h"

#include "panes/SenderEscapes.h"
#include "panes/TerminalSender.h"
#include "text/widgets/TextEdit.h"

#include <QProcess>
#include <QSignalSpy>

namespace test_TerminalSenderTest {

TEST(SenderEscapes, ReplaceCompleteEscapesAndKeepTheRest)
{
    // Complete escapes are replaced and incomplete or unknown ones stay as typed. For \m-a the
    // high bit is added to the letter: 0x61 becomes 0xE1. In the input \\n the first two
    // characters make one backslash, so the n after them is plain text and no newline. Results are
    // QString values because some contain a NUL, which would end a C string early.
    const struct {
        const char* in;
        QString out;
    } cases[] = {
        {"ab\\x41", QStringLiteral("abA")},
        {"\\q and \\", QStringLiteral("\\q and \\")},
        {"\\c[", QString(QChar(27))},
        {"\\ca\\c@", QString(QChar(1)) + QChar(0)},
        {"\\m-a", QString(QChar(0xE1))},
        {"\\u00e9", QString(QChar(0xE9))},
        {"\\ufffd", QStringLiteral("\\ufffd")},
        {"x\\x4", QStringLiteral("x\\x4")},
        {"\\xzz", QStringLiteral("\\xzz")},
        {"\\\\n", QStringLiteral("\\n")},
        {"a\\0b", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {"\\c1", QStringLiteral("\\c1")},
        {"\\m-", QStringLiteral("\\m-")},
        {"\\t\\r\\n\\a\\b\\f\\v", QStringLiteral("\t\r\n\a\b\f\v")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unescapeSenderLine(QString::fromLatin1(c.in)), c.out) << c.in;
}

TEST(SenderPacing, IntervalsAreWholeSlices)
{
    // A second holds ten Line slices, so one slice is 100 ms. An interval of 0.01 is a tenth of a
    // slice and still counts as 1. The 0.3 case guards the rounding: 0.3 / 0.1 in doubles is
    // slightly below 3, and cutting it off would give 2.
    EXPECT_EQ(TerminalSender::slicesPerUnit(TerminalSender::Line, 1.0), 10);
    EXPECT_EQ(TerminalSender::slicesPerUnit(TerminalSender::Line, 2.0), 20);
    EXPECT_EQ(TerminalSender::slicesPerUnit(TerminalSender::Line, 0.01), 1);
    EXPECT_EQ(TerminalSender::slicesPerUnit(TerminalSender::Line, 0.3), 3);
    EXPECT_EQ(TerminalSender::slicesPerUnit(TerminalSender::Char, 30), 2);
    EXPECT_EQ(TerminalSender::slicesPerUnit(TerminalSender::Char, 20), 1);
}

class PeerTerminalSender : public PanesFixture {
protected:
    // A terminal tab connected to the capture peer over raw TCP.
    TerminalView* openCapture()
    {
        if (!capture_.started)
            return nullptr;
        const QString uuid = addShellSession([this](Json::Value& session) {
            session["session.protocol"] = "Tcp";
            session["session.target"] = "127.0.0.1";
            session["session.port"] = int(capture_.port);
        });
        TerminalView* view = openTab(uuid);
        // The result of the wait is dropped here, so each test asserts canWrite() itself before it
        // sends.
        if (view)
            TestSupport::waitUntil([view] { return view->canWrite(); }, 10000);
        return view;
    }

    TextEdit* editor(const QByteArray& text)
    {
        // The window owns the editor as its Qt parent, so the tests never delete it.
        auto* edit = new TextEdit(window_.get());
        edit->appendText(-1, text);
        return edit;
    }

    static QVariantMap job(TerminalView* view, TextEdit* edit, int mode, int unit, int count, double interval)
    {
        // One target only. The count is the number of passes over the whole text, and a Line
        // interval is in seconds.
        return {{"targets", QVariantList{kitViewToVariant(view)}}, {"mode", mode}, {"unit", unit}, {"count", count},
                {"interval", interval}, {"text", QVariant::fromValue(edit)}};
    }

    static QByteArray printfBytes(const QString& format)
    {
        QProcess shell;
        // The text travels as $1, with the second "bash" filling $0, so the shell does not expand
        // its backslashes and only printf's %b interprets them.
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf '%b' \"$1\""),
                                             QStringLiteral("bash"), format});
        shell.waitForFinished(5000);
        return shell.readAllStandardOutput();
    }

    SocatCapture capture_;
};

TEST_F(PeerTerminalSender, LinesArriveWithTheirEscapesAsPrintfWritesThem)
{
    TerminalView* view = openCapture();
    ASSERT_TRUE(view && view->canWrite());
    const QString line = QStringLiteral("a\\tb\\x41\\\\n\\0z\\r\\v");
    TextEdit* edit = editor(line.toUtf8() + "\nsecond\n");
    TerminalSender sender;
    QList<QList<qint64>> reports;
    QObject::connect(&sender, &TerminalSender::progress, [&](TextEdit*, qint64 value, qint64 maximum, qint64 count) {
        reports.append({value, maximum, count});
    });
    sender.setJob(job(view, edit, TerminalSender::Text, TerminalSender::Line, 2, 0.01));
    ASSERT_EQ(sender.targetCount(), 1);
    sender.start();
    // Each line goes out with a carriage return in place of its newline. The first line makes 11
    // bytes and "second" with its return 7, so two passes bring 36.
    const QByteArray once = printfBytes(line + QStringLiteral("\\r")) + "second\r";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return capture_.bytes.size() >= 2 * once.size(); }, 10000));
    sender.wait(5000);
    // Events still queued for this thread are handled before the bytes and reports are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(capture_.bytes.toHex(' '), (once + once).toHex(' '));
    // Two lines in two passes make a maximum of 4. The last number is the pass, counted from 0, so
    // it turns to 1 at the third line.
    EXPECT_EQ(reports, (QList<QList<qint64>>{{1, 4, 0}, {2, 4, 0}, {3, 4, 1}, {4, 4, 1}}));
}

TEST_F(PeerTerminalSender, HexBlocksGoOutUnencoded)
{
    TerminalView* view = openCapture();
    ASSERT_TRUE(view && view->canWrite());
    // The explicit length keeps the leading NUL from ending the array at once. 0xff and 0xe9 would
    // each grow to two bytes in UTF-8, and the four characters \x41 would shrink to one if escapes
    // were replaced, so both kinds of change would show.
    const QByteArray block("\x00\xff\xe9\\x41", 7);
    TerminalSender sender;
    sender.setJob(job(view, editor(block), TerminalSender::Hex, TerminalSender::Line, 3, 0.01));
    sender.start();
    // Three passes of 7 bytes, with no carriage return added.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return capture_.bytes.size() >= 21; }, 10000));
    sender.wait(5000);
    EXPECT_EQ(capture_.bytes, block + block + block);
}

TEST_F(PeerTerminalSender, AnIntervalOfWholeSlicesPacesTheUnits)
{
    TerminalView* view = openCapture();
    ASSERT_TRUE(view && view->canWrite());
    TerminalSender sender;
    sender.setJob(job(view, editor("1\n2\n3\n4\n5\n"), TerminalSender::Text, TerminalSender::Line, 1, 0.3));
    sender.start();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return capture_.bytes.size() >= 10; }, 10000));
    sender.wait(5000);
    // Five digits, each followed by a carriage return. Index 0 is therefore the "1" and index 8
    // the "5".
    ASSERT_EQ(capture_.arrivals.size(), 10);
    // Four gaps of 300 ms: a countdown that lost a slice per unit would take 400 ms each.
    const qint64 span = capture_.arrivals.at(8) - capture_.arrivals.at(0);
    // The nominal span is 4 x 300 = 1200 ms. The bounds leave room for timer jitter but shut out
    // 800 ms (two slices a unit) as well as 1600 ms (four).
    EXPECT_GE(span, 1100);
    EXPECT_LT(span, 1450);
}

TEST_F(PeerTerminalSender, TotalsOfLongJobsDoNotOverflowAndStopEndsWithinASlice)
{
    TerminalView* view = openCapture();
    ASSERT_TRUE(view && view->canWrite());
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "x\n";
    TerminalSender sender;
    qint64 maximum = 0;
    QObject::connect(&sender, &TerminalSender::progress,
                     [&](TextEdit*, qint64, qint64 max, qint64) { maximum = max; });
    // A line every thousand seconds: a sender that waited out its interval
    // before it looked at the stop would not end before the deadline.
    sender.setJob(job(view, editor(text), TerminalSender::Text, TerminalSender::Line, 999999, 1000));
    sender.start();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return maximum != 0; }));
    // The product is 2,999,997,000, above the 2,147,483,647 a 32-bit int can hold; the cast makes
    // this side multiply in 64 bits too.
    EXPECT_EQ(maximum, qint64(3000) * 999999);
    sender.requestStop();
    EXPECT_TRUE(sender.wait(60000));
}

TEST_F(PeerTerminalSender, ClosingTheLastTargetEndsWithAFullBar)
{
    TerminalView* view = openCapture();
    ASSERT_TRUE(view && view->canWrite());
    TerminalSender sender;
    QList<qint64> last;
    QObject::connect(&sender, &TerminalSender::progress, [&](TextEdit*, qint64 value, qint64 max, qint64) {
        last = {value, max};
    });
    sender.setJob(job(view, editor("a\nb\n"), TerminalSender::Text, TerminalSender::Line, 5, 1));
    sender.start();
    // The first report shows that the job is under way before its only target is deleted.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !last.isEmpty(); }));
    delete view;
    // Ten units a second apart would outlast these five seconds, so an end in time comes from the
    // lost target and not from finished work.
    EXPECT_TRUE(sender.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(last, (QList<qint64>{10, 10}));
}

} // namespace test_TerminalSenderTest
