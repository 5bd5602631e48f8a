// The shared "Proxy" page: direct, HTTP, SOCKS5 or a chain of jump servers.
#include "dialogs/session/SessionDialog.h"

#include "app/ApplicationTheme.h"
#include "dialogs/CategoryPage.h"
#include "dialogs/SessionChoiceCombo.h"
#include "dialogs/SessionChoiceModel.h"
#include "widgets/LineEdit.h"
#include "widgets/SafeEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

// Builds the proxy page on the first request and keeps it in step with the "session.proxy" value.
// The button ids index the table of stored strings, and a stacked layout shows either the host
// fields or the four jump server combos. The saved type is read one event loop turn after
// building, and checking its button runs the same slot as a click, which writes the type. The
// combos share one model and store a choice as "uuid,label".
enum ProxyButton { NoProxy = 0, HttpProxy = 1, Socks5Proxy = 2, JumpServerProxy = 3 };

// Indexed by ProxyButton, so the order has to match the enum: Socks5Proxy is 2 and gives "Socks5".
const char* const kProxyValues[] = {"None", "Http", "Socks5", "JumpServers"};

const char* const kJumpServerKeys[] = {"session.proxyJumpServer1", "session.proxyJumpServer2",
                                       "session.proxyJumpServer3", "session.proxyJumpServer4"};

} // namespace

CategoryPage* SessionDialog::createProxyPage()
{
    if (proxyPage)
        return proxyPage;
    proxyPage = new CategoryPage(this);

    LineEdit* host = createLineEdit("session.proxyHost");
    QSpinBox* port = createSpinBox("session.proxyPort", 0, 65535);
    LineEdit* user = createLineEdit("session.proxyUser");
    LineEdit* password = createLineEdit("session.proxyPassword");
    QCheckBox* dns = createCheckBox(tr("Perform &DNS lookup with proxy"), "session.proxyDns");
    // storeProxyType greys these four out for "No proxy". The DNS box is not among them and keeps
    // its state.
    proxySettingEditors_ = {host, port, user, password};

    proxyTypeGroup = new QButtonGroup(proxyPage);
    const QString texts[] = {tr("&No proxy"), tr("&Http proxy"), tr("&Socks v5 proxy"), tr("&Jump servers")};
    QList<QRadioButton*> buttons;
    for (int id = NoProxy; id <= JumpServerProxy; ++id) {
        buttons << new QRadioButton(texts[id], proxyPage);
        proxyTypeGroup->addButton(buttons.last(), id);
    }

    auto* settings = new QWidget(proxyPage);
    auto* settingsForm = new QFormLayout(settings);
    settingsForm->setLabelAlignment(Qt::AlignRight);
    settingsForm->addRow(tr("&Host:"), host);
    settingsForm->addRow(tr("&Port:"), port);
    settingsForm->addRow(tr("&User:"), user);
    settingsForm->addRow(tr("&Password:"), password);
    // The note is created in createProxyPasswordEdit along with the password field, so that has to
    // have run before this row is added.
    settingsForm->addRow(QString(), proxyPasswordNote_);

    auto* jumps = new QWidget(proxyPage);
    auto* jumpForm = new QFormLayout(jumps);
    jumpForm->setLabelAlignment(Qt::AlignRight);
    QList<SessionChoiceCombo*> jumpCombos;
    for (int i = 0; i < 4; ++i) {
        jumpCombos << createJumpServerCombo(kJumpServerKeys[i]);
        jumpForm->addRow(tr("Jump Server") + tr(" &%1:").arg(i + 1), jumpCombos.last());
    }

    proxyStack_ = new QStackedLayout;
    // The order fixes the indexes that loadProxyType and storeProxyType use: 0 for the host
    // fields, 1 for the jump servers.
    proxyStack_->addWidget(settings);
    proxyStack_->addWidget(jumps);

    auto* form = new QFormLayout(proxyPage);
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(new QLabel(tr("Proxy Type:"), proxyPage));
    for (QRadioButton* button : buttons)
        form->addRow(button);
    form->addRow(new QLabel(tr("Proxy Settings:"), proxyPage));
    form->addRow(proxyStack_);
    form->addRow(dns);

    // Runs after this method has returned, so the connection below is in place when loadProxyType
    // checks a button.
    QTimer::singleShot(0, this, &SessionDialog::loadProxyType);
    connect(proxyTypeGroup, qOverload<int, bool>(&QButtonGroup::buttonToggled), this, &SessionDialog::storeProxyType);

    proxyPage->setInitialFocusWidget(buttons.first());
    QList<QWidget*> order;
    for (QRadioButton* button : buttons)
        order << button;
    order << host << port << user << password;
    for (SessionChoiceCombo* combo : jumpCombos)
        order << combo;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    return proxyPage;
}

