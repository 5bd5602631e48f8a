#include "TermViewFixture.h"

#include "terminal/view/LoginWizard.h"
#include "terminal/view/SessionOptionText.h"
#include "text/widgets/TextView.h"
#include "transport/SyncInputCenter.h"
#include "widgets/MessageBar.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

namespace test_TerminalWidgetTest {

class TerminalWidgetTest : public TermViewFixture {
protected:
    // "rows columns" as the shell's terminal has them, read by a command
    // whose output line begins with the marker.
    static QString shellSize(TerminalWidget* view, const QString& marker)
    {
        view->write(QStringLiteral("echo %1 $(stty size) ''end\r").arg(marker));
        QString line;
        TestSupport::waitUntil([&] {
            const QString screen = text(view);
            const int at = screen.indexOf(QLatin1Char('\n') + marker + QLatin1Char(' '));
            line = at < 0 ? QString() : screen.mid(at + 1, screen.indexOf(QLatin1Char('\n'), at + 1) - at - 1);
            return line.endsWith(QLatin1String(" end"));
        });
        return line.section(QLatin1Char(' '), 1, 2);
    }
    // The view's own size in cells, "rows columns".
    static QString viewSize(TerminalWidget* view)
    {
        return QStringLiteral("%1 %2").arg(view->send(30107).toInt()).arg(view->send(30104).toInt());
    }
    // Once the view has settled at a size other than the old one, the session has that size too.
    static bool sentNewSize(TerminalWidget* view, const QString& old)
    {
        return TestSupport::waitUntil([view, old] {
            const SuperCommander* commander = view->boundCommander();
            return viewSize(view) != old && commander->windowRows() == view->send(30107).toInt()
                && commander->windowColumns() == view->send(30104).toInt();
        });
    }
};

TEST_F(TerminalWidgetTest, WithoutASessionNothingIsWrittenOrReported)
{
    TerminalWidget* view = newWidget();
    int written = 0;
    QObject::connect(view, &TerminalWidget::textWritten, [&written] { ++written; });
    view->write(QString());
    view->write(QStringLiteral("ls\r"));
    EXPECT_EQ(written, 0);
    EXPECT_EQ(view->sessionState(), Tovik::Unconnected);
    EXPECT_FALSE(view->canWrite());
    EXPECT_FALSE(view->openSession(QString()));
}

TEST_F(TerminalWidgetTest, ChangedOnlyReplacesNormalOnAViewNobodyLooksAt)
{
    TerminalWidget* view = newWidget();
    QStringList announced;
    QObject::connect(view, &TerminalWidget::stateChanged, [&announced](const QString& state) { announced << state; });
    view->setState(QStringLiteral("Normal"));
    view->setState(QStringLiteral("normal"));
    view->setState(QStringLiteral("Changed"));
    view->setState(QStringLiteral("Error"));
    view->setState(QStringLiteral("Changed"));
    EXPECT_EQ(announced, (QStringList{"Normal", "Changed", "Error"}));
    EXPECT_EQ(view->property("state").toString(), QStringLiteral("Error"));
}

TEST_F(TerminalWidgetTest, DisconnectingShowsTheReconnectHintUnlessSilent)
{
    TerminalWidget* view = newWidget();
    view->disconnectSession(false);
    MessageBar* bar = view->messageBar(QStringLiteral("SessionErrorMessage"));
    ASSERT_NE(bar, nullptr);
    const QString shown = bar->messages().constLast().value(QStringLiteral("text")).toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("press Enter to reconnect"))) << shown.toStdString();
    EXPECT_EQ(view->property("state").toString(), QStringLiteral("Error"));

    view->disconnectSession(true);
    TestSupport::spin(50);
    EXPECT_TRUE(view->messageBar(QStringLiteral("SessionErrorMessage")) == nullptr
        || !view->messageBar(QStringLiteral("SessionErrorMessage"))->isVisible());
}

