#include "HeldSshAgent.h"
#include "TermViewFixture.h"
#include "session/tests/AskSession.h"

#include "app/ConfigDocument.h"
#include "session/SecretCipher.h"
#include "session/SuperSession.h"
#include "terminal/view/LoginWizard.h"
#include "testing/TestSshd.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

namespace test_LoginWizardTest {

// Whether a label of the widget with the text would be on screen with it.
bool showsLabel(QWidget* widget, const QString& text)
{
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (label->isVisibleTo(widget) && label->text() == text)
            return true;
    }
    return false;
}

TEST(LoginWizard, HostTextsAndFailuresShowAsPlainText)
{
    LoginWizard pane(nullptr);
    pane.showError(QStringLiteral("<img src=\"/etc/passwd\"> denied"));
    QLabel* message = nullptr;
    for (QLabel* label : pane.findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("denied")))
            message = label;
    }
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(QStringLiteral("&lt;img")));
    EXPECT_FALSE(message->text().contains(QStringLiteral("<img")));
    EXPECT_EQ(LoginWizard::knownStateText(Tovik::ServerChanged), QStringLiteral("CHANGED"));
    EXPECT_EQ(LoginWizard::knownStateColor(Tovik::ServerKnown), QStringLiteral("green"));
}

// A jump hop's pane says which hop it is for whatever it shows: also one
// made anew for a later attempt, which starts without the host page.
TEST(LoginWizard, AJumpHopsPaneKeepsItsCaptionOnEveryPage)
{
    LoginWizard pane(nullptr);
    pane.setJumpServerName(QStringLiteral("hop <b>"));
    const auto caption = [&pane] {
        for (QLabel* label : pane.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&pane) && label->text().contains(QStringLiteral("Jump server (hop &lt;b&gt;):")))
                return true;
        }
        return false;
    };
    pane.showError(QStringLiteral("Time out, please try again."));
    EXPECT_TRUE(caption()) << "no page yet";
    pane.showPrompt(1, QStringList{QStringLiteral("Password")});
    EXPECT_TRUE(caption()) << "the methods";
    pane.showPrompt(0, int(Tovik::ServerKnown));
    EXPECT_TRUE(caption()) << "the host and user page";
}

// The pane asks for the server's questions of a session whose thread has
// ended: the null answer comes back, and Continue with it.
TEST(LoginWizard, QuestionsAskedOfAnEndedSessionGiveContinueBack)
{
    class IdleSession : public SuperSession {
    public:
        IdleSession()
            : SuperSession(std::make_unique<ConfigDocument>())
        {
        }

    protected:
        void open() override {}
    };
    QThread thread;
    auto session = std::make_unique<IdleSession>();
    session->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, session.get(), &SuperSession::start, Qt::DirectConnection);
    thread.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isStarted(); }));
    thread.quit();
    ASSERT_TRUE(thread.wait(5000));

    LoginWizard pane(session.get());
    // The only method: its questions are asked at once.
    pane.showPrompt(1, QStringList{QStringLiteral("Keyboard Interactive")});
    QPushButton* next = pane.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(TestSupport::waitUntil([next] { return next->isEnabled(); }));
}

// A session whose thread, once held, takes requests but serves none until
// it ends: the pane waits for the server's questions as long as a test needs.
class HeldSession : public SuperSession {
public:
    HeldSession()
        : SuperSession(std::make_unique<ConfigDocument>())
    {
        moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::started, this, &SuperSession::start, Qt::DirectConnection);
        thread_.start();
    }
    void hold()
    {
        QMetaObject::invokeMethod(this, [this] { held_.acquire(); }, Qt::QueuedConnection);
    }
    ~HeldSession() override
    {
        held_.release();
        thread_.quit();
        thread_.wait();
    }

protected:
    void open() override {}

private:
    QThread thread_;
    QSemaphore held_;
};

// Continue, focused on the host page and then turned off while the only
// method's questions are awaited, hands its focus to the pane, not to Cancel,
// also while another window is active; Enter on the pane meanwhile cancels
// nothing and leaves the waiting shown.
TEST(LoginWizard, EnterWhileTheQuestionsAreAwaitedCancelsNothingAndKeepsTheWaitShown)
{
    HeldSession session;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.isStarted(); }));
    LoginWizard pane(&session);
    pane.showPrompt(0, int(Tovik::ServerKnown));
    pane.show();
    QPushButton* next = pane.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QPushButton* cancel = pane.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
    session.hold();
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    next->setFocus();
    ASSERT_EQ(pane.focusWidget(), next);

    pane.showPrompt(1, QStringList{QStringLiteral("Keyboard Interactive")});
    ASSERT_FALSE(next->isEnabled());
    EXPECT_NE(pane.focusWidget(), cancel);
    QSignalSpy cancels(&pane, SIGNAL(canceled()));
    QTest::keyClick(&pane, Qt::Key_Return);
    EXPECT_EQ(cancels.count(), 0);
    EXPECT_TRUE(showsLabel(&pane, QStringLiteral("Waiting for the server's questions...")));
}

