#pragma once

#include "kit/KitWindow.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class KitGroup;
class QAction;
class QMenu;
class QMimeData;
class TerminalView;
class TextView;
class QSplitter;
class QuickBarAccess;
class SearchRequest;
class TransferBarAccess;

// The terminal kit's window: everything a kit window does, and what is
// particular to sessions: the quick bar and the transfer bar stacked with the
// search pane under the view area, the session panes, a question before a
// window with terminal tabs closes, files dropped on a tab (typed into a
// local shell, uploaded to a remote host), the session menus of the add-tab
// buttons, and the new-session dialog for an empty url.
//
// The sources: TerminalWindow.cpp (set-up, bars, search pane, closing,
// drops, clock changes) and TerminalWindowSessions.cpp (the session menus
// and new sessions). GUI thread only.
class TerminalWindow : public KitWindow, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    enum SearchMode { FindMode = 0, ReplaceMode = 1, FindInFilesMode = 2, ReplaceInFilesMode = 3 };
    Q_ENUM(SearchMode)

    explicit TerminalWindow(QWidget* parent = nullptr);
    ~TerminalWindow() override;

    // Set by the composition root when the program quits on a termination
    // signal: nobody is there to answer, so windows close without asking.
    static void setUnattendedQuit(bool unattended);

    Q_INVOKABLE void openSessionDialog(const QString& url, KitGroup* group);
    Q_INVOKABLE void openSessionDialog(const QString& url);
    Q_INVOKABLE void openSessionDialog();
    Q_INVOKABLE QStringList schemes() const;
    Q_INVOKABLE void syncInputDialog();

    // ---- KitWindow
    QStringList barNames() const override;
    QStringList paneNames() const override;
    void toggleBar(const QString& name) override;
    bool isPaneVisible(const QString& name) const override;
    void setBarVisible(const QString& name, bool visible) override;
    void setPaneVisible(const QString& name, bool visible) override;
    CKitConfig* kitConfig() const override;
    bool acceptUrl(QString& url) override;
    QMenu* newTabMenu() override;
    // A blank terminal view opens the default shell.
    bool blankViewStartsSession() const override { return true; }
    void buildDefaultLayout() override;
    void onLayoutCreated() override;
    bool restoreExtraState(QDataStream& in, bool snapshot) override;
    void saveExtraState(QDataStream& out) override;
    void onInitialized() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

    QSplitter* centralColumn() const { return centralColumn_; }
    bool insertIntoCentralColumn(QWidget* widget);
    QWidget* quickBar() const { return quickBar_.data(); }
    QWidget* transferBar() const { return transferBar_.data(); }
    void showQuickBar();
    void hideQuickBar();
    bool showTransferBar();
    // Every loaded terminal tab counts its line times from now.
    void resetLocalBaseTimes();
    // Files dropped on the current tab: typed into a local shell as quoted
    // words, uploaded to a remote host. False when the tab does not take them.
    bool acceptsDrop(const QMimeData* data);
    bool dropData(const QMimeData* data);
    // "SearchPane", "FindPane", "FindInFilesPane", "ReplacePane" or
    // "ReplaceInFilesPane", once normalised.
    static bool isSearchPaneName(const QString& name);

Q_SIGNALS:
    void setupSearch(int searchMode, QString searchText);
    void lazyOpenSessions(QStringList paths, KitGroup* group);
    void userSessionAdded(QString sessionUuid);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void onSearchRequest(const QSharedPointer<SearchRequest>& request);
    void onSearchIncrementalReset();
    void onTransferChanged(const QString& uuid, int action);
    void onTransferStateChanged(const QString& uuid);
    // The bars' interfaces, null when the bar is gone (or hidden: the
    // transfer bar) or was made without one.
    QuickBarAccess* quickBarAccess() const;
    TransferBarAccess* shownTransferBar() const;
    QWidget* ensureSearchPane();
    void showSearchPane(const QString& name, const QString& searchText);
    void hideSearchPane();
    void highlightSearchResults();
    TextView* activeTextView() const;
    void connectWindowSignals();
    // The drop's target tab and paths; false when the drop is refused.
    bool dropTarget(const QMimeData* data, TerminalView** view, QStringList* paths, bool* localShell);
    // TerminalWindowSessions.cpp
    void addAllSessionsMenu(QMenu* menu);
    void addRecentSessions(QMenu* menu);
    void openFromMenu(const QString& uuid);

    QSplitter* centralColumn_ = nullptr;
    QPointer<QWidget> searchPane_;
    QPointer<QWidget> quickBar_;
    QuickBarAccess* quickGroups_ = nullptr;
    QPointer<QWidget> transferBar_;
    TransferBarAccess* transferLabels_ = nullptr;
    bool searchPaneExtended_ = false;
    bool filterInstalled_ = false;
};