TEST(SessionOptionText, AutoExecutionEscapes)
{
    struct Case {
        const char* written;
        QString sent;
    } cases[] = {
        {"ls\\n", QStringLiteral("ls\n")},
        {"a\\tb\\r", QStringLiteral("a\tb\r")},
        {"\\\\n", QStringLiteral("\\\\n")},
        {"x\\q", QStringLiteral("x\\q")},
        {"\\0\\b\\a\\v\\f", QString(QChar(0)) + QChar(8) + QChar(7) + QChar(11) + QChar(12)},
        {"end\\", QStringLiteral("end\\")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionOptionText::resolveEscapes(QString::fromLatin1(c.written)), c.sent) << c.written;
}

TEST(SessionOptionText, CaretStyleWords)
{
    struct Case {
        const char* value;
        bool blink;
        Tovik::CaretShape shape;
    } cases[] = {
        {"blinking underLine", true, Tovik::UnderlineCaret},
        {"line", false, Tovik::LineCaret},
        {"", false, Tovik::BlockCaret},
        {"blinking", true, Tovik::BlockCaret},
        {"rectangle", false, Tovik::RectangleCaret},
    };
    for (const Case& c : cases) {
        const SessionOptionText::CaretStyle style = SessionOptionText::caretStyle(c.value);
        EXPECT_EQ(style.blink, c.blink) << c.value;
        EXPECT_EQ(style.shape, c.shape) << c.value;
    }
}

TEST_F(TerminalWidgetTest, PeerTypedCommandsShowTheirOutput)
{
    const QString uuid = addShellSession();
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, uuid)) << text(view).toStdString();
    QStringList written;
    QObject::connect(view, &TerminalWidget::textWritten, [&written](const QString& text) { written << text; });
    view->write(QStringLiteral("echo hel''lo\r"));
    EXPECT_TRUE(waitForText(view, QStringLiteral("hello\n"))) << text(view).toStdString();
    EXPECT_EQ(written, QStringList{QStringLiteral("echo hel''lo\r")});
    EXPECT_EQ(view->protocolName(), QStringLiteral("Shell"));
    EXPECT_NE(view->sessionState(), Tovik::Unconnected);
}

TEST_F(TerminalWidgetTest, PeerAutoExecutionRunsOnceTheHandlerIsBound)
{
    const QString uuid = addShellSession([](Json::Value& session) { session["session.autoExectusion"] = "echo au''to\\r"; });
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(view->openSession(uuid));
    EXPECT_TRUE(waitForText(view, QStringLiteral("auto\n"))) << text(view).toStdString();
}

TEST_F(TerminalWidgetTest, PeerDeclinedLargeWritesAreNeitherSentNorForwarded)
{
    const QString uuidA = addShellSession();
    const QString uuidB = addShellSession();
    TerminalWidget* a = newWidget();
    TerminalWidget* b = newWidget();
    ASSERT_TRUE(openAndWait(a, uuidA));
    ASSERT_TRUE(openAndWait(b, uuidB));
    SyncInputCenter center;
    center.join(a, 1);
    center.join(b, 1);
    QList<Tovik::WriteReason> writtenA, writtenB;
    QObject::connect(a, &TerminalWidget::textWritten,
        [&writtenA](const QString&, Tovik::WriteReason reason) { writtenA << reason; });
    QObject::connect(b, &TerminalWidget::textWritten,
        [&writtenB](const QString&, Tovik::WriteReason reason) { writtenB << reason; });

    // Short lines, so that no terminal line limit cuts them.
    const QString large = QStringLiteral(": xxxxxxx\r").repeated(1001) + QStringLiteral("echo for''warded\r");
    answer_ = Tovik::NoButton;
    a->write(large);
    EXPECT_EQ(prompts_.size(), 1);
    EXPECT_TRUE(writtenA.isEmpty());
    EXPECT_TRUE(writtenB.isEmpty());

    answer_ = Tovik::YesButton;
    a->write(large);
    EXPECT_EQ(writtenA, QList<Tovik::WriteReason>{Tovik::UserWriteReason});
    EXPECT_EQ(writtenB, QList<Tovik::WriteReason>{Tovik::SyncInputWriteReason});
    // Each tab asked once for its own copy.
    EXPECT_EQ(prompts_.size(), 3);
    EXPECT_TRUE(waitForText(b, QStringLiteral("forwarded\n"), 30000)) << text(b).right(600).toStdString();

    // Exactly 10000 bytes go without a question.
    prompts_.clear();
    center.leave(b);
    a->write(QString(9999, QLatin1Char('y')) + QLatin1Char('\025'));
    EXPECT_TRUE(prompts_.isEmpty());
}

