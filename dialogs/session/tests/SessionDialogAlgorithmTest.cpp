/*
 * Checks the lists of SSH algorithms: which names start switched on, how ticks and row order
 * become a comma-separated string, and how a stored string is laid over the built-in names. The
 * helpers find a page's list and arrow buttons through the open dialog, so a test calls open()
 * first. The results are read both from the rows and from the dialog's JSON session.
 */
#include "SessionDialogFixture.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QToolButton>

namespace test_SessionDialogAlgorithmTest {

class SessionDialogAlgorithms : public SessionDialogFixture {
protected:
    QListWidget* list(const char* category) const
    {
        // Takes the first list found on the page, so the page's algorithm list has to be that one.
        return dialog_->pageFor(SessionDialog::SSH, QString::fromLatin1(category))->findChild<QListWidget*>();
    }
    QToolButton* arrow(const char* category, Qt::ArrowType type) const
    {
        for (QToolButton* button :
             dialog_->pageFor(SessionDialog::SSH, QString::fromLatin1(category))->findChildren<QToolButton*>()) {
            // The buttons are told apart by the direction of their arrow, as the tests have no
            // other name for them; null if none points that way.
            if (button->arrowType() == type)
                return button;
        }
        return nullptr;
    }
    static QStringList shown(const QListWidget* list, bool onOnly = false)
    {
        // Names are collected from the top row down, so comparing the result checks the order as
        // well as the choice.
        QStringList names;
        for (int row = 0; row < list->count(); ++row) {
            if (!onOnly || list->item(row)->checkState() == Qt::Checked)
                names << list->item(row)->text();
        }
        return names;
    }
};

TEST_F(SessionDialogAlgorithms, WeakAlgorithmsStartSwitchedOffAndNothingIsWritten)
{
    SessionDialog& dialog = open();
    const struct {
        const char* category;
        const char* key;
        QStringList on;
    } pages[] = {
        {"Ciphers", "ssh.ciphers",
         {"aes256-gcm@openssh.com", "aes128-gcm@openssh.com", "aes256-ctr", "aes192-ctr", "aes128-ctr",
          "chacha20-poly1305@openssh.com"}},
        {"Key Exchange", "ssh.keyExchange",
         {"curve25519-sha256", "curve25519-sha256@libssh.org", "ecdh-sha2-nistp256", "ecdh-sha2-nistp384",
          "ecdh-sha2-nistp521", "diffie-hellman-group18-sha512", "diffie-hellman-group16-sha512",
          "diffie-hellman-group-exchange-sha256", "diffie-hellman-group14-sha256"}},
        {"MAC Hashes", "ssh.macHashes",
         {"hmac-sha2-256-etm@openssh.com", "hmac-sha2-512-etm@openssh.com", "hmac-sha1-etm@openssh.com",
          "hmac-sha2-256", "hmac-sha2-512", "hmac-sha1", "aead-poly1305", "aead-gcm"}},
        {"Public Keys", "ssh.publicKeys",
         {"ssh-ed25519-cert-v01@openssh.com", "ecdsa-sha2-nistp521-cert-v01@openssh.com",
          "ecdsa-sha2-nistp384-cert-v01@openssh.com", "ecdsa-sha2-nistp256-cert-v01@openssh.com",
          "rsa-sha2-512-cert-v01@openssh.com", "rsa-sha2-256-cert-v01@openssh.com", "ssh-ed25519",
          "ecdsa-sha2-nistp521", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp256", "rsa-sha2-512", "rsa-sha2-256"}},
    };
    for (const auto& page : pages) {
        QListWidget* names = list(page.category);
        ASSERT_TRUE(names) << page.category;
        turn();
        EXPECT_EQ(shown(names, true), page.on) << page.category;
        // A list that was merely looked at must not be stored. isMember() is used because
        // operator[] on a non-const Json::Value would add the missing key as null.
        EXPECT_FALSE(dialog.session.isMember(page.key)) << page.category;
    }
    // Eleven rows against the six switched on above: the weak ciphers are listed too, just not
    // ticked.
    EXPECT_EQ(shown(list("Ciphers")).size(), 11);
}

TEST_F(SessionDialogAlgorithms, SwitchingAndMovingStoreTheSwitchedOnOrder)
{
    SessionDialog& dialog = open();
    QListWidget* names = list("Ciphers");
    turn();
    QListWidgetItem* tripleDes = names->findItems("3des-cbc", Qt::MatchExactly).first();
    tripleDes->setCheckState(Qt::Checked);
    // The string follows the rows, not the order of ticking: 3des-cbc lands ahead of
    // chacha20-poly1305, where its row is, and not at the end.
    EXPECT_EQ(dialog.session["ssh.ciphers"].asString(),
              "aes256-gcm@openssh.com,aes128-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr,3des-cbc,"
              "chacha20-poly1305@openssh.com");
    names->setCurrentItem(tripleDes);
    // Ten moves bring the lowest of eleven rows to the top, so twelve clicks are enough from
    // anywhere and the surplus ones must do no harm.
    for (int i = 0; i < 12; ++i)
        arrow("Ciphers", Qt::UpArrow)->click();
    EXPECT_EQ(names->item(0)->text(), "3des-cbc");
    EXPECT_EQ(QString::fromStdString(dialog.session["ssh.ciphers"].asString()).section(',', 0, 0), "3des-cbc");

    const std::string before = dialog.session["ssh.ciphers"].asString();
    arrow("Ciphers", Qt::UpArrow)->click();
    EXPECT_EQ(dialog.session["ssh.ciphers"].asString(), before) << "the first row goes no higher";

    // The last algorithm switched on stays on.
    for (int row = 0; row < names->count(); ++row)
        names->item(row)->setCheckState(Qt::Unchecked);
    // The loop tried to untick each row, yet one tick is left and the stored string still names an
    // algorithm.
    EXPECT_EQ(shown(names, true).size(), 1);
    EXPECT_FALSE(dialog.session["ssh.ciphers"].asString().empty());
}

TEST_F(SessionDialogAlgorithms, StoredOrderComesFirstWithUnknownNamesKept)
{
    // One name differs from the built-in one in case, one matches it and one is unknown.
    SessionDialog& dialog = open(parse(R"({"ssh.ciphers":"AES128-CTR,aes256-ctr,future-cipher"})"));
    QListWidget* names = list("Ciphers");
    turn();
    // The stored spelling is kept, and names missing from the string are off even if they start
    // switched on in a new session.
    EXPECT_EQ(shown(names, true), (QStringList{"AES128-CTR", "aes256-ctr", "future-cipher"}));
    // The eleven built-in names plus future-cipher; AES128-CTR takes the place of aes128-ctr
    // instead of adding a thirteenth row.
    EXPECT_EQ(shown(names).size(), 12);
    EXPECT_EQ(shown(names).filter(QRegularExpression("^aes128-ctr$", QRegularExpression::CaseInsensitiveOption)).size(), 1);
    // Row 1 is aes256-ctr; one step down swaps it with future-cipher.
    names->setCurrentRow(1);
    arrow("Ciphers", Qt::DownArrow)->click();
    EXPECT_EQ(dialog.session["ssh.ciphers"].asString(), "AES128-CTR,future-cipher,aes256-ctr");
}

} // namespace test_SessionDialogAlgorithmTest
