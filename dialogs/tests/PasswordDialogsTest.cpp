/*
 * Covers the two password dialogs, first on their own and then as the handlers behind
 * PasswordPrompt. A request's kind decides which dialog opens, and the answer carries the password
 * only if the dialog was accepted. Because ask() blocks in a modal loop, the tests queue their
 * actions before calling it. The last test checks the keyboard order with real focus.
 */
#include "app/PasswordPrompt.h"
#include "dialogs/MasterPasswordDialog.h"
#include "dialogs/PasswordDialog.h"
#include "dialogs/PasswordPromptDialogs.h"
#include "widgets/PasswordMeter.h"
#include "widgets/SafeEdit.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace test_PasswordDialogsTest {

namespace {

// Acts on the modal dialog once its event loop runs; the timer is only the
// way into that loop, nothing waits on it.
void whenModal(const std::function<void(QWidget*)>& act)
{
    // The function is copied into the timer, since whenModal has returned by the time it runs. It
    // must be queued before the dialog opens and has to close it, or the blocking call would not
    // return.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
}

// Puts the real dialogs behind the prompt and takes them out again when the test ends, also when
// an assertion leaves it early.
struct InstalledDialogs {
    InstalledDialogs() { installPasswordDialogs(); }
    ~InstalledDialogs() { PasswordPrompt::setHandler({}); }
};

} // namespace

TEST(PasswordDialogs, MasterPasswordDialogSaysWhereSecretsGoWithoutOne)
{
    MasterPasswordDialog dialog(nullptr);
    const QString text = dialog.explanation();
    EXPECT_TRUE(text.contains("remember the Master Password"));
    EXPECT_TRUE(text.contains("keyring"));
    EXPECT_TRUE(text.contains("NOT stored", Qt::CaseInsensitive));
}

TEST(PasswordDialogs, MasterPasswordDialogAcceptsOnlyMatchingFields)
{
    MasterPasswordDialog dialog(nullptr);
    QPushButton* ok = dialog.buttons()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled()); // both empty: no master password

    // Compared with the rating function itself, so the test does not depend on the scale of the
    // meter.
    EXPECT_EQ(dialog.meter()->value(), PasswordMeter::passwordQuality(QString()));
    dialog.passwordField()->setText("secret");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.meter()->value(), PasswordMeter::passwordQuality("secret")) << "rates the password as typed";
    // Called directly, past the disabled button: accept() itself must refuse fields that differ,
    // as Return could reach it too.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    dialog.confirmationField()->setText("secret");
    EXPECT_TRUE(ok->isEnabled());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.password(), "secret");
    EXPECT_EQ(dialog.passwordField()->echoMode(), QLineEdit::Password);
}

TEST(PasswordDialogs, InstalledDialogsAnswerThePrompt)
{
    InstalledDialogs installed;

    PasswordPromptRequest request;
    request.title = "Password";
    request.prompt = "Please input master password:";
    whenModal([](QWidget* modal) {
        // The request's default kind opens the plain password dialog; the cast fails if the other
        // one appears.
        auto* dialog = qobject_cast<PasswordDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Password");
        EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
        dialog->passwordField()->setText("typed");
        dialog->accept();
    });
    PasswordPromptAnswer answer = PasswordPrompt::ask(request);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.password, "typed");

    // The request is used again with only the kind changed, which is enough to switch dialogs.
    request.kind = PasswordPromptRequest::ChooseMasterPassword;
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<MasterPasswordDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->passwordField()->setText("typed");
        // The text typed before the rejection must not reach the answer, which is checked to be
        // empty.
        dialog->reject();
    });
    answer = PasswordPrompt::ask(request);
    EXPECT_FALSE(answer.accepted);
    EXPECT_TRUE(answer.password.isEmpty());
}

// Tab walks the dialog as it reads: the password, its confirmation, then the
// buttons; what is typed after a Tab lands in the confirmation.
TEST(PasswordDialogs, MasterPasswordDialogTabsToTheConfirmation)
{
    MasterPasswordDialog dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    // Activation takes effect through the event loop. Until then no widget may have the focus, and
    // the keys sent to focusWidget() below would have no target.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog.passwordField()->hasFocus(); }));
    QTest::keyClicks(dialog.passwordField(), "secret");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.confirmationField());
    // Sent to the focused widget rather than to the confirmation field by name, so the text lands
    // there only if Tab went there.
    QTest::keyClicks(QApplication::focusWidget(), "secret");
    EXPECT_EQ(dialog.passwordField()->text(), "secret");
    EXPECT_EQ(dialog.confirmationField()->text(), "secret");
    // Both fields now match, so OK is enabled. A disabled button would be skipped by Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.buttons()->button(QDialogButtonBox::Ok));
    // Two steps back: from OK to the confirmation, then to the password.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.passwordField());
}

} // namespace test_PasswordDialogsTest
