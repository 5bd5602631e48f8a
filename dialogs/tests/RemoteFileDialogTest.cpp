#include "dialogs/RemoteFileDialog.h"
#include "filer/FileViewForms.h"
#include "testing/TestProfile.h"
#include "transfer/LocalTransfer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace test_RemoteFileDialogTest {

namespace {

// A back end that reports owners and permission bits, as a remote one does.
class OwnedTransfer : public LocalTransfer {
public:
    OwnedTransfer()
        : LocalTransfer(nullptr)
    {
    }
    // Together the two overrides make the dialog treat a local back end like a remote one with
    // permission bits.
    bool isLocal() const override { return false; }
    bool hidesOwnership() const override { return false; }
};

// A local back end of a system without owners and permission bits.
class UnownedTransfer : public LocalTransfer {
public:
    UnownedTransfer()
        : LocalTransfer(nullptr)
    {
    }
    // Only ownership is overridden; whether the back end is local is left to LocalTransfer.
    bool hidesOwnership() const override { return true; }
};

// The same texts occur once each for owner, group and others, so nth picks the set: box(dialog,
// "&R", 2) is the read box for others.
QCheckBox* box(RemoteFileDialog& dialog, const QString& text, int nth = 0)
{
    int seen = 0;
    for (QCheckBox* check : dialog.findChildren<QCheckBox*>()) {
        // The counter advances only on a matching text, because && skips the right side otherwise.
        if (check->text() == text && seen++ == nth)
            return check;
    }
    return nullptr;
}

// Recognises the permission field by its input mask, which the name and target fields don't have.
// Null means that the dialog shows no permission bits.
QLineEdit* octal(RemoteFileDialog& dialog)
{
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        if (!edit->inputMask().isEmpty())
            return edit;
    }
    return nullptr;
}

QPushButton* ok(RemoteFileDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// The form's rows as "label=value" for every row with a text label and a text value.
QStringList rows(RemoteFileDialog& dialog)
{
    QStringList out;
    // The dialog's own top-level layout has to be a form layout, since the cast is not checked.
    auto* form = qobject_cast<QFormLayout*>(dialog.layout());
    for (int row = 0; row < form->rowCount(); ++row) {
        // A cell without an item gives null, and a cell holding something other than a QLabel
        // fails the cast. Either way the row is left out of the list.
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        auto* labelWidget = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
        auto* fieldWidget = field ? qobject_cast<QLabel*>(field->widget()) : nullptr;
        if (labelWidget && fieldWidget)
            out << labelWidget->text() + "=" + fieldWidget->text();
    }
    return out;
}

class RemoteFileDialogTest : public testing::Test {
protected:
    // The back ends live in the fixture, so they outlive the dialogs that the tests build on the
    // stack with pointers to them.
    TestProfile profile;
    OwnedTransfer remote;
    UnownedTransfer local;
};

} // namespace

