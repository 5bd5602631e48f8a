/*
 * Sets the widgets of the Run Tool dialog directly, accepts it without showing it, and reads the
 * choices back from the JSON text that config() returns. The file chooser is a static hook shared
 * by all dialogs, so the test that replaces it also clears it.
 */
#include "actions/RunToolDialog.h"
#include "testing/TestSupport.h"
#include "widgets/ComboBox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace test_RunToolDialogTest {

// An empty or invalid config parses to an empty object, so a missing member reads as an empty
// string here.
QJsonObject definitionOf(const RunToolDialog& dialog)
{
    return QJsonDocument::fromJson(dialog.config().toUtf8()).object();
}

TEST(RunToolDialog, OpensWithNothingChosenAndOkOffUntilACommandIsTyped)
{
    RunToolDialog dialog;
    TestSupport::spin(10);
    EXPECT_EQ(dialog.windowTitle(), "Run Tool");
    EXPECT_FALSE(dialog.buttonBox()->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(dialog.stdinButtons().first()->isChecked());
    EXPECT_EQ(dialog.stdinButtons().first()->text(), "&None");
    EXPECT_TRUE(dialog.stdoutButtons().first()->isChecked());
    EXPECT_EQ(dialog.stdoutButtons().first()->text(), "&Ignore");
    EXPECT_TRUE(dialog.beepBox()->isChecked());
    dialog.commandBox()->lineEdit()->setText("wc -l");
    EXPECT_TRUE(dialog.buttonBox()->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST(RunToolDialog, AcceptingMakesTheDefinitionOfTheChoices)
{
    RunToolDialog dialog;
    dialog.commandBox()->lineEdit()->setText("wc -l");
    // The buttons are picked by position, so reordering the choices in the dialog changes what the
    // expected values below refer to.
    dialog.stdinButtons()[2]->setChecked(true);
    dialog.stdoutButtons()[5]->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QJsonObject definition = definitionOf(dialog);
    EXPECT_EQ(definition["command"].toString(), "wc -l");
    EXPECT_EQ(definition["stdin"].toString(), "$(CurrentWordText)");
    EXPECT_EQ(definition["stdout"].toString(), "showOutput");
    EXPECT_EQ(definition["sound"].toString(), "beep");

    RunToolDialog quiet;
    quiet.commandBox()->lineEdit()->setText("ls");
    quiet.beepBox()->setChecked(false);
    quiet.accept();
    // With the beep off, the "sound" member is left out altogether instead of being written empty.
    EXPECT_FALSE(definitionOf(quiet).contains("sound"));
    EXPECT_EQ(definitionOf(quiet)["stdin"].toString(), "");

    // Calling accept() directly gets past the disabled OK button; without a command no definition
    // is made.
    RunToolDialog empty;
    empty.accept();
    EXPECT_TRUE(empty.config().isEmpty());
}

TEST(RunToolDialog, BrowsingInsertsTheChosenFileAtTheCursor)
{
    RunToolDialog::setFileChooser([](QWidget*, const QString& start) { return start + "/chosen file"; });
    RunToolDialog dialog;
    dialog.commandBox()->lineEdit()->setText("/tmp");
    dialog.commandBox()->lineEdit()->setCursorPosition(0);
    dialog.findChild<QToolButton*>()->click();
    // Started from "/tmp", the chooser returns "/tmp/chosen file", which goes in at position 0,
    // ahead of the "/tmp" already there.
    EXPECT_EQ(dialog.commandBox()->currentText(), "/tmp/chosen file/tmp");
    RunToolDialog::setFileChooser({});
}

} // namespace test_RunToolDialogTest
