/*
 * Drives the lock screen with real key derivation, from the password typed to the widget deleting
 * itself. The fixture's open() creates the screen, type() submits a password and waitChecked()
 * waits until the field takes input again. Checking runs outside the call that starts it and
 * closing uses deferred deletion, so the tests wait on conditions and flush deletions by hand. The
 * master password's salt, flag and verifier live in the application options, which have to be
 * written before a screen is opened. A second fixture covers a settings file whose verifier was
 * lost.
 */
#include "app/CGlobalConfig.h"
#include "app/MasterKey.h"
#include "app/MasterKeyStore.h"
#include "app/MessagePrompt.h"
#include "app/PasswordPrompt.h"
#include "app/SuperApplication.h"
#include "dialogs/LockScreenWidget.h"
#include "session/CTerminalConfig.h"
#include "session/SecretCipher.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "widgets/SafeEdit.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace test_LockScreenTest {

namespace {

class LockScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Answers message prompts with OK and keeps their text, so that no real message box blocks
        // a test.
        MessagePrompt::setHandler([this](const MessagePromptRequest& request) {
            prompts.append(request.text);
            return Tovik::OkButton;
        });
        window.resize(600, 400);
        window.show();
    }
    void TearDown() override
    {
        // The pointer is already null when the screen has closed itself, and deleting null does
        // nothing.
        delete screen.data();
        MessagePrompt::setHandler({});
        LockScreenWidget::setPasswordChanger({});
    }

    // Stores what a profile with a master password holds. The verifier must be made with the very
    // salt stored as the fingerprint, or the right password would be refused too.
    void setMasterPassword(const QString& password)
    {
        const QByteArray salt = masterKeySaltFromNumber(42);
        superApp()->setOption("application.fingerprint", salt);
        superApp()->setOption("application.masterPassword", true);
        superApp()->setOption("application.masterPasswordVerifier",
            SecretCipher::passwordVerifier(deriveMasterKey(password, salt)));
    }

    // Shows a new screen on the given page. It overwrites the tracked pointer, so an earlier
    // screen has to be gone first; otherwise it would stay alive under the window, still locked if
    // it was.
    LockScreenWidget* open(LockScreenWidget::Mode mode)
    {
        // The screen asked for in LockedMode may end up on the options page, so callers check
        // isLocked() or mode() afterwards.
        screen = new LockScreenWidget(&window);
        screen->setFixedSize(window.size());
        screen->showPage(mode);
        screen->show();
        screen->raise();
        QCoreApplication::processEvents();
        return screen;
    }

    // Replaces the field's text and presses Return. setText works on a read-only field too, so
    // this also serves to try a password while the screen is still waiting.
    void type(const QString& text)
    {
        screen->passwordField()->setText(text);
        QTest::keyClick(screen->passwordField(), Qt::Key_Return);
    }

    // The field is read-only during a check and during the delay after a wrong try. A screen that
    // has gone counts as done, so callers that go on using it need to know that it was not
    // unlocked. The two minutes are only an upper limit.
    bool waitChecked()
    {
        return TestSupport::waitUntil([this] { return !screen || !screen->passwordField()->isReadOnly(); }, 120000);
    }

    TestProfile profile;
    QWidget window;
    // Turns null when the screen is deleted, which is how the tests recognise an unlocked or
    // closed screen.
    QPointer<LockScreenWidget> screen;
    QStringList prompts;
};

} // namespace

TEST_F(LockScreenTest, UnlocksOnlyWithTheMasterPasswordAndMakesEachWrongTryWaitLonger)
{
    setMasterPassword("right");
    open(LockScreenWidget::LockedMode);
    EXPECT_TRUE(screen->isLocked());
    EXPECT_EQ(screen->titleLabel()->text(), "Screen Locked");
    EXPECT_TRUE(screen->passwordField()->isVisible());
    EXPECT_FALSE(screen->lockButton()->isVisible());
    EXPECT_FALSE(screen->cancelButton()->isVisible());
    // These go to the screen itself, not to the password field, so Return does not count as a try:
    // the counter below still starts at 1.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return})
        QTest::keyClick(screen, key);
    // A screen closed by one of the keys would only be marked for deletion; without this flush the
    // pointer would still be set and the check would prove nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(screen) << "keys do not close the locked page";

    QSignalSpy rejected(screen.data(), &LockScreenWidget::passwordRejected);
    int tries = 0;
    // An empty password is a wrong try like any other.
    for (const QString& wrong : {QString(), QString("wrong")}) {
        type(wrong);
        ++tries;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return screen && rejected.count() == tries; }, 120000));
        EXPECT_EQ(screen->failedAttempts(), tries);
        EXPECT_TRUE(screen->passwordField()->isReadOnly()) << "waiting before the next try";
        // Only the first delay is sat out. The second must still be running when the right
        // password is typed below.
        if (tries == 1) {
            EXPECT_EQ(screen->retryDelay(), 1000);
            ASSERT_TRUE(waitChecked());
        }
    }
    EXPECT_EQ(screen->failedAttempts(), 2);
    EXPECT_TRUE(screen->messageLabel()->text().contains("2 failed password attempts"));
    EXPECT_EQ(screen->retryDelay(), 2000) << "the second wrong password waits twice as long";

    // The delay is 2000 ms and the spin 300 ms, so even the right password falls inside the wait
    // and is neither checked nor counted. It has to be typed again once the field is free.
    type("right");
    TestSupport::spin(300);
    EXPECT_EQ(screen->failedAttempts(), 2) << "Return is refused while the wait lasts";
    ASSERT_TRUE(waitChecked());
    type("right");
    // The deletions are flushed inside the condition, since the screen is only marked for deletion
    // when the check has succeeded.
    EXPECT_TRUE(TestSupport::waitUntil([this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !screen;
    }, 120000));
}