TEST_F(TerminalWidgetTest, PeerReconnectLeavesABlankLineBeforeTheNewSession)
{
    const QString uuid = addShellSession();
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, uuid));
    view->write(QStringLiteral("echo first''run\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("firstrun\n")));
    const QPointer<SuperCommander> first(view->boundCommander());
    view->reconnectSession();
    EXPECT_EQ(view->property("state").toString(), QStringLiteral("Normal"));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return view->boundCommander() && view->boundCommander() != first.data() && view->canWrite(); }, 10000));
    view->write(QStringLiteral("echo second''run\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("secondrun\n"))) << text(view).toStdString();
    const QString all = text(view);
    const int old = all.indexOf(QStringLiteral("firstrun\n"));
    const int fresh = all.indexOf(QStringLiteral("echo second"));
    ASSERT_GE(old, 0);
    // The old session's last prompt, one blank line, then the new output.
    EXPECT_TRUE(all.mid(old, fresh - old).contains(QStringLiteral("\n\n"))) << all.toStdString();
}

// The session's thread may delete the commander it answered with before the
// window gets to the answer (the window busy, the session closing): the view
// must not touch it, and says why it has no terminal.
TEST_F(TerminalWidgetTest, PeerACommanderDeletedBeforeTheViewBindsItIsNeverTouched)
{
    const QString uuid = addShellSession();
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, uuid));
    SuperSession* session = view->session();
    ASSERT_NE(session, nullptr);
    // Served by the session's thread in order: the request answers, then the
    // commanders go, all before this thread takes the answer.
    view->sessionConnected(true, QString());
    QMetaObject::invokeMethod(
        session,
        [session] {
            const QList<SuperCommander*> commanders = session->commanders();
            for (SuperCommander* commander : commanders)
                session->removeCommander(commander);
        },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->messageBar(QStringLiteral("TerminalMissingMessage")); }));
    const QString shown = view->messageBar(QStringLiteral("TerminalMissingMessage"))
                              ->messages()
                              .constLast()
                              .value(QStringLiteral("text"))
                              .toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("closed its terminal"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("press Enter to reconnect"))) << shown.toStdString();
    EXPECT_EQ(view->boundCommander(), nullptr);
    EXPECT_FALSE(view->canWrite());
    EXPECT_EQ(view->property("state").toString(), QStringLiteral("Error"));
}

// A second commander for the same view replaces the first, which the session
// owns: the session deletes it, and reads on with the new one alone.
TEST_F(TerminalWidgetTest, PeerASecondCommanderReplacesTheFirstThroughTheSession)
{
    const QString uuid = addShellSession();
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, uuid));
    SuperSession* session = view->session();
    const QPointer<SuperCommander> first(view->boundCommander());
    view->sessionConnected(true, QString());
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return view->boundCommander() && view->boundCommander() != first.data() && first.isNull(); }));
    int owned = -1;
    QMetaObject::invokeMethod(
        session, [session, &owned] { owned = session->commanders().size(); }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(owned, 1);
    view->write(QStringLiteral("echo still''here\r"));
    EXPECT_TRUE(waitForText(view, QStringLiteral("stillhere\n"))) << text(view).toStdString();
}

