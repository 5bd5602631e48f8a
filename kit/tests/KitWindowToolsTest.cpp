/*
 * Starts external tools from a kit window and follows their processes, the list of runs, the error
 * messages and the tooltip output. SetUp() writes tool definitions into a test profile and loads
 * them, so the tests can start them by display name. Most of these run a long sleep, so that a
 * process ends only when the window stops it. TearDown() therefore removes every remaining runner
 * while the kit still exists.
 */
#include "app/CGlobalConfig.h"
#include "kit/tests/KitFixture.h"
#include "widgets/StatusBar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>

#include <csignal>

namespace test_KitWindowToolsTest {

namespace {

// Signal 0 delivers nothing and only asks whether the process can be signalled. The check for a
// positive pid comes first because kill() reads 0 and negative numbers as process groups, and a
// tool that did not start reports 0. A process that has ended but has not been reaped still counts
// as alive, so callers poll with waitUntil().
bool alive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class KitWindowToolsTest : public KitFixture {
protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        // The definitions have to be on disk before reload(). The two tools named Twice give one
        // name with two commands, and the empty commands of Ghost and Shade give runs without a
        // process.
        profile.writeShipped("global/orvo.tools", R"([
            { "name": "&Sleeper", "command": "sleep 30", "stdout": "ignore" },
            { "name": "Tip", "command": "sleep 30", "stdout": "showTooltip" },
            { "name": "Twice", "command": "sleep 30" },
            { "name": "Twice", "command": "sleep 31" },
            { "name": "Ghost", "command": "" },
            { "name": "Shade", "command": "" }
        ])");
        profile.writeShipped("python.tools", R"([{ "name": "Lint", "command": "sleep 30" }])");
        profile.reload();
        globalConfig()->loadSchemeTools(profile.applicationFolder() + "/python.tools", "python");
        kit = terminal();
    }

    void TearDown() override
    {
        // Removing a runner changes the kit's list, so the loop goes over a copy.
        const QList<QPointer<ToolProcess>> runners = kit->toolRunners();
        for (const QPointer<ToolProcess>& runner : runners)
            kit->removeToolRunner(runner);
        TestSupport::spin(20);
        KitFixture::TearDown();
    }

    KitWindow* kit = nullptr;
};

TEST_F(KitWindowToolsTest, ToolsAreFoundByDisplayNameAndScheme)
{
    EXPECT_EQ(kit->tools("Lint", "python"), QStringList{"Lint"});
    EXPECT_EQ(kit->tools("Sleeper"), QStringList{"&Sleeper"});
    EXPECT_EQ(kit->startTool("Lint"), 0) << "the display name holds the scheme";
    const qint64 pid = kit->startTool("Lint", "python");
    EXPECT_TRUE(alive(pid));
    // A tool of a scheme is known as "name - scheme", so "Lint" alone finds nothing to start.
    EXPECT_EQ(kit->processId("Lint - python"), pid);
    EXPECT_EQ(kit->startTool("Nothing"), 0);
}

TEST_F(KitWindowToolsTest, ASingleRunDestinationReplacesTheEarlierRun)
{
    const qint64 first = kit->startTool("Tip");
    const qint64 second = kit->startTool("Tip");
    // Tip writes to the tooltip, which takes one run at a time, so the second start ends the
    // first. Sleeper, whose output is ignored, may run twice.
    EXPECT_EQ(kit->runningTools("Tip").size(), 1);
    EXPECT_TRUE(TestSupport::waitUntil([first] { return !alive(first); })) << "the first run is ended";
    EXPECT_TRUE(alive(second));
    kit->startTool("Sleeper");
    kit->startTool("Sleeper");
    EXPECT_EQ(kit->runningTools("Sleeper").size(), 2);
}

TEST_F(KitWindowToolsTest, StoppingStopsThatToolOnly)
{
    const qint64 sleeper = kit->startTool("Sleeper");
    kit->startTool("Twice");
    kit->startTool("Twice");
    kit->stopTool(QString());
    kit->stopTool("Twice");
    EXPECT_EQ(kit->runningTools().size(), 3) << "no name, or a name two runs share, stops nothing";

    // Runs whose process is not running read pid 0: stopping one by name
    // takes that one, and pid 0 names none of them.
    kit->startTool("Ghost");
    kit->startTool("Shade");
    // Three runs plus Ghost and Shade make five. Both of those read pid 0, so taking 0 as a match
    // would stop a run nobody named.
    kit->stopTool(qlonglong(0));
    EXPECT_EQ(kit->runningTools().size(), 5);
    kit->stopTool("Shade");
    EXPECT_EQ(kit->runningTools("Ghost").size(), 1);
    EXPECT_TRUE(kit->runningTools("Shade").isEmpty());
    kit->stopTool("Ghost");

    // Sleeper was started first and heads the list, so the spy watches its runner. It has to be
    // attached before stopTool() for the signal to be counted.
    QSignalSpy canceled(kit->toolRunners().first().data(), &ToolProcess::canceled);
    kit->stopTool("Sleeper");
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(kit->runningTools().size(), 2);
    EXPECT_TRUE(TestSupport::waitUntil([sleeper] { return !alive(sleeper); }));
    // Two runs share the name Twice, so only a pid can single one out.
    kit->stopTool(kit->processId("Twice"));
    EXPECT_EQ(kit->runningTools().size(), 1);
}

