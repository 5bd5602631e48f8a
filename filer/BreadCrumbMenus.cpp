// The crumb menus of BreadCrumb: neighbouring folders and files (editor
// kit) or stored sessions (terminal kit).
#include "filer/BreadCrumb.h"

#include "app/ApplicationTheme.h"
#include "filer/BreadButton.h"
#include "filer/BreadEdit.h"
#include "filer/BreadMenu.h"
#include "filer/LocalVolumes.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"
#include "session/SessionNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>

#include <json/value.h>

#include <algorithm>

namespace {

QString crumbMenuText(const char* text)
{
    return QCoreApplication::translate("BreadCrumb", text);
}

QFileIconProvider& crumbIconProvider()
{
    static QFileIconProvider provider;
    return provider;
}

QString crumbTypeOf(QObject* crumb)
{
    return crumb ? crumb->property("type").toString() : QString();
}

void listCrumbFolder(QMenu* menu, const QString& path, QDir::Filters filter, QObject* lineFilter);

void addCrumbFolderSubmenu(QMenu* menu, const QIcon& icon, const QString& title, const QString& path,
                           QObject* lineFilter)
{
    QMenu* sub = menu->addMenu(icon, title);
    sub->menuAction()->setData(path);
    sub->installEventFilter(lineFilter);
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, path, lineFilter] {
        listCrumbFolder(sub, path, QDir::AllEntries | QDir::NoDotAndDotDot, lineFilter);
        if (sub->isEmpty())
            sub->addAction(crumbMenuText("Empty"));
    });
}

// Lists only into an empty menu, so a submenu fills itself once.
void listCrumbFolder(QMenu* menu, const QString& path, QDir::Filters filter, QObject* lineFilter)
{
    if (!menu->isEmpty())
        return;
    const QFileInfoList entries =
        QDir(path).entryInfoList(filter, QDir::Name | QDir::DirsFirst | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QIcon icon = crumbIconProvider().icon(entry);
        const QString target = entry.canonicalFilePath();
        if (entry.isDir()) {
            addCrumbFolderSubmenu(menu, icon, entry.fileName(), target, lineFilter);
        } else {
            QAction* action = menu->addAction(icon, entry.fileName());
            action->setData(target);
        }
    }
}

void addCrumbDriveEntries(QMenu* menu, QObject* lineFilter)
{
    for (const QStorageInfo& volume : LocalVolumes::mounted()) {
        addCrumbFolderSubmenu(menu, crumbIconProvider().icon(QFileInfo(volume.rootPath())), LocalVolumes::title(volume),
                              volume.rootPath(), lineFilter);
    }
}

bool isCrumbRoot(const QString& address)
{
    const QFileInfo info(address);
    return info.isRoot() || QDir(address).isRoot();
}

struct CrumbSession {
    QString icon;
    QString label;
    QString group;
    QString protocol;
    QString uuid;
};

bool crumbSessionLessThan(const CrumbSession& a, const CrumbSession& b)
{
    const bool aGrouped = !a.group.isEmpty();
    const bool bGrouped = !b.group.isEmpty();
    if (aGrouped != bGrouped)
        return aGrouped;
    if (aGrouped) {
        const int byGroup = a.group.compare(b.group, Qt::CaseInsensitive);
        if (byGroup != 0)
            return byGroup < 0;
    }
    return a.label.compare(b.label, Qt::CaseInsensitive) < 0;
}

std::vector<CrumbSession> readCrumbSessions()
{
    std::vector<CrumbSession> sessions;
    CTerminalConfig* store = CTerminalConfig::instance();
    const Json::Value* list = store ? store->userSessions() : nullptr;
    if (!list || !list->isArray())
        return sessions;
    for (const Json::Value& session : *list) {
        sessions.push_back({SessionFields::text(session, "session.icon"), readSessionLabel(session),
                            SessionFields::text(session, "session.group"),
                            SessionFields::text(session, "session.protocol"),
                            SessionFields::text(session, "session.uuid")});
    }
    std::stable_sort(sessions.begin(), sessions.end(), crumbSessionLessThan);
    return sessions;
}

QMenu* crumbGroupSubmenu(QMenu* menu, const QString& group, const QString& prefix)
{
    const QStringList parts = group.mid(prefix.size()).split(QLatin1Char('>'), Qt::SkipEmptyParts);
    QMenu* current = menu;
    for (const QString& rawPart : parts) {
        const QString part = rawPart.trimmed();
        QMenu* next = nullptr;
        for (QAction* action : current->actions()) {
            if (action->menu() && action->menu()->title() == part) {
                next = action->menu();
                break;
            }
        }
        if (!next)
            next = current->addMenu(current->style()->standardIcon(QStyle::SP_DirIcon), part);
        current = next;
    }
    return current;
}