// A method's tab chosen with the mouse while another method's questions are
// awaited takes the keys into its first field; keys on the tab bar stay
// there, going from tab to tab.
TEST(LoginWizard, AChosenTabTakesTheKeysIntoItsFirstField)
{
    HeldSession session;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.isStarted(); }));
    LoginWizard pane(&session);
    pane.showPrompt(0, int(Tovik::ServerKnown));
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    pane.showPrompt(1, QStringList{QStringLiteral("Password"), QStringLiteral("Keyboard Interactive"),
                           QStringLiteral("Public Key")});
    auto* group = pane.findChild<TabGroup*>(QStringLiteral("PaneGroup"));
    ASSERT_NE(group, nullptr);
    const auto choose = [&](const char* method) {
        QWidget* tab = pane.findChild<QWidget*>(QLatin1String(method));
        const int index = group->indexOf(tab);
        QTest::mouseClick(group->tabBar(), Qt::LeftButton, {}, group->tabBar()->tabRect(index).center());
        return tab;
    };
    session.hold();
    QWidget* interactive = choose("Keyboard Interactive");
    ASSERT_EQ(group->currentWidget(), interactive);
    QTest::mouseClick(pane.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    for (const char* method : {"Public Key", "Password"}) {
        SCOPED_TRACE(method);
        QWidget* tab = choose(method);
        ASSERT_EQ(group->currentWidget(), tab);
        QWidget* focus = pane.focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(qobject_cast<QLineEdit*>(focus) && tab->isAncestorOf(focus)) << focus->metaObject()->className();
    }
    group->tabBar()->setFocus();
    for (const int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}) {
        const int from = group->currentIndex();
        QTest::keyClick(group->tabBar(), Qt::Key(key));
        EXPECT_NE(group->currentIndex(), from);
        EXPECT_EQ(pane.focusWidget(), group->tabBar());
    }
}

