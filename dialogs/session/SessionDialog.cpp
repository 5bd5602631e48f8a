/*
 * Runs the session dialog's frame: one tab per protocol, a category tree for each protocol and one
 * stack of pages. A tab change goes to showProtocol, which brings up that protocol's tree and
 * selects its first category; the tree's selection change then runs showCategoryPage, which gets
 * the page from pageFor, and that calls buildPage on first need. While the dialog is open, each
 * protocol keeps its target and port under keys of its own. On acceptance storeSession moves the
 * chosen protocol's values to the common session keys, drops the rest and saves.
 */
#include "dialogs/session/SessionDialog.h"

#include "app/WidgetUtils.h"
#include "dialogs/CategoryPage.h"
#include "dialogs/CategoryPageMap.h"
#include "dialogs/CategoryTree.h"
#include "dialogs/SessionChoiceModel.h"
#include "dialogs/session/IntValidator.h"
#include "session/CTerminalConfig.h"
#include "session/SuperSession.h" // completes the type SessionConnector.h points at
#include "session/SessionConnector.h"
#include "session/SessionFields.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Null means the program's own store is used. The pointer is only borrowed: nothing here deletes
// it.
CTerminalConfig* installedDialogStore = nullptr;

// Long enough for a dialog to show on a busy machine, short beside the time
// a person takes to reach a jump-server box.
constexpr int readAheadDelayMs = 200;

// One row per protocol, found by using the protocol number as the index. A null port marks a
// protocol that has none.
struct ProtocolKeys {
    const char* name;
    const char* target;
    const char* port;
};

// The rows must stay in the order of the Protocol enum, since the number indexes them directly: 3
// (Serial) gives "serial.target" and no port.
const ProtocolKeys kProtocolKeys[] = {
    {"SSH", "ssh.target", "ssh.port"},
    {"Telnet", "telnet.target", "telnet.port"},
    {"Tcp", "tcp.target", "tcp.port"},
    {"Serial", "serial.target", nullptr},
    {"Shell", "shell.target", nullptr},
};

// Keys that live only while the dialog is open, one set per protocol, so
// that switching tabs does not mix a serial port name into a host name.
const char* const kPerProtocolKeys[] = {
    "serial.target", "shell.icon", "shell.label", "shell.target", "ssh.port",
    "ssh.target", "tcp.port", "tcp.target", "telnet.port", "telnet.target",
};

// Guards every use of a protocol number as an index into kProtocolKeys, so a protocol added to the
// enum after Shell needs this bound moved too.
bool isValidProtocol(int protocol) { return protocol >= SessionDialog::SSH && protocol <= SessionDialog::Shell; }

QString protocolTabText(int protocol)
{
    // The stored name "Tcp" is a settings value; the tab spells the protocol.
    QString text = protocol == SessionDialog::Tcp ? QStringLiteral("TCP") : SessionDialog::protocolName(protocol);
    // Places the mnemonic so that the five tabs get different letters: &SSH, &Telnet, T&CP,
    // S&erial and S&hell.
    text.insert(protocol == SessionDialog::SSH || protocol == SessionDialog::Telnet ? 0 : 1, QLatin1Char('&'));
    return text;
}

// A list that follows a name holds that name's subcategories. It is appended
// as one element: QList's << of a list would splice its elements in.
QVariantList categoriesOf(int protocol)
{
    QVariantList list{QStringLiteral("Session"), QStringLiteral("Terminal"),
                      QVariantList{QStringLiteral("Keyboard"), QStringLiteral("Logging")},
                      QStringLiteral("Window"), QVariantList{QStringLiteral("Selection")}};
    // These names are also the lookup keys of buildPage. A name changed here but not there finds
    // no page, and the selection then leaves the previous page showing.
    const QString modem = QStringLiteral("X/Y/Z Modem");
    const auto subcategories = [](const QStringList& names) {
        return QVariant(QVariantList(names.begin(), names.end()));
    };
    switch (protocol) {
    case SessionDialog::SSH:
        list << QStringLiteral("SSH")
             << subcategories({"Connection", "Proxy", "Authentication", "Ciphers", "Key Exchange", "MAC Hashes",
                               "Public Keys", "X11", "Tunnels"})
             << modem;
        break;
    case SessionDialog::Telnet:
    case SessionDialog::Tcp:
        // The heading is the stored name, "Tcp" and not the tab's "TCP", because buildPage
        // compares it with protocolName to give the heading its empty page.
        list << SessionDialog::protocolName(protocol) << subcategories({"Connection", "Proxy"}) << modem;
        break;
    case SessionDialog::Serial:
        list << QStringLiteral("Serial") << subcategories({"Protocol"}) << modem;
        break;
    default:
        list << QStringLiteral("Shell") << subcategories({"Process"});
        break;
    }
    return list;
}

} // namespace

