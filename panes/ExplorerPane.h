#pragma once

#include "kit/KitPane.h"

#include <QPointer>

class ExplorerList;
class KitView;
class KitWindow;
class QLabel;

// The side pane that lists the open views of its kit window across all its
// groups, following the window as views come, change and go; a row shows,
// closes, saves or puts its view into a synchronized-input channel. Keeps no
// state between runs. GUI thread only.
class ExplorerPane : public KitPane {
    Q_OBJECT

public:
    explicit ExplorerPane(QWidget* window);

    Tovik::DockArea defaultDockArea() const override { return Tovik::LeftDockArea; }
    QList<QWidget*> focusChain() const override;
    bool wantsContextMenu(QContextMenuEvent* event) const override;
    void initialize() override;
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override { return true; }

    ExplorerList* list() const { return list_; }
    QLabel* emptyLabel() const { return emptyLabel_; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void createWidgets();
    void connectWindow();
    void fillFromGroups();
    void updateView(const QVariant& view);
    void removeView(const QVariant& view);
    void updateEmptyState();
    void activateView(KitView* view, bool focus);
    void closeView(KitView* view);

    QPointer<KitWindow> window_;
    QLabel* emptyLabel_ = nullptr;
    ExplorerList* list_ = nullptr;
};