// Asking for the locked page without a master password leads to the options page instead, from
// which one can be set. The change is then tried with fields that differ, with empty fields and
// with a valid pair.
TEST_F(LockScreenTest, WithoutAMasterPasswordItOffersOneAndDoesNotLock)
{
    superApp()->setOption("application.fingerprint", masterKeySaltFromNumber(7));
    superApp()->setOption("application.masterPassword", false);
    open(LockScreenWidget::LockedMode);
    EXPECT_FALSE(screen->isLocked());
    EXPECT_EQ(screen->mode(), LockScreenWidget::OptionsMode);
    EXPECT_TRUE(screen->messageLabel()->isVisible());
    EXPECT_TRUE(screen->changeButton()->isVisible());
    screen->lockButton()->click();
    EXPECT_FALSE(screen->isLocked());

    // Keys of "" and "new" under the profile's salt, and what the store was handed.
    const QByteArray salt = masterKeySaltFromNumber(7);
    const QByteArray emptyKey = deriveMasterKey(QString(), salt);
    const QByteArray newKey = deriveMasterKey("new", salt);
    QStringList changes;
    // Stands in for the store: it gets the derived keys and two flags telling whether the
    // passwords were empty. Returning false for an empty new password makes the page report a
    // failure.
    LockScreenWidget::setPasswordChanger([&](const QByteArray& oldKey, const QByteArray& key, bool oldEmpty,
                                             bool newEmpty) {
        // An exclamation mark follows a key whose empty flag is false. Going from no password to
        // "new" gives "empty->new!", and "?" would show a key made from the wrong password or
        // salt.
        changes << QString("%1%2->%3%4")
                       .arg(oldKey == emptyKey ? "empty" : "?").arg(oldEmpty ? "" : "!")
                       .arg(key == emptyKey ? "empty" : key == newKey ? "new" : "?").arg(newEmpty ? "" : "!");
        return !newEmpty;
    });
    // The same button opens the change page on the first click and submits the fields on later
    // ones.
    screen->changeButton()->click();
    ASSERT_EQ(screen->mode(), LockScreenWidget::ChangeMode);
    EXPECT_EQ(screen->titleLabel()->text(), "Change master password");
    screen->newPasswordField()->setText("new");
    screen->confirmationField()->setText("other");
    screen->changeButton()->click();
    EXPECT_TRUE(changes.isEmpty()) << "a confirmation that differs never reaches the store";
    EXPECT_TRUE(screen->messageLabel()->text().contains("does not match"));

    // Two empty fields match each other, so this gets past the confirmation and reaches the
    // changer, which refuses it.
    screen->confirmationField()->clear();
    screen->newPasswordField()->clear();
    screen->changeButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !changes.isEmpty(); }, 120000));
    EXPECT_EQ(changes, QStringList{"empty->empty"}) << "an empty new password is passed on";
    EXPECT_TRUE(screen->messageLabel()->text().contains("failed"));

    // The page stays open after the failure, so a second attempt needs no new screen.
    screen->newPasswordField()->setText("new");
    screen->confirmationField()->setText("new");
    screen->changeButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !prompts.isEmpty(); }, 120000));
    EXPECT_EQ(changes.last(), "empty->new!");
    EXPECT_EQ(prompts, QStringList{"The master password has been changed."});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen);
}

