// The session dialog on a real X server, driven with xdotool: a new SSH
// session gets a local-only port forwarding through the forwarding dialog,
// is saved, and once it has logged in to a private sshd the forwarding
// listens on the loopback only, as `ss` sees it. On a machine without a
// display the runner test at the bottom starts this binary again under
// xvfb-run.

#include "app/MessagePrompt.h"
#include "dialogs/session/ForwardingDialog.h"
#include "dialogs/session/SessionDialog.h"
#include "session/CTerminalConfig.h"
#include "session/SecretCipher.h"
#include "session/SuperSession.h"
#include "session/SessionConnector.h"
#include "session/SessionFields.h"
#include "session/SessionWatcher.h"
#include "testing/TestProfile.h"
#include "testing/TestSshd.h"
#include "testing/TestSupport.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QWindow>

#include <memory>

namespace test_SessionDialogUnderXTest {

// Without a window manager nobody hands the keyboard to a window: the test does.
bool focusWindowOf(QWidget* widget)
{
    // With --sync, xdotool returns only after the focus has moved, so the keys sent next reach
    // this window.
    return TestSupport::xdotool({"windowfocus", "--sync", QString::number(widget->window()->winId())});
}

bool clickOn(QWidget* widget)
{
    // xdotool is given no window here and so works in screen coordinates, hence the mapping to
    // global. The click is sent only if the move succeeded.
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    return TestSupport::xdotool({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())})
        && TestSupport::xdotool({"click", "1"});
}

bool typeText(const QString& text) { return TestSupport::xdotool({"type", "--delay", "20", text}); }
// Each list entry is one key press, and a chord such as "ctrl+a" counts as one entry.
bool pressKeys(const QStringList& keys) { return TestSupport::xdotool(QStringList{"key", "--delay", "40"} + keys); }

// Types into the widget that has the keyboard focus, replacing its text.
bool replaceFocusedText(const QString& text) { return pressKeys({"ctrl+a"}) && typeText(text); }

// Binding to port 0 lets the system pick an unused port, which is released again when the server
// goes out of scope. If listen fails the result is 0, which the caller checks for.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The local addresses of the TCP sockets listening on the port.
QStringList listeners(quint16 port)
{
    QProcess ss;
    // Asks for listening TCP sockets without a header line and with numeric ports, limited to this
    // source port.
    ss.start(QStringLiteral("ss"), {"-Hltn", QStringLiteral("sport = :%1").arg(port)});
    // A timeout looks the same as no listener, so a caller that polls simply tries again.
    if (!ss.waitForFinished(10000))
        return {};
    QStringList addresses;
    // Runs of spaces are collapsed first. The fields are then the state, two queue sizes and the
    // local address with its port, which makes index 3 the one to keep.
    for (const QString& line : QString::fromLocal8Bit(ss.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        addresses << line.simplified().section(' ', 3, 3);
    return addresses;
}

// Records what a connection reports in place of a terminal pane. Errors and session messages go
// into one list, which the test prints if the tunnel never starts to listen. It offers no login
// pane, so the login has to come from the saved one.
class LoginWatcher : public SessionWatcher {
public:
    LoginPane* createLoginWizard(SuperSession*) override { return nullptr; }
    void setSession(SuperSession*) override {}
    void sessionError(int, const QString& text) override { errors.append(text); }
    void sessionOpened(bool, const QString&) override {}
    void setViewState(const QString&) override {}
    void sessionStateChanged(Tovik::SessionState state, const QVariant&) override { states.append(state); }
    void sessionStarted(SuperSession*) override {}
    void showSessionMessage(const QString&, const QString& text) override { errors.append(text); }
    void sessionCreated(SuperSession*) override {}
    QStringList errors;
    QList<Tovik::SessionState> states;
};

class SessionDialogUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs, with store_ null
        // and nothing installed.
        if (!TestSupport::underX())
            GTEST_SKIP() << "needs an X display; SessionDialogUnderXRun starts one";
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
        ASSERT_FALSE(QStandardPaths::findExecutable("ss").isEmpty()) << "ss is not installed (scripts/setup)";
        store_ = std::make_unique<CTerminalConfig>();
        store_->loadConfig();
        // The dialog, the sessions and the connector each hold their own store pointer. All three
        // must be the same store, so that the connector finds what the dialog saved.
        SessionDialog::setStore(store_.get());
        SuperSession::setSessionStore(store_.get());
        SessionConnector::setSessionStore(store_.get());
        // The unknown host key and the automatic login are confirmed.
        MessagePrompt::setHandler([](const MessagePromptRequest&) { return Tovik::YesButton; });
    }

    void TearDown() override
    {
        // Sessions are closed while the store and the prompt handler are still in place. The
        // pointers are cleared afterwards, before the fixture destroys the store they point to.
        SessionConnector::closeAll();
        MessagePrompt::setHandler({});
        SessionConnector::setSessionStore(nullptr);
        SuperSession::setSessionStore(nullptr);
        SessionDialog::setStore(nullptr);
    }

    // The saved login the login pane would keep: the test key, sealed.
    void saveLogin(const QString& uuid, const TestSshd& sshd)
    {
        Json::Value login(Json::objectValue);
        login["session.user"] = sshd.user().toStdString();
        login["Public Key"]["path"] = sshd.keyPath().toStdString();
        login["Public Key"]["pass"] = "";
        const QByteArray key(48, '\x5a');
        store_->setMasterKey(key);
        store_->setSessionValue(uuid, "session.autoLogin",
                                Json::Value(SecretCipher::encryptJsonObject(login, key).toStdString()));
    }

    TestProfile profile_;
    std::unique_ptr<CTerminalConfig> store_;
};

