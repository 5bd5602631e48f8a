/*
 * Checks how detected shells fill a shell session, how stored sessions keep their own values, and
 * how environment variables are edited. A replaceable detector hands the dialog the fixture's
 * shell list; the tests then choose entries, type or press buttons and read the dialog's session
 * JSON. The detector must be set before the dialog opens, and settle() runs before the results are
 * read. The environment tests build on the same fixture and work through the dialog's Process
 * page. The rule for offering an admin shell is tested on plain lists, without a dialog.
 */
#include "SessionDialogFixture.h"

#include "dialogs/session/EnvironmentDialog.h"
#include "dialogs/session/ShellDetection.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace test_SessionDialogShellTest {

QVariantMap shell(const QString& label, const QString& target, const QVariantMap& more = {})
{
    // Label and target are inserted last, so they win over equal keys in the extra values.
    QVariantMap map = more;
    map.insert("session.label", label);
    map.insert("session.target", target);
    return map;
}

TEST(ShellDetection, OffersOneAdminVariantOfTheUsersShellOnlyWhereSudoIs)
{
    const QList<QVariantMap> found{shell("sh", "/bin/sh"), shell("bash", "/bin/bash")};
    // An empty sudo path means no sudo was found, and the list comes back unchanged.
    EXPECT_EQ(ShellDetection::withAdminVariant(found, QString(), "/bin/bash"), found);
    const QList<QVariantMap> offered = ShellDetection::withAdminVariant(found, "/usr/bin/sudo", "/bin/bash");
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(offered[2].value("session.label"), "admin:bash");
    EXPECT_EQ(offered[2].value("session.target"), "/usr/bin/sudo");
    // The admin variant starts sudo as its program, so the shell moves into the arguments, in
    // quotes.
    EXPECT_EQ(offered[2].value("process.arguments"), "\"/bin/bash\"");
    // A user's shell that was not detected falls back to the first one found, here sh. Index 2 is
    // the variant added after the two shells.
    EXPECT_EQ(ShellDetection::withAdminVariant(found, "/usr/bin/sudo", "/no/such/shell")[2].value("session.label"),
              "admin:sh");
}

class SessionDialogShellTest : public SessionDialogFixture {
protected:
    SessionDialogShellTest()
    {
        // The detector reads shells_ when it is called, so a test can change the list and open the
        // dialog again. Since it holds this, it must be taken away before the fixture is gone,
        // which the destructor does.
        ShellDetection::setDetector([this] { return shells_; });
    }
    ~SessionDialogShellTest() override { ShellDetection::setDetector({}); }

    void settle()
    {
        // Several turns give work that was itself queued during an earlier turn the chance to run
        // before the checks.
        for (int i = 0; i < 4; ++i)
            turn();
    }
    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < dialog_->shellCombo->count(); ++i)
            texts << dialog_->shellCombo->itemText(i);
        return texts;
    }
    void choose(int index)
    {
        // Both steps are needed to act like a user: setCurrentIndex() changes the entry, and
        // activated() reports the choice.
        dialog_->shellCombo->setCurrentIndex(index);
        Q_EMIT dialog_->shellCombo->activated(index);
        settle();
    }
    bool connectEnabled() const { return dialog_->buttonBox->button(QDialogButtonBox::Ok)->isEnabled(); }
    std::string text(const char* key) const { return dialog_->session.get(key, "<absent>").asString(); }
    QLineEdit* processEdit(const char* name)
    {
        // Finds the edit by its object name and returns null if the page has none of that name.
        return dialog_->pageFor(SessionDialog::Shell, QStringLiteral("Process"))->findChild<QLineEdit*>(name);
    }

    // sh carries extra keys that bash lacks, so a switch between them shows whether old values are
    // cleared. The admin entry comes last here, though the dialog lists it first.
    QList<QVariantMap> shells_{
        shell("sh", "/bin/sh",
              {{"session.icon", "session::sh-blue"}, {"process.arguments", "-l"},
               {"process.workingDirectory", "/tmp"}, {"window.caretStyle", "blinking line"}}),
        shell("bash", "/bin/bash"),
        shell("zsh", "/bin/zsh", {{"session.system", "linux"}}),
        shell("admin:sh", "/usr/bin/sudo", {{"process.arguments", "/bin/sh"}}),
    };
};