TEST_F(LockScreenTest, WhileLockedNothingElseTakesInput)
{
    setMasterPassword("right");
    // Three things compete with the lock: a field in the locked window, a shortcut that works
    // across the application, and a separate top-level window. They exist before the lock opens,
    // so it has to deal with windows already shown.
    auto* behind = new QLineEdit(&window);
    behind->setGeometry(0, 0, 100, 20);
    int shortcuts = 0;
    auto* shortcut = new QShortcut(QKeySequence("Ctrl+K"), &window);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
    QWidget floating;
    auto* button = new QPushButton("press", &floating);
    auto* field = new QLineEdit(&floating);
    field->move(0, 40);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    floating.show();

    open(LockScreenWidget::LockedMode);
    ASSERT_TRUE(screen->isLocked());
    QTest::keyClicks(behind, "typed");
    QTest::keyClicks(field, "typed");
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    // The shortcut is tried from the password field as well, where keys are otherwise let through.
    QTest::keyClick(screen->passwordField(), Qt::Key_K, Qt::ControlModifier);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(behind->text().isEmpty());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(presses, 0);
    EXPECT_NE(floating.findChild<QWidget*>("LockCover"), nullptr) << "other windows are covered";
    QTest::keyClicks(screen->passwordField(), "ab");
    EXPECT_EQ(screen->passwordField()->text(), "ab") << "the password field itself takes keys";

    // The focus goes round the field and its show-text button only. Locked,
    // the lock is a window of its own, so that no modal dialog can block it.
    ASSERT_TRUE(screen->isWindow());
    QWidget* lockWindow = screen->window();
    QApplication::setActiveWindow(lockWindow);
    screen->passwordField()->setFocus();
    // Backtab and Tab take turns, starting with Backtab, and each key goes to the widget that has
    // the focus at that moment.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(lockWindow->focusWidget(), i % 2 ? Qt::Key_Tab : Qt::Key_Backtab);
        QWidget* visited = lockWindow->focusWidget();
        EXPECT_TRUE(visited == screen->passwordField() || visited == screen->passwordField()->toggleButton());
    }

    // Deleting the lock gives input back. The field then holds just "x", so the earlier keys were
    // dropped and not merely held back.
    delete screen.data();
    QTest::keyClicks(field, "x");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(field->text(), "x");
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(floating.findChild<QWidget*>("LockCover"), nullptr);
}

TEST_F(LockScreenTest, TheOptionsPageLocksChangesOrCloses)
{
    setMasterPassword("right");
    open(LockScreenWidget::OptionsMode);
    EXPECT_FALSE(screen->titleLabel()->isVisible());
    EXPECT_TRUE(screen->lockButton()->isVisible());
    EXPECT_FALSE(screen->passwordField()->isVisible());
    // The lock button turns the same widget from the options page into the locked one; no second
    // screen is made.
    screen->lockButton()->click();
    EXPECT_EQ(screen->mode(), LockScreenWidget::LockedMode);
    EXPECT_TRUE(screen->isLocked());
    // Removed by hand, since a locked screen does not close on a key and open() would lose track
    // of it.
    delete screen.data();

    open(LockScreenWidget::OptionsMode);
    // Escape closes the options page, whereas the locked page ignores it.
    QTest::keyClick(screen, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen);
}

// A settings file that kept the master password's salt but lost its
// verifier (cut off in the middle of it), on the program's own store.
class LostVerifierTest : public LockScreenTest {
protected:
    // The base class deletes the screen first. The store is uninstalled before the member that
    // owns it is destroyed, so no pointer to a dead store remains.
    void TearDown() override
    {
        LockScreenTest::TearDown();
        PasswordPrompt::setHandler({});
        MasterKeyStore::install(nullptr);
    }

    // Writes the cut-off settings file and, if given, a sessions file, then loads both. The key
    // comes from "right" and the fixture's salt, so a secret encrypted the same way can still be
    // checked.
    void writeDamagedSettings(const QByteArray& sessions)
    {
        const QByteArray verifier = SecretCipher::passwordVerifier(deriveMasterKey("right", salt));
        // The text stops after ten characters of the verifier, with no closing quote or brace. The
        // entries before it are complete and survive the reload.
        profile.writeUser("user.config", "{ \"application.fingerprint\": \"" + salt
                                             + "\", \"application.masterPassword\": true, "
                                               "\"application.masterPasswordVerifier\": \"" + verifier.left(10));
        if (!sessions.isEmpty())
            profile.writeUser("terminal/user.sessions", sessions);
        profile.reload();
        // These two make sure the damage is the intended one: salt kept, verifier gone. A failure
        // here leaves only this helper, not the test that called it.
        ASSERT_EQ(globalConfig()->value("application.fingerprint").toByteArray(), salt);
        ASSERT_TRUE(globalConfig()->value("application.masterPasswordVerifier").toByteArray().isEmpty());
        store = std::make_unique<CTerminalConfig>();
        store->loadConfig();
        MasterKeyStore::install(store.get());
        // Messages raised while loading do not count towards the tests.
        prompts.clear();
    }