TEST_F(KitWindowToolsTest, FinishedAndDetachedRunsLeaveTheList)
{
    EXPECT_NE(kit->startExternalTool("true"), 0);
    EXPECT_TRUE(TestSupport::waitUntil([this] { return kit->runningTools().isEmpty(); }));
    // A detached run returns a pid but never enters the list, which is why it is checked without
    // waiting.
    EXPECT_NE(kit->startExternalTool(R"({ "command": "true", "detached": "yes" })"), 0);
    EXPECT_TRUE(kit->runningTools().isEmpty());
    EXPECT_EQ(kit->startExternalTool("   "), 0);
    // JSON that is no object is taken as a command line; no such program starts.
    EXPECT_EQ(kit->startExternalTool("[1, 2]"), 0);
    EXPECT_TRUE(TestSupport::waitUntil([this] { return kit->runningTools().isEmpty(); }));
}

TEST_F(KitWindowToolsTest, AFailedRunShowsItsErrorOnTheStatusBar)
{
    window->show();
    // Run attached, and detached (a start that reports no end).
    for (const char* definition : {R"({ "name": "/nonexistent/tool", "command": "/nonexistent/tool" })",
                                   R"({ "name": "/nonexistent/detached", "command": "/nonexistent/detached", "detached": "yes" })"}) {
        // The two names differ and neither contains the other, so the error left on the bar by the
        // first round cannot satisfy the wait of the second.
        const QString name = QJsonDocument::fromJson(definition).object().value("name").toString();
        kit->startExternalTool(definition);
        EXPECT_TRUE(TestSupport::waitUntil([this] { return kit->runningTools().isEmpty(); }));
        EXPECT_TRUE(TestSupport::waitUntil([this, name] {
            return kit->kitStatusBar()->messageLabel()->text().contains(name);
        })) << name.toStdString();
        EXPECT_EQ(kit->kitStatusBar()->messageLevel(), QString("ErrorMessage"));
        // Shown for 15 s; the count-down may have ticked once or twice on a
        // busy machine before the message was seen.
        const int left = kit->property("messageTimeout").toInt();
        // Steps of 1000 leave 15000, 14000 or 13000; a third step would give 12000 and fail.
        EXPECT_TRUE(left > 12000 && left <= 15000) << left;
    }
}

TEST_F(KitWindowToolsTest, ToolTipOutputIsCutAtTenThousandCharactersOrFiftyLines)
{
    // Fifty line ends and a last "l" make 51 lines, so 50 are kept and "..." is added. Forty-nine
    // and a last "l" make exactly 50 and pass whole, with \r\n turned into \n.
    const struct {
        QString output;
        QString shown;
    } cases[] = {
        {QString("l\n").repeated(50) + "l", QString("l\n").repeated(49) + "l\n..."},
        {QString("l\r\n").repeated(49) + "l", QString("l\n").repeated(49) + "l"},
        // A line end after the last line begins no line of its own.
        {QString("l\n").repeated(49), QString("l\n").repeated(48) + "l"},
        {QString("l\n").repeated(50), QString("l\n").repeated(49) + "l"},
        {QString("l\n").repeated(51), QString("l\n").repeated(49) + "l\n..."},
        {"<img src=x> & <b>", "<img src=x> & <b>"},
    };
    for (const auto& c : cases) {
        kit->onToolCaptured("showTooltip", c.output);
        // The tip is rich text, so the expected text is escaped the same way; the <img> case must
        // come out as literal characters.
        EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(c.shown, Qt::WhiteSpacePre)) << c.output.left(20).toStdString();
        QToolTip::hideText();
    }
}

// One long line is broken into rows, at blanks where it has them, so that the
// tip fits the screen's width; what is left past 50 rows is cut and marked.
TEST_F(KitWindowToolsTest, ALongToolTipLineIsWrappedToFitTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Two outputs of 10000 characters, one without blanks and one with a blank after each word,
    // are too long for 50 rows; the 300 characters of the last one fit.
    for (const QString& output : {QString(10000, 'x'), QStringLiteral("word ").repeated(2000), QString(300, 'y')}) {
        kit->onToolCaptured("showTooltip", output);
        QWidget* tip = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // QTipLabel is Qt's internal tooltip widget, so it can only be found by class name.
            // The visibility check passes over one that is already hidden.
            if (widget->inherits("QTipLabel") && widget->isVisible())
                tip = widget;
        }
        ASSERT_NE(tip, nullptr);
        EXPECT_GE(tip->frameGeometry().left(), screen.left()) << output.left(10).toStdString();
        EXPECT_LE(tip->frameGeometry().right(), screen.right()) << output.left(10).toStdString();
        QTextDocument shown;
        shown.setHtml(QToolTip::text());
        // Parsing the HTML turns breaks into line separators or newlines depending on the markup;
        // both are counted as row ends.
        const QStringList rows = shown.toPlainText().split(QChar(QChar::LineSeparator)).join('\n').split('\n');
        EXPECT_GT(rows.size(), 1) << output.left(10).toStdString();
        // Fifty rows of text and the "..." row.
        EXPECT_LE(rows.size(), 51);
        if (output.size() > 1000)
            EXPECT_EQ(rows.constLast(), "...");
        else
            EXPECT_EQ(rows.join(QString()), output) << "nothing is lost from a line that fits in 50 rows";
        if (output.startsWith("word"))
            EXPECT_TRUE(rows.first().endsWith("word ")) << "broken after a blank";
        QToolTip::hideText();
    }
}

} // namespace test_KitWindowToolsTest
