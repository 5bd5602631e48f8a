/*
 * Checks how NAME=value lines are parsed and written back, and how the dialog for one variable
 * accepts or refuses input. The first test works on plain text; the others drive a new dialog
 * each, through its setters or typed keys, and read the result from its getters and the state of
 * the OK button.
 */
#include "dialogs/session/EnvironmentDialog.h"
#include "dialogs/session/EnvironmentLines.h"
#include "widgets/ComboBox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace test_EnvironmentDialogTest {

TEST(EnvironmentLines, SplitsAtTheFirstEqualsSignAndKeepsLinesWithoutAName)
{
    // The empty line vanishes, four lines become variables and two are kept. Kept lines are
    // written last, so "D=" moves ahead of "noequals".
    const EnvironmentLines::Parsed parsed = EnvironmentLines::parse("A=1\n\nB=x y\nOPTS=a=b c=d\nnoequals\n=nameless\nD=\n");
    ASSERT_EQ(parsed.variables.size(), 4);
    EXPECT_EQ(parsed.variables[1].name, "B");
    EXPECT_EQ(parsed.variables[1].value, "x y");
    EXPECT_EQ(parsed.variables[2].name, "OPTS");
    EXPECT_EQ(parsed.variables[2].value, "a=b c=d");
    EXPECT_EQ(parsed.variables[3].value, "");
    EXPECT_EQ(parsed.kept, (QStringList{"noequals", "=nameless"}));
    EXPECT_EQ(EnvironmentLines::format(parsed.variables, parsed.kept),
              "A=1\nB=x y\nOPTS=a=b c=d\nD=\nnoequals\n=nameless\n");
}

class EnvironmentDialogTest : public testing::Test {
protected:
    void TearDown() override
    {
        // QPointer turns null once the dialog is destroyed, so one that is already gone is not
        // deleted again.
        if (dialog)
            delete dialog.data();
    }
    QPointer<EnvironmentDialog> dialog = new EnvironmentDialog(nullptr);
};

TEST_F(EnvironmentDialogTest, NamesOfTheSystemEnvironmentFillTheirValue)
{
    qputenv("ARDVANE_ENV_PROBE", "probe value");
    // The fixture built its dialog before the probe was set; a new one has to be made for the
    // probe to be among its names.
    delete dialog.data();
    dialog = new EnvironmentDialog(nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Environment Variable");
    EXPECT_NE(dialog->nameCombo()->findText("ARDVANE_ENV_PROBE"), -1);
    dialog->setName("");
    dialog->setValue("");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    dialog->setName("ARDVANE_ENV_PROBE");
    EXPECT_EQ(dialog->value(), "probe value");
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    dialog->setName("");
    EXPECT_EQ(dialog->valueEdit()->toPlainText(), "");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    // Going from one unknown name to another leaves the typed value alone, while leaving the known
    // name above emptied it.
    dialog->setName("ARDVANE_NOT_IN_THE_ENVIRONMENT");
    dialog->setValue("kept");
    dialog->setName("ARDVANE_NOT_IN_THE_ENVIRONMENT_EITHER");
    EXPECT_EQ(dialog->value(), "kept");
    // The environment belongs to the whole process, so the probe would stay visible to later
    // tests.
    qunsetenv("ARDVANE_ENV_PROBE");
}

TEST_F(EnvironmentDialogTest, ValuesKeepEqualsSignsAndBlanksButNoLineBreak)
{
    dialog->show();
    dialog->setName("  OPTS ");
    dialog->setValue("  -a=1 -b 2  ");
    EXPECT_EQ(dialog->name(), "OPTS");
    EXPECT_EQ(dialog->value(), "-a=1 -b 2");
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_TRUE(dialog->problemLabel()->isHidden());

    dialog->setValue("one\ntwo=2");
    EXPECT_FALSE(dialog->okButton()->isEnabled()) << "a line feed would split the variable in two";
    EXPECT_FALSE(dialog->problemLabel()->isHidden());
    // Calling accept() goes past the disabled button, so the dialog itself has to refuse.
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());

    dialog->setValue("one two\n");
    EXPECT_TRUE(dialog->okButton()->isEnabled()) << "trailing line breaks are trimmed away";

    dialog->nameCombo()->lineEdit()->clear();
    QTest::keyClicks(dialog->nameCombo()->lineEdit(), "A=B");
    EXPECT_EQ(dialog->name(), "AB") << "a name ends at the first '='";
    // Typed keys lose the '=', but a name set by code keeps it, so here the button has to go off.
    dialog->setName("X=Y");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    dialog->setName("   ");
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible()) << "a blank name cannot be accepted";
}

} // namespace test_EnvironmentDialogTest
