#pragma once

#include "kit/KitPane.h"

#include <QPointer>

class KitView;
class KitWindow;
class QAbstractItemModel;
class QLabel;
class QTimer;
class TextView;
class TreeView;

// The side pane with the outline of the window's current view: it follows
// the focused view, keeps the item at the caret current, moves the caret on
// a click, previews an item's line while the pointer rests on it, and copies
// items or sends them to a terminal. Text typed into a terminal from an
// outline is the host's own output: it goes without control characters and
// is never followed by Enter, not even by execute. GUI thread only.
class OutlinePane : public KitPane {
    Q_OBJECT

public:
    explicit OutlinePane(QWidget* window);

    Tovik::DockArea defaultDockArea() const override { return Tovik::RightDockArea; }
    QList<QWidget*> focusChain() const override;
    bool wantsContextMenu(QContextMenuEvent*) const override { return true; }
    void initialize() override;
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override { return true; }

    Q_INVOKABLE QString copy();
    Q_INVOKABLE QString copyOutput();
    Q_INVOKABLE QString copyToTerminal();
    Q_INVOKABLE void execute();
    Q_INVOKABLE void executeRepeatedly();
    Q_INVOKABLE void gotoSymbol();
    Q_INVOKABLE bool hasSelection() const;
    Q_INVOKABLE void preview();

    TreeView* tree() const { return tree_; }
    // The outline text as it may be typed into a terminal: control
    // characters dropped, rows joined by spaces.
    static QString terminalText(const QStringList& rows);

public Q_SLOTS:
    void UpdateKitView();
    void TryShowOutlineTree();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void refreshModel();
    void highlightCaretItem();
    void onClicked(const QModelIndex& index);
    void onActivated(const QModelIndex& index);
    void gotoItem(const QModelIndex& index);
    void previewItem(const QModelIndex& index);
    QStringList selectedRows() const;
    QModelIndex lastSelected() const;
    TextView* textView() const;
    void setTreeModel(QAbstractItemModel* model);

    QPointer<KitWindow> window_;
    KitView* tracked_ = nullptr;
    QPointer<QWidget> trackedWidget_;
    TreeView* tree_ = nullptr;
    QPointer<QAbstractItemModel> outline_;
    QLabel* info_ = nullptr;
    bool skipHighlight_ = false;
    bool skipClick_ = false;
    QTimer* clickTimer_ = nullptr;
};
