#pragma once

#include "kit/KitPane.h"

#include <QMap>
#include <QPointer>

class KitWindow;
class QMenu;
class TabGroup;
class TerminalWidget;

// A pane of terminal tabs of stored sessions beside the views of any kit
// window, starting with the user's shell session. It remembers which tab was
// in front while each view had the focus, so that switching views switches
// the shell tab too. Keeps nothing between runs. GUI thread only.
class ShellPane : public KitPane {
    Q_OBJECT

public:
    explicit ShellPane(QWidget* window);

    Tovik::DockArea defaultDockArea() const override { return Tovik::BottomDockArea; }
    void initialize() override;
    QByteArray saveState() const override { return QByteArray(); }
    bool restoreState(const QByteArray&) override { return true; }

    Q_INVOKABLE int addCommander(const QString& sessionUuid);
    Q_INVOKABLE int commanderCount() const;

    TabGroup* tabs() const { return tabs_; }
    // The terminal of the tab in front, null when there is none.
    TerminalWidget* currentTerminal() const;
    // The menu of the add-tab button; the caller owns it.
    QMenu* newSessionMenu();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void createTabGroup();
    void onTabChanged(int index);
    void onTabCloseRequested(int index);
    void onViewClosed(const QVariant& view);
    void onViewGotFocus(const QVariant& view);
    void showNewSessionMenu();

    QPointer<KitWindow> window_;
    TabGroup* tabs_ = nullptr;
    QPointer<QObject> lastFocusedView_;
    QMap<QObject*, QPointer<QWidget>> memory_;
};