TEST_F(TerminalWidgetTest, PeerHostQueriesAndBlockingRequestsNeverWaitOnEachOther)
{
    const QString uuid = addShellSession();
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, uuid));
    // The host asks the view for its background colour and the cursor position
    // as fast as it can, while the GUI keeps asking its session things.
    view->write(QStringLiteral("i=0; while [ $i -lt 40000 ]; do printf '\\033]11;?\\007\\033[6n'; i=$((i+1)); done; "
                               "stty sane; echo loop''done\r"));
    int requests = 0;
    int answers = 0;
    const QString logPath = profile_.profileFolder() + QStringLiteral("/heartbeat.log");
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        view->isLoggerPaused();
        view->session()->asyncRequest(SuperSession::HostAddress, QVariant(), QVariant(), &heartbeat,
                                      [&answers](const QVariant&) { ++answers; });
        if (++requests % 10 == 0)
            view->startLogger(logPath);
    });
    heartbeat.start(20);
    int requestsWhileLooping = 0;
    int answersWhileLooping = 0;
    const bool finished = TestSupport::waitUntil(
        [&] {
            if (text(view).contains(QStringLiteral("loopdone\n")))
                return true;
            requestsWhileLooping = requests;
            answersWhileLooping = answers;
            return false;
        },
        120000);
    heartbeat.stop();
    EXPECT_TRUE(finished) << text(view).right(800).toStdString();
    // Waiting on each other would hold the GUI for good (the session's
    // answers are blocking calls without a time-out). Both sides went on:
    // the host's loop ran to its end, and while it ran the GUI asked and the
    // session answered (how often depends on how fast this machine runs the
    // loop; a count, not a time).
    EXPECT_GE(requestsWhileLooping, 3);
    EXPECT_GE(answersWhileLooping, 2);
    // A fast machine runs the loop in fewer beats than the first start takes.
    if (requests < 10)
        view->startLogger(logPath);
    EXPECT_TRUE(TestSupport::waitUntil([view] { return view->isLogFileExists(); }));
}

// Requests to the session and the login pane's first page, asked for over
// and over while the host asks the view for its colours. Neither side waits
// for the other: the page asked for last is built and the host's loop runs
// to its end, and the pages go on being built while the loop runs.
TEST_F(TerminalWidgetTest, PeerTheLoginPaneAndHostQueriesNeverWaitOnEachOther)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    // Thirty-two questions a line: the host writes faster than they are
    // answered, so what waits for one read grows. The answers reach the
    // shell as input typed ahead, which the terminal device echoes as it
    // arrives, also between the bytes of one write of the shell's: the host
    // keeps echo off until its last line is out, so that the line stands
    // whole.
    view->write(QStringLiteral("stty -echo; q='\\033]11;?\\007'; q=$q$q; q=$q$q; q=$q$q; q=$q$q; q=$q$q; "
                               "i=0; while [ $i -lt 4000 ]; do printf \"$q\"; i=$((i+1)); done; "
                               "echo loop''done; stty sane\r"));
    LoginWizard login(view->session());
    auto* shown = login.findChild<QStackedWidget*>();
    ASSERT_NE(shown, nullptr);
    const auto looped = [&] { return text(view).contains(QStringLiteral("loopdone\n")); };
    QElapsedTimer clock;
    clock.start();
    int answers = 0;
    int pagesWhileLooping = 0;
    while (!looped() && !clock.hasExpired(120000)) {
        // The page's calls, then the page, asked again once the session has
        // answered them and the page stands; the pane builds only the page
        // asked for last.
        const int asked = answers + 3;
        QWidget* before = shown->currentWidget();
        for (int request : {SuperSession::HostAddress, SuperSession::ServerBanner, SuperSession::FingerprintSha256})
            view->session()->asyncRequest(request, QVariant(), QVariant(), &login, [&](const QVariant&) { ++answers; });
        login.showPrompt(0, 0);
        const auto built = [&] { return answers >= asked && shown->currentWidget() != before; };
        TestSupport::waitUntil([&] { return built() || looped(); }, 120000);
        if (!looped() && built())
            ++pagesWhileLooping;
    }
    EXPECT_TRUE(looped()) << text(view).right(800).toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !login.findChildren<QLineEdit*>().isEmpty(); }, 30000));
    // Both sides went on: the session answered the page's calls and pages
    // were built while the host's questions flowed, however slow the
    // machine (a count, not a time).
    EXPECT_GE(pagesWhileLooping, 2);
}

