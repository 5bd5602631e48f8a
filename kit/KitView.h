#pragma once

#include "app/SharedConfig.h"
#include "text/widgets/TextViewKitRole.h"
#include "widgets/TabPageRole.h"

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class CKitConfig;
class KitGroup;
class KitWindow;
class MessageBar;
class QContextMenuEvent;
class QKeyEvent;
class QPoint;
class QTimer;
class QWidget;

// What every document view of a kit window carries (editor, find-result and
// terminal views), so that view groups, kit windows and scripts handle any
// kind of view alike: the url, state mark and load flag kept in a SharedConfig
// that clones share, lazy loading, the tab the view shows in, message bars and
// the saved state.
//
// Not a QObject: a view class is a QWidget (a TextView) that also derives from
// KitView, and declares for scripts the invokables activate, close (bool) and
// close (), closeMessageBar, groupName, isLoaded, path, setTabIcon,
// setTabText, showMessageBar, tabIcon, tabText and url, each forwarding to the
// operation below of the same meaning, and the signal ready (), emitted from
// emitReady. KitView reaches its widget by a cast of the complete object.
// GUI thread only.
class KitView : public SharedConfigHandler, public TextViewKitRole, public TabPageRole {
public:
    KitView();
    ~KitView() override;
    KitView(const KitView&) = delete;
    KitView& operator=(const KitView&) = delete;

    // The configuration tells of a change; view classes that announce changes
    // override this, call handlePropertyChange and then emit their signal.
    void sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue) override;

    // TextViewKitRole: the main window's title and the text widget's own bars.
    QString titleText() const override { return title(); }
    void showMessageBar(const QVariantMap& message) override { showMessageBars(message); }

    // ---- Overridable, with defaults
    // The widget's object name without "View" ("TerminalView" gives "Terminal").
    virtual QString kind() const;
    // No "Url" value at all (an empty string is a value).
    virtual bool isBlank() const;
    // The tab's tool tip: a table of title, group and index, with a thumbnail
    // when "tabbar.thumbnailRatio" asks for one. Outside texts are escaped.
    QString toolTip() const override;
    virtual QString displayUrl() const { return url(); }
    // Answer to a shortcut override: false keeps the key in the view.
    virtual bool allowsWindowShortcuts(QKeyEvent*) const { return false; }
    virtual bool isResultView() const { return false; }
    // Closing the view would end a session that is running: closing several
    // tabs at once asks first when one of them does.
    virtual bool holdsLiveSession() const { return false; }

    // ---- Each view class provides these
    // Loads the content and calls setLoaded (true) when done.
    virtual bool load(const QString& url) = 0;
    // Stores the url in a fresh view and tells whether it can be opened.
    virtual bool prepareUrl(const QString& url) = 0;
    // Makes the view a clone of a source of the same class.
    virtual void shareFrom(KitView* source) = 0;
    virtual CKitConfig* kitConfig() const = 0;
    virtual QString title() const = 0;
    // Called first when "Url" changes: window file path and icon from the url.
    virtual void updateWindowFilePath() = 0;
    // A new parentless widget with the view's properties.
    virtual QWidget* createPropertyWidget() = 0;
    // One-time set-up when a pending view is loaded, before its content.
    virtual void initialize() = 0;
    // Asks the user when closing would lose something.
    virtual bool confirmClose() = 0;
    virtual QByteArray saveState() const = 0;
    // Empty state is ignored and answers true.
    virtual bool restoreState(const QByteArray& state, bool force) = 0;
    // The address bar's magic button with its BreadCrumb::MagicButtonState.
    virtual void onMagicButton(int state) = 0;
    virtual MessageBar* createMessageBar(const QVariantMap& message) = 0;
    virtual void emitReady() = 0;

    // ---- Lazy loading
    bool isPending() const { return pending_; }
    // Loads on the next event-loop turn, sharing the document of a loaded view
    // of the same window, kind and path when document sharing is on.
    void loadIfPending();
    // Loads at once, without sharing.
    void loadUrlIfPending();
    bool canClose(bool force);
    // What a group saves for the view: the waiting "History" while pending.
    QByteArray history() const;
    bool restoreHistory(const QByteArray& history, bool force);
    bool documentSharing() const { return documentSharing_; }
    void setDocumentSharing(bool on) { documentSharing_ = on; }

    // ---- Configuration values
    QString url() const;
    void setUrl(const QString& url);
    bool hasUrl() const;
    QString state() const;
    // Publishes on the next event-loop turn; several calls publish the last once.
    void setState(const QString& state);
    bool isLoaded() const;
    void setLoaded(bool loaded);
    QVariant configValue(const char* name) const;
    void setConfigValue(const char* name, const QVariant& value, bool notify = true);

    // Takes a new configuration that already has this view as handler.
    void setSharedConfig(SharedConfig* config);
    std::shared_ptr<SharedConfig> sharedConfig() const { return config_; }
    SharedConfig* config() const { return config_.get(); }
    void shareConfig(const std::shared_ptr<SharedConfig>& config);
    bool isConfigShared() const;
    // The view and its clones, in attachment order.
    QList<KitView*> configViews() const;

    void handlePropertyChange(const char* name, const QVariant& oldValue, const QVariant& newValue);
    void refreshGroupLater();

    // ---- Where the view lives
    QWidget* widget() const;
    KitGroup* kitGroup() const;
    KitWindow* kitWindow() const;

    // ---- The script operations (the view classes' invokables forward here)
    bool activate();
    bool closeView(bool force);
    void closeMessageBar(const QString& id);
    QString groupName() const;
    QString path() const { return url(); }
    void setTabIcon(const QIcon& icon);
    void setTabText(const QString& text);
    QList<MessageBar*> showMessageBars(const QVariantMap& message);
    QIcon tabIcon() const;
    QString tabText() const;

    // ---- Context menus
    // "View " with the one held modifier word ("Ctrl ") and "Popup".
    static QString contextMenuName(const QContextMenuEvent* event);
    void execContextMenu(const QString& name, const QPoint& globalPos);

private:
    int tabIndex() const;
    void publishState();

    bool pending_ = true;
    bool documentSharing_ = true;
    QString stateText_;
    QTimer* stateTimer_ = nullptr;
    std::shared_ptr<SharedConfig> config_;
};

// The nearest KitView among the object and its parents, or null.
KitView* kitViewOf(const QObject* object);