// A missing value, or a string other than the three looked for here, ends as NoProxy. No button is
// checked while the page is new, so setChecked emits a toggle, and storeProxyType then writes the
// type back and sets the fields' state.
void SessionDialog::loadProxyType()
{
    const QString value = hasSessionValue("session.proxy") ? sessionText("session.proxy") : QStringLiteral("None");
    int id = NoProxy;
    for (int candidate = HttpProxy; candidate <= JumpServerProxy; ++candidate) {
        if (value == QLatin1String(kProxyValues[candidate]))
            id = candidate;
    }
    proxyStack_->setCurrentIndex(id == JumpServerProxy ? 1 : 0);
    proxyTypeGroup->button(id)->setChecked(true);
}

// Moving from one button to another emits two toggles, so the arguments are ignored and the state
// is read from the buttons; a repeated call writes the same value.
void SessionDialog::storeProxyType(int, bool)
{
    int id = NoProxy;
    for (int candidate : {HttpProxy, Socks5Proxy, JumpServerProxy}) {
        if (proxyTypeGroup->button(candidate)->isChecked()) {
            id = candidate;
            break;
        }
    }
    setSessionValue("session.proxy", Json::Value(kProxyValues[id]));
    if (id == JumpServerProxy) {
        proxyStack_->setCurrentIndex(1);
        return;
    }
    const bool enabled = !proxyTypeGroup->button(NoProxy)->isChecked();
    for (QWidget* editor : proxySettingEditors_)
        editor->setEnabled(enabled);
    proxyStack_->setCurrentIndex(0);
}

SessionChoiceCombo* SessionDialog::createJumpServerCombo(const char* key)
{
    if (!jumpServerModel_)
        jumpServerModel_ = new SessionChoiceModel(store(), SessionChoiceModel::LabelledSshSession, this);
    auto* combo = new SessionChoiceCombo(jumpServerModel_, this);
    if (ApplicationTheme* theme = ApplicationTheme::instance())
        combo->setIconSize(theme->iconSize(this));
    const QByteArray name(key);
    if (hasSessionValue(key)) {
        // The value is "uuid,label" and a UUID has no comma, so the part before the first one is
        // the id even if the label has commas: "id,web, old" gives "id".
        const QString uuid = sessionText(key).section(QLatin1Char(','), 0, 0);
        QTimer::singleShot(0, this, [this, combo, name, uuid] {
            // setCurrentIndex emits no activated, so showing the saved choice does not write it
            // again.
            const int row = jumpServerModel_->pin(uuid);
            if (row >= 0)
                combo->setCurrentIndex(row);
            else // the session is gone or no longer SSH: so is the reference
                removeSessionValue(name.constData());
        });
    }
    // activated comes from a choice by the user. An item whose data is not a UUID clears the key
    // instead of storing its text.
    connect(combo, qOverload<int>(&QComboBox::activated), this, [this, combo, name](int index) {
        const QString uuid = combo->itemData(index, Qt::UserRole).toString();
        if (!QUuid(uuid).isNull())
            setSessionValue(name.constData(),
                            Json::Value(QStringLiteral("%1,%2").arg(uuid, combo->itemText(index)).toStdString()));
        else
            removeSessionValue(name.constData());
    });
    return combo;
}
