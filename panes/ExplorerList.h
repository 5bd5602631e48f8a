#pragma once

#include "widgets/ListWidget.h"

#include <memory>

class FuzzyMatcher;
class KitView;
class SessionController;

// The list of the explorer pane: one row per open view, each row's widget a
// SessionController, in the order the views were added; a view has at most
// one row. It owns its rows and their widgets. GUI thread only.
class ExplorerList : public ListWidget {
    Q_OBJECT

public:
    enum Request { Save = 0, Join = 1 };

    explicit ExplorerList(QWidget* parent);
    ~ExplorerList() override;

    void addOrUpdateView(KitView* view, const QIcon& icon, const QString& title);
    QListWidgetItem* itemForView(KitView* view) const;
    SessionController* controllerAt(int row) const;
    QString itemText(QListWidgetItem* item) const override;
    void applyToSelection(Request request, KitView* view, int value);
    // The highlight of the filter's matches in the titles.
    void setHighlight(const QString& filter);

Q_SIGNALS:
    void viewActivateRequested(KitView* view, bool focus);
    void viewCloseRequested(KitView* view);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<FuzzyMatcher> highlight_;
};