// Stored SSH sessions to a private sshd, logged in through the pane with the
// shipped settings (agent and identity file on). The agent the session sees
// is the test's own or none, never the one of whoever runs the tests.
class PeerLoginPane : public TermViewFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(profile_.copyShipped(QStringLiteral("global/orvo.config")));
        profile_.reload();
        ASSERT_TRUE(server_.start()) << server_.errorString().toStdString();
        runnersAgent_ = qgetenv("SSH_AUTH_SOCK");
        hadAgent_ = qEnvironmentVariableIsSet("SSH_AUTH_SOCK");
        qunsetenv("SSH_AUTH_SOCK");
    }
    void TearDown() override
    {
        if (hadAgent_)
            qputenv("SSH_AUTH_SOCK", runnersAgent_);
        else
            qunsetenv("SSH_AUTH_SOCK");
    }

    void useTestAgent()
    {
        ASSERT_TRUE(server_.startAgent()) << server_.errorString().toStdString();
        qputenv("SSH_AUTH_SOCK", QFile::encodeName(server_.agentSocket()));
    }

    QString addSshSession(const std::function<void(Json::Value&)>& adjust = {})
    {
        return addShellSession([&](Json::Value& session) {
            session["session.label"] = "peer";
            session["session.protocol"] = "SSH";
            session["session.target"] = "127.0.0.1";
            session["session.port"] = int(server_.port());
            session["session.user"] = server_.user().toStdString();
            if (adjust)
                adjust(session);
        });
    }

    // `ssh-keygen -l` of the server's current host key.
    QString keygenFingerprint() const
    {
        QProcess keygen;
        keygen.start("ssh-keygen", {"-l", "-E", "sha256", "-f", server_.folder() + "host_key.pub"});
        if (!keygen.waitForFinished(kSessionWaitMs) || keygen.exitCode() != 0)
            return QString();
        return QString::fromLatin1(keygen.readAllStandardOutput()).section(' ', 1, 1);
    }

    QString knownHostsPath() const { return profile_.profileFolder() + QStringLiteral("/ssh/known_hosts"); }

    // The server's current key in the profile's known hosts, as a yes to it writes it.
    void knowServerKey() const
    {
        const QByteArray key = TestSupport::readFile(server_.folder() + "host_key.pub").trimmed();
        profile_.writeUser(QStringLiteral("ssh/known_hosts"),
            "[127.0.0.1]:" + QByteArray::number(server_.port()) + ' ' + key.left(key.lastIndexOf(' ')) + '\n');
    }

    static QPushButton* continueButton(QWidget* pane)
    {
        auto* box = pane->findChild<QDialogButtonBox*>();
        return box ? box->button(QDialogButtonBox::Ok) : nullptr;
    }

    static TabGroup* methods(QWidget* pane, int timeoutMs = kSessionWaitMs)
    {
        TabGroup* group = nullptr;
        TestSupport::waitUntil(
            [&] { return (group = pane->findChild<TabGroup*>(QStringLiteral("PaneGroup"))); }, timeoutMs);
        return group;
    }

    // A pane other than the one given, once it shows its user field.
    static QWidget* nextPane(TerminalWidget* view, QWidget* previous = nullptr)
    {
        QWidget* pane = nullptr;
        TestSupport::waitUntil([&] {
            pane = view->loginPane();
            return pane && pane != previous && pane->findChild<QLineEdit*>();
        }, kSessionWaitMs);
        return pane && pane != previous ? pane : nullptr;
    }

    // Opens the session and continues each pane's host and user page (a jump
    // chain shows one pane per hop) until the terminal takes input.
    bool logIn(TerminalWidget* view, const QString& uuid, QStringList* captions = nullptr)
    {
        if (!view->openSession(uuid))
            return false;
        QPointer<QWidget> handled;
        return TestSupport::waitUntil([&] {
            QWidget* pane = view->loginPane();
            if (pane && pane != handled && pane->findChild<QLineEdit*>()) {
                handled = pane;
                if (captions)
                    *captions << labelTexts(pane).join(QLatin1Char('|'));
                continueButton(pane)->click();
            }
            return view->canWrite();
        }, 30000);
    }

    static QStringList labelTexts(QWidget* widget)
    {
        QStringList texts;
        for (QLabel* label : widget->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }

    // Whether the shell answers: the login is really through.
    bool shellAnswers(TerminalWidget* view, const char* word)
    {
        const QString text = QString::fromLatin1(word);
        view->write(QStringLiteral("echo %1''%2\r").arg(text.left(2), text.mid(2)));
        return waitForText(view, text + QLatin1Char('\n'));
    }

    // What the server logged from the given offset of its log on.
    QByteArray serverLogFrom(int offset) const { return server_.log().mid(offset); }

    static int count(const QByteArray& log, const char* what) { return log.count(what); }

    TestSshd server_;

private:
    QByteArray runnersAgent_;
    bool hadAgent_ = false;
};

// The agent and the identity file are tried one after the other and the
// first that logs in ends it: the server sees one key accepted, no request
// after the login, and nothing failed.
TEST_F(PeerLoginPane, AgentAndIdentityFileLogInWithOneAcceptedKey)
{
    answer_ = Tovik::YesButton;
    const struct {
        const char* name;
        bool agent;
        bool identityFile;
        bool asTheNewSessionDialogWritesIt; // "user@host" as the target, no user of its own
    } cases[] = {
        {"agent holding the identity file's key", true, true, false},
        {"agent alone", true, false, false},
        {"identity file alone", false, true, false},
        {"made in the New Session dialog", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.agent)
            useTestAgent();
        else
            qunsetenv("SSH_AUTH_SOCK");
        const QString uuid = addSshSession([&](Json::Value& session) {
            if (c.identityFile)
                session["ssh.identityFilePath"] = server_.keyPath().toStdString();
            if (c.asTheNewSessionDialogWritesIt) {
                session.removeMember("session.user");
                session.removeMember("session.label");
                session["session.target"] = (server_.user() + "@127.0.0.1").toStdString();
            }
        });
        const int logStart = server_.log().size();
        TerminalWidget* view = newWidget();
        ASSERT_TRUE(logIn(view, uuid)) << text(view).toStdString() << serverLogFrom(logStart).toStdString();
        EXPECT_TRUE(shellAnswers(view, "agent")) << text(view).toStdString();
        const QByteArray log = serverLogFrom(logStart);
        EXPECT_EQ(count(log, "Accepted publickey"), 1) << log.toStdString();
        EXPECT_EQ(count(log, "Failed"), 0) << log.toStdString();
        EXPECT_EQ(count(log, "protocol_error"), 0) << log.toStdString();
    }
}

