/*
 * Builds a menu of stored sessions one level at a time, as the user opens it. Filling a menu only
 * hooks its aboutToShow signal; when that fires, fillLevel asks the store for the groups and
 * sessions of one path, adds them, and hooks each new submenu in the same way with a longer path.
 * The store is therefore read again at each level, at the moment that level is first shown.
 */
#include "terminal/view/SessionMenu.h"

#include "session/CTerminalConfig.h"

#include <QAction>
#include <QMenu>
#include <QSet>

#include <memory>

namespace {

QString menuText(QString text)
{
    // Qt menus take a single "&" as the mark of a shortcut letter and show a doubled one as a
    // plain "&".
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// A group path as menu levels: the texts between ">", trimmed, empty ones left out.
QStringList levelsOf(const QString& group)
{
    QStringList levels;
    for (const QString& raw : group.split(QLatin1Char('>'), Qt::SkipEmptyParts)) {
        const QString level = raw.trimmed();
        if (!level.isEmpty())
            levels << level;
    }
    return levels;
}

} // namespace

void SessionMenu::fill(QMenu* menu, CTerminalConfig* store, Nesting nesting, const QIcon& folderIcon, Prepare prepare)
{
    if (!store)
        return;
    fillWhenShown(menu, [menu, store, nesting, folderIcon, prepare] {
        fillLevel(menu, store, nesting, folderIcon, prepare, QStringList());
    });
}

void SessionMenu::fillWhenShown(QMenu* menu, std::function<void()> filling)
{
    // The handler needs its own connection to cut it, but that exists only once connect has
    // returned; the shared pointer lets the lambda see it later. Cutting it before filling means a
    // menu is filled once, not again at each showing.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(menu, &QMenu::aboutToShow, menu, [connection, filling] {
        QObject::disconnect(*connection);
        filling();
    });
}

void SessionMenu::fillLevel(QMenu* menu, CTerminalConfig* store, Nesting nesting, const QIcon& folderIcon,
                            const Prepare& prepare, const QStringList& path)
{
    // The store keeps its groups sorted without case; submenus follow that order.
    QSet<QString> own;
    QStringList children;
    QSet<QString> seen;
    // The empty group name selects the sessions that belong to no group, which appear only at the
    // top.
    if (path.isEmpty())
        own.insert(QString());
    for (const QString& group : store->sessionGroups()) {
        if (group.isEmpty())
            continue;
        // Flat groups are all children of the top menu; below it the path has one entry, the whole
        // group name, and there are no further submenus.
        if (nesting == FlatGroups) {
            if (path.isEmpty())
                children << group;
            else if (group == path.first())
                own.insert(group);
            continue;
        }
        const QStringList levels = levelsOf(group);
        // For a group with fewer levels than the path, mid returns a shorter list, so this test
        // drops it too.
        if (levels.mid(0, path.size()) != path)
            continue;
        // At path {a}, the group "a" gives its sessions, and "a>b>c" gives the submenu b even if
        // no group "a>b" is stored. Names that differ only in blanks, such as "a>b" and "a > b",
        // have equal levels and share one submenu.
        if (levels.size() == path.size())
            own.insert(group);
        else if (!seen.contains(levels.at(path.size()))) {
            seen.insert(levels.at(path.size()));
            children << levels.at(path.size());
        }
    }

    QList<QAction*> sessions = store->sessionActions(own);
    for (QAction* action : sessions) {
        // addActions does not take ownership, so the parent is what ties the entries' lifetime to
        // the menu.
        action->setParent(menu);
        action->setText(menuText(action->text()));
        if (prepare)
            prepare(action);
    }
    const auto addSubmenus = [&] {
        for (const QString& child : children) {
            QMenu* sub = menu->addMenu(folderIcon, menuText(child));
            const QStringList childPath = nesting == FlatGroups ? QStringList{child} : path + QStringList{child};
            fillWhenShown(sub, [sub, store, nesting, folderIcon, prepare, childPath] {
                fillLevel(sub, store, nesting, folderIcon, prepare, childPath);
            });
        }
    };
    if (path.isEmpty()) {
        addSubmenus();
        menu->addActions(sessions);
    } else {
        menu->addActions(sessions);
        addSubmenus();
    }
}
