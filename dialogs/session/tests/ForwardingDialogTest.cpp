/*
 * Checks the text form of port forwardings and the dialog that edits one of them. The first test
 * takes a string apart and puts it together again; the others set the dialog's type, ports and
 * host and read back the fields a record is made of. Several of them look at the OK button and the
 * network warning, which follow the controls without a separate call.
 */
#include "dialogs/session/ForwardingDialog.h"
#include "dialogs/session/TunnelRecords.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace test_ForwardingDialogTest {

TEST(TunnelRecords, ReadsRecordsAndKeepsWhatIsNoRecordVerbatim)
{
    // "junk" has one field and "a,b,c,d" has four, so both are kept as they stand; the other three
    // parts become records. Written back, the two kept parts move behind the Dynamic record.
    const TunnelRecords::Parsed parsed =
        TunnelRecords::parse("Direct(Local),8080,web:80;junk;Reverse,9000,db:5432;a,b,c,d;Dynamic,1080,Any");
    ASSERT_EQ(parsed.records.size(), 3);
    EXPECT_EQ(parsed.records[0].type, "Local(localhost)");
    EXPECT_EQ(parsed.records[0].listenPort, "8080");
    EXPECT_EQ(parsed.records[0].destination, "web:80");
    EXPECT_EQ(parsed.records[1].type, "Remote");
    EXPECT_EQ(parsed.records[2].type, "Dynamic") << "a missing final ';' is accepted";
    EXPECT_EQ(parsed.kept, (QStringList{"junk", "a,b,c,d"}));
    EXPECT_EQ(TunnelRecords::format(parsed.records, parsed.kept),
              "Local(localhost),8080,web:80;Remote,9000,db:5432;Dynamic,1080,Any;junk;a,b,c,d;");
    EXPECT_EQ(TunnelRecords::format({}, {}), "");
}

class ForwardingDialogTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The dialog deletes itself when closed, as the first test checks; the QPointer is then
        // null and nothing is deleted twice.
        if (dialog)
            delete dialog.data();
    }
    QPointer<ForwardingDialog> dialog = new ForwardingDialog(nullptr);
};

TEST_F(ForwardingDialogTest, StartsLocalOnlyWithOkDisabledUntilAHostIsTyped)
{
    EXPECT_EQ(dialog->windowTitle(), "Port forwarding");
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(dialog->localOnlyCheck()->isChecked());
    EXPECT_TRUE(dialog->networkWarning()->isHidden());
    // With true the type carries the "(localhost)" suffix as long as the box is ticked; the
    // Dynamic test passes false and gets the bare word.
    EXPECT_EQ(dialog->type(true), "Local(localhost)");
    EXPECT_FALSE(dialog->okButton()->isEnabled());

    dialog->show();
    QTest::keyClicks(dialog->hostEdit(), "   ");
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    // Return in a dialog's line edit can trigger the default button, so the key is tried as well
    // as the button state.
    QTest::keyClick(dialog->hostEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "blanks are no host";

    dialog->hostEdit()->clear();
    QTest::keyClicks(dialog->hostEdit(), "we,b;host");
    EXPECT_EQ(dialog->hostEdit()->text(), "webhost") << "',' and ';' would split the record";
    dialog->listenPortBox()->setValue(8080);
    dialog->destinationPortBox()->setValue(80);
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->listenPort(), "8080");
    EXPECT_EQ(dialog->destination(), "webhost:80");
}

TEST_F(ForwardingDialogTest, DynamicTypeFillsAnyAndLeavingItClearsTheHost)
{
    // A dynamic forwarding has no fixed target: "Any" stands in for host and port, and OK is
    // enabled without a typed host.
    dialog->typeCombo()->setCurrentIndex(1);
    EXPECT_EQ(dialog->type(false), "Dynamic");
    EXPECT_EQ(dialog->hostEdit()->text(), "Any");
    EXPECT_FALSE(dialog->hostEdit()->isEnabled());
    EXPECT_FALSE(dialog->destinationPortBox()->isEnabled());
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_EQ(dialog->destination(), "Any");

    dialog->typeCombo()->setCurrentIndex(0);
    // A leftover "Any" would otherwise pass for a typed host name and keep OK enabled.
    EXPECT_EQ(dialog->hostEdit()->text(), "");
    EXPECT_TRUE(dialog->hostEdit()->isEnabled());
    EXPECT_FALSE(dialog->okButton()->isEnabled());
}