void addCrumbSessionEntries(QMenu* menu, const QString& prefix)
{
    static const QRegularExpression shape(
        QStringLiteral("(?<protocol>\\w+)://(?:(?<group>[^/]++)/)?(?<label>.*)?"));
    const QRegularExpressionMatch match = shape.match(prefix);
    const QString protocol = match.captured(QStringLiteral("protocol"));
    QString group = match.captured(QStringLiteral("group"));
    QString label = match.captured(QStringLiteral("label"));
    if (group.isEmpty() && label.endsWith(QLatin1Char('>')))
        std::swap(group, label);

    enum { All, Flat, GroupPrefix, Protocol } selection = All;
    QString groupPrefix;
    if (protocol.isEmpty()) {
        selection = All;
    } else if (!label.isEmpty()) {
        selection = Flat;
    } else if (!group.isEmpty()) {
        if (group.contains(QLatin1Char('>'))) {
            QString trimmed = group;
            if (trimmed.endsWith(QLatin1Char('>')))
                trimmed.chop(1);
            groupPrefix = trimmed.left(trimmed.lastIndexOf(QLatin1Char('>')) + 1);
        }
        selection = groupPrefix.isEmpty() ? All : GroupPrefix;
    } else {
        selection = Protocol;
    }

    for (const CrumbSession& session : readCrumbSessions()) {
        bool take = true;
        if (selection == Flat)
            take = session.group.compare(group, Qt::CaseInsensitive) == 0;
        else if (selection == GroupPrefix)
            take = session.group.startsWith(groupPrefix, Qt::CaseInsensitive);
        else if (selection == Protocol)
            take = session.protocol.compare(protocol, Qt::CaseInsensitive) == 0;
        if (!take)
            continue;
        const QIcon icon =
            session.icon.isEmpty() ? QIcon() : ApplicationTheme::instance()->icon(session.icon);
        QMenu* into = menu;
        if (selection != Flat && !session.group.isEmpty())
            into = crumbGroupSubmenu(menu, session.group, selection == GroupPrefix ? groupPrefix : QString());
        QAction* action = into->addAction(icon, session.label);
        action->setData(session.uuid);
    }
}

} // namespace

BreadMenu* BreadCrumb::fillFolderMenu(QObject* crumb, const QString& address)
{
    BreadMenu* menu = createMenu(crumb);
    const QString type = crumbTypeOf(crumb);
    if (type == QLatin1String("ArrowButton")) {
        listCrumbFolder(menu, address, QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot, edit_);
        if (menu->isEmpty())
            menu->addAction(crumbMenuText("No Dirs"));
    } else if (type == QLatin1String("TextButton")) {
        if (isCrumbRoot(address)) {
            addCrumbDriveEntries(menu, edit_);
        } else {
            QString path = QDir::fromNativeSeparators(address);
            while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                path.chop(1);
            listCrumbFolder(menu, QFileInfo(path).path(), QDir::AllEntries | QDir::NoDotAndDotDot, edit_);
        }
        if (menu->isEmpty())
            menu->addAction(crumbMenuText("No Files"));
    } else if (type == QLatin1String("ChevronButton")) {
        static const QRegularExpression trailing(QStringLiteral("[/\\\\]$"));
        bool added = false;
        for (const QString& path : crumbPaths()) {
            const QFileInfo info(path);
            QString title = path;
            if (isCrumbRoot(path))
                title = info.absoluteFilePath().remove(trailing);
            else if (info.isDir())
                title = QDir(path).dirName();
            else if (info.isFile())
                title = info.fileName();
            addCrumbFolderSubmenu(menu, crumbIconProvider().icon(info), title, path, edit_);
            added = true;
        }
        if (added)
            menu->addSeparator();
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        addCrumbFolderSubmenu(menu, crumbIconProvider().icon(QFileIconProvider::Desktop),
                              QStandardPaths::displayName(QStandardPaths::DesktopLocation), desktop, edit_);
        menu->addSeparator();
        addCrumbDriveEntries(menu, edit_);
    }
    return menu;
}

BreadMenu* BreadCrumb::fillSessionMenu(QObject* crumb, const QString& address)
{
    BreadMenu* menu = createMenu(crumb);
    addCrumbSessionEntries(menu, crumbTypeOf(crumb) == QLatin1String("ChevronButton") ? QString() : address);
    if (menu->isEmpty())
        menu->addAction(crumbMenuText("No Sessions"));
    return menu;
}
