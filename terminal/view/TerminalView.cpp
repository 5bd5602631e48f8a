/*
 * Ties a terminal widget to the kit's view life cycle and to a file-transfer back end. Loading
 * turns a url into a session uuid, drops the old session and connects through the watcher; the
 * outcome comes back through the session notifications, which keep the "Loaded" value and the
 * transfer in step with the connection. The transfer's name identifies the request within the
 * session, and a flag stops a second request. Both are needed while the session can still be
 * reached, so closing releases the transfer before the base class drops the session.
 */
#include "terminal/view/TerminalView.h"

#include "kit/KitFactory.h"
#include "kit/KitPane.h"
#include "kit/KitWindow.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SessionFields.h"
#include "session/SuperSession.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/SessionSettingsAccess.h"
#include "text/widgets/TextViewBars.h"
#include "transport/SuperBridge.h"
#include "transport/SyncInputCenter.h"
#include "terminal/view/TerminalViewStore.h"

#include <json/value.h>

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QUuid>

using TerminalViewStore::isUuid;
using TerminalViewStore::store;

namespace {

// The host's current directory as a local folder, when it is one.
QString localDirectoryOf(const QString& reported)
{
    if (reported.isEmpty())
        return QString();
    if (QFileInfo(reported).isDir())
        return reported;
    const QString path = QUrl(reported).path(QUrl::FullyDecoded);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

} // namespace

TerminalView::TerminalView(QWidget* parent)
    : TerminalWidget(parent)
{
    setObjectName(QStringLiteral("TerminalView"));
    setSharedConfig(new SharedConfig(this));
}

TerminalView::~TerminalView()
{
    // Has to happen here: the base destructor runs later and detaches the session itself, but
    // knows nothing of the transfer.
    releaseTransfer();
    if (SharedConfig* own = config())
        own->removeHandler(this);
}

// ---- Set-up

void TerminalView::initialize()
{
    installHandlers();
    Q_EMIT outlineModelCleared();
    SyncInputCenter* center = SyncInputCenter::instance();
    // Waits for the next turn of the event loop and then shows the bar if the view is already in a
    // channel. Later changes arrive through the connections below, which report every view, so
    // each slot compares the view with this one.
    QTimer::singleShot(0, this, [this, center] { showSyncChannelBar(this, center->channelOf(this)); });
    connect(center, &SyncInputCenter::viewJoined, this, &TerminalView::showSyncChannelBar);
    connect(center, &SyncInputCenter::viewLeaved, this, &TerminalView::onSyncViewLeaved);
    connect(center, &SyncInputCenter::viewPaused, this, &TerminalView::onSyncViewPaused);
    // Both base classes have a setState; this carries the widget's state over to the kit view's.
    connect(this, &TerminalWidget::stateChanged, this, [this](const QString& state) { KitView::setState(state); });
    connect(this, &TerminalWidget::windowTitleChanged, this, &TerminalView::onHostTitleChanged);
}

void TerminalView::onHostTitleChanged()
{
    // The url itself stays the same. Announcing it with equal old and new values sends a changed
    // host title down the same path as a property change, so that handlers and listeners are told.
    const QString current = KitView::url();
    handlePropertyChange("Url", current, current);
    Q_EMIT propertyChanged("Url", current, current);
}

void TerminalView::sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue)
{
    handlePropertyChange(name, oldValue, newValue);
    Q_EMIT propertyChanged(name, oldValue, newValue);
}

CKitConfig* TerminalView::kitConfig() const { return store(); }

// ---- Urls and loading

bool TerminalView::prepareUrl(const QString& url)
{
    QString target = url;
    if (target.isEmpty() && store())
        target = store()->defaultShellSessionUuid();
    setUrl(target);
    if (target.isEmpty() || !isUuid(target))
        return false;
    setSessionUuid(target);
    return store() && store()->findSession(target) != nullptr;
}