// The session's thread held longer than the window ever waited for it, at
// each step where the pane needs it: when the connection is up, when the key
// is checked, and while the key is written. The login goes on once the
// thread answers, with the server's fingerprint shown and its key stored.
TEST_F(PeerLoginPane, ALoginGoesOnThroughASessionThreadHeldAtEachStep)
{
    answer_ = Tovik::YesButton;
    const QString uuid = addSshSession(
        [&](Json::Value& session) { session["ssh.identityFilePath"] = server_.keyPath().toStdString(); });
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(view->openSession(uuid));
    SuperSession* session = view->session();
    ASSERT_NE(session, nullptr);
    // Longer than any pane would wait for an answer, were it to wait.
    const auto hold = [] { QThread::msleep(2000); };
    QObject::connect(
        session, &SuperSession::stateChanged, session,
        [hold](Tovik::SessionState state, const QVariant&) {
            if (state == Tovik::Connected || state == Tovik::HostVerified)
                hold();
        },
        Qt::DirectConnection);
    QWidget* pane = nextPane(view);
    ASSERT_NE(pane, nullptr) << text(view).toStdString();
    const QString sha256 = keygenFingerprint();
    ASSERT_TRUE(sha256.startsWith(QStringLiteral("SHA256:")));
    EXPECT_TRUE(labelTexts(pane).contains(QStringLiteral("[%1]").arg(sha256))) << labelTexts(pane).join('|').toStdString();

    QMetaObject::invokeMethod(session, hold, Qt::QueuedConnection);
    continueButton(pane)->click();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 30000))
        << labelTexts(pane).join('|').toStdString();
    EXPECT_TRUE(TestSupport::readFile(knownHostsPath()).startsWith("[127.0.0.1]:" + QByteArray::number(server_.port())));
    EXPECT_TRUE(shellAnswers(view, "held")) << text(view).toStdString();
}

// A chain through a hop that logs in by agent and identity file builds its
// next hop; each hop's pane says which server it is for.
TEST_F(PeerLoginPane, JumpChainThroughAnAgentAndIdentityFileHopReachesTheTarget)
{
    answer_ = Tovik::YesButton;
    useTestAgent();
    const auto withKey = [this](Json::Value& session) {
        session["ssh.identityFilePath"] = server_.keyPath().toStdString();
    };
    const QString hop = addSshSession([&](Json::Value& session) {
        withKey(session);
        session["session.label"] = "hop";
    });
    const QString target = addSshSession([&](Json::Value& session) {
        withKey(session);
        session["session.label"] = "target";
        session["session.proxy"] = "JumpServers";
        session["session.proxyJumpServer1"] = (hop + ",hop").toStdString();
    });
    const int logStart = server_.log().size();
    TerminalWidget* view = newWidget();
    QStringList captions;
    ASSERT_TRUE(logIn(view, target, &captions)) << text(view).toStdString() << serverLogFrom(logStart).toStdString();
    EXPECT_TRUE(shellAnswers(view, "jumped")) << text(view).toStdString();
    ASSERT_EQ(captions.size(), 2);
    EXPECT_TRUE(captions[0].contains(QStringLiteral("Jump server (hop):"))) << captions[0].toStdString();
    EXPECT_FALSE(captions[1].contains(QStringLiteral("Jump server"))) << captions[1].toStdString();
    const QByteArray log = serverLogFrom(logStart);
    EXPECT_EQ(count(log, "Accepted publickey"), 2) << log.toStdString();
    EXPECT_EQ(count(log, "Failed"), 0) << log.toStdString();
    EXPECT_EQ(count(log, "protocol_error"), 0) << log.toStdString();
}

// Logins that need the server's own password: the test server has one only
// when the tests run as root.
class PeerLoginWizard : public PeerLoginPane {
protected:
    void SetUp() override
    {
        PeerLoginPane::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (!server_.passwordLogins()) {
            ASSERT_NE(::geteuid(), 0u) << "password logins: " << server_.passwordLoginsError().toStdString();
            GTEST_SKIP() << "password logins need root for the test server's own password";
        }
        uuid_ = addSshSession();
    }

    // Opens the session, answers the host-key question and gives the user.
    QWidget* reachMethods(TerminalWidget* view)
    {
        if (!view->openSession(uuid_))
            return nullptr;
        QWidget* pane = nextPane(view);
        if (!pane)
            return nullptr;
        answer_ = Tovik::YesButton;
        continueButton(pane)->click();
        return methods(pane) ? pane : nullptr;
    }

