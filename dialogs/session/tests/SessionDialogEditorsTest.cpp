/*
 * Checks that the controls on the session dialog's pages and the JSON session behind them agree. A
 * test opens the dialog on a session object, fetches a page by protocol and category, finds a
 * control by its label text and then compares what it shows with what the session holds. Loading
 * alone may already write, as when a value is trimmed or clamped or a default is filled in. Other
 * cases cover removed keys, controls bound to the same key on several pages, and replaced file
 * choosers.
 */
#include "SessionDialogFixture.h"

#include "widgets/ComboBox.h"
#include "widgets/IconSelector.h"
#include "widgets/LineEdit.h"
#include "widgets/PathEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

namespace test_SessionDialogEditorsTest {

class SessionDialogEditors : public SessionDialogFixture {
protected:
    // dialog_ is the dialog made by open(), which therefore has to be called first.
    CategoryPage* page(int protocol, const char* name) const
    {
        return dialog_->pageFor(protocol, QString::fromLatin1(name));
    }
    void showTab(int protocol)
    {
        for (int i = 0; i < dialog_->protocolTabs->count(); ++i) {
            // Tabs are matched by the protocol number in their data, so their order does not
            // matter; without a match the current tab stays.
            if (dialog_->protocolTabs->tabData(i).toInt() == protocol)
                dialog_->protocolTabs->setCurrentIndex(i);
        }
        turn();
    }
};

TEST_F(SessionDialogEditors, LineEditsTrimRemoveAndLoadWithoutWritingEqualValues)
{
    SessionDialog& dialog = open(parse(R"({"session.label":"  padded  ","terminal.answerBack":"Orvo"})"));
    EXPECT_EQ(dialog.session["session.label"].asString(), "padded") << "a loaded label is written back trimmed";

    LineEdit* answer = field<LineEdit>(page(SessionDialog::SSH, "Terminal"), "&Answer back:");
    turn();
    EXPECT_EQ(answer->text(), "Orvo");
    answer->setText("  reply ");
    EXPECT_EQ(dialog.session["terminal.answerBack"].asString(), "reply");
    // An empty answer removes the key instead of storing an empty string, unlike the group further
    // down.
    answer->clear();
    EXPECT_FALSE(dialog.session.isMember("terminal.answerBack"));
}

TEST_F(SessionDialogEditors, CheckBoxesStoreFalseAndSpinBoxesClampStoredValues)
{
    // The first value lies above the spin box's range, and the second is a number stored as text.
    SessionDialog& dialog = open(parse(R"({"ssh.rekeyTimeLimit":999999,"session.connectionTimeout":"15"})"));
    CategoryPage* authentication = page(SessionDialog::SSH, "Authentication");
    CategoryPage* exchange = page(SessionDialog::SSH, "Key Exchange");
    CategoryPage* connection = page(SessionDialog::SSH, "Connection");
    turn();
    QCheckBox* password = nullptr;
    for (QCheckBox* box : authentication->findChildren<QCheckBox*>()) {
        // Nothing is stored for these boxes, and an absent key shows as ticked. That is why
        // unticking has to write false and not remove the key.
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
        if (box->text() == "Attempt &password authentication")
            password = box;
    }
    ASSERT_TRUE(password);
    password->click();
    // Comparing whole JSON values checks the type too: a missing key would be null and a 0 a
    // number, and neither equals false.
    EXPECT_EQ(dialog.session["ssh.authPassword"], Json::Value(false));

    auto* time = field<QSpinBox>(exchange, "Max &time before rekey (Minutes):");
    EXPECT_EQ(time->value(), 60000);
    EXPECT_EQ(dialog.session["ssh.rekeyTimeLimit"].asInt(), 60000) << "the clamped value is written";
    time->setValue(0);
    // Zero is shown as a word but stored as the number 0, and the key stays.
    EXPECT_EQ(time->text(), "off");
    EXPECT_EQ(dialog.session["ssh.rekeyTimeLimit"].asInt(), 0);

    QList<QSpinBox*> boxes = connection->findChildren<QSpinBox*>();
    // The boxes are taken by position, so their number is checked before they are indexed.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0]->text(), "off");
    EXPECT_EQ(boxes[1]->value(), 15) << "a number stored as text is read";
}

TEST_F(SessionDialogEditors, BoundControlsKeepStepAcrossProtocolPages)
{
    SessionDialog& dialog = open();
    // Both pages are shown before anything is typed, so the label has to reach Telnet as a live
    // update. The Tcp tab is selected only after the changes and has to show them as well.
    showTab(SessionDialog::Telnet);
    showTab(SessionDialog::SSH);
    LineEdit* sshLabel = field<LineEdit>(page(SessionDialog::SSH, "Session"), "&Label:");
    LineEdit* telnetLabel = field<LineEdit>(page(SessionDialog::Telnet, "Session"), "&Label:");
    sshLabel->setFocus();
    QTest::keyClicks(sshLabel, "web");
    EXPECT_EQ(telnetLabel->text(), "web");
    EXPECT_EQ(dialog.session["session.label"].asString(), "web");

    auto* term = field<ComboBox>(page(SessionDialog::SSH, "Session"), "&Term:");
    const int vt100 = term->findText("vt100");
    term->setCurrentIndex(vt100);
    // QComboBox sends activated() for a choice by the user, not for setCurrentIndex(), so the
    // signal is sent by hand.
    Q_EMIT term->activated(vt100);
    EXPECT_EQ(field<ComboBox>(page(SessionDialog::Telnet, "Session"), "&Term:")->currentText(), "vt100");
    EXPECT_EQ(dialog.session["session.term"].asString(), "vt100");

    showTab(SessionDialog::Tcp);
    EXPECT_EQ(field<LineEdit>(page(SessionDialog::Tcp, "Session"), "&Label:")->text(), "web");
    EXPECT_EQ(field<ComboBox>(page(SessionDialog::Tcp, "Session"), "&Term:")->currentText(), "vt100");
}

TEST_F(SessionDialogEditors, StoredChoicesMatchItemsExactlyAndUnlistedOnesAreKept)
{
    SessionDialog& dialog = open(parse(R"({"session.charset":"utf-8","session.term":"vt100","session.group":"A>B"})"));
    CategoryPage* session = page(SessionDialog::SSH, "Session");
    EXPECT_EQ(field<ComboBox>(session, "&Charset:")->currentText(), "UTF-8");
    // The item shown differs from the stored text in case, and loading must not replace one with
    // the other.
    EXPECT_EQ(dialog.session["session.charset"].asString(), "utf-8") << "kept until the user chooses";
    EXPECT_EQ(field<ComboBox>(session, "&Term:")->currentText(), "vt100");
    EXPECT_EQ(field<ComboBox>(session, "&Group:")->currentText(), "A>B");

    auto* group = field<ComboBox>(session, "&Group:");
    // The blanks around the text are trimmed, while the '>' stays, although the label field
    // refuses that character.
    group->lineEdit()->setText(" Servers>Linux ");
    EXPECT_EQ(dialog.session["session.group"].asString(), "Servers>Linux");
    group->lineEdit()->clear();
    // Comparing with an empty JSON string would fail for a removed key, which reads as null.
    EXPECT_EQ(dialog.session["session.group"], Json::Value("")) << "an emptied group is an empty string";
}

TEST_F(SessionDialogEditors, LabelRuleRefusesSeparatorsAndPathCharacters)
{
    open();
    LineEdit* label = field<LineEdit>(page(SessionDialog::SSH, "Session"), "&Label:");
    QTest::keyClicks(label, "a:b>c/d\\e\"f g");
    EXPECT_EQ(label->text(), "abcdef g");
    label->clear();
    // insert() offers the text in one piece, so nothing of it gets in, not even "xy".
    label->insert("x/y");
    EXPECT_EQ(label->text(), "") << "a pasted text with a slash is refused as a whole";
}

TEST_F(SessionDialogEditors, RawTcpStoresBinaryAndTheCharsetItShows)
{
    // The session names just its protocol; the port, data type and charset checked below are
    // defaults that the dialog writes into it.
    SessionDialog& dialog = open(parse(R"({"session.protocol":"Tcp"})"));
    CategoryPage* session = page(SessionDialog::Tcp, "Session");
    auto* dataType = field<ComboBox>(session, "&Data:");
    auto* charset = field<ComboBox>(session, "&Charset:");
    EXPECT_EQ(field<QSpinBox>(session, "&Port:")->value(), 42);
    EXPECT_EQ(dialog.session["tcp.port"].asInt(), 42);
    EXPECT_EQ(dataType->currentText(), "binary");
    EXPECT_EQ(dialog.session["session.dataType"].asString(), "binary");
    // Binary data fixes the charset: the box is locked, and the charset it shows is also the one
    // stored.
    EXPECT_FALSE(charset->isEnabled());
    EXPECT_EQ(charset->currentText(), "ISO-8859-1");
    EXPECT_EQ(dialog.session["session.charset"].asString(), "ISO-8859-1");

    dataType->setCurrentIndex(0);
    // Sent by hand for the same reason as with the terminal type above; it unlocks the charset.
    Q_EMIT dataType->activated(0);
    EXPECT_TRUE(charset->isEnabled());
    EXPECT_EQ(dialog.session["session.dataType"].asString(), "text");
    // Compared with the text on display and not with a fixed name, as the point is that both
    // agree.
    EXPECT_EQ(dialog.session["session.charset"].asString(), charset->currentText().toStdString());
}

TEST_F(SessionDialogEditors, StoredTextDataTypeKeepsItsCharset)
{
    // A data type stored as text must keep the binary default, and the charset that comes with it,
    // from replacing UTF-8.
    SessionDialog& dialog =
        open(parse(R"({"session.protocol":"Tcp","session.dataType":"text","session.charset":"UTF-8"})"));
    CategoryPage* session = page(SessionDialog::Tcp, "Session");
    turn();
    EXPECT_EQ(field<ComboBox>(session, "&Data:")->currentText(), "text");
    EXPECT_TRUE(field<ComboBox>(session, "&Charset:")->isEnabled());
    EXPECT_EQ(field<ComboBox>(session, "&Charset:")->currentText(), "UTF-8");
    EXPECT_EQ(dialog.session["session.charset"].asString(), "UTF-8");
}

TEST_F(SessionDialogEditors, IdentityFileIsBrowsedAndBlankRemovesIt)
{
    SessionDialog& dialog = open();
    CategoryPage* authentication = page(SessionDialog::SSH, "Authentication");
    auto* identity = field<PathEdit>(authentication, "&Identity file for authentication:");
    ASSERT_TRUE(identity);
    QString start;
    // Takes the place of the file chooser: it notes where browsing would start and returns a fixed
    // choice.
    PathEdit::setOpenFileHandler([&start](QWidget*, const QString&, const QString& from, const QString&) {
        start = from;
        return QStringLiteral("/keys/id_ed25519");
    });
    identity->setText(" /old ");
    Q_EMIT identity->browseButtonClicked();
    // The handler is static and refers to a local variable, so it is removed as soon as it has
    // been used.
    PathEdit::setOpenFileHandler({});
    // The field was given " /old ", so the path is trimmed before browsing starts from it.
    EXPECT_EQ(start, "/old");
    EXPECT_EQ(dialog.session["ssh.identityFilePath"].asString(), "/keys/id_ed25519");
    // Blanks alone count as no path, and the key goes away instead of holding them.
    identity->setText("   ");
    EXPECT_FALSE(dialog.session.isMember("ssh.identityFilePath"));
}

TEST_F(SessionDialogEditors, IconOfTheSessionIsShownAndWritten)
{
    SessionDialog& dialog = open(parse(R"({"session.icon":"session::chosen"})"));
    const QList<IconSelector*> selectors = page(SessionDialog::SSH, "Session")->findChildren<IconSelector*>();
    ASSERT_EQ(selectors.size(), 1);
    EXPECT_EQ(selectors[0]->iconFile(), "session::chosen");
    // Stands for a choice in the icon selector: the signal carries the key and the new value, and
    // the session is read after one more turn.
    Q_EMIT dialog.sessionIconChanged("session.icon", "session::other");
    turn();
    EXPECT_EQ(dialog.session["session.icon"].asString(), "session::other");
}

} // namespace test_SessionDialogEditorsTest