// Resolves the url, closes whatever was open, then connects. The result says whether the connector
// accepted the session, not that the host has answered; the notifications further down report
// that. An empty url changes nothing.
bool TerminalView::load(const QString& url)
{
    if (url.isEmpty())
        return false;
    CTerminalConfig* sessions = store();
    QString uuid = url;
    QString tabUrl = url;
    // A typed url is first looked up with the flag set, and a match makes the tab take the
    // session's uuid as its url. Otherwise a session is made from the url: its uuid is used to
    // connect, while the tab keeps the typed text, so isPermanentSession() stays false.
    if (!isUuid(url) && sessions) {
        const Json::Value stored = sessions->sessionFromUrl(url, true);
        if (stored.isObject()) {
            uuid = SessionFields::text(stored, "session.uuid");
            tabUrl = uuid;
        } else {
            const Json::Value made = sessions->sessionFromUrl(url, false);
            if (made.isObject())
                uuid = SessionFields::text(made, "session.uuid");
        }
    }
    // Read before setUrl() below records the new url. If one was recorded already, the old text
    // and scheme are removed so that the new session does not continue beneath them.
    const bool reload = KitView::configValue("Url").isValid();
    // The widget has a single watcher for all its connections, so it must be detached from the old
    // one before connectWatcher() gets it again.
    disconnectSession(true);
    TerminalWidget::setState(QStringLiteral("Normal"));
    if (reload) {
        resetCommander();
        clearAll();
        applyScheme(nullptr);
    }
    bool connected = false;
    if (!uuid.isEmpty()) {
        setSessionUuid(uuid);
        connected = SessionConnector::connectWatcher(sessionWatcher(), uuid, reuseConnection());
        if (connected && sessions)
            sessions->removeRecentUrl(uuid);
    }
    if (!connected)
        resetCommander();
    setUrl(tabUrl);
    return connected;
}

// Makes this view a clone of another terminal tab: same url, reusing the connection, and loaded at
// once if it was pending. Sources of another view type are ignored.
void TerminalView::shareFrom(KitView* source)
{
    auto* other = dynamic_cast<TerminalView*>(source);
    if (!other)
        return;
    const QString sourceUrl = other->KitView::configValue("Url").toString();
    const QString directory =
        other->remoteDirectories().isEmpty() ? QString() : localDirectoryOf(other->remoteDirectories().constLast());
    CTerminalConfig* sessions = store();
    const Json::Value* stored = sessions ? sessions->findSession(sourceUrl) : nullptr;
    Json::Value kept;
    const bool changed = stored && !directory.isEmpty();
    if (changed) {
        // The clone's shell starts where the source's host last was; the
        // stored session itself stays as it is.
        kept = *stored;
        // Loading reads the session from the store, so the changed working directory has to be
        // there while loadUrlIfPending() runs. The copy in kept is what the last step puts back;
        // without it each cloning would alter the stored session for good.
        Json::Value adjusted = kept;
        adjusted["process.workingDirectory"] = directory.toStdString();
        sessions->replaceSession(sourceUrl, adjusted);
    }
    setReuseConnection(true);
    KitView::setConfigValue("Url", sourceUrl, false);
    if (isPending() && KitView::configValue("Url").isValid())
        loadUrlIfPending();
    if (changed)
        sessions->replaceSession(sourceUrl, kept);
}

// ---- Closing and the session's notifications

void TerminalView::disconnectSession(bool silent)
{
    // Before the base call, because afterwards session() is null and the removal request could no
    // longer be sent.
    releaseTransfer();
    TerminalWidget::disconnectSession(silent);
}

void TerminalView::sessionAttached(SuperSession* session)
{
    // A null session means detaching. The transfer is released first, while session() may still
    // return the old one.
    if (!session)
        releaseTransfer();
    TerminalWidget::sessionAttached(session);
    // The unique connection keeps a repeated attach of the same session from delivering each
    // created transfer twice.
    if (session)
        connect(session, &SuperSession::transferCreated, this, &TerminalView::onTransferCreated,
            Qt::UniqueConnection);
}

// Splits errors by whether the connection still stands. During a live connection the error is just
// passed on. Without one, the view first becomes unloaded and announces the unconnected state,
// then the base shows the error. A non-silent disconnect takes this second path too: dropSession()
// clears the session before it calls sessionError(0, ""), so the state already reads as
// unconnected.
void TerminalView::sessionError(int code, const QString& info)
{
    if (sessionState() != Tovik::Unconnected) {
        // An SFTP allocation failure is dropped when this view already has a working transfer, as
        // the user loses nothing by it.
        if (info == QLatin1String("SFTP session failed to allocate.") && transfer())
            return;
        TerminalWidget::sessionError(code, info);
        return;
    }
    forgetTransfer();
    KitView::setConfigValue("Loaded", false);
    Q_EMIT sessionStateChanged(Tovik::Unconnected, QVariant());
    TerminalWidget::sessionError(code, info);
}

void TerminalView::sessionConnected(bool connected, const QString& info)
{
    TerminalWidget::sessionConnected(connected, info);
    if (connected)
        requestTransfer();
    else if (store())
        store()->removeRecentUrl(info);
    setLoaded(true);
}