    QString uuid_;
};

TEST_F(PeerLoginWizard, TheHostKeyIsTrustedOnlyByTheUsersYesAndThePasswordLogsIn)
{
    const int logStart = server_.log().size();
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(view->openSession(uuid_));
    QWidget* pane = nextPane(view);
    ASSERT_NE(pane, nullptr) << text(view).toStdString();
    const QString sha256 = keygenFingerprint();
    ASSERT_TRUE(sha256.startsWith(QStringLiteral("SHA256:")));
    EXPECT_TRUE(labelTexts(pane).contains(QStringLiteral("[%1]").arg(sha256))) << labelTexts(pane).join('|').toStdString();
    auto* trust = pane->findChild<QToolButton*>(QStringLiteral("TrustButton"));
    ASSERT_NE(trust, nullptr);
    EXPECT_EQ(trust->text(), QStringLiteral("UNKNOWN"));

    // Ticking the automatic login, and unticking it, trusts nothing.
    const QByteArray hostsBefore = TestSupport::readFile(knownHostsPath());
    auto* keep = pane->findChild<QCheckBox*>();
    ASSERT_NE(keep, nullptr);
    keep->setChecked(true);
    keep->setChecked(false);
    EXPECT_EQ(TestSupport::readFile(knownHostsPath()), hostsBefore);

    // Continuing without a yes to the key sends nothing. Enter in the field
    // continues once.
    answer_ = Tovik::NoButton;
    prompts_.clear();
    // Where a person presses it: the field holds the focus (the pane gives it a
    // turn after the page is built, which a loaded machine may not have had).
    auto* field = pane->findChild<QLineEdit*>();
    field->setFocus();
    ASSERT_EQ(pane->focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(prompts_.size(), 1);
    EXPECT_TRUE(prompts_[0].contains(sha256)) << prompts_[0].toStdString();
    TestSupport::spin(300);
    EXPECT_EQ(pane->findChild<TabGroup*>(QStringLiteral("PaneGroup")), nullptr);
    EXPECT_EQ(TestSupport::readFile(knownHostsPath()), hostsBefore);

    answer_ = Tovik::YesButton;
    continueButton(pane)->click();
    EXPECT_TRUE(TestSupport::waitUntil([trust] { return trust->text() == QStringLiteral("KNOWN"); }, kSessionWaitMs));
    EXPECT_TRUE(TestSupport::readFile(knownHostsPath()).startsWith("[127.0.0.1]:" + QByteArray::number(server_.port())));
    TabGroup* group = methods(pane);
    ASSERT_NE(group, nullptr);
    QWidget* password = pane->findChild<QWidget*>(QStringLiteral("Password"));
    ASSERT_NE(password, nullptr);
    group->setCurrentWidget(password);
    password->findChild<QLineEdit*>()->setText(QString::fromUtf8(server_.password()));
    continueButton(pane)->click();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, kSessionWaitMs));
    EXPECT_TRUE(shellAnswers(view, "ssh")) << text(view).toStdString();

    // Building the page asked the server for nothing on the user's behalf.
    const QByteArray log = serverLogFrom(logStart);
    EXPECT_EQ(count(log, "Accepted password"), 1) << log.toStdString();
    EXPECT_EQ(count(log, "Failed"), 0) << log.toStdString();
}