TEST_F(TerminalWidgetTest, PeerAHostThatReadsOnlyAfterAskingGetsWholeAnswersAndNeitherWaits)
{
    // The host asks for more answers than the terminal device holds and then
    // prints more than the session buffers before it reads any: a session
    // thread that waited to hand over an answer would stop taking the output
    // the host is held up on, and neither would move again. Answers past what
    // may wait for a host are dropped, so the host reads until none has come
    // for five seconds (the device's own time-out).
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    // 64,000 questions whose answers are 19 bytes each, all alike: cut into
    // 19-byte pieces, what arrived is one distinct piece when no answer was
    // cut or garbled.
    const QString got = profile_.profileFolder() + QStringLiteral("/answers");
    view->write(QStringLiteral("stty raw -echo min 0 time 50; q='\\033]11;?\\007'; q=$q$q; q=$q$q; q=$q$q; q=$q$q; "
                               "q=$q$q; i=0; while [ $i -lt 2000 ]; do printf \"$q\"; i=$((i+1)); done; "
                               "head -c 8000000 /dev/zero; head -c 1216000 > %1; stty sane; "
                               "n=$(fold -b -w 19 %1 | sort -u | wc -l); c=$(wc -c < %1); "
                               "echo distinct $n rest $((c % 19)) some $((c > 0)) an''swers\r")
                    .arg(got));
    EXPECT_TRUE(TestSupport::waitUntil([view] { return text(view).contains(QStringLiteral(" answers\n")); }, 120000))
        << text(view).right(400).toStdString();
    EXPECT_TRUE(text(view).contains(QStringLiteral("\ndistinct 1 rest 0 some 1 answers\n")))
        << text(view).right(400).toStdString();
}

TEST_F(TerminalWidgetTest, PeerTheShellKnowsTheSizeOfTheView)
{
    // The session follows the view's size, here with hosts allowed to resize.
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession([](Json::Value& s) { s["window.autoAdjustRowsAndColumns"] = true; })));
    const QString expected = viewSize(view);
    // The size goes out once the view has settled.
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->boundCommander()->windowRows() == view->send(30107).toInt(); }));
    EXPECT_EQ(shellSize(view, QStringLiteral("first")), expected);
    view->resize(600, 300);
    ASSERT_TRUE(sentNewSize(view, expected)) << viewSize(view).toStdString();
    const QString smaller = viewSize(view);
    EXPECT_EQ(shellSize(view, QStringLiteral("second")), smaller);
}

TEST_F(TerminalWidgetTest, PeerAClearedScreenShowsItsFirstRowAtTheTopOverItsHistory)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    view->write(QStringLiteral("seq 1 300; clear; echo cleared''top\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("clearedtop\n")));
    // The erased rows went to the history; what shows at the top is the
    // screen the host just drew, not the numbers above it.
    EXPECT_TRUE(TestSupport::waitUntil([view] { return view->lineText(view->scrollTop()).startsWith("clearedtop"); }))
        << view->lineText(view->scrollTop()).toStdString();
}

TEST_F(TerminalWidgetTest, PeerByDefaultTheShellFollowsTheViewButNotTheHostsSizeRequests)
{
    // The shipped settings: the host may not resize, the user's window does.
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->boundCommander()->windowRows() == view->send(30107).toInt(); }));
    const QString first = viewSize(view);
    EXPECT_EQ(shellSize(view, QStringLiteral("first")), first);
    view->resize(600, 300);
    ASSERT_TRUE(sentNewSize(view, first)) << viewSize(view).toStdString();
    const QString smaller = viewSize(view);
    EXPECT_EQ(shellSize(view, QStringLiteral("second")), smaller);
    // The host's request to resize is refused: the terminal keeps the view's size.
    view->write(QStringLiteral("printf '\\033[8;10;40t'; echo asked''\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("asked\n")));
    EXPECT_EQ(shellSize(view, QStringLiteral("third")), smaller);
}

} // namespace test_TerminalWidgetTest