    const QByteArray salt = masterKeySaltFromNumber(11);
    std::unique_ptr<CTerminalConfig> store;
};

TEST_F(LostVerifierTest, WithoutAStoredSecretNoPasswordIsTakenAndItIsChosenAnewOnlyWhenTheUserSaysSo)
{
    writeDamagedSettings(QByteArray());
    QList<PasswordPromptRequest::Kind> asked;
    // A password is held ready, so if one were asked for it would be given. That "asked" stays
    // empty shows that the question was never put.
    QStringList answers{"wrong"};
    PasswordPrompt::setHandler([&](const PasswordPromptRequest& request) {
        asked.append(request.kind);
        PasswordPromptAnswer answer;
        answer.accepted = !answers.isEmpty();
        answer.password = answers.isEmpty() ? QString() : answers.takeFirst();
        return answer;
    });
    // Captured by reference: the user first declines to choose a new password, and later the same
    // handler says yes.
    Tovik::StandardButton choice = Tovik::NoButton;
    MessagePrompt::setHandler([&](const MessagePromptRequest& request) {
        prompts.append(request.text);
        return choice;
    });
    open(LockScreenWidget::LockedMode);
    EXPECT_FALSE(screen->isLocked());
    EXPECT_TRUE(screen->messageLabel()->text().contains("cannot be checked")) << screen->messageLabel()->text().toStdString();
    // Changing it asks for the old one, which cannot be checked either: the
    // change is choosing it anew, as the user says.
    screen->changeButton()->click();
    EXPECT_EQ(screen->mode(), LockScreenWidget::OptionsMode);
    delete screen.data();

    // Storing a password asks for the master password: any answer would pass,
    // so none is asked for; the user is told and may choose it anew.
    EXPECT_FALSE(superApp()->requestMasterPassword(true));
    EXPECT_TRUE(asked.isEmpty());
    // One message comes from the change button and one from requestMasterPassword; both say the
    // same.
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_TRUE(prompts[0].contains("cannot be checked"));
    EXPECT_EQ(prompts[1], prompts[0]);
    EXPECT_TRUE(store->masterKey().isEmpty());
    EXPECT_FALSE(store->verifyMasterPassword("wrong"));
    EXPECT_TRUE(globalConfig()->value("application.masterPasswordVerifier").toByteArray().isEmpty());

    choice = Tovik::YesButton;
    answers = QStringList{"new"};
    EXPECT_TRUE(superApp()->requestMasterPassword(true));
    // After the yes only the question for a new password is put, not the one for the old password.
    EXPECT_EQ(asked, QList<PasswordPromptRequest::Kind>{PasswordPromptRequest::ChooseMasterPassword});
    EXPECT_EQ(globalConfig()->value("application.fingerprint").toByteArray(), salt) << "the salt is kept";
    EXPECT_TRUE(store->verifyMasterPassword("new"));
    EXPECT_FALSE(store->verifyMasterPassword("wrong"));
    EXPECT_FALSE(globalConfig()->value("application.masterPasswordVerifier").toByteArray().isEmpty());
    // With a verifier stored again, the locked page really locks.
    open(LockScreenWidget::LockedMode);
    EXPECT_TRUE(screen->isLocked());
}

// With the verifier lost, a session's encrypted login takes its place: a password is right if its
// key decrypts that login.
TEST_F(LostVerifierTest, AStoredSecretChecksThePasswordOfTheLock)
{
    Json::Value login(Json::objectValue);
    login["Password"] = "hunter2";
    // The login is encrypted under the key of "right" with the same salt as in the settings file;
    // with another salt that password would be rejected too.
    writeDamagedSettings("[{\"session.uuid\":\"w\",\"session.protocol\":\"SSH\",\"session.autoLogin\":\""
        + SecretCipher::encryptJsonObject(login, deriveMasterKey("right", salt)).toLatin1() + "\"}]");
    open(LockScreenWidget::LockedMode);
    ASSERT_TRUE(screen->isLocked()) << screen->messageLabel()->text().toStdString();
    QSignalSpy rejected(screen.data(), &LockScreenWidget::passwordRejected);
    type("wrong");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return screen && rejected.count() == 1; }, 120000));
    // The wrong try starts a delay, and Return is refused until it has passed.
    ASSERT_TRUE(waitChecked());
    type("right");
    EXPECT_TRUE(TestSupport::waitUntil([this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !screen;
    }, 120000));
    EXPECT_EQ(rejected.count(), 1);
}

} // namespace test_LockScreenTest
