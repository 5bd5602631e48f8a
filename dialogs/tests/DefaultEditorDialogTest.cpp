/*
 * Checks when the default editor dialog lets OK be pressed: text typed into the path field must
 * name an executable file or be empty, while a value loaded from the options is offered without
 * that test.
 */
#include "app/SuperApplication.h"
#include "dialogs/DefaultEditorDialog.h"
#include "testing/TestProfile.h"
#include "widgets/PathEdit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace test_DefaultEditorDialogTest {

TEST(DefaultEditorDialog, OkFollowsTheExecutableRuleOnceEdited)
{
    TestProfile profile;
    QTemporaryDir dir;
    const QString program = dir.filePath("editor");
    const QString plain = dir.filePath("plain.txt");
    for (const QString& path : {program, plain}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The execute bit is what sets the two files apart, so plain.txt shows that an existing file
    // is not enough.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    {
        DefaultEditorDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "Default editor");
        EXPECT_FALSE(dialog.okButton()->isEnabled()) << "no editor set yet";
        const struct {
            QString text;
            bool enabled;
        } cases[] = {{program, true}, {plain, false}, {dir.path(), false}, {QString(), true}};
        // The empty text has to stay last, because the click on OK below accepts whatever the loop
        // left in the field.
        for (const auto& c : cases) {
            dialog.pathField()->setText(c.text);
            EXPECT_EQ(dialog.okButton()->isEnabled(), c.enabled) << c.text.toStdString();
        }
        dialog.okButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.chosenPath().isEmpty()) << "a cleared field clears the editor";
    }

    // Set before the dialog is built, which reads the option as it opens.
    superApp()->setOption("filer.defaultEditor", dir.filePath("gone"));
    DefaultEditorDialog dialog;
    EXPECT_EQ(dialog.pathField()->text(), dir.filePath("gone"));
    EXPECT_TRUE(dialog.okButton()->isEnabled()) << "a stored value is offered as it stands";
}

} // namespace test_DefaultEditorDialogTest
