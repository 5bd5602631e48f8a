// The shared "Proxy" page: direct, HTTP, SOCKS5 or a chain of jump servers.
#include "dialogs/session/SessionDialog.h"

#include "app/ApplicationTheme.h"
#include "dialogs/CategoryPage.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"
#include "widgets/SafeEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

enum ProxyButton { NoProxy = 0, HttpProxy = 1, Socks5Proxy = 2, JumpServerProxy = 3 };

const char* const kProxyValues[] = {"None", "Http", "Socks5", "JumpServers"};

const char* const kJumpServerKeys[] = {"session.proxyJumpServer1", "session.proxyJumpServer2",
                                       "session.proxyJumpServer3", "session.proxyJumpServer4"};

QList<QStringList> readJumpServerItems(const CTerminalConfig* config)
{
    QList<QStringList> items;
    const Json::Value* sessions = config ? config->userSessions() : nullptr;
    if (!sessions || !sessions->isArray())
        return items;
    for (const Json::Value& stored : *sessions) {
        if (SessionFields::text(stored, "session.protocol").compare(QLatin1String("SSH"), Qt::CaseInsensitive) != 0)
            continue;
        const QString uuid = SessionFields::text(stored, "session.uuid");
        const QString label = SessionFields::text(stored, "session.label");
        if (uuid.isEmpty() || label.isEmpty())
            continue;
        const QString group = SessionFields::text(stored, "session.group");
        items << QStringList{group.isEmpty() ? label : QStringLiteral("%1 / ").arg(group) + label, uuid,
                             SessionFields::text(stored, "session.icon")};
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const QStringList& a, const QStringList& b) { return a.at(0) < b.at(0); });
    return items;
}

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
    settingsForm->addRow(QString(), proxyPasswordNote_);

    auto* jumps = new QWidget(proxyPage);
    auto* jumpForm = new QFormLayout(jumps);
    jumpForm->setLabelAlignment(Qt::AlignRight);
    QList<ComboBox*> jumpCombos;
    for (int i = 0; i < 4; ++i) {
        jumpCombos << createJumpServerCombo(kJumpServerKeys[i]);
        jumpForm->addRow(tr("Jump Server") + tr(" &%1:").arg(i + 1), jumpCombos.last());
    }

    proxyStack_ = new QStackedLayout;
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

    QTimer::singleShot(0, this, &SessionDialog::loadProxyType);
    connect(proxyTypeGroup, qOverload<int, bool>(&QButtonGroup::buttonToggled), this, &SessionDialog::storeProxyType);

    proxyPage->setInitialFocusWidget(buttons.first());
    QList<QWidget*> order;
    for (QRadioButton* button : buttons)
        order << button;
    order << host << port << user << password;
    for (ComboBox* combo : jumpCombos)
        order << combo;
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    return proxyPage;
}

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

ComboBox* SessionDialog::createJumpServerCombo(const char* key)
{
    if (!jumpServerItemsRead_) {
        jumpServerItemsRead_ = true;
        jumpServerItems_ = readJumpServerItems(store());
    }
    ComboBox* combo = createComboBox(key);
    ApplicationTheme* theme = ApplicationTheme::instance();
    if (theme)
        combo->setIconSize(theme->iconSize(this));
    // Set before the items go in, so that no item makes the box measure them.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // One insertion for all rows: thousands of stored sessions would
    // otherwise cost one model update each, in each of the four boxes.
    QStringList texts{QString()};
    for (const QStringList& item : jumpServerItems_)
        texts << item.at(0);
    QListWidget* list = combo->listWidget();
    list->insertItems(0, texts);
    // Sessions share a few icons. Asking a theme icon whether it is null
    // looks its file up again, so the answer is kept with the icon.
    QHash<QString, std::pair<QIcon, bool>> icons;
    for (int row = 1; row < list->count(); ++row) {
        const QStringList& item = jumpServerItems_.at(row - 1);
        QListWidgetItem* entry = list->item(row);
        entry->setData(Qt::UserRole, item.at(1));
        const QString& name = item.at(2);
        if (!theme || name.isEmpty())
            continue;
        auto icon = icons.find(name);
        if (icon == icons.end()) {
            const QIcon found = theme->icon(name);
            icon = icons.insert(name, {found, !found.isNull()});
        }
        if (icon->second)
            entry->setIcon(icon->first);
    }
    return combo;
}
