#include "TermViewFixture.h"

#include "widgets/MessageBar.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace test_TerminalLoggingTest {


// Stands in for the desktop: notes the folders and files handed to it.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList paths;
public Q_SLOTS:
    void open(const QUrl& url) { paths.append(url.toLocalFile()); }
};

class TerminalLoggingTest : public TermViewFixture {
};

TEST_F(TerminalLoggingTest, PeerTheOwnLoggerRecordsOutputAndItsFileOutlivesIt)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    EXPECT_FALSE(view->isLoggerStarted());
    const QString first = profile_.profileFolder() + QStringLiteral("/first.log");
    view->startLogger(first);
    ASSERT_TRUE(view->isLoggerStarted());
    // The file's path comes back from the session's thread without a wait.
    EXPECT_TRUE(TestSupport::waitUntil([view] { return view->isLogFileExists(); }));

    view->write(QStringLiteral("echo logged''line\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("loggedline\n")));
    view->pauseLogger();
    EXPECT_TRUE(view->isLoggerPaused());
    view->write(QStringLiteral("echo paused''line\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("pausedline\n")));
    view->resumeLogger();
    EXPECT_FALSE(view->isLoggerPaused());
    view->write(QStringLiteral("echo resumed''line\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("resumedline\n")));

    // A second start replaces the first logger; the first file stays.
    const QString second = profile_.profileFolder() + QStringLiteral("/second.log");
    view->startLogger(second);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(first).contains("resumedline"); }));
    // What the host printed while the log was paused is not in it.
    EXPECT_TRUE(TestSupport::readFile(first).contains("loggedline"));
    EXPECT_FALSE(TestSupport::readFile(first).contains("pausedline")) << TestSupport::readFile(first).toStdString();
    view->stopLogger();
    EXPECT_FALSE(view->isLoggerStarted());
    EXPECT_TRUE(TestSupport::waitUntil([view] { return view->isLogFileExists(); }));

    OpenedUrls desktop;
    view->openLogFolder();
    EXPECT_EQ(desktop.paths, QStringList{QFileInfo(second).absolutePath()});
}

TEST_F(TerminalLoggingTest, PeerALoggerStoppedBeforeItsFileIsKnownLeavesNoFileToOpen)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    // The file's path is answered from the session's thread after the stop.
    const QString stopped = profile_.profileFolder() + QStringLiteral("/stopped.log");
    view->startLogger(stopped);
    view->stopLogger();
    // Behind the question on the session's thread, and so behind its answer
    // on this one: once this has come back, the answer has been taken.
    bool answered = false;
    QObject mark;
    QMetaObject::invokeMethod(
        view->session(),
        [&mark, &answered] {
            QMetaObject::invokeMethod(&mark, [&answered] { answered = true; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answered && QFileInfo::exists(stopped); }));
    EXPECT_FALSE(view->isLogFileExists());
    OpenedUrls desktop;
    view->openLogFile();
    EXPECT_TRUE(desktop.paths.isEmpty()) << desktop.paths.join(' ').toStdString();
}

TEST_F(TerminalLoggingTest, PeerALogNameCannotLeaveTheLogFolder)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    view->startLogger(QStringLiteral("../../escaped.log"));
    // The user is told why nothing is logged.
    EXPECT_TRUE(TestSupport::waitUntil([view] {
        for (MessageBar* bar : view->findChildren<MessageBar*>()) {
            for (const QVariantMap& message : bar->messages()) {
                if (message.value(QStringLiteral("text")).toString().contains(QStringLiteral("leads out")))
                    return true;
            }
        }
        return false;
    }));
    EXPECT_FALSE(view->isLogFileExists());
    EXPECT_FALSE(QFileInfo::exists(store_->sessionLogFolder() + QStringLiteral("../../escaped.log")));
    // A refused log fails no session: the tab is not marked, no log runs,
    // and the shell goes on.
    EXPECT_TRUE(TestSupport::waitUntil([view] { return !view->isLoggerStarted(); }));
    EXPECT_NE(view->property("state").toString().toStdString(), "Error");
    view->write(QStringLiteral("echo still''here\r"));
    EXPECT_TRUE(waitForText(view, QStringLiteral("stillhere\n")));
}

TEST_F(TerminalLoggingTest, PeerARelativeLogNameLandsInTheLogFolderThatIsOpened)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, addShellSession()));
    OpenedUrls desktop;
    view->openLogFolder();
    ASSERT_EQ(desktop.paths.size(), 1);
    view->startLogger(QStringLiteral("relative.log"));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->isLogFileExists(); }));
    // In the session's own folder under the one shown.
    view->openLogFile();
    ASSERT_EQ(desktop.paths.size(), 2);
    EXPECT_EQ(QFileInfo(desktop.paths[1]).dir().absolutePath().toStdString(),
        QDir(desktop.paths[0]).absoluteFilePath(QStringLiteral("sh")).toStdString());
}

TEST_F(TerminalLoggingTest, PeerTheConfiguredLoggerStartsWithTheSessionAndTheDialogCanBeCancelled)
{
    const QString uuid = addShellSession([](Json::Value& session) {
        session["session.logType"] = 2;
        session["session.logFilePath"] = "configured.log";
    });
    int asked = 0;
    TerminalServices::setLogAsker([&asked](QWidget*, SuperSession*, std::function<void(TerminalServices::LogChoice)> done) {
        ++asked;
        done(TerminalServices::LogChoice());
    });
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(openAndWait(view, uuid));
    view->write(QStringLiteral("echo config''ured\r"));
    ASSERT_TRUE(waitForText(view, QStringLiteral("configured\n")));
    // Somewhere in the profile: the session layer picks the folder.
    const QString folder = profile_.profileFolder();
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        QDirIterator files(folder, {QStringLiteral("configured.log")}, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext();
    })) << [&] {
        QString listing;
        QDirIterator all(folder, QDir::Files, QDirIterator::Subdirectories);
        while (all.hasNext())
            listing += all.next() + QLatin1Char('\n');
        QString bars;
        for (MessageBar* bar : view->findChildren<MessageBar*>())
            for (const QVariantMap& m : bar->messages())
                bars += m.value("text").toString() + QLatin1Char('\n');
        return (folder + QLatin1Char('\n') + listing + bars).toStdString();
    }();

    // The own logger through a dialog that is cancelled: nothing starts.
    view->startLogger();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(view->isLoggerStarted());
}

} // namespace test_TerminalLoggingTest

#include "TerminalLoggingTest.moc"