// Settings that are not a JSON object are replaced by an empty object, because looking up members
// in a string or an array would fail.
SessionDialog::SessionDialog(const QString& title, const Json::Value& settings, QWidget* parent)
    : QDialog(parent)
    , session(settings.isObject() ? settings : Json::Value(Json::objectValue))
{
    integerValidator = new IntValidator(this);
    // The jump-server boxes of the Proxy page offer every SSH session: read
    // while the user gets there, from a moment after the dialog shows. Built
    // beside the read's threads on a busy machine, the dialog took several
    // times as long to show.
    QTimer::singleShot(readAheadDelayMs, this,
                       [] { SessionChoiceModel::prepare(store(), SessionChoiceModel::LabelledSshSession); });
    setWindowTitle(title);
    buildFrame();
    // Connected after buildFrame, because a tab bar makes the first tab added its current one and
    // signals that; a connected slot would build an SSH page before the stored protocol is known.
    connectSignals();
    showProtocol(storedProtocol());
}

SessionDialog::~SessionDialog() = default;

// The result can be null, so storeSession tests it before saving.
CTerminalConfig* SessionDialog::store()
{
    return installedDialogStore ? installedDialogStore : SessionConnector::sessionStore();
}

// Passing null puts the program's store back. An installed store has to outlive its use by the
// dialog, including the delayed read the constructor starts.
void SessionDialog::setStore(CTerminalConfig* store) { installedDialogStore = store; }

