#include "TermViewFixture.h"

#include "terminal/view/LoginWizard.h"
#include "testing/TestSshd.h"
#include "widgets/TabGroup.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

namespace test_LoginWizardTest {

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

// A stored SSH session to a private sshd that has never been seen: the login
// pane asks about its key, then for the password or the answers.
class PeerLoginWizard : public TermViewFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.start()) << server_.errorString().toStdString();
        if (!server_.passwordLogins())
            GTEST_SKIP() << "password logins need root for the test server's own password";
        uuid_ = addShellSession([this](Json::Value& session) {
            session["session.protocol"] = "SSH";
            session["session.target"] = "127.0.0.1";
            session["session.port"] = int(server_.port());
            session["ssh.authPublicKey"] = false;
            session["ssh.authAgent"] = false;
        });
    }

    QString keygenFingerprint() const
    {
        QProcess keygen;
        keygen.start("ssh-keygen", {"-l", "-E", "sha256", "-f", server_.folder() + "host_key.pub"});
        if (!keygen.waitForFinished(20000) || keygen.exitCode() != 0)
            return QString();
        return QString::fromLatin1(keygen.readAllStandardOutput()).section(' ', 1, 1);
    }

    static QPushButton* continueButton(QWidget* pane)
    {
        auto* box = pane->findChild<QDialogButtonBox*>();
        return box ? box->button(QDialogButtonBox::Ok) : nullptr;
    }

    // The pane once it shows the method tabs.
    static TabGroup* methods(QWidget* pane)
    {
        TabGroup* group = nullptr;
        TestSupport::waitUntil([&] { return (group = pane->findChild<TabGroup*>(QStringLiteral("PaneGroup"))); }, 20000);
        return group;
    }

    // Opens the session, answers the host-key question and gives the user.
    QWidget* reachMethods(TerminalWidget* view)
    {
        if (!view->openSession(uuid_))
            return nullptr;
        if (!TestSupport::waitUntil([view] { return view->loginPane() != nullptr; }, 20000))
            return nullptr;
        QWidget* pane = view->loginPane();
        QLineEdit* user = nullptr;
        TestSupport::waitUntil([&] { return (user = pane->findChild<QLineEdit*>()); });
        if (!user)
            return nullptr;
        user->setText(QString::fromUtf8(server_.user()));
        answer_ = Tovik::YesButton;
        continueButton(pane)->click();
        return methods(pane) ? pane : nullptr;
    }

    TestSshd server_;
    QString uuid_;
};

TEST_F(PeerLoginWizard, TheHostKeyIsTrustedOnlyByTheUsersYesAndThePasswordLogsIn)
{
    TerminalWidget* view = newWidget();
    ASSERT_TRUE(view->openSession(uuid_));
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->loginPane() != nullptr; }, 20000)) << text(view).toStdString();
    QWidget* pane = view->loginPane();
    const QString sha256 = keygenFingerprint();
    ASSERT_TRUE(sha256.startsWith(QStringLiteral("SHA256:")));
    QStringList labels;
    for (QLabel* label : pane->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("[%1]").arg(sha256))) << labels.join('|').toStdString();
    auto* trust = pane->findChild<QToolButton*>(QStringLiteral("TrustButton"));
    ASSERT_NE(trust, nullptr);
    EXPECT_EQ(trust->text(), QStringLiteral("UNKNOWN"));

    // Ticking the automatic login, and unticking it, trusts nothing.
    const QString knownHosts = profile_.profileFolder() + QStringLiteral("/ssh/known_hosts");
    const QByteArray hostsBefore = TestSupport::readFile(knownHosts);
    auto* keep = pane->findChild<QCheckBox*>();
    ASSERT_NE(keep, nullptr);
    keep->setChecked(true);
    keep->setChecked(false);
    EXPECT_EQ(TestSupport::readFile(knownHosts), hostsBefore);

    // Continuing without a yes to the key sends nothing.
    pane->findChild<QLineEdit*>()->setText(QString::fromUtf8(server_.user()));
    answer_ = Tovik::NoButton;
    prompts_.clear();
    continueButton(pane)->click();
    ASSERT_EQ(prompts_.size(), 1);
    EXPECT_TRUE(prompts_[0].contains(sha256)) << prompts_[0].toStdString();
    TestSupport::spin(300);
    EXPECT_EQ(pane->findChild<TabGroup*>(QStringLiteral("PaneGroup")), nullptr);
    EXPECT_EQ(TestSupport::readFile(knownHosts), hostsBefore);

    answer_ = Tovik::YesButton;
    continueButton(pane)->click();
    EXPECT_EQ(trust->text(), QStringLiteral("KNOWN"));
    TabGroup* group = methods(pane);
    ASSERT_NE(group, nullptr);
    QWidget* password = group->findChild<QWidget*>(QStringLiteral("Password"));
    ASSERT_NE(password, nullptr);
    group->setCurrentWidget(password);
    password->findChild<QLineEdit*>()->setText(QString::fromUtf8(server_.password()));
    continueButton(pane)->click();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 20000));
    view->write(QStringLiteral("echo ss''h\r"));
    EXPECT_TRUE(waitForText(view, QStringLiteral("ssh\n"), 20000)) << text(view).toStdString();
}

TEST_F(PeerLoginWizard, KeyboardInteractivePromptsAreAnsweredInThePane)
{
    TerminalWidget* view = newWidget();
    QWidget* pane = reachMethods(view);
    ASSERT_NE(pane, nullptr);
    TabGroup* group = pane->findChild<TabGroup*>(QStringLiteral("PaneGroup"));
    QWidget* interactive = group->findChild<QWidget*>(QStringLiteral("Keyboard Interactive"));
    ASSERT_NE(interactive, nullptr);
    group->setCurrentWidget(interactive);
    const QList<QLineEdit*> answers = interactive->findChildren<QLineEdit*>();
    ASSERT_EQ(answers.size(), 1);
    // The server's prompt is shown as it came, never as markup.
    for (QLabel* label : interactive->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    answers[0]->setText(QString::fromUtf8(server_.password()));
    continueButton(pane)->click();
    ASSERT_TRUE(TestSupport::waitUntil([view] { return view->canWrite(); }, 20000));
    view->write(QStringLiteral("echo key''board\r"));
    EXPECT_TRUE(waitForText(view, QStringLiteral("keyboard\n"), 20000)) << text(view).toStdString();
}

} // namespace test_LoginWizardTest
