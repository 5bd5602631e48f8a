#pragma once

#include "kit/KitPane.h"
#include "terminal/view/SessionSettingsAccess.h"

#include <QPersistentModelIndex>
#include <QPointer>

#include <memory>

namespace Json {
class Value;
}
class KitWindow;
class QLabel;
class SessionList;
class SessionSortFilterProxyModel;
class SessionTreeModel;
class TreeView;

// The session manager of a terminal window: the stored sessions in a
// filtered tree of groups, where activating a session opens it in a tab.
// Rows know only their session's uuid; everything else is read from the
// session store when needed. The script operations act on the selection.
// GUI thread only.
class SessionPane : public KitPane, public SessionSettingsAccess {
    Q_OBJECT

public:
    explicit SessionPane(QWidget* window);
    ~SessionPane() override;

    Tovik::DockArea defaultDockArea() const override { return Tovik::RightDockArea; }
    QList<QWidget*> focusChain() const override;
    bool wantsContextMenu(QContextMenuEvent* event) const override;
    void initialize() override;
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override { return true; }

    Q_INVOKABLE void duplicate();
    Q_INVOKABLE void open();
    Q_INVOKABLE void importExternalSessions(const QString& application);
    Q_INVOKABLE void remove();
    Q_INVOKABLE void property(const QString& sessionUuid = QString(), const QString& category = QString());
    using QObject::property;
    void editSession(const QString& sessionUuid, const QString& category) override { property(sessionUuid, category); }

    TreeView* tree() const { return tree_; }
    SessionTreeModel* model() const { return model_; }

    // Rows the tree is given, and then ordered, per turn of the event loop
    // while it fills: some hundred thousand sessions at once would hold the
    // window for a second. A slice takes some 15 ms on a quiet machine and
    // must stay well under 100 ms on a busy one.
    static constexpr int fillSliceRows = 2500;

    // Builds the first slice of rows now and the rest in later turns, then
    // orders them as many rows a turn; the tree shows them once all are
    // built and ordered. A fill under way starts over.
    void fillFromStore();
    void addSessionItem(const Json::Value& session);
    void reloadTree();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void createWidgets();
    void updateEmptyState();
    void onActivated(const QModelIndex& index);
    void onUserSessionAdded(const QString& uuid);
    void openLater(const QString& uuid);
    void attachModel();
    void fillSlice(int from);
    void orderSlice(int rows);
    void editSession(const QString& uuid, const QString& category, const QPersistentModelIndex& row);
    void editGroup(const QPersistentModelIndex& row);
    void saveSessions();
    bool isTerminalWindow() const;

    QPointer<KitWindow> window_;
    TreeView* tree_ = nullptr;
    SessionTreeModel* model_ = nullptr;
    SessionSortFilterProxyModel* proxy_ = nullptr;
    QLabel* info_ = nullptr;
    // The sessions as they were when the fill began: a session removed or
    // added meanwhile moves no other one under the fill.
    std::shared_ptr<const SessionList> filling_;
};