TEST_F(SessionDialogShellTest, ANewShellSessionIsFilledFromTheFirstShellAndFromEachChosenOne)
{
    open();
    dialog_->showProtocol(SessionDialog::Shell);
    settle();
    // The admin entry moves to the top, the others keep their detected order and Custom ends the
    // list. The choose() calls below count on this: 1 is sh, 2 bash, 3 zsh and 4 Custom.
    EXPECT_EQ(items(), (QStringList{"admin:sh", "sh", "bash", "zsh", "Custom"}));
    EXPECT_EQ(text("shell.target"), "/usr/bin/sudo");
    EXPECT_EQ(text("shell.label"), "admin:sh");
    EXPECT_EQ(text("process.arguments"), "/bin/sh");
    EXPECT_TRUE(connectEnabled()) << "the shell shown is the one Connect starts";

    choose(1);
    EXPECT_EQ(text("shell.target"), "/bin/sh");
    EXPECT_EQ(text("shell.label"), "sh");
    EXPECT_EQ(text("shell.icon"), "session::sh-blue");
    EXPECT_EQ(text("process.arguments"), "-l");
    EXPECT_EQ(text("process.workingDirectory"), "/tmp");
    EXPECT_EQ(text("window.caretStyle"), "blinking line");
    EXPECT_EQ(processEdit("ArgumentsEdit")->text(), "-l");

    // bash has no arguments of its own, so the "-l" from sh must vanish rather than carry over.
    // The system is filled in although the bash entry names none.
    choose(2);
    EXPECT_EQ(text("session.system"), "linux") << "bash runs a Linux system";
    EXPECT_EQ(text("process.arguments"), "<absent>");
    // Set to another value first, so that the "linux" found after the next choice must come from
    // that choice.
    dialog_->setSessionValue("session.system", Json::Value("other"));
    choose(3);
    EXPECT_EQ(text("session.system"), "linux") << "the system the detection names";

    // Custom clears what the last shell filled in, so a typed program does not inherit its
    // arguments or folder.
    choose(4);
    EXPECT_TRUE(dialog_->shellCombo->isEditable());
    EXPECT_EQ(dialog_->shellCombo->currentText(), "");
    EXPECT_FALSE(connectEnabled()) << "no program to start";
    for (const char* key : {"shell.target", "shell.label", "shell.icon", "process.arguments", "process.workingDirectory"})
        EXPECT_EQ(text(key), "<absent>") << key;
    EXPECT_NE(dialog_->shellCombo->lineEdit()->completer(), nullptr);
    QTest::keyClicks(dialog_->shellCombo->lineEdit(), "/opt/bash5/bin/bash");
    settle();
    EXPECT_EQ(text("shell.target"), "/opt/bash5/bin/bash");
    EXPECT_TRUE(connectEnabled());
    // Accepting stores the session, where the target is found as session.target instead of
    // shell.target.
    dialog_->accept();
    const Json::Value saved = stored(dialog_->sessionUuid());
    EXPECT_EQ(saved["session.protocol"].asString(), "Shell");
    EXPECT_EQ(saved["session.target"].asString(), "/opt/bash5/bin/bash");
}

TEST_F(SessionDialogShellTest, AStoredShellSessionKeepsItsOwnValues)
{
    // The target matches the detected sh, so the combo shows that name, but the "-l" and "/tmp" of
    // the detected entry must not replace the stored "-i" and "/srv".
    open(parse(R"({"session.protocol": "Shell", "session.target": "/bin/sh", "session.label": "mine",
                   "process.arguments": "-i", "process.workingDirectory": "/srv"})"));
    settle();
    EXPECT_EQ(dialog_->shellCombo->currentText(), "sh");
    EXPECT_EQ(text("shell.label"), "mine");
    EXPECT_EQ(text("process.arguments"), "-i");
    QLineEdit* folder = processEdit("WorkingDirectoryEdit");
    settle();
    EXPECT_EQ(folder->text().toStdString(), "/srv");

    // With nothing detected, the stored program matches no entry and appears as editable custom
    // text.
    shells_.clear();
    open(parse(R"({"session.protocol": "Shell", "session.target": "/usr/local/bin/fish"})"));
    settle();
    EXPECT_EQ(items(), QStringList{"Custom"});
    EXPECT_TRUE(dialog_->shellCombo->isEditable());
    EXPECT_EQ(dialog_->shellCombo->currentText(), "/usr/local/bin/fish");
}