// A refused password is said on a jump hop's pane as on a direct one, each
// time, and the host texts name the port (where it is not 22) that tells a
// hop from its target on the same machine.
TEST_F(PeerLoginWizard, AWrongPasswordIsSaidOnAJumpHopAsDirectlyAndHostsNameTheirPort)
{
    const QString hop = addSshSession([](Json::Value& session) { session["session.label"] = "hop"; });
    const QString target = addSshSession([&](Json::Value& session) {
        session["session.label"] = "target";
        session["session.proxy"] = "JumpServers";
        session["session.proxyJumpServer1"] = (hop + ",hop").toStdString();
    });
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(server_.port());
    const auto saysDenied = [](QWidget* pane) {
        for (QLabel* label : pane->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral("Authentication denied, please try again.")))
                return true;
        }
        return false;
    };
    for (const QString& uuid : {uuid_, target}) {
        SCOPED_TRACE(uuid == uuid_ ? "direct" : "jump hop");
        const bool direct = uuid == uuid_;
        prompts_.clear();
        TerminalWidget* view = newWidget();
        ASSERT_TRUE(view->openSession(uuid));
        QWidget* pane = nextPane(view);
        ASSERT_NE(pane, nullptr) << text(view).toStdString();
        EXPECT_TRUE(labelTexts(pane).join('|').contains(hostPort)) << labelTexts(pane).join('|').toStdString();
        answer_ = Tovik::YesButton;
        continueButton(pane)->click();
        // The key is trusted from the first yes on.
        if (direct) {
            ASSERT_EQ(prompts_.size(), 1);
            EXPECT_TRUE(prompts_.first().contains(QStringLiteral("The host key of %1 is").arg(hostPort)))
                << prompts_.first().toStdString();
        }
        TabGroup* group = methods(pane);
        ASSERT_NE(group, nullptr);
        QWidget* password = pane->findChild<QWidget*>(QStringLiteral("Password"));
        ASSERT_NE(password, nullptr);
        group->setCurrentWidget(password);
        // Each refusal is said, the second as the first.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            password->findChild<QLineEdit*>()->setText(QStringLiteral("not-the-password"));
            continueButton(pane)->click();
            ASSERT_FALSE(saysDenied(pane));
            EXPECT_TRUE(TestSupport::waitUntil([&] { return saysDenied(pane); }, kSessionWaitMs))
                << "attempt " << attempt << ": " << labelTexts(pane).join('|').toStdString();
        }
    }
}

TEST_F(PeerLoginWizard, KeyboardInteractivePromptsAreAnsweredInThePane)
{
    const int logStart = server_.log().size();
    TerminalWidget* view = newWidget();
    QWidget* pane = reachMethods(view);
    ASSERT_NE(pane, nullptr);
    TabGroup* group = pane->findChild<TabGroup*>(QStringLiteral("PaneGroup"));
    QWidget* interactive = pane->findChild<QWidget*>(QStringLiteral("Keyboard Interactive"));
    ASSERT_NE(interactive, nullptr);
    // The exchange starts when the user chooses it, not when the page is built.
    EXPECT_TRUE(interactive->findChildren<QLineEdit*>().isEmpty());
    group->setCurrentWidget(interactive);
    continueButton(pane)->click();
    QList<QLineEdit*> answers;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !(answers = interactive->findChildren<QLineEdit*>()).isEmpty(); }));
    ASSERT_EQ(answers.size(), 1);
    // The server's prompt is shown as it came, never as markup.
    for (QLabel* label : interactive->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    answers[0]->setText(QString::fromUtf8(server_.password()));
    continueButton(pane)->click();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, kSessionWaitMs));
    EXPECT_TRUE(shellAnswers(view, "keyboard")) << text(view).toStdString();
    const QByteArray log = serverLogFrom(logStart);
    EXPECT_EQ(count(log, "Accepted keyboard-interactive"), 1) << log.toStdString();
    EXPECT_EQ(count(log, "Failed"), 0) << log.toStdString();
}

// An agent slow to answer (a key waiting for a touch) holds the session's
// thread with the attempt the pane starts by itself; asking for the server's
// questions meanwhile leaves the pane answering, and they show, and log in,
// once the agent is through.
TEST_F(PeerLoginWizard, TheServersQuestionsComeAfterASlowAgentWithoutHoldingThePane)
{
    const QString socket = server_.folder() + QStringLiteral("held-agent.sock");
    HeldSshAgent agent(socket);
    ASSERT_TRUE(agent.isListening());
    qputenv("SSH_AUTH_SOCK", QFile::encodeName(socket));
    const int logStart = server_.log().size();
    TerminalWidget* view = newWidget();
    QWidget* pane = reachMethods(view);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&agent] { return agent.isHolding(); }, kSessionWaitMs)) << "no agent attempt";
    auto* group = pane->findChild<TabGroup*>(QStringLiteral("PaneGroup"));
    QWidget* interactive = pane->findChild<QWidget*>(QStringLiteral("Keyboard Interactive"));
    ASSERT_NE(interactive, nullptr);
    group->setCurrentWidget(interactive);
    // Clicked as a person clicks it, Continue takes the focus.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QTest::mouseClick(continueButton(pane), Qt::LeftButton);
    EXPECT_TRUE(agent.isHolding()) << "Continue waited for the agent";
    bool answering = false;
    QTimer::singleShot(0, pane, [&] { answering = agent.isHolding(); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answering || agent.hasAnswered(); }, kSessionWaitMs));
    EXPECT_TRUE(answering) << "the pane's events waited for the agent";
    EXPECT_FALSE(continueButton(pane)->isEnabled());
    EXPECT_TRUE(labelTexts(pane).contains(QStringLiteral("Waiting for the server's questions...")))
        << labelTexts(pane).join('|').toStdString();
    // Enter on the page meanwhile neither starts a second exchange nor
    // falls to Cancel, which the turned-off Continue hands the focus to.
    QSignalSpy cancels(pane, SIGNAL(canceled()));
    QTest::keyClick(pane, Qt::Key_Return);
    EXPECT_EQ(cancels.count(), 0) << "Enter cancelled the login";
    EXPECT_TRUE(showsLabel(pane, QStringLiteral("Waiting for the server's questions...")));

    agent.release();
    QList<QLineEdit*> answers;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return !(answers = interactive->findChildren<QLineEdit*>()).isEmpty(); }, kSessionWaitMs))
        << labelTexts(pane).join('|').toStdString() << "\n" << text(view).toStdString() << "\n"
        << serverLogFrom(logStart).toStdString();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(continueButton(pane)->isEnabled());
    answers[0]->setText(QString::fromUtf8(server_.password()));
    continueButton(pane)->click();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, kSessionWaitMs));
    EXPECT_TRUE(shellAnswers(view, "touched")) << text(view).toStdString();
    const QByteArray log = serverLogFrom(logStart);
    EXPECT_EQ(count(log, "Accepted keyboard-interactive"), 1) << log.toStdString();
    EXPECT_EQ(count(log, "Failed keyboard-interactive"), 0) << log.toStdString();
}

