/*
 * Drives the terminal's file transfers from both ends without a real transfer engine. A factory
 * replaces the engines with scripted modems that copy their orders into a shared record, and a
 * scripted file dialog supplies the user's choice. Most tests connect a view to a TCP server of
 * their own, so they can compare what was typed to the host with what the modem was told. The
 * record, the choice and the request list belong to the fixture, and a script has to be filled in
 * before the transfer starts because the modem reads it once, in its start.
 */
#include "TermViewFixture.h"

#include "terminal/view/Modem.h"
#include "terminal/view/ModemContext.h"
#include "widgets/MessageBar.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <mutex>

namespace test_TerminalModemTest {

// What the scripted modems were asked to do, written on the session thread.
struct ModemRecord {
    std::mutex lock;
    int started = 0;
    Tovik::ModemType type = Tovik::ZModem;
    Tovik::TransmitType direction = Tovik::Upload;
    QStringList options;
    QStringList files;
    QString folder;
    // What each modem reports as it starts; an empty list reports nothing.
    QStringList progress;
    // -1: keeps running; 0: fails; 1: succeeds.
    int outcome = -1;

    // Polled by the test while the session thread may be inside start(). That method fills the
    // whole record under one lock, so once the new count is seen here, the options, files and
    // folder of that start are complete too.
    int startedCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return started;
    }
};

// A transfer that does what the test scripted, at once.
class ScriptedModem : public Modem {
public:
    ScriptedModem(SuperCommander& commander, Tovik::ModemType type, ModemRecord& record)
        : Modem(commander)
        , type_(type)
        , record_(record)
    {
    }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }
    void write(const QByteArray&) override {}
    void start(Tovik::TransmitType direction, const QStringList& options, const QString& folder) override
    {
        QStringList progress;
        int outcome = -1;
        {
            // The lock covers just the exchange with the record. It is released before the calls
            // below, because the mutex is not recursive and a listener that reached startedCount()
            // on this thread would block for good.
            std::lock_guard<std::mutex> guard(record_.lock);
            ++record_.started;
            record_.type = type_;
            record_.direction = direction;
            record_.options = options;
            // Not a parameter: the list is inherited from Modem, so whoever starts the transfer
            // has to fill it before calling start().
            record_.files = files;
            record_.folder = folder;
            progress = record_.progress;
            outcome = record_.outcome;
        }
        // Set before the progress is shown and cleared before the end is announced, so a listener
        // that asks isRunning() gets true during the former and false during the latter.
        running_ = true;
        if (!progress.isEmpty())
            showProgress(progress);
        // With -1 the modem stays running until stop(); 0 ends in notifyFinished(false) and 1 in
        // notifyFinished(true), both before start() returns.
        if (outcome >= 0) {
            running_ = false;
            notifyFinished(outcome == 1);
        }
    }

private:
    Tovik::ModemType type_;
    ModemRecord& record_;
    bool running_ = false;
};

// A raw TCP session to a server of the test's own: what the terminal types
// arrives there, so the host side of a transfer can be watched.
class TerminalModemTest : public TermViewFixture {
protected:
    TerminalModemTest()
    {
        Modem::setFactory([this](SuperCommander& commander, Tovik::ModemType type) -> Modem* {
            return new ScriptedModem(commander, type, record_);
        });
        // Stands in for the file dialog. It either answers within the call and returns no widget,
        // or keeps the callback and returns an empty widget as the open dialog, so a test can act
        // while the question is pending.
        TerminalServices::setModemFileAsker([this](QWidget* parent, const TerminalServices::ModemFileRequest& request,
                                                std::function<void(TerminalServices::ModemFileChoice)> done) -> QWidget* {
            requests_.append(request);
            if (!answerLater_) {
                done(choice_);
                return nullptr;
            }
            pendingAnswer_ = done;
            return new QWidget(parent);
        });
    }
    // The factory outlives the fixture and its lambda captures this, so it is taken out here; a
    // modem made later would otherwise write to a destroyed record.
    ~TerminalModemTest() override { Modem::setFactory({}); }