// Adds helpers for the table of environment variables. environmentOf() must come first in a test,
// since it opens the dialog and sets the page that button() searches.
class SessionDialogEnvironmentTest : public SessionDialogShellTest {
protected:
    QTableWidget* environmentOf(const char* stored)
    {
        Json::Value settings = parse(R"({"session.protocol": "Shell", "session.target": "/bin/sh"})");
        // Null leaves the key out altogether, which is not the same as storing an empty text.
        if (stored)
            settings["process.environment"] = stored;
        open(settings);
        page_ = dialog_->pageFor(SessionDialog::Shell, QStringLiteral("Process"));
        settle();
        return dialog_->environmentTable;
    }
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* b : page_->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    EnvironmentDialog* openDialog() const
    {
        for (EnvironmentDialog* dialog : dialog_->findChildren<EnvironmentDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    void addVariable(const QString& name, const QString& value)
    {
        // click() has to return while the dialog is still open; one that blocked in its own event
        // loop would stop the test here.
        button("&Add...")->click();
        EnvironmentDialog* dialog = openDialog();
        // A failure leaves this helper but not the calling test, which goes on to its next line.
        ASSERT_NE(dialog, nullptr);
        dialog->setName(name);
        dialog->setValue(value);
        dialog->okButton()->click();
        settle();
    }

    CategoryPage* page_ = nullptr;
};

TEST_F(SessionDialogEnvironmentTest, VariablesWithEqualsSignsAndBlanksAreStoredAndShownAgain)
{
    QTableWidget* table = environmentOf(nullptr);
    ASSERT_EQ(table->rowCount(), 0);
    addVariable("A", "1");
    addVariable("B", "x y");
    addVariable("OPTS", "-a=1 -b=2");
    // One variable per line, each ended by a line feed. The first equals sign ends the name, so
    // OPTS keeps the value "-a=1 -b=2", and blanks need no quotes.
    EXPECT_EQ(text("process.environment"), "A=1\nB=x y\nOPTS=-a=1 -b=2\n");

    table = environmentOf("A=1\nOPTS=-a=1 -b=2\nnot a variable\n");
    // Three lines give two rows, because the last has no equals sign.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 1)->text(), "-a=1 -b=2");
    EXPECT_EQ(table->item(1, 1)->toolTip(), "-a=1 -b=2");
    table->setCurrentCell(0, 0);
    button("&Remove")->click();
    EXPECT_EQ(text("process.environment"), "OPTS=-a=1 -b=2\nnot a variable\n") << "unreadable lines are kept";
}

TEST_F(SessionDialogEnvironmentTest, ModifyingShowsTheStoredValueAndALineFeedCannotSplitIt)
{
    QTableWidget* table = environmentOf("PATH=/mine\n");
    table->setCurrentCell(0, 0);
    Q_EMIT table->cellDoubleClicked(0, 0);
    EnvironmentDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->name(), "PATH");
    EXPECT_EQ(dialog->value(), "/mine") << "the stored value, not the system's";
    // Stored as it is, this value would read back as two variables, PATH and EVIL. The disabled
    // button is one guard; calling accept() directly tests that the dialog refuses it by that way
    // too.
    dialog->setValue("/a\nEVIL=1");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    dialog->accept();
    settle();
    EXPECT_EQ(text("process.environment"), "PATH=/mine\n");
    // The refused dialog is used again, so it must still be there. Blanks around the value are
    // trimmed before it is stored.
    dialog->setValue("  /b  ");
    dialog->okButton()->click();
    settle();
    EXPECT_EQ(text("process.environment"), "PATH=/b\n");
}

} // namespace test_SessionDialogShellTest