// What a person sees of the pane's current page: every shown field at least
// a line of its font high and not cut off, every label whole. Empty when
// all is well, else one line per fault.
QStringList layoutFaults(QWidget* pane)
{
    QStringList faults;
    const auto cut = [](QWidget* widget) {
        return widget->visibleRegion().boundingRect().size() != widget->size();
    };
    for (QLineEdit* edit : pane->findChildren<QLineEdit*>()) {
        if (!edit->isVisible())
            continue;
        const int line = QFontMetrics(edit->font()).height();
        if (edit->height() < line || cut(edit))
            faults << QStringLiteral("field %1x%2 (line %3)").arg(edit->width()).arg(edit->height()).arg(line);
    }
    for (QLabel* label : pane->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QSize wanted = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                               : label->sizeHint();
        if (label->width() < wanted.width() || label->height() < wanted.height() || cut(label))
            faults << QStringLiteral("label \"%1\" %2x%3 of %4x%5")
                          .arg(label->text())
                          .arg(label->width())
                          .arg(label->height())
                          .arg(wanted.width())
                          .arg(wanted.height());
    }
    return faults;
}

// The host and user page and each method's tab, at two window sizes, in the
// pinned test font; the user name is shown in clear.
TEST_F(PeerLoginWizard, EveryPageShowsWholeLabelsAndFieldsALineHigh)
{
    for (const QSize size : {QSize(800, 480), QSize(640, 360)}) {
        SCOPED_TRACE(size.width());
        TerminalWidget* view = newWidget();
        view->resize(size);
        ASSERT_TRUE(view->openSession(uuid_));
        QWidget* pane = nextPane(view);
        ASSERT_NE(pane, nullptr) << text(view).toStdString();
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(10);
        pane->setFont(font);
        ASSERT_EQ(QFontInfo(pane->font()).family(), QStringLiteral("DejaVu Sans")) << "fonts-dejavu-core is missing";
        // A wrapped label takes its height in a later layout pass.
        TestSupport::waitUntil([pane] { return layoutFaults(pane).isEmpty(); }, 5000);
        EXPECT_EQ(layoutFaults(pane).join('\n').toStdString(), "") << "host and user page";
        auto* user = pane->findChild<QLineEdit*>();
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->displayText().toStdString(), server_.user().toStdString());

        answer_ = Tovik::YesButton;
        continueButton(pane)->click();
        TabGroup* group = methods(pane);
        ASSERT_NE(group, nullptr);
        for (const char* method : {"Password", "Public Key", "Keyboard Interactive"}) {
            QWidget* tab = pane->findChild<QWidget*>(QLatin1String(method));
            ASSERT_NE(tab, nullptr) << method;
            group->setCurrentWidget(tab);
            if (tab->objectName() == QLatin1String("Keyboard Interactive")) {
                continueButton(pane)->click();
                ASSERT_TRUE(TestSupport::waitUntil([tab] { return !tab->findChildren<QLineEdit*>().isEmpty(); }));
            }
            // A message that arrives meanwhile (the agent's refusal) is laid
            // out a turn later, later still on a busy machine.
            TestSupport::waitUntil([pane] { return layoutFaults(pane).isEmpty(); }, 5000);
            EXPECT_EQ(layoutFaults(pane).join('\n').toStdString(), "") << method;
            EXPECT_FALSE(tab->findChildren<QLineEdit*>().isEmpty()) << method;
        }
        views_.clear();
    }
}

