/*
 * Checks that SSH port forwardings survive the way from the stored text to the table and back. The
 * stored form is a list of records split by semicolons, each with a type, a listening port and a
 * destination. A test opens the dialog with such a text, uses the buttons, a double click or the
 * forwarding dialog, and compares the rewritten text. tunnelsOf() must run first, because it opens
 * the dialog and sets the page the other helpers search.
 */
#include "SessionDialogFixture.h"

#include "dialogs/session/ForwardingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace test_SessionDialogTunnelsTest {

class SessionDialogTunnelsTest : public SessionDialogFixture {
protected:
    QTableWidget* tunnelsOf(const char* stored)
    {
        Json::Value settings(Json::objectValue);
        settings["session.protocol"] = "SSH";
        settings["session.target"] = "example.org";
        // Null leaves the key out, so the tests can see whether an unused table writes anything.
        if (stored)
            settings["ssh.tunnels"] = stored;
        SessionDialog& dialog = open(settings);
        page_ = dialog.pageFor(SessionDialog::SSH, QStringLiteral("Tunnels"));
        turn();
        return dialog.tunnelsTable;
    }
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* b : page_->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // The open one: closed ones go only when the event loop deletes them.
    ForwardingDialog* forwardingDialog() const
    {
        for (ForwardingDialog* dialog : dialog_->findChildren<ForwardingDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    std::string tunnels() const { return dialog_->session.get("ssh.tunnels", "<absent>").asString(); }
    QStringList row(QTableWidget* table, int r) const
    {
        QStringList cells;
        // A cell without an item counts as empty text, so a row has as many entries as the table
        // has columns.
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        return cells;
    }

    CategoryPage* page_ = nullptr;
};

TEST_F(SessionDialogTunnelsTest, ShowsRecordsAndKeepsWhatItCannotShowWhenTheTableChanges)
{
    // Direct(Local) and Reverse are older words for Local(localhost) and Remote. The middle record
    // has no fields and gets no row, so table row 1 is the third record.
    QTableWidget* table = tunnelsOf("Direct(Local),8080,web:80;junk without fields;Reverse,9000,db:5432");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(row(table, 0), (QStringList{"Local(localhost)", "8080", "web:80"}));
    EXPECT_EQ(row(table, 1), (QStringList{"Remote", "9000", "db:5432"}));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Source Port");
    EXPECT_EQ(tunnels(), "Direct(Local),8080,web:80;junk without fields;Reverse,9000,db:5432")
        << "the old words stay until the table changes";

    // Row 1 must remove the third record, not the second, so rows cannot be used as record
    // numbers. The rewrite also puts the new word in the remaining row and ends each record with a
    // semicolon.
    table->setCurrentCell(1, 0);
    button("&Remove")->click();
    EXPECT_EQ(tunnels(), "Local(localhost),8080,web:80;junk without fields;");
    table->setCurrentCell(0, 0);
    button("&Remove")->click();
    EXPECT_EQ(tunnels(), "junk without fields;") << "a record the table cannot show is never dropped";

    QTableWidget* empty = tunnelsOf(nullptr);
    EXPECT_EQ(empty->rowCount(), 0);
    // Without a selected row both buttons do nothing: no dialog opens and the key stays absent.
    button("&Modify...")->click();
    button("&Remove")->click();
    EXPECT_EQ(forwardingDialog(), nullptr);
    EXPECT_EQ(tunnels(), "<absent>");
}

TEST_F(SessionDialogTunnelsTest, AddedForwardingsAreLocalOnlyByDefaultAndTakeIpv6Hosts)
{
    QTableWidget* table = tunnelsOf(nullptr);
    button("&Add...")->click();
    ForwardingDialog* dialog = forwardingDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->listenPortBox()->setValue(8080);
    // The IPv6 address is typed bare and stored in brackets, as [::1]:80, so that its own colons
    // stay apart from the one before the port.
    dialog->hostEdit()->setText("::1");
    dialog->destinationPortBox()->setValue(80);
    dialog->okButton()->click();
    turn();
    EXPECT_EQ(tunnels(), "Local(localhost),8080,[::1]:80;");
    EXPECT_EQ(table->item(0, 2)->toolTip(), "[::1]:80");

    button("&Add...")->click();
    dialog = forwardingDialog();
    ASSERT_NE(dialog, nullptr);
    // Entry 1 is the dynamic type, which needs no destination and is stored with Any in its place.
    dialog->typeCombo()->setCurrentIndex(1);
    dialog->listenPortBox()->setValue(1080);
    // Without the local limit the type loses its "(localhost)" and the warning appears. isHidden()
    // asks about the label's own state, whether or not its parents are visible.
    dialog->localOnlyCheck()->setChecked(false);
    EXPECT_FALSE(dialog->networkWarning()->isHidden());
    dialog->okButton()->click();
    turn();
    EXPECT_EQ(tunnels(), "Local(localhost),8080,[::1]:80;Dynamic,1080,Any;");
}

TEST_F(SessionDialogTunnelsTest, DoubleClickModifiesTheRowAndCancelLeavesIt)
{
    QTableWidget* table = tunnelsOf("Local(localhost),8080,[fe80::1]:80;Remote,9000,db:5432;");
    table->setCurrentCell(0, 1);
    emit table->cellDoubleClicked(0, 1);
    ForwardingDialog* dialog = forwardingDialog();
    ASSERT_NE(dialog, nullptr);
    // The brackets come off again for editing, and the port goes to its own box.
    EXPECT_EQ(dialog->hostEdit()->text(), "fe80::1");
    EXPECT_EQ(dialog->destinationPortBox()->value(), 80);
    EXPECT_EQ(dialog->listenPortBox()->value(), 8080);
    EXPECT_TRUE(dialog->localOnlyCheck()->isChecked());
    // Cancelling must leave the row as it was, brackets included.
    dialog->reject();
    turn();
    EXPECT_EQ(row(table, 0), (QStringList{"Local(localhost)", "8080", "[fe80::1]:80"}));

    table->setCurrentCell(1, 0);
    button("&Modify...")->click();
    dialog = forwardingDialog();
    ASSERT_NE(dialog, nullptr);
    // A plain Remote has no "(localhost)", so the box starts unchecked; checking it adds that word
    // to the record.
    EXPECT_FALSE(dialog->localOnlyCheck()->isChecked());
    EXPECT_FALSE(dialog->networkWarning()->isHidden());
    dialog->hostEdit()->setText("db2");
    dialog->localOnlyCheck()->setChecked(true);
    dialog->okButton()->click();
    turn();
    // Changing the host keeps the destination port 5432, and the first record is written back
    // unchanged.
    EXPECT_EQ(tunnels(), "Local(localhost),8080,[fe80::1]:80;Remote(localhost),9000,db2:5432;");
}

} // namespace test_SessionDialogTunnelsTest