TEST_F(RemoteFileDialogTest, CreatingAFolderRemotelyOffersItsBitsAndWaitsForAName)
{
    RemoteFileDialog dialog(RemoteFileDialog::CreateDirectoryMode, &remote, FileSystemItem(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Create Directory");
    EXPECT_EQ(octal(dialog)->displayText(), "0755");
    // These are the digits of 0755 box by box: 7 sets all three for the owner, 5 sets read and
    // execute but not write for group and others, and the leading 0 leaves the UID box clear.
    const struct {
        const char* text;
        int nth;
        bool checked;
    } cases[] = {{"&R", 0, true}, {"&W", 0, true}, {"&X", 0, true}, {"&R", 1, true}, {"&W", 1, false},
                 {"&X", 1, true}, {"&R", 2, true}, {"&W", 2, false}, {"&X", 2, true}, {"&UID", 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(box(dialog, c.text, c.nth)->isChecked(), c.checked) << c.text << c.nth;
    EXPECT_FALSE(ok(dialog)->isEnabled());
    QLineEdit* name = dialog.findChildren<QLineEdit*>().first();
    QTest::keyClicks(name, "new");
    EXPECT_TRUE(ok(dialog)->isEnabled());
    // Only the slash is dropped. The x after it is still taken, which gives "newx".
    QTest::keyClicks(name, "/x");
    EXPECT_EQ(name->text(), "newx") << "a slash cannot be typed into a name";
    EXPECT_EQ(dialog.directoryName(), "newx");
}

TEST_F(RemoteFileDialogTest, BoxesAndOctalTextFollowEachOther)
{
    RemoteFileDialog dialog(RemoteFileDialog::CreateDirectoryMode, &remote, FileSystemItem(), nullptr);
    // The sticky bit is worth 01000, so 0755 becomes 1755.
    box(dialog, "&Sticky")->setChecked(true);
    EXPECT_EQ(octal(dialog)->displayText(), "1755");
    EXPECT_EQ(dialog.permissions(), 01755u);

    QLineEdit* edit = octal(dialog);
    edit->selectAll();
    // The leading 4 sets the UID box and clears Sticky, 6 gives the owner read and write, and each
    // 4 gives read only.
    QTest::keyClicks(edit, "4644");
    EXPECT_EQ(dialog.permissions(), 04644u);
    EXPECT_TRUE(box(dialog, "&UID")->isChecked());
    EXPECT_FALSE(box(dialog, "&Sticky")->isChecked());
    EXPECT_TRUE(box(dialog, "&W", 0)->isChecked());
    EXPECT_FALSE(box(dialog, "&X", 0)->isChecked());
    EXPECT_FALSE(box(dialog, "&W", 1)->isChecked());

    edit->selectAll();
    QTest::keyClicks(edit, "8");
    EXPECT_NE(edit->displayText().left(1), "8") << "not an octal digit";
}

TEST_F(RemoteFileDialogTest, LocalBackEndsShowNoBitsAndLinksShowThemDisabled)
{
    RemoteFileDialog file(RemoteFileDialog::CreateFileMode, &local, FileSystemItem(), nullptr);
    EXPECT_EQ(octal(file), nullptr);
    EXPECT_NE(box(file, "&Open file after created"), nullptr);
    // The default is reported even though no field for it is shown.
    EXPECT_EQ(file.permissions(), 0664u);

    RemoteFileDialog link(RemoteFileDialog::CreateLinkMode, &remote, FileSystemItem(), nullptr);
    EXPECT_FALSE(octal(link)->isEnabled());
    EXPECT_EQ(octal(link)->displayText(), "0000") << "cleared";
    EXPECT_FALSE(box(link, "&R")->isEnabled());
    // The name comes first and the target second; a field inserted before them would shift both
    // indexes.
    const QList<QLineEdit*> edits = link.findChildren<QLineEdit*>();
    QTest::keyClicks(edits.at(0), "name");
    EXPECT_FALSE(ok(link)->isEnabled()) << "the target is still empty";
    // Unlike the name, the target may contain slashes.
    QTest::keyClicks(edits.at(1), "/target");
    EXPECT_TRUE(ok(link)->isEnabled());
    EXPECT_EQ(link.linkName(), "name");
    EXPECT_EQ(link.linkTarget(), "/target");
}

TEST_F(RemoteFileDialogTest, PropertiesShowOnlyWhatIsKnown)
{
    FileSystemItem item;
    item.setName("notes.txt");
    item.setType(FileSystemItem::File);
    item.setLocation("/srv/");
    item.setSize(2049);
    // The value carries a bit above the permission bits, as a file mode does for a regular file;
    // the dialog is expected to show 0640 only.
    item.setPermissions(0100640);
    item.setOwner("root");
    item.setOwnerId(0);
    // Without a group name the row falls back to the bare number, "Group=5", while the owner has
    // both and reads "root [0]".
    item.setGroup(QString());
    item.setGroupId(5);

    RemoteFileDialog remoteDialog(RemoteFileDialog::PropertyMode, &remote, item, nullptr);
    EXPECT_EQ(remoteDialog.windowTitle(), "Property");
    EXPECT_TRUE(ok(remoteDialog)->isEnabled());
    EXPECT_EQ(octal(remoteDialog)->displayText(), "0640");
    const QStringList shown = rows(remoteDialog);
    EXPECT_TRUE(shown.contains("Location:=/srv/")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("Owner=root [0]")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("Group=5")) << shown.join('|').toStdString();
    // The item was given neither a link target nor a modification time, so neither row may appear.
    for (const QString& row : shown)
        EXPECT_FALSE(row.startsWith("Link to:") || row.startsWith("Modified:")) << row.toStdString();

    // The item still has an owner and a group; the back end alone decides that they are hidden.
    RemoteFileDialog localDialog(RemoteFileDialog::PropertyMode, &local, item, nullptr);
    EXPECT_EQ(octal(localDialog), nullptr);
    for (const QString& row : rows(localDialog))
        EXPECT_FALSE(row.startsWith("Owner") || row.startsWith("Group")) << row.toStdString();
}

TEST_F(RemoteFileDialogTest, TheInstalledFormReportsTheAnswerOnlyWhenAccepted)
{
    // Clears the forms first, so that the call below can only reach what installRemoteFileDialog()
    // puts in.
    FileViewForms::install({});
    installRemoteFileDialog();
    QWidget parent;
    uint32_t initial = 0;
    int answers = 0;
    FileViewForms::Answer got;
    FileViewForms::forms().remoteFile(&parent, &remote, FileSystemItem(), FileViewForms::CreateFileMode, &initial,
        [&](const FileViewForms::Answer& answer) {
            ++answers;
            got = answer;
        });
    // The starting permissions are filled in by the call itself, before the dialog is answered.
    EXPECT_EQ(initial, 0664u);
    auto* dialog = parent.findChild<RemoteFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChildren<QLineEdit*>().first()->setText("a.txt");
    dialog->accept();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(got.name, "a.txt");
    EXPECT_EQ(got.permissions, 0664u);

    // The pointer for the starting permissions is optional, so null is passed this time.
    FileViewForms::forms().remoteFile(&parent, &remote, FileSystemItem(), FileViewForms::CreateFileMode, nullptr,
        [&](const FileViewForms::Answer&) { ++answers; });
    // The accepted dialog may still be a child waiting for its deferred deletion. Running that now
    // makes findChild() below return the second dialog and not the first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    parent.findChild<RemoteFileDialog*>()->reject();
    EXPECT_EQ(answers, 1);
    FileViewForms::install({});
}

} // namespace test_RemoteFileDialogTest
