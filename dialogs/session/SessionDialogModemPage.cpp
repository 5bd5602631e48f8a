// The shared "X/Y/Z Modem" page: the protocol of dropped files, the upload
// and download folders, and per protocol the receiver's command and the
// packet size.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"
#include "dialogs/session/SessionValues.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"
#include "widgets/PathEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

// Builds the page for file transfers and keeps the widgets of each protocol tab together until the
// tab order is set. Folders, commands and the drop protocol use the shared create methods, which
// load and store by themselves. Packet sizes take their own path: the button ids are the sizes 128
// and 1024, loadPacketSizes checks the buttons one event-loop turn after the page is built, and
// the two store methods read the checked id back from the groups.
struct ModemTab {
    QWidget* page = nullptr;
    LineEdit* command = nullptr;
    QList<QRadioButton*> sizes;
};

} // namespace

// The second argument of addItem is the data that gets stored, such as "XMODEM" for "X Modem".
// createComboBox has already queued the loading of a stored value, which replaces the selection
// made here once the items exist.
ComboBox* SessionDialog::createUploadProtocolCombo()
{
    ComboBox* combo = createComboBox("modem.defaultUploadProtocol");
    combo->addItem(QStringLiteral("X Modem"), QStringLiteral("XMODEM"));
    combo->addItem(QStringLiteral("Y Modem"), QStringLiteral("YMODEM"));
    combo->addItem(QStringLiteral("Z Modem"), QStringLiteral("ZMODEM"));
    const QString fallback = sessionDefault("modem.defaultUploadProtocol").toString();
    const int index = combo->findData(fallback, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Index 2 is Z Modem, chosen when the default names none of the three items.
    combo->setCurrentIndex(index >= 0 ? index : 2);
    return combo;
}

CategoryPage* SessionDialog::createModemPage()
{
    if (modemPage)
        return modemPage;
    modemPage = new CategoryPage(this);
    ComboBox* protocol = createUploadProtocolCombo();
    LineEdit* upload = createLineEdit("modem.uploadFolder");
    LineEdit* download = createLineEdit("modem.downloadFolder");
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    for (LineEdit* folder : {upload, download}) {
        folder->setPlaceholderText(downloads);
        // Called once for the initial text and again on each change, so the property keeps up with
        // whether the placeholder is showing.
        updatePlaceholderProperty(folder);
        connect(folder, &QLineEdit::textChanged, folder, [folder] { updatePlaceholderProperty(folder); });
        if (auto* path = qobject_cast<PathEdit*>(folder))
            connect(path, &PathEdit::browseButtonClicked, path, [path] { path->browseDirectory(QString()); });
    }
    QCheckBox* always = createCheckBox(tr("&Use this as the default and do not ask again"),
                                       "modem.alwaysUseDownloadFolder");

    auto* tabs = new QTabWidget(modemPage);
    xmodemPacketGroup = new QButtonGroup(modemPage);
    ymodemPacketGroup = new QButtonGroup(modemPage);
    // Z Modem has no group and no size texts; the null group is what makes the loop below leave
    // out its packet size row.
    const struct {
        const char* title;
        const char* key;
        QButtonGroup* group;
        const char* small;
        const char* large;
    } protocols[] = {
        {"&X Modem", "xmodem.uploadCommand", xmodemPacketGroup, "128 (&XModem)", "1024 (&XModem-1K)"},
        {"&Y Modem", "ymodem.uploadCommand", ymodemPacketGroup, "128 (&YModem)", "1024 (&YModem-1K)"},
        {"&Z Modem", "zmodem.uploadCommand", nullptr, nullptr, nullptr},
    };
    QList<ModemTab> modemTabs;
    for (const auto& p : protocols) {
        ModemTab tab;
        tab.page = new QWidget(tabs);
        tab.command = createLineEdit(p.key);
        auto* form = new QFormLayout(tab.page);
        auto* label = new QLabel(tr("&Upload command:"), tab.page);
        label->setBuddy(tab.command);
        form->addRow(label);
        form->addRow(tab.command);
        if (p.group) {
            auto* small = new QRadioButton(QString::fromLatin1(p.small), tab.page);
            auto* large = new QRadioButton(QString::fromLatin1(p.large), tab.page);
            // The id is the packet size in bytes, so checkedId() gives the number to store without
            // a lookup.
            p.group->addButton(small, 128);
            p.group->addButton(large, 1024);
            auto* row = new QHBoxLayout;
            row->addWidget(small);
            row->addWidget(large);
            form->addRow(tr("Packet size:"), row);
            tab.sizes = {small, large};
        }
        tabs->addTab(tab.page, QString::fromLatin1(p.title));
        modemTabs.append(tab);
    }

    auto* form = new QFormLayout(modemPage);
    auto* protocolLabel = new QLabel(tr("Specify the protocol when dragging and dropping files:"), modemPage);
    protocolLabel->setBuddy(protocol);
    form->addRow(protocolLabel);
    form->addRow(protocol);
    auto* uploadLabel = new QLabel(tr("&Upload directory:"), modemPage);
    uploadLabel->setBuddy(upload);
    form->addRow(uploadLabel);
    form->addRow(upload);
    auto* downloadLabel = new QLabel(tr("&Download directory:"), modemPage);
    downloadLabel->setBuddy(download);
    form->addRow(downloadLabel);
    form->addRow(download);
    form->addRow(always);
    form->addRow(tabs);

    modemPage->setInitialFocusWidget(upload);
    // The tab bar comes before the contents of the tabs. Each tab then adds its command and its
    // size buttons, of which Z Modem has none.
    QList<QWidget*> order = {upload, download, always, tabs->tabBar()};
    for (const ModemTab& tab : modemTabs) {
        order.append(tab.command);
        for (QRadioButton* size : tab.sizes)
            order.append(size);
    }
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Connected before the sizes are loaded, so loadPacketSizes also writes the size it selects to
    // the session.
    connect(xmodemPacketGroup, &QButtonGroup::idToggled, this, &SessionDialog::storeXModemPacketSize);
    connect(ymodemPacketGroup, &QButtonGroup::idToggled, this, &SessionDialog::storeYModemPacketSize);
    QTimer::singleShot(0, this, [this] { loadPacketSizes(); });
    return modemPage;
}

// The fallbacks differ: an absent or unlisted size becomes 128 for X Modem and 1024 for Y Modem. A
// stored 512 would thus select 128 on the first tab and 1024 on the second. The ids passed to
// button() are limited to the two that exist, so the result is not null.
void SessionDialog::loadPacketSizes()
{
    const int x = SessionValues::toInt(session, "xmodem.packetSize", 128);
    const int y = SessionValues::toInt(session, "ymodem.packetSize", 1024);
    xmodemPacketGroup->button(x == 1024 ? 1024 : 128)->setChecked(true);
    ymodemPacketGroup->button(y == 128 ? 128 : 1024)->setChecked(true);
}

// Ignores which button was toggled and asks the group instead. A change toggles two buttons, and
// the group already reports the new one for both, so the same size is written twice.
void SessionDialog::storeXModemPacketSize(int, bool)
{
    setSessionValue("xmodem.packetSize", Json::Value(xmodemPacketGroup->checkedId() == 128 ? 128 : 1024));
}

// Works like its X Modem counterpart; an id other than 128 is stored as 1024.
void SessionDialog::storeYModemPacketSize(int, bool)
{
    setSessionValue("ymodem.packetSize", Json::Value(ymodemPacketGroup->checkedId() == 128 ? 128 : 1024));
}