    // A view on a raw TCP session to the test's server, bound and connected.
    TerminalWidget* openTcp(const std::function<void(Json::Value&)>& adjust = {})
    {
        // Port 0 lets the system pick a free port, which serverPort() then gives to the session. A
        // server that already listens is kept.
        if (!server_.isListening() && !server_.listen(QHostAddress::LocalHost, 0))
            return nullptr;
        const QString uuid = addShellSession([this, &adjust](Json::Value& session) {
            session["session.protocol"] = "Tcp";
            session["session.target"] = "127.0.0.1";
            session["session.port"] = int(server_.serverPort());
            // Runs after the TCP settings are in place, so a test can add to them or replace them.
            if (adjust)
                adjust(session);
        });
        TerminalWidget* view = newWidget();
        // The host's side is accepted first and the view's readiness awaited after it. Either wait
        // can time out, and the caller then gets null, which is why each test asserts on the view
        // before using it.
        if (!view->openSession(uuid) || !TestSupport::waitUntil([this] { return server_.hasPendingConnections(); }))
            return nullptr;
        peer_.reset(server_.nextPendingConnection());
        if (!TestSupport::waitUntil([view] { return view->canWrite(); }))
            return nullptr;
        return view;
    }

    // What the host received so far.
    QByteArray received()
    {
        // readAll() hands out each byte once, so the pieces are collected. Callers can poll this
        // and still compare against everything since the connection was made.
        if (peer_)
            received_ += peer_->readAll();
        return received_;
    }

    QString file(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = folder_.path() + QLatin1Char('/') + name;
        TestSupport::writeFile(path, bytes);
        return path;
    }

    QTcpServer server_;
    // Qt makes an accepted socket a child of its server. Declared after server_, this is destroyed
    // first and leaves the parent's list; in the other order the socket would be deleted twice.
    std::unique_ptr<QTcpSocket> peer_;
    QByteArray received_;
    ModemRecord record_;
    QList<TerminalServices::ModemFileRequest> requests_;
    TerminalServices::ModemFileChoice choice_;
    bool answerLater_ = false;
    std::function<void(TerminalServices::ModemFileChoice)> pendingAnswer_;
    QTemporaryDir folder_;
};

TEST_F(TerminalModemTest, PeerAScriptedUploadTypesTheReceiverAndStartsAfterIt)
{
    TerminalWidget* view = openTcp();
    ASSERT_NE(view, nullptr);
    choice_.accepted = true;
    choice_.files = QStringList{file(QStringLiteral("one.txt"))};
    choice_.folder = folder_.path();
    choice_.arguments = QStringList{QStringLiteral("--ymodem"), QStringLiteral("-N")};
    QElapsedTimer clock;
    clock.start();
    view->sendBinary(Tovik::YModem);
    // No wait is needed: the scripted dialog is asked and answers inside sendBinary().
    ASSERT_EQ(requests_.size(), 1);
    EXPECT_EQ(requests_[0].direction, Tovik::Upload);
    EXPECT_TRUE(TestSupport::waitUntil([this] { return received().contains("rb\r"); }));
    ASSERT_TRUE(TestSupport::waitUntil([this] { return record_.startedCount() == 1; }));
    // Coarse timers may fire a little early.
    EXPECT_GE(clock.elapsed(), 2500);
    EXPECT_EQ(record_.options, choice_.arguments);
    EXPECT_EQ(record_.files, choice_.files);
    EXPECT_EQ(record_.direction, Tovik::Upload);
    EXPECT_TRUE(view->isModemTransmitting());
}

TEST_F(TerminalModemTest, PeerAHostThatRepeatsItsRequestGetsOneDialogAndNoTypedCommand)
{
    TerminalWidget* view = openTcp();
    ASSERT_NE(view, nullptr);
    // Leaves the dialog open, so the second and third requests arrive while the first is still
    // unanswered.
    answerLater_ = true;
    for (int i = 0; i < 3; ++i)
        Q_EMIT view->boundCommander()->transferBinary(Tovik::ZModem, Tovik::Upload);
    TestSupport::spin(100);
    ASSERT_EQ(requests_.size(), 1);
    // Calling an empty std::function throws, so the test stops here if the dialog was never asked.
    ASSERT_TRUE(pendingAnswer_);
    TerminalServices::ModemFileChoice choice;
    choice.accepted = true;
    choice.files = QStringList{file(QStringLiteral("one.txt"))};
    choice.folder = folder_.path();
    pendingAnswer_(choice);
    ASSERT_TRUE(TestSupport::waitUntil([this] { return record_.startedCount() == 1; }));
    // Here the host made the request, so no receiver command may be typed to it, unlike an upload
    // the user begins.
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(record_.options.isEmpty());
    // The scripted outcome is still -1, so the transfer is running; a request during it must not
    // open a dialog either.
    Q_EMIT view->boundCommander()->transferBinary(Tovik::ZModem, Tovik::Upload);
    TestSupport::spin(100);
    EXPECT_EQ(requests_.size(), 1);
}