void SessionDialog::buildFrame()
{
    protocolTabs = new QTabBar(this);
    categoryStack = new QStackedWidget(this);
    pageStack = new QStackedWidget(this);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Decided once, before any page exists, so values that pages write later do not turn "Connect"
    // into "Save".
    buttonBox->button(QDialogButtonBox::Ok)->setText(session.empty() ? tr("Connect") : tr("Save"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(protocolTabs);
    auto* inner = new QVBoxLayout;
    inner->setSpacing(0);
    QStyle* s = style();
    // The outer layout has no margins, so that the tab bar reaches the dialog's edges; the style's
    // usual margins are put back around the content only.
    inner->setContentsMargins(s->pixelMetric(QStyle::PM_LayoutLeftMargin), s->pixelMetric(QStyle::PM_LayoutTopMargin),
                              s->pixelMetric(QStyle::PM_LayoutRightMargin),
                              s->pixelMetric(QStyle::PM_LayoutBottomMargin));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(categoryStack, 1);
    row->addWidget(CategoryPageMap::scrolling(pageStack), 2);
    inner->addLayout(row);
    inner->addWidget(buttonBox);
    outer->addLayout(inner);

    // The tabs are not in enum order: index 0 is Shell, whose number is 4. The number therefore
    // travels as tab data, and a tab index must never be taken for a protocol.
    for (int protocol : {Shell, SSH, Telnet, Tcp, Serial}) {
        const int index = protocolTabs->addTab(protocolTabText(protocol));
        protocolTabs->setTabData(index, protocol);
    }
    setMinimumSizeByScreen(this, 0.45, 0.65);
}

void SessionDialog::connectSignals()
{
    connect(protocolTabs, &QTabBar::currentChanged, this,
            [this](int index) { showProtocol(protocolTabs->tabData(index).toInt()); });
    connect(this, &SessionDialog::properptySynchronized, this, &SessionDialog::syncProperty);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SessionDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SessionDialog::reject);
}

QString SessionDialog::protocolName(int protocol)
{
    // An unknown number gives an empty name instead of reading past the table.
    return isValidProtocol(protocol) ? QString::fromLatin1(kProtocolKeys[protocol].name) : QString();
}

// SSH is not searched for because it is the fallback: a missing or unknown name ends there as
// well. Letter case is ignored, so "telnet" finds Telnet.
int SessionDialog::storedProtocol() const
{
    const QString name = SessionFields::text(session, "session.protocol");
    for (int protocol : {Serial, Shell, Tcp, Telnet}) {
        if (name.compare(protocolName(protocol), Qt::CaseInsensitive) == 0)
            return protocol;
    }
    return SSH;
}

int SessionDialog::currentProtocol() const
{
    // Without a current tab the data is an invalid QVariant, which converts to 0 and so also means
    // SSH.
    const int protocol = protocolTabs->tabData(protocolTabs->currentIndex()).toInt();
    return isValidProtocol(protocol) ? protocol : SSH;
}

const char* SessionDialog::targetKey() const { return kProtocolKeys[currentProtocol()].target; }

const char* SessionDialog::portKey() const { return kProtocolKeys[currentProtocol()].port; }

// A missing source leaves the destination as it was. The lookup uses find because operator[] on a
// non-const value would add a null member for a missing key.
void SessionDialog::copyValue(const char* from, const char* to)
{
    if (const Json::Value* value = session.find(from, from + std::strlen(from)))
        session[to] = Json::Value(*value);
}

void SessionDialog::showProtocol(int protocol)
{
    if (!isValidProtocol(protocol))
        protocol = SSH;
    for (int index = 0; index < protocolTabs->count(); ++index) {
        if (protocolTabs->tabData(index).toInt() == protocol) {
            // Without the blocker, setting the tab would signal currentChanged and enter this
            // method a second time. The tab has to be right before the tree selects anything,
            // because showCategoryPage asks currentProtocol which page to fetch.
            const QSignalBlocker blocker(protocolTabs);
            protocolTabs->setCurrentIndex(index);
            break;
        }
    }
    CategoryTree* tree = categoryTreeFor(protocol);
    categoryStack->setCurrentWidget(tree);
    tree->selectFirst();
    // The cast gives null when the stack is still empty, and a page may name no focus widget; in
    // both cases the focus stays where it is.
    if (auto* page = dynamic_cast<CategoryPage*>(pageStack->currentWidget())) {
        if (QWidget* focus = page->initialFocusWidget())
            focus->setFocus();
    }
    updateAcceptButton();
}

// Builds a protocol's tree on its first showing and returns the same tree afterwards, so a tab
// never visited costs nothing.
CategoryTree* SessionDialog::categoryTreeFor(int protocol)
{
    if (CategoryTree* tree = categoryTrees.value(protocol))
        return tree;
    CategoryTree* tree = CategoryTree::build(this, categoriesOf(protocol), "SessionDialog");
    categoryStack->addWidget(tree);
    categoryTrees.insert(protocol, tree);
    // Connected before the tree is returned, so that the first selection showProtocol makes
    // already brings up a page.
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &SessionDialog::showCategoryPage);
    return tree;
}

// An invalid index becomes an empty name, for which there is no page. Whenever no page is found,
// the current one stays visible.
void SessionDialog::showCategoryPage(const QModelIndex& current)
{
    const QString name = current.isValid() ? current.data(CategoryTree::NameRole).toString() : QString();
    CategoryPage* page = pageFor(currentProtocol(), name);
    if (!page)
        return;
    // A shared page may already have been added under another protocol, so it is added only if the
    // stack does not hold it.
    if (pageStack->indexOf(page) < 0)
        pageStack->addWidget(page);
    pageStack->setCurrentWidget(page);
}

CategoryPage* SessionDialog::pageFor(int protocol, const QString& category)
{
    // The protocol number is part of the key: "Session" for SSH is "Session0" and for Telnet
    // "Session1", which are different pages.
    const QByteArray key = category.toUtf8() + QByteArray::number(protocol);
    const auto found = pages.constFind(key);
    if (found != pages.cend())
        return found.value();
    CategoryPage* page = buildPage(protocol, category);
    // A null result is remembered too, so a category without a page is not searched for again.
    pages.insert(key, page);
    return page;
}