TEST_F(SessionDialogUnderX, ALocalOnlyTunnelMadeInTheDialogListensOnTheLoopbackOnly)
{
    TestSshd sshd;
    ASSERT_TRUE(sshd.start()) << sshd.errorString().toStdString();
    const quint16 listenPort = freePort();
    ASSERT_NE(listenPort, 0);

    SessionDialog dialog(QStringLiteral("New Session"), Json::Value());
    dialog.show();
    // The native window exists only some time after show(), and it has to be exposed before
    // xdotool can give it the focus.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }));
    ASSERT_TRUE(focusWindowOf(&dialog));
    // The host field has the focus; the port follows it.
    ASSERT_TRUE(typeText("127.0.0.1"));
    ASSERT_TRUE(pressKeys({"Tab"}) && replaceFocusedText(QString::number(sshd.port())));
    // Keys travel through the X server and arrive later, so the test waits for the session to hold
    // the port instead of checking at once.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog.session.get("ssh.port", 0).asInt() == sshd.port(); }))
        << dialog.session.toStyledString();

    dialog.selectCategory(QStringLiteral("Tunnels"));
    QPushButton* add = nullptr;
    // Selecting the category may not show its page at once, so the search repeats until a visible
    // button with this text turns up. Hidden pages can hold buttons too, hence the visibility
    // test.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "&Add..." && button->isVisible())
                add = button;
        return add != nullptr;
    }));
    ASSERT_TRUE(clickOn(add));
    ForwardingDialog* forwarding = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        forwarding = dialog.findChild<ForwardingDialog*>();
        return forwarding && forwarding->windowHandle() && forwarding->windowHandle()->isExposed();
    }));
    EXPECT_TRUE(forwarding->localOnlyCheck()->isChecked());
    ASSERT_TRUE(focusWindowOf(forwarding));
    // Type, then listen port, host and destination port, in tab order.
    ASSERT_TRUE(pressKeys({"Tab"}) && replaceFocusedText(QString::number(listenPort)));
    ASSERT_TRUE(pressKeys({"Tab"}) && typeText("127.0.0.1"));
    ASSERT_TRUE(pressKeys({"Tab"}) && replaceFocusedText(QString::number(sshd.port())));
    ASSERT_TRUE(pressKeys({"Return"}));
    // With listen port 4022 and sshd on 2222 the record starts with "Local(localhost),4022," and
    // ends with ":2222;". The "(localhost)" part stands for the checked local-only box. The tunnel
    // leads to the test sshd itself, so no other server is needed.
    const std::string record = QStringLiteral("Local(localhost),%1,127.0.0.1:%2;").arg(listenPort).arg(sshd.port()).toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog.session.get("ssh.tunnels", "").asString() == record; }))
        << dialog.session.get("ssh.tunnels", "").asString();

    // The forwarding dialog had the focus, and without a window manager it does not come back by
    // itself.
    ASSERT_TRUE(focusWindowOf(&dialog));
    ASSERT_TRUE(clickOn(dialog.buttonBox->button(QDialogButtonBox::Ok)));
    // The dialog hides once OK has been handled, and only then is the store searched for the new
    // session.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !dialog.isVisible(); }));
    const QString uuid = dialog.sessionUuid();
    const Json::Value* saved = store_->findSession(uuid);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(SessionFields::text(*saved, "ssh.tunnels").toStdString(), record);

    saveLogin(uuid, sshd);
    LoginWatcher watcher;
    ASSERT_TRUE(SessionConnector::connectWatcher(&watcher, uuid, false));
    QStringList addresses;
    // Allows 30 seconds for connecting and logging in. The last listing stays in addresses, so the
    // loop at the end examines the same result that ended the wait.
    const bool listening = TestSupport::waitUntil([&] {
        addresses = listeners(listenPort);
        return !addresses.isEmpty();
    }, 30000);
    // Comes before the assertion on purpose: a failed ASSERT returns from the test, and the
    // connector would be left with a pointer to a destroyed local watcher.
    SessionConnector::disconnectWatcher(&watcher);
    ASSERT_TRUE(listening) << watcher.errors.join('\n').toStdString() << "\n" << sshd.log().toStdString();
    // Both loopback families are accepted, but a socket on a wildcard or outside address fails,
    // and one such socket is enough.
    for (const QString& address : addresses)
        EXPECT_TRUE(address.startsWith("127.0.0.1:") || address.startsWith("[::1]:")) << address.toStdString();
}

TEST(SessionDialogUnderXRun, TheSessionDialogTestsPassOnAnXServer)
{
    if (TestSupport::underX())
        GTEST_SKIP() << "already on X: the tests above ran here";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "xdotool is not installed (scripts/setup)";
    // The filter has a dot right after the fixture name, so it does not match
    // SessionDialogUnderXRun, and the second run cannot start a third.
    TestSupport::expectPassUnderX("SessionDialogUnderX.*", 1);
}

} // namespace test_SessionDialogUnderXTest