TEST_F(ForwardingDialogTest, UntickingLocalOnlyWarnsThatThePortIsOpenToTheNetwork)
{
    dialog->listenPortBox()->setValue(1080);
    dialog->localOnlyCheck()->setChecked(false);
    EXPECT_FALSE(dialog->networkWarning()->isHidden());
    EXPECT_EQ(dialog->networkWarning()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog->networkWarning()->text().contains("1080"));
    EXPECT_TRUE(dialog->networkWarning()->text().contains("network"));
    EXPECT_FALSE(dialog->networkWarning()->text().contains("SOCKS5"));
    EXPECT_EQ(dialog->type(true), "Local");

    dialog->typeCombo()->setCurrentIndex(1);
    EXPECT_TRUE(dialog->networkWarning()->text().contains("SOCKS5"));
    // The box was unticked earlier; a change of the port alone must also renew the warning's text.
    dialog->listenPortBox()->setValue(1081);
    EXPECT_TRUE(dialog->networkWarning()->text().contains("1081"));

    dialog->localOnlyCheck()->setChecked(true);
    EXPECT_TRUE(dialog->networkWarning()->isHidden());
}

TEST_F(ForwardingDialogTest, NetworkWarningIsShownWholeAboveTheButtons)
{
    struct Case {
        const char* name;
        bool openBeforeShow;
    };
    // In the first case the warning appears in a window already laid out, which has to make room
    // for it; in the second it is there from the start, as "Local" without a suffix unticks the
    // box.
    const Case cases[] = {{"unticked while shown", false}, {"open record before show", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<ForwardingDialog> shown = new ForwardingDialog(nullptr);
        if (c.openBeforeShow)
            shown->setType("Local");
        shown->show();
        // Lets pending events run, so that the window has its first layout before the warning
        // changes.
        QTest::qWait(0);
        shown->localOnlyCheck()->setChecked(false);
        // The longest of the warnings, once the shorter one already fits.
        shown->typeCombo()->setCurrentIndex(1);
        // Layout changes are handled as posted events; without this turn the geometry read below
        // could be the old one.
        QTest::qWait(0);
        const QLabel* warning = shown->networkWarning();
        ASSERT_TRUE(warning->isVisible());
        const QRect box = warning->geometry();
        EXPECT_TRUE(shown->rect().contains(box)) << box.top() << ".." << box.bottom() << " in " << shown->height();
        // For a wrapping label heightForWidth() gives the height its whole text needs at this
        // width, so a smaller box would hide lines.
        EXPECT_GE(box.height(), warning->heightForWidth(box.width())) << "the sentence is cut";
        // The button's own coordinates are relative to its parent, so its top edge is mapped to
        // the dialog before it is compared with the warning.
        EXPECT_LT(box.bottom(), shown->okButton()->mapTo(shown.data(), QPoint(0, 0)).y());
        delete shown.data();
    }
}

TEST_F(ForwardingDialogTest, FillsFromARecordIncludingIpv6Destinations)
{
    dialog->setType("Remote(localhost)");
    dialog->setListenPort("9000");
    // The brackets keep the address's colons apart from the one before the port. The host field
    // shows the address without them, and destination() puts them back.
    dialog->setDestination("[fe80::2]:5432");
    EXPECT_EQ(dialog->typeCombo()->currentData().toString(), "Remote");
    EXPECT_TRUE(dialog->localOnlyCheck()->isChecked());
    EXPECT_EQ(dialog->listenPortBox()->value(), 9000);
    EXPECT_EQ(dialog->hostEdit()->text(), "fe80::2");
    EXPECT_EQ(dialog->destinationPortBox()->value(), 5432);
    EXPECT_EQ(dialog->destination(), "[fe80::2]:5432");

    dialog->setType("Local");
    EXPECT_FALSE(dialog->localOnlyCheck()->isChecked());
    // Cutting at the last colon would give the same host, "fe80::2", but port 80; the port still
    // being 5432 shows that the earlier values stayed.
    dialog->setDestination("fe80::2:80");
    EXPECT_EQ(dialog->hostEdit()->text(), "fe80::2") << "an unbracketed IPv6 destination fills nothing";
    EXPECT_EQ(dialog->destinationPortBox()->value(), 5432);
    // Text that is no number does not leave the old 9000 standing but sets the port to 0.
    dialog->setListenPort("http");
    EXPECT_EQ(dialog->listenPortBox()->value(), 0);
}

} // namespace test_ForwardingDialogTest
