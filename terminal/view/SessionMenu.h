#pragma once

#include <QIcon>
#include <QStringList>

#include <functional>

class CTerminalConfig;
class QAction;
class QMenu;

// The stored sessions as a menu of group submenus ("All Sessions" of the
// terminal window's and the shell pane's "+" menus). Each menu is filled
// when it is about to show, so that a profile of some hundred thousand
// sessions opens the menu at once and only the groups the user opens cost
// their sessions' entries. Session labels and group names are the user's
// text: an "&" in them stays an "&". GUI thread only; the store must outlive
// the menu.
class SessionMenu {
public:
    enum Nesting {
        NestedGroups, // "a>b" is the submenu b of the submenu a; a group's sessions come before its subgroups
        FlatGroups    // each group is one submenu named by its whole path
    };
    // Called for each session entry made, before it is added: connect it.
    using Prepare = std::function<void(QAction* action)>;

    // Fills the menu with the submenus of the groups, then the ungrouped sessions.
    static void fill(QMenu* menu, CTerminalConfig* store, Nesting nesting, const QIcon& folderIcon, Prepare prepare);

private:
    static void fillLevel(QMenu* menu, CTerminalConfig* store, Nesting nesting, const QIcon& folderIcon,
                          const Prepare& prepare, const QStringList& path);
    static void fillWhenShown(QMenu* menu, std::function<void()> filling);
};