TEST_F(TerminalModemTest, PeerDroppedFilesAreQuotedForTheShellAndNeverOverwrite)
{
    TerminalWidget* view = openTcp([](Json::Value& session) { session["modem.defaultUploadProtocol"] = "xmodem"; });
    ASSERT_NE(view, nullptr);
    const QString hostile = file(QStringLiteral("$(touch PWNED) it's.txt"));
    // One drop holds a folder and a file: the folder is named in the message bar while the file
    // still goes through.
    view->dropFiles({folder_.path(), hostile});
    MessageBar* bar = view->messageBar(QStringLiteral("SessionErrorMessage"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->messages().constLast().value(QStringLiteral("text")).toString().contains(folder_.path()));
    // On the wire the name reads '$(touch PWNED) it'\''s.txt'. Single quotes keep the shell from
    // running the $( ) part, and the apostrophe closes the quotes, stands escaped, and opens them
    // again. The name goes without its folder.
    const QByteArray typed = "rx '$(touch PWNED) it'\\''s.txt'\r";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return received() == typed; })) << received().constData();
    ASSERT_TRUE(TestSupport::waitUntil([this] { return record_.startedCount() == 1; }));
    EXPECT_EQ(record_.files, QStringList{hostile});
    EXPECT_EQ(record_.options, QStringList{QStringLiteral("-X")});
}

TEST_F(TerminalModemTest, PeerANameThatCannotBeTypedIsRefused)
{
    TerminalWidget* view = openTcp([](Json::Value& session) { session["modem.defaultUploadProtocol"] = "XMODEM"; });
    ASSERT_NE(view, nullptr);
    // A line break inside the name would end the typed command halfway, so the file is turned down
    // with a message instead.
    view->dropFiles({file(QStringLiteral("two\nlines"))});
    TestSupport::spin(200);
    EXPECT_TRUE(received().isEmpty()) << received().toHex().constData();
    EXPECT_EQ(record_.startedCount(), 0);
    EXPECT_NE(view->messageBar(QStringLiteral("SessionErrorMessage")), nullptr);
    EXPECT_FALSE(view->isModemTransmitting());
}

TEST_F(TerminalModemTest, PeerProgressFillsTheBarAndAFailureLeavesItToClose)
{
    TerminalWidget* view = openTcp([](Json::Value& session) { session["zmodem.uploadCommand"] = ""; });
    ASSERT_NE(view, nullptr);
    record_.progress = QStringList{QStringLiteral("Sending: ") + QString(60, QLatin1Char('n')), QStringLiteral("note <b>x</b>"),
        QStringLiteral("note <b>x</b>"), QStringLiteral("Bytes Sent: 512/2048 BPS:100 ETA 00:07")};
    // Set before sendBinary(), since the modem fails within its start, right after reporting the
    // lines above.
    record_.outcome = 0;
    choice_.accepted = true;
    choice_.files = QStringList{file(QStringLiteral("one.txt"))};
    view->sendBinary(Tovik::ZModem);
    QProgressBar* bar = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        bar = view->findChild<QProgressBar*>(QStringLiteral("ModemProgressBar"));
        return bar && bar->property("state").toString() == QLatin1String("Error");
    }));
    // Both numbers come from the "512/2048" of the last progress line, and 512 of 2048 gives the
    // 25% expected below. The 60-letter name is cut to 32 letters and dots in the bar's text.
    EXPECT_EQ(bar->value(), 512);
    EXPECT_EQ(bar->maximum(), 2048);
    EXPECT_TRUE(bar->format().startsWith(QStringLiteral("25% (") + QString(32, QLatin1Char('n')) + QStringLiteral("...")))
        << bar->format().toStdString();
    // The kept lines hold the name in full and the repeated note once; the byte count is not among
    // them.
    EXPECT_EQ(bar->property("progressLines").toString(),
        QStringLiteral("Sending: ") + QString(60, QLatin1Char('n')) + QStringLiteral("\nnote <b>x</b>"));
    // Text from the transfer must not reach the tool tip as markup, since Qt tool tips render rich
    // text.
    EXPECT_FALSE(bar->toolTip().contains(QStringLiteral("<b>x")));
    auto* close = view->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    // The transfer's context is gone although its bar stays until the user closes it.
    EXPECT_EQ(view->modemContext(), nullptr);
}

