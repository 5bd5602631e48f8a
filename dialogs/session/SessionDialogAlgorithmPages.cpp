// The SSH algorithm pages: ciphers, key exchanges, MAC hashes and host-key
// types, each an ordered list in which an algorithm can be switched off, and
// the rekey limits. A stored list holds the switched-on names in order of
// preference; the connection set-up offers exactly those.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order here is the order a new list shows and, once changed, stores. Six of the eleven start
// switched on; the five CBC ciphers are in kWeakAlgorithms and start off.
const QStringList kCipherNames{
    "aes256-gcm@openssh.com", "aes128-gcm@openssh.com", "aes256-ctr",   "aes192-ctr",
    "aes128-ctr",             "aes256-cbc",             "aes192-cbc",   "aes128-cbc",
    "blowfish-cbc",           "3des-cbc",               "chacha20-poly1305@openssh.com",
};

// Three of the twelve start switched off, the ones using SHA-1: group1, group14-sha1 and
// group-exchange-sha1.
const QStringList kKeyExchangeNames{
    "curve25519-sha256",
    "curve25519-sha256@libssh.org",
    "ecdh-sha2-nistp256",
    "ecdh-sha2-nistp384",
    "ecdh-sha2-nistp521",
    "diffie-hellman-group18-sha512",
    "diffie-hellman-group16-sha512",
    "diffie-hellman-group-exchange-sha1",
    "diffie-hellman-group-exchange-sha256",
    "diffie-hellman-group1-sha1",
    "diffie-hellman-group14-sha1",
    "diffie-hellman-group14-sha256",
};

// The MD5 and the 96-bit SHA-1 forms start switched off, with and without etm; the full-length
// hmac-sha1 pair starts on.
const QStringList kMacNames{
    "hmac-sha2-256-etm@openssh.com", "hmac-sha2-512-etm@openssh.com", "hmac-sha1-etm@openssh.com",
    "hmac-sha1-96-etm@openssh.com",  "hmac-md5-etm@openssh.com",      "hmac-md5-96-etm@openssh.com",
    "hmac-sha2-256",                 "hmac-sha2-512",                 "hmac-sha1",
    "hmac-sha1-96",                  "hmac-md5",                      "hmac-md5-96",
    "aead-poly1305",                 "aead-gcm",
};

// ssh-rsa means RSA signatures with SHA-1 and starts switched off, as do the DSS types. The
// rsa-sha2 names use the same kind of key with SHA-2 and start on.
const QStringList kPublicKeyNames{
    "ssh-ed25519-cert-v01@openssh.com",
    "ecdsa-sha2-nistp521-cert-v01@openssh.com",
    "ecdsa-sha2-nistp384-cert-v01@openssh.com",
    "ecdsa-sha2-nistp256-cert-v01@openssh.com",
    "rsa-sha2-512-cert-v01@openssh.com",
    "rsa-sha2-256-cert-v01@openssh.com",
    "ssh-rsa-cert-v01@openssh.com",
    "ssh-dss-cert-v01@openssh.com",
    "ssh-ed25519",
    "ecdsa-sha2-nistp521",
    "ecdsa-sha2-nistp384",
    "ecdsa-sha2-nistp256",
    "rsa-sha2-512",
    "rsa-sha2-256",
    "ssh-rsa",
    "ssh-dss",
};

// Broken or weak algorithms start switched off: the same set the connection
// set-up refuses, so that a new list shows what a connection will offer.
const QStringList kWeakAlgorithms{
    "3des-cbc",
    "blowfish-cbc",
    "aes128-cbc",
    "aes192-cbc",
    "aes256-cbc",
    "diffie-hellman-group1-sha1",
    "diffie-hellman-group14-sha1",
    "diffie-hellman-group-exchange-sha1",
    "hmac-md5",
    "hmac-md5-96",
    "hmac-md5-etm@openssh.com",
    "hmac-md5-96-etm@openssh.com",
    "hmac-sha1-96",
    "hmac-sha1-96-etm@openssh.com",
    "ssh-dss",
    "ssh-dss-cert-v01@openssh.com",
    "ssh-rsa",
    "ssh-rsa-cert-v01@openssh.com",
};

// The check state is set while the item belongs to no list, so creating it signals no change. The
// list it is put into takes ownership.
QListWidgetItem* algorithmItem(const QString& name, bool on)
{
    auto* item = new QListWidgetItem(name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

// The stored names first, switched on, in their stored order and letter
// case; then the other known names, switched off.
void applyStoredOrder(QListWidget* list, const QString& stored)
{
    // With "aes256-ctr,aes128-cbc" stored, these two rows are removed, the other nine ciphers are
    // unticked, and the two come back ticked as rows 0 and 1. A weak algorithm the user switched
    // on thus stays on.
    const QStringList names = stored.split(QLatin1Char(','));
    // Runs from the last row up, because taking a row out shifts the ones below it, and a forward
    // loop would skip some. takeItem hands over ownership, hence the delete.
    for (int row = list->count() - 1; row >= 0; --row) {
        if (names.contains(list->item(row)->text(), Qt::CaseInsensitive))
            delete list->takeItem(row);
    }
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(Qt::Unchecked);
    int row = 0;
    // A stored name that the built-in list does not know is inserted too, so it is not lost when
    // the list is next stored. Empty parts, as in "a,,b", are skipped.
    for (const QString& name : names) {
        if (!name.isEmpty())
            list->insertItem(row++, algorithmItem(name, true));
    }
}

// The row order becomes the order of preference. The places of unticked names are not recorded, so
// they return in built-in order when the page is next loaded.
QString switchedOnNames(const QListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked)
            names << list->item(row)->text();
    }
    return names.join(QLatin1Char(','));
}