// Tries the shared categories first, then "Session", then the protocol's heading and last the
// pages that belong to one protocol. Names are compared exactly and untranslated.
CategoryPage* SessionDialog::buildPage(int protocol, const QString& category)
{
    using Builder = CategoryPage* (SessionDialog::*)();
    struct SharedPage {
        const char* name;
        Builder build;
    };
    // pageFor remembers pages per protocol, so a builder listed here is called again for each
    // further protocol that shows its category.
    static const SharedPage shared[] = {
        {"Connection", &SessionDialog::createConnectionPage}, {"Proxy", &SessionDialog::createProxyPage},
        {"Terminal", &SessionDialog::createTerminalPage},     {"Keyboard", &SessionDialog::createKeyboardPage},
        {"Logging", &SessionDialog::createLoggingPage},       {"Window", &SessionDialog::createWindowPage},
        {"Selection", &SessionDialog::createSelectionPage},   {"X/Y/Z Modem", &SessionDialog::createModemPage},
    };
    for (const SharedPage& entry : shared) {
        if (category == QLatin1String(entry.name))
            return (this->*entry.build)();
    }
    if (category == QLatin1String("Session")) {
        switch (protocol) {
        case SSH:
            // 22 and 23 are the standard ports of SSH and Telnet.
            return createSessionPage(22);
        case Telnet:
            return createSessionPage(23);
        case Tcp:
            return createSessionPage(42);
        case Serial:
            return createSerialSessionPage();
        default:
            return createShellSessionPage();
        }
    }
    if (category == protocolName(protocol))
        return createEmptyPage();

    struct ProtocolPage {
        int protocol;
        const char* name;
        Builder build;
    };
    static const ProtocolPage own[] = {
        {SSH, "Authentication", &SessionDialog::createAuthenticationPage},
        {SSH, "Ciphers", &SessionDialog::createCiphersPage},
        {SSH, "Key Exchange", &SessionDialog::createKeyExchangePage},
        {SSH, "MAC Hashes", &SessionDialog::createMacHashesPage},
        {SSH, "Public Keys", &SessionDialog::createPublicKeysPage},
        {SSH, "Tunnels", &SessionDialog::createTunnelsPage},
        {SSH, "X11", &SessionDialog::createX11Page},
        {Serial, "Protocol", &SessionDialog::createSerialProtocolPage},
        {Shell, "Process", &SessionDialog::createProcessPage},
    };
    // Both protocol and name must match, so "Ciphers" asked for under Telnet gives null.
    for (const ProtocolPage& entry : own) {
        if (entry.protocol == protocol && category == QLatin1String(entry.name))
            return (this->*entry.build)();
    }
    return nullptr;
}

CategoryPage* SessionDialog::createEmptyPage() { return new CategoryPage(this); }

void SessionDialog::selectCategory(const QString& name)
{
    if (auto* tree = dynamic_cast<CategoryTree*>(categoryStack->currentWidget()))
        tree->selectByText(name);
}

void SessionDialog::updateAcceptButton()
{
    // A null key counts as filled, so Serial and Shell need only a target. SSH with a port but an
    // empty host keeps the button disabled.
    const auto filled = [this](const char* key) { return !key || !SessionFields::text(session, key).isEmpty(); };
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(filled(portKey()) && filled(targetKey()));
}

void SessionDialog::accept()
{
    // Saved before the base class closes the dialog and signals acceptance, so that sessionUuid is
    // already set for whoever listens.
    storeSession();
    QDialog::accept();
}

// The order matters: the current protocol's values are copied to the session keys before the loop
// removes their sources, and the identifier is settled before the save.
void SessionDialog::storeSession()
{
    storeProxyPassword();
    const int protocol = currentProtocol();
    session["session.protocol"] = protocolName(protocol).toStdString();
    if (protocol == Shell) {
        copyValue("shell.icon", "session.icon");
        copyValue("shell.label", "session.label");
    }
    if (const char* port = portKey())
        copyValue(port, "session.port");
    if (const char* target = targetKey())
        copyValue(target, "session.target");
    // Values typed under other tabs go as well: with a host entered for Telnet and the dialog
    // accepted on SSH, only the SSH host survives, as session.target. Removing an absent key does
    // nothing.
    for (const char* key : kPerProtocolKeys)
        session.removeMember(key);
    // An existing identifier is kept, so an edited session is saved under the one it had; only a
    // session without one gets a new UUID.
    sessionUuid_ = SessionFields::text(session, "session.uuid");
    if (sessionUuid_.isEmpty()) {
        sessionUuid_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
        session["session.uuid"] = sessionUuid_.toStdString();
    }
    // Without a store nothing is saved, but the working copy and the identifier are complete all
    // the same.
    if (CTerminalConfig* config = store())
        config->saveSession(session);
}