// A host whose key changed since it was trusted: the question warns in plain
// words with both fingerprints and leans to No; a yes trusts the new key but
// sends none of the stored login, agent or key on that connection: the user
// types the password this once.
TEST_F(PeerLoginWizard, AChangedHostKeyIsAWarningAndNothingStoredGoesToIt)
{
    useTestAgent();
    const QString oldSha256 = keygenFingerprint();
    knowServerKey();
    ASSERT_TRUE(server_.regenerateHostKey()) << server_.errorString().toStdString();
    const QString newSha256 = keygenFingerprint();
    ASSERT_NE(oldSha256, newSha256);
    const QByteArray masterKey(48, '\x3c');
    store_->setMasterKey(masterKey);
    const QString uuid = addSshSession([&](Json::Value& session) {
        session["ssh.identityFilePath"] = server_.keyPath().toStdString();
        Json::Value login(Json::objectValue);
        login["session.user"] = server_.user().toStdString();
        login["Password"] = server_.password().toStdString();
        session["session.autoLogin"] = SecretCipher::encryptJsonObject(login, masterKey).toStdString();
    });
    QList<MessagePromptRequest> questions;
    MessagePrompt::setHandler([&](const MessagePromptRequest& request) {
        questions.append(request);
        return answer_;
    });

    const int logStart = server_.log().size();
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(view->openSession(uuid));
    QWidget* pane = nextPane(view);
    ASSERT_NE(pane, nullptr) << text(view).toStdString();
    auto* trust = pane->findChild<QToolButton*>(QStringLiteral("TrustButton"));
    ASSERT_NE(trust, nullptr);
    EXPECT_EQ(trust->text().toStdString(), "CHANGED");

    const QByteArray hostsBefore = TestSupport::readFile(knownHostsPath());
    answer_ = Tovik::NoButton;
    continueButton(pane)->click();
    ASSERT_EQ(questions.size(), 1);
    const MessagePromptRequest& question = questions.first();
    EXPECT_EQ(question.defaultButton, Tovik::NoButton);
    EXPECT_TRUE(question.text.contains(QStringLiteral("intercept"))) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(oldSha256)) << question.text.toStdString();
    EXPECT_TRUE(question.text.contains(newSha256)) << question.text.toStdString();
    EXPECT_EQ(TestSupport::readFile(knownHostsPath()), hostsBefore);

    answer_ = Tovik::YesButton;
    continueButton(pane)->click();
    ASSERT_EQ(questions.size(), 2);
    TabGroup* group = methods(pane);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(trust->text(), QStringLiteral("KNOWN"));
    EXPECT_NE(TestSupport::readFile(knownHostsPath()), hostsBefore);
    // A round trip through the session's thread behind anything posted.
    ASSERT_TRUE(view->session());
    EXPECT_TRUE(askSession(view->session(), SuperSession::HostName).isValid());
    TestSupport::spin(200);
    EXPECT_FALSE(view->canWrite());
    const QByteArray before = serverLogFrom(logStart);
    EXPECT_EQ(count(before, "publickey"), 0) << before.toStdString();
    EXPECT_EQ(count(before, "password"), 0) << before.toStdString();

    QWidget* password = pane->findChild<QWidget*>(QStringLiteral("Password"));
    ASSERT_NE(password, nullptr);
    group->setCurrentWidget(password);
    password->findChild<QLineEdit*>()->setText(QString::fromUtf8(server_.password()));
    continueButton(pane)->click();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, kSessionWaitMs));
    // sshd logs through its monitor process, so its line can come after the login.
    QByteArray log;
    TestSupport::waitUntil([&] {
        log = serverLogFrom(logStart);
        return count(log, "Accepted password") > 0;
    }, kSessionWaitMs);
    EXPECT_EQ(count(log, "Accepted password"), 1) << log.toStdString();
    EXPECT_EQ(count(log, "publickey"), 0) << log.toStdString();
    EXPECT_EQ(count(log, "Failed"), 0) << log.toStdString();
}

} // namespace test_LoginWizardTest
