#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <functional>

class CKitConfig;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;
class QWidget;
class StatusBar;
struct ActionItem;
struct ActionTree;

// Turns a kit's menu and tool-bar trees ("menu.config", "toolbar.config")
// into widgets on request: menus by name, the menu bar, tool bars with
// buttons, labels, spacers and embedded widgets, pop-ups of buttons in a
// grid, and the status bar with the items of "statusbar.config". Entries of
// menus are the registered actions of the window's action registry; buttons
// are proxies of them. Holds the kit's configuration and nothing else.
// GUI thread only.
class MenuBuilder {
public:
    explicit MenuBuilder(CKitConfig* kit);

    // The menu of the top-level entry of that name; an empty menu titled with
    // the translated name when there is none; null for an empty name.
    QMenu* createMenu(const QByteArray& name, QWidget* parent) const;
    QMenu* buildMenu(const ActionTree& item, QWidget* parent) const;
    QMenuBar* createMenuBar(const QByteArray& name, QWidget* window) const;
    // The tool bars of the entry, nested ones first.
    QList<QToolBar*> createToolBars(const QByteArray& name, QWidget* parent) const;
    StatusBar* createStatusBar(QWidget* window) const;
    static void fillStatusBar(StatusBar* bar, CKitConfig* kit);
    void showToolBarPopup(bool checked, const QPointer<QToolButton>& button) const;

    // The address bar widget that a tool bar item stands for, made by a layer
    // above this one; without it the item is left out.
    static void setAddressBarFactory(std::function<QWidget*()> factory);
    // Installs the builder of every kit's menus, tool bars and status bar.
    static void install();

private:
    const ActionTree* topLevelMenu(const QByteArray& name) const;
    const ActionTree* topLevelToolBar(const QByteArray& name) const;

    CKitConfig* kit_;
};

// The name without mnemonic, trailing "..." and surrounding blanks.
QByteArray normalizeMenuName(QByteArray name);