int checkedCount(const QListWidget* list)
{
    int count = 0;
    for (int row = 0; row < list->count(); ++row)
        count += list->item(row)->checkState() == Qt::Checked ? 1 : 0;
    return count;
}

// Moves the current row by step and keeps it current, so that repeated clicks carry the same
// algorithm along. With no current row, or a target outside the list, nothing changes.
void moveCurrentItem(QListWidget* list, int step)
{
    const int row = list->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= list->count())
        return;
    // Taking the item out makes another row current for a moment; the blocker keeps the list from
    // announcing that. The caller has to store the new order itself.
    const QSignalBlocker blocker(list);
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(target, item);
    list->setCurrentRow(target);
}

CategoryPage* algorithmPage(QWidget* dialog, QVBoxLayout* list)
{
    auto* page = new CategoryPage(dialog);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(list);
    return page;
}

} // namespace

// Builds the list with its up and down buttons and ties it to one key. The working copy is written
// only when a tick or a move changes something, so merely opening the page leaves an absent key
// absent.
QVBoxLayout* SessionDialog::createOrderList(const QString& label, const char* key, const QStringList& names)
{
    // Copied because the store lambda runs long after this call, when the caller's pointer need no
    // longer be valid.
    const QByteArray name(key);
    auto* list = new QListWidget(this);
    for (const QString& algorithm : names)
        list->addItem(algorithmItem(algorithm, !kWeakAlgorithms.contains(algorithm)));
    if (hasSessionValue(key)) {
        const QString stored = sessionText(key);
        // The stored text is read now but applied from the event loop. With the dialog as context,
        // the call is dropped if the dialog is gone by then.
        QTimer::singleShot(0, this, [list, stored] {
            // Unblocked, the unticking in applyStoredOrder would reach the itemChanged handler,
            // which would store half-loaded lists and could tick a row again.
            const QSignalBlocker blocker(list);
            applyStoredOrder(list, stored);
        });
    }

    const auto store = [this, list, name] { setSessionValue(name.constData(), Json::Value(switchedOnNames(list).toStdString())); };
    connect(list, &QListWidget::itemChanged, this, [list, store](QListWidgetItem* item) {
        // An empty list would let the library fall back on its own choice,
        // weak algorithms included: the last algorithm stays on.
        if (checkedCount(list) == 0) {
            // Ticking the item again would otherwise call this handler once more. Returning
            // without a store leaves the key with the value it had.
            const QSignalBlocker blocker(list);
            item->setCheckState(Qt::Checked);
            return;
        }
        store();
    });

    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    up->setAutoRaise(true);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    down->setAutoRaise(true);
    connect(up, &QToolButton::clicked, this, [list, store] {
        const int row = list->currentRow();
        // Covers both the top row and no current row, which is -1. Returning here also avoids
        // storing a list that did not change.
        if (row <= 0)
            return;
        moveCurrentItem(list, -1);
        store();
    });
    connect(down, &QToolButton::clicked, this, [list, store] {
        const int row = list->currentRow();
        if (row < 0 || row + 1 >= list->count())
            return;
        moveCurrentItem(list, 1);
        store();
    });

    auto* title = new QLabel(label, this);
    // The buddy makes the label's mnemonic, such as the C of "&Ciphers", move the focus to the
    // list.
    title->setBuddy(list);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(list);
    row->addLayout(buttons);
    auto* box = new QVBoxLayout;
    box->addWidget(title);
    box->addLayout(row);
    return box;
}

CategoryPage* SessionDialog::createCiphersPage()
{
    return algorithmPage(this, createOrderList(tr("&Ciphers order:"), "ssh.ciphers", kCipherNames));
}

CategoryPage* SessionDialog::createMacHashesPage()
{
    return algorithmPage(this, createOrderList(tr("&MAC hashes order:"), "ssh.macHashes", kMacNames));
}

CategoryPage* SessionDialog::createPublicKeysPage()
{
    return algorithmPage(this, createOrderList(tr("&Public keys order:"), "ssh.publicKeys", kPublicKeyNames));
}

// Puts the two rekey limits below the order list, on the same page.
CategoryPage* SessionDialog::createKeyExchangePage()
{
    CategoryPage* page =
        algorithmPage(this, createOrderList(tr("&Key exchange order:"), "ssh.keyExchange", kKeyExchangeNames));
    QSpinBox* time = createSpinBox("ssh.rekeyTimeLimit", 0, 60000);
    // A spin box shows its special text at its minimum, so 0 reads as "off" here and as "default"
    // for the data limit.
    time->setSpecialValueText(tr("off"));
    // The upper bound is the largest value a 32-bit int, and so the spin box, can hold.
    QSpinBox* data = createSpinBox("ssh.rekeyDataLimit", 0, 2147483647);
    data->setSpecialValueText(tr("default"));
    auto* form = new QFormLayout;
    form->addRow(new QLabel(tr("Key re-exchange:"), page));
    form->addRow(tr("Max &time before rekey (Minutes):"), time);
    form->addRow(tr("Max &data before rekey (MBytes):"), data);
    // The cast holds because algorithmPage gives its page a QVBoxLayout; a different layout there
    // would break this line.
    static_cast<QVBoxLayout*>(page->layout())->addLayout(form);
    QWidget::setTabOrder(time, data);
    return page;
}
