/*
 * Checks the modem page for Telnet: default packet sizes, the upload protocol box and the upload
 * folder. Every check reads the dialog's working copy, since nothing is accepted. Packet sizes
 * outside the offered ones are replaced by the default, while an unknown protocol name is kept and
 * shown.
 */
#include "SessionDialogFixture.h"

#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QStandardPaths>

namespace test_SessionDialogModemTest {

class SessionDialogModemTest : public SessionDialogFixture {
protected:
    CategoryPage* modemOf(const char* settings)
    {
        SessionDialog& dialog = open(parse(settings));
        CategoryPage* page = dialog.pageFor(SessionDialog::Telnet, QStringLiteral("X/Y/Z Modem"));
        turn();
        return page;
    }
    ComboBox* protocol(CategoryPage* page) const { return page->findChild<ComboBox*>(); }
    // Reads the unsaved session, not the store as the fixture's function of this name does; -1
    // means the member is absent.
    int stored(const char* key) const { return dialog_->session.get(key, -1).asInt(); }
};

TEST_F(SessionDialogModemTest, ANewSessionShowsAndStoresTheDefaultPacketSizes)
{
    CategoryPage* page = modemOf("{}");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(protocol(page)->currentText(), "Z Modem");
    // The page's first focus goes to the upload folder, which is how the test gets hold of that
    // field.
    auto* upload = qobject_cast<LineEdit*>(page->initialFocusWidget());
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->text(), "");
    EXPECT_EQ(upload->placeholderText(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    EXPECT_FALSE(page->findChild<QCheckBox*>()->isChecked());
    // Nothing was clicked: showing the page is enough to store both sizes.
    EXPECT_EQ(stored("xmodem.packetSize"), 128);
    EXPECT_EQ(stored("ymodem.packetSize"), 1024);

    dialog_->xmodemPacketGroup->button(1024)->click();
    EXPECT_EQ(stored("xmodem.packetSize"), 1024);
    dialog_->xmodemPacketGroup->button(128)->click();
    EXPECT_EQ(stored("xmodem.packetSize"), 128);

    protocol(page)->setCurrentIndex(1);
    // Setting the index from code does not emit activated(), which QComboBox keeps for a choice by
    // the user, so the test emits it.
    Q_EMIT protocol(page)->activated(1);
    EXPECT_EQ(dialog_->session["modem.defaultUploadProtocol"].asString(), "YMODEM");
    // The folder is stored trimmed, and an empty field removes the member rather than storing an
    // empty text.
    upload->setText(" /tmp/up ");
    EXPECT_EQ(dialog_->session["modem.uploadFolder"].asString(), "/tmp/up");
    upload->clear();
    EXPECT_FALSE(dialog_->session.isMember("modem.uploadFolder"));
}

TEST_F(SessionDialogModemTest, OddStoredValuesAreShownAsTheyAreReadAndKept)
{
    CategoryPage* page = modemOf(R"({"xmodem.packetSize": 512, "ymodem.packetSize": "512",
                                    "modem.defaultUploadProtocol": "KERMIT"})");
    // Neither the number 512 nor the text "512" is an offered size, so X falls back to 128 and Y
    // to 1024.
    EXPECT_EQ(stored("xmodem.packetSize"), 128);
    EXPECT_EQ(stored("ymodem.packetSize"), 1024);
    // The box becomes editable to show a name that is not in its list. The known name below leaves
    // it a plain list.
    EXPECT_TRUE(protocol(page)->isEditable());
    EXPECT_EQ(protocol(page)->currentText(), "KERMIT");
    EXPECT_EQ(dialog_->session["modem.defaultUploadProtocol"].asString(), "KERMIT");

    // Opening again deletes the first dialog, so page has to be fetched anew.
    page = modemOf(R"({"modem.defaultUploadProtocol": "YMODEM", "ymodem.packetSize": 128})");
    EXPECT_EQ(protocol(page)->currentText(), "Y Modem");
    EXPECT_FALSE(protocol(page)->isEditable());
    EXPECT_TRUE(dialog_->ymodemPacketGroup->button(128)->isChecked());
}

} // namespace test_SessionDialogModemTest