void TerminalView::sessionStateReported(Tovik::SessionState state, const QVariant& info)
{
    if (state == Tovik::Unconnected) {
        forgetTransfer();
        KitView::setConfigValue("Loaded", false);
    }
    TerminalWidget::sessionStateReported(state, info);
}

// ---- The file-transfer back end

QObject* TerminalView::transfer() const
{
    // Looked up in the session on each call instead of being cached, so a back end that the
    // session has removed shows up as null.
    SuperSession* current = session();
    return current && !transferName_.isEmpty() ? current->transfer(transferName_) : nullptr;
}

// Asks for a back end only when it would be used: the view is focused, its window shows the filer
// pane, and protocol and state allow a transfer. Repeated calls are harmless, since an existing
// transfer or a pending request ends the call early.
void TerminalView::requestTransfer()
{
    if (transfer() || transferRequested_ || !isFocusedView() || !session())
        return;
    KitWindow* window = KitView::kitWindow();
    if (!window || window->objectName() != QLatin1String("TerminalWindow")
        || !window->isPaneVisible(QStringLiteral("FilerPane")) || !canOpenTransfer(sessionState()))
        return;
    // The name is chosen here, not by the session, so that the answer can be matched to this view
    // in onTransferCreated().
    if (transferName_.isEmpty())
        transferName_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    session()->asyncRequest(SuperSession::CreateTransfer, transferName_);
    transferRequested_ = true;
}

void TerminalView::onTransferCreated(const QString& transferUuid)
{
    // The session signals each transfer it creates, so names of other requesters are skipped. If
    // ours was announced but cannot be found, the name is dropped while transferRequested_ stays
    // set; requestTransfer() then does not ask again until the transfer is released or forgotten.
    if (transferUuid != transferName_)
        return;
    if (QObject* created = transfer())
        Q_EMIT transferCreated(created);
    else
        transferName_.clear();
}

void TerminalView::releaseTransfer()
{
    // Without a session there is nobody to ask for removal; only the flag is reset then, and the
    // name stays for a later request.
    if (session() && !transferName_.isEmpty()) {
        session()->asyncRequest(SuperSession::RemoveTransfer, transferName_);
        transferName_.clear();
    }
    transferRequested_ = false;
}

void TerminalView::forgetTransfer()
{
    // Unlike releaseTransfer() this sends nothing to the session. It serves the case where the
    // connection is gone and the back end with it.
    SuperSession* current = session();
    if (current && !transferName_.isEmpty() && current->transfer(transferName_))
        return;
    transferName_.clear();
    transferRequested_ = false;
}

// ---- Remaining kit view operations

bool TerminalView::allowsWindowShortcuts(QKeyEvent*) const { return loginPane() != nullptr; }

bool TerminalView::restoreState(const QByteArray& state, bool)
{
    if (!state.isEmpty())
        setViewState(state);
    return true;
}

void TerminalView::onMagicButton(int state)
{
    if (state == 1)
        reconnectSession();
    else if (state == 2)
        disconnectSession(false);
}

MessageBar* TerminalView::createMessageBar(const QVariantMap& message)
{
    return TextViewBars::createMessageBar(this, message);
}

// ---- Script operations of the tab

bool TerminalView::isPermanentSession() const { return isUuid(KitView::url()); }

void TerminalView::joinSyncChannel(const QString& channelName)
{
    static const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    // Channels are numbered from 1, and 0 stands for none: "B" has index 1 and gives channel 2,
    // while an unknown name has index -1, gives 0 and is ignored.
    const int channel = names.indexOf(channelName) + 1;
    if (channel > 0)
        SyncInputCenter::instance()->join(this, channel);
}

void TerminalView::leaveSyncChannels() { SyncInputCenter::instance()->leave(this); }

QString TerminalView::syncChannel() const
{
    return SyncInputCenter::syncChannelName(SyncInputCenter::instance()->channelOf(const_cast<TerminalView*>(this)));
}

void TerminalView::openLogSettings() { openSessionSettings(tr("Logging")); }

void TerminalView::openSessionSettings(const QString& category)
{
    // A session made from a typed url has no stored entry to edit.
    if (!isPermanentSession())
        return;
    KitWindow* window = KitView::kitWindow();
    if (!window || window->objectName() != QLatin1String("TerminalWindow"))
        return;
    // The pane is reached through its interface, so this source does not depend on the pane's
    // class; the cast gives null, and nothing happens, if the pane does not offer it.
    if (auto* pane = dynamic_cast<SessionSettingsAccess*>(createPane(window, QStringLiteral("SessionPane"))))
        pane->editSession(KitView::url(), category);
}