TEST_F(TerminalModemTest, PeerCancellingSendsTheAbortToTheHost)
{
    TerminalWidget* view = openTcp([](Json::Value& session) { session["zmodem.uploadCommand"] = ""; });
    ASSERT_NE(view, nullptr);
    choice_.accepted = true;
    choice_.files = QStringList{file(QStringLiteral("one.txt"))};
    view->sendBinary(Tovik::ZModem);
    ASSERT_TRUE(TestSupport::waitUntil([this] { return record_.startedCount() == 1; }));
    auto* cancel = view->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // Eight CAN bytes followed by eight backspaces.
    const QByteArray abort = QByteArray(8, '\x18') + QByteArray(8, '\x08');
    EXPECT_TRUE(TestSupport::waitUntil([&] { return received().contains(abort); }));
    EXPECT_EQ(view->findChild<QProgressBar*>(QStringLiteral("ModemProgressBar")), nullptr);
    EXPECT_FALSE(view->isModemTransmitting());
}

TEST_F(TerminalModemTest, PeerWithoutTransferEnginesTheUserIsTold)
{
    // Undoes what the fixture's constructor installed, leaving no factory to make a modem.
    Modem::setFactory({});
    TerminalWidget* view = openTcp([](Json::Value& session) { session["zmodem.uploadCommand"] = ""; });
    ASSERT_NE(view, nullptr);
    choice_.accepted = true;
    choice_.files = QStringList{file(QStringLiteral("one.txt"))};
    view->sendBinary(Tovik::ZModem);
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->messageBar(QStringLiteral("SessionErrorMessage")); }));
    EXPECT_EQ(view->messageBar(QStringLiteral("SessionErrorMessage"))->messages().constLast().value("text").toString(),
        QStringLiteral("ZMODEM transfers are not available."));
}

TEST_F(TerminalModemTest, SessionsThatCannotCarryATransferRefuseIt)
{
    struct Case {
        const char* protocol;
        Tovik::ModemType type;
        Tovik::TransmitType direction;
        bool supported;
    } cases[] = {
        {"Telnet", Tovik::ZModem, Tovik::Download, false},
        {"telnet", Tovik::ZModem, Tovik::Upload, true},
        {"Telnet", Tovik::XModem, Tovik::Download, true},
        {"Shell", Tovik::YModem, Tovik::Upload, false},
        {"SSH", Tovik::ZModem, Tovik::Download, true},
    };
    for (const Case& c : cases) {
        const QString uuid = addShellSession([&c](Json::Value& session) {
            session["session.protocol"] = c.protocol;
            session["session.target"] = "127.0.0.1";
            // No case needs a server on this port: the test waits for the session object, not for
            // a connection.
            session["session.port"] = 9;
        });
        TerminalWidget* view = newWidget();
        view->openSession(uuid);
        ASSERT_TRUE(TestSupport::waitUntil([view] { return view->session() != nullptr; })) << c.protocol;
        EXPECT_EQ(view->isModemSupported(c.type, c.direction), c.supported) << c.protocol;
        if (!c.supported) {
            // Counts the prompts of this case alone. The dialog requests are not cleared, as no
            // case may add one: the refusal comes before files are asked for.
            prompts_.clear();
            view->startModemTransfer(c.type, c.direction);
            ASSERT_EQ(prompts_.size(), 1) << c.protocol;
            EXPECT_TRUE(prompts_[0].endsWith(QStringLiteral("is not supported by ") + QLatin1String(c.protocol) + "."))
                << prompts_[0].toStdString();
            EXPECT_TRUE(requests_.isEmpty());
        }
        view->disconnectSession(true);
    }
}

} // namespace test_TerminalModemTest
