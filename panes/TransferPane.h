#pragma once

#include "kit/KitPane.h"

#include <QPointer>

class KitWindow;
class QLabel;
class QTreeView;
class TransferCenterAccess;

// The side pane with the program's file transfers: a view on the model of
// the terminal services' transfer centre. Its commands act on the selected
// rows. Keeps no state of its own. GUI thread only.
class TransferPane : public KitPane {
    Q_OBJECT

public:
    explicit TransferPane(QWidget* window);

    Tovik::DockArea defaultDockArea() const override { return Tovik::BottomDockArea; }
    QList<QWidget*> focusChain() const override;
    bool wantsContextMenu(QContextMenuEvent* event) const override;
    void initialize() override;
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override { return true; }

    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void openTargetDirectory();
    Q_INVOKABLE bool canOpenTargetDirectory() const;
    Q_INVOKABLE bool isPaused() const;

    QTreeView* tree() const { return tree_; }
    QLabel* emptyLabel() const { return emptyLabel_; }

protected:
    bool focusNextPrevChild(bool) override { return true; }

private:
    void onTransferChanged(int action);
    QStringList selectedUuids() const;
    void callEach(void (TransferCenterAccess::*command)(const QString&));
    void addRowButton();
    void updateEmptyState();

    QPointer<KitWindow> window_;
    QLabel* emptyLabel_ = nullptr;
    QTreeView* tree_ = nullptr;
};
