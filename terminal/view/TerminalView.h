#pragma once

#include "kit/KitView.h"
#include "terminal/view/TerminalWidget.h"

#include <QIcon>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace Json {
class Value;
}
class QGridLayout;

// The terminal tab: one session shown in a view group of the terminal window.
// It is the terminal widget and also a kit view, so that groups and windows
// load it lazily, save, clone and close it like any document view. Its url
// names a session: the uuid of a stored session, or a session url typed by
// the user; loading the view opens that session. The tab also shows the bar
// of its synchronized-input channel, opens its right-click menus and asks
// its session for a file-transfer back end for the filer pane.
//
// The sources: TerminalView.cpp (the kit view, session notifications and the
// file-transfer back end) and TerminalViewTab.cpp (names, tool tip, property
// pop-up, channel bar and context menu). GUI thread only.
class TerminalView : public TerminalWidget, public KitView {
    Q_OBJECT

public:
    explicit TerminalView(QWidget* parent = nullptr);
    ~TerminalView() override;

    // ---- Script interface (the kit view's operations, then the tab's own)
    Q_INVOKABLE bool activate() { return KitView::activate(); }
    Q_INVOKABLE bool close(bool force) { return closeView(force); }
    Q_INVOKABLE bool close() { return closeView(false); }
    Q_INVOKABLE void closeMessageBar(const QString& id) { KitView::closeMessageBar(id); }
    Q_INVOKABLE QString groupName() const { return KitView::groupName(); }
    Q_INVOKABLE bool isLoaded() const { return KitView::isLoaded(); }
    Q_INVOKABLE QString path() const { return KitView::path(); }
    Q_INVOKABLE void setTabIcon(const QIcon& icon) { KitView::setTabIcon(icon); }
    Q_INVOKABLE void setTabText(const QString& text) { KitView::setTabText(text); }
    Q_INVOKABLE void showMessageBar(const QVariantMap& message) override { showMessageBars(message); }
    Q_INVOKABLE QIcon tabIcon() const { return KitView::tabIcon(); }
    Q_INVOKABLE QString tabText() const { return KitView::tabText(); }
    Q_INVOKABLE QString url() const { return KitView::url(); }
    Q_INVOKABLE void disconnectSession(bool silent = false) override;
    Q_INVOKABLE QString displayUrl() const override;
    Q_INVOKABLE bool isPermanentSession() const;
    Q_INVOKABLE void joinSyncChannel(const QString& channelName);
    Q_INVOKABLE void leaveSyncChannels();
    // The name of the synchronized-input channel the tab is in ("A" to "D"),
    // empty when it is in none.
    Q_INVOKABLE QString syncChannel() const;
    Q_INVOKABLE void openLogSettings();
    Q_INVOKABLE void openSessionSettings(const QString& category = QString());

    // ---- File-transfer back end of the filer pane
    // The session's back end registered for this view, null when none.
    QObject* transfer() const;
    void requestTransfer();
    void releaseTransfer();

    // ---- TerminalWidget
    bool isSessionView() const override { return true; }
    void sessionAttached(SuperSession* session) override;
    void sessionError(int code, const QString& info) override;
    void sessionConnected(bool connected, const QString& info) override;
    void sessionStateReported(Tovik::SessionState state, const QVariant& info) override;

    // ---- KitView
    void sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue) override;
    QString toolTip() const override;
    bool load(const QString& url) override;
    bool prepareUrl(const QString& url) override;
    void shareFrom(KitView* source) override;
    CKitConfig* kitConfig() const override;
    QString title() const override;
    void updateWindowFilePath() override;
    QWidget* createPropertyWidget() override;
    bool allowsWindowShortcuts(QKeyEvent* event) const override;
    bool holdsLiveSession() const override { return sessionState() != Tovik::Unconnected; }
    void initialize() override;
    bool confirmClose() override { return true; }
    QByteArray saveState() const override { return viewState(); }
    bool restoreState(const QByteArray& state, bool force) override;
    void onMagicButton(int state) override;
    MessageBar* createMessageBar(const QVariantMap& message) override;
    void emitReady() override { Q_EMIT ready(); }

    // The synchronized-input channel bar.
    void showSyncChannelBar(QObject* view, int channel);
    void onSyncBarClicked(const QString& text, int channel);
    void onSyncViewPaused(QObject* view, bool paused);
    void onSyncViewLeaved(QObject* view);

Q_SIGNALS:
    void propertyChanged(const char* name, QVariant oldValue, QVariant newValue);
    void ready();
    void transferCreated(QObject* transfer);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void onTransferCreated(const QString& transferUuid);
    // Forgets the back end unless the session still holds it.
    void forgetTransfer();
    void onHostTitleChanged();
    // The stored session or the one made from the url; null when none.
    bool sessionObject(Json::Value* session) const;
    void addPropertyRow(QGridLayout* grid, int& row, const QString& label, const QString& value, bool copyable);

    bool transferRequested_ = false;
    QString transferName_;
};
