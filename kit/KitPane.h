#pragma once

#include "app/Tovik.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class FilterEdit;

// The base of the side panes that kit windows dock beside their view groups
// (explorer, sessions, transfer, output and the others): a name, title and
// icon that follow the object name and the theme; widgets built on first
// show, with a saved state carried in the "History" property until then; a
// tool-bar row from the kit's tool-bar definitions; Escape and Tab handling;
// a configurable context menu; and the requests to hide the pane or to give
// the focus back to the views. Made by createPane. GUI thread only.
class KitPane : public QWidget {
    Q_OBJECT

public:
    KitPane(const QString& name, QWidget* parent);
    ~KitPane() override;

    // The object name without "Pane".
    QString kind() const;
    bool isPending() const { return pending_; }
    void loadIfPending();
    void updateTitleAndIcon();
    void setupLayout();
    void createToolBar();
    void setupLayoutWithToolBar();
    static QLabel* createInfoLabel(QWidget* parent, const QString& text);
    FilterEdit* filterEdit() const;

    // What the dock saves: the waiting "History" while pending.
    virtual QByteArray history() const;
    virtual bool restoreHistory(const QByteArray& history);
    virtual Tovik::DockArea defaultDockArea() const = 0;
    // Whether the keyboard focus is in the pane: the keys bound to a pane's
    // commands act only then.
    Q_INVOKABLE bool containsFocus() const;
    // The widgets that Tab and Shift+Tab cycle through.
    virtual QList<QWidget*> focusChain() const { return {}; }
    virtual bool wantsContextMenu(QContextMenuEvent*) const { return false; }
    // Escape: 0 hideRequest, 1 focusViewRequest, 2 the widget's own handling,
    // anything else swallows the key.
    virtual int escapeAction() const { return 1; }
    // Builds the pane's widgets, once, on first show.
    virtual void initialize() = 0;
    virtual QByteArray saveState() const = 0;
    virtual bool restoreState(const QByteArray& state) = 0;

    void setVisible(bool visible) override;

Q_SIGNALS:
    void hideRequest();
    void focusViewRequest();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // The first show of a pane that became visible with its dock.
    void showEvent(QShowEvent* event) override;

private:
    bool pending_ = true;
    QHBoxLayout* toolBarLayout_ = nullptr;
};

// The nearest KitPane among the object and its parents, or null.
KitPane* findKitPane(const QObject* object);
// The pane, its dock and the dock's area are all visible.
bool isPaneVisible(const KitPane* pane);
