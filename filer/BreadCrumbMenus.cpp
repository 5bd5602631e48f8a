// The crumb menus of BreadCrumb: neighbouring folders and files (editor
// kit) or stored sessions (terminal kit).
#include "filer/BreadCrumb.h"

#include "app/ApplicationTheme.h"
#include "filer/BreadButton.h"
#include "filer/BreadEdit.h"
#include "filer/BreadMenu.h"
#include "session/CTerminalConfig.h"
#include "session/SessionList.h"
#include "transfer/FileSystemItem.h"
#include "transfer/LocalVolumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// A null crumb gives an empty type, which matches none of the kinds that fillFolderMenu tells
// apart, so its menu stays empty.
QString crumbTypeOf(QObject* crumb)
{
    return crumb ? crumb->property("type").toString() : QString();
}

// Declared ahead because the two call each other: a submenu lists its folder when it opens, and
// that listing adds further submenus.
void listCrumbFolder(QMenu* menu, const QString& path, QDir::Filters filter, QObject* lineFilter,
                     const QString& emptyText);

// Adds a folder without reading it. The listing runs when the submenu is about to show, so a deep
// tree is read one level at a time, as far as the user goes down.
void addCrumbFolderSubmenu(QMenu* menu, const QIcon& icon, const QString& title, const QString& path,
                           QObject* lineFilter)
{
    QMenu* sub = menu->addMenu(icon, title);
    sub->menuAction()->setData(path);
    sub->installEventFilter(lineFilter);
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, path, lineFilter] {
        listCrumbFolder(sub, path, QDir::AllEntries | QDir::NoDotAndDotDot, lineFilter, crumbMenuText("Empty"));
    });
}

// A menu is no place for a whole big folder: past this many entries it
// says that more are left out (the address line completes any name).
constexpr size_t kCrumbMenuLimit = 500;
// How long a listing may hold the menu back before it opens with a
// placeholder and fills when the listing comes (a slow or hung mount).
constexpr int kCrumbListingWaitMs = 60;

struct CrumbEntry {
    QFileInfo info; // stat already taken by the listing thread
    QString name;
    QString target;
    bool folder = false;
};

// What the listing thread and the menu share. Both hold it through a shared_ptr, so it outlives
// whichever of them ends first: a menu may be gone before a slow folder has been read.
struct CrumbListing {
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<CrumbEntry> entries; // guarded by mutex until done
    bool more = false;
    bool done = false;
};

// Folders first, then by name, case ignored: the order of every folder menu.
bool crumbEntryBefore(const CrumbEntry& a, const CrumbEntry& b)
{
    if (a.folder != b.folder)
        return a.folder;
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
}

// Takes the names (and whether each is a folder) of the whole folder, which
// the listing gives without a status call per entry, and only then the
// first entries in menu order: the entries shown are the folder's first,
// not whichever the disk handed out first.
void runCrumbListing(const std::shared_ptr<CrumbListing>& job, const QString& path, QDir::Filters filter)
{
    std::vector<CrumbEntry> found;
    QDirIterator it(path, filter);
    while (it.hasNext()) {
        it.next();
        CrumbEntry entry;
        entry.name = it.fileName();
        entry.folder = it.fileInfo().isDir();
        found.push_back(std::move(entry));
    }
    const bool more = found.size() > kCrumbMenuLimit;
    if (more) {
        // Of 1200 entries this moves the 500 that come first in menu order to the front, in no
        // order among themselves. The rest is dropped, and the sort below has only those 500 to
        // arrange.
        std::nth_element(found.begin(), found.begin() + kCrumbMenuLimit, found.end(), crumbEntryBefore);
        found.resize(kCrumbMenuLimit);
    }
    std::sort(found.begin(), found.end(), crumbEntryBefore);
    const QDir folder(path);
    for (CrumbEntry& entry : found) {
        // Done for the kept entries alone and still on the listing thread, because resolving a
        // link may touch a slow disk. A link that leads nowhere has no canonical path, so its
        // target is empty.
        entry.info = QFileInfo(folder, entry.name);
        entry.target = entry.info.canonicalFilePath();
        // The result is dropped on purpose: the call leaves the answer in the cache of info, which
        // the GUI thread reads later.
        entry.info.isSymLink();
    }
    // The lock covers just the handover, not the reading of the disk, so the GUI thread is not
    // held up by a slow folder when it checks done.
    std::lock_guard<std::mutex> lock(job->mutex);
    job->entries = std::move(found);
    job->more = more;
    job->done = true;
    job->finished.notify_all();
}

// Names come from the disk or the session store: "&" would turn into a
// shortcut mark, and control characters are named as the file list names them.
QString crumbMenuTitle(const QString& name)
{
    return FileSystemItem::visibleText(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A very long name would make the menu as wide as the screen.
QString crumbEntryTitle(const QMenu* menu, const QString& name)
{
    // The name is shortened before crumbMenuTitle doubles each "&"; the other way round the cut
    // could fall inside a pair and leave a shortcut mark.
    const QFontMetrics metrics(menu->font());
    const QString shown = FileSystemItem::visibleText(name);
    return crumbMenuTitle(metrics.elidedText(shown, Qt::ElideMiddle, metrics.averageCharWidth() * 60));
}

// Reads the job without its lock, so it may be called only after done was seen true under the
// lock; the listing thread does not touch the entries after that.
void fillCrumbMenu(QMenu* menu, CrumbListing& job, QObject* lineFilter, const QString& emptyText)
{
    for (const CrumbEntry& entry : job.entries) {
        const QIcon icon = crumbIconProvider().icon(entry.info);
        const QString title = crumbEntryTitle(menu, entry.name);
        if (entry.folder) {
            addCrumbFolderSubmenu(menu, icon, title, entry.target, lineFilter);
        } else {
            QAction* action = menu->addAction(icon, title);
            action->setData(entry.target);
        }
    }
    if (job.more)
        menu->addAction(crumbMenuText("More entries not listed"))->setEnabled(false);
    if (menu->isEmpty() && !emptyText.isEmpty())
        menu->addAction(emptyText);
}

// Lists only into an empty menu, so a submenu fills itself once. The
// folder is read on a thread of its own: the menu waits a moment for it and
// otherwise opens with a placeholder that the entries replace.
void listCrumbFolder(QMenu* menu, const QString& path, QDir::Filters filter, QObject* lineFilter,
                     const QString& emptyText)
{
    if (!menu->isEmpty())
        return;
    auto job = std::make_shared<CrumbListing>();
    // Detached, as nobody could wait for a mount that hangs. The thread works on its own copies of
    // the path and filter and keeps the job alive by its shared_ptr.
    std::thread([job, path, filter] { runCrumbListing(job, path, filter); }).detach();
    {
        std::unique_lock<std::mutex> lock(job->mutex);
        // The condition is tested before the first wait as well, so a listing that finished before
        // this point is not missed. After 60 ms without a result the call returns false and the
        // placeholder follows.
        if (job->finished.wait_for(lock, std::chrono::milliseconds(kCrumbListingWaitMs), [&job] { return job->done; })) {
            lock.unlock();
            fillCrumbMenu(menu, *job, lineFilter, emptyText);
            return;
        }
    }
    QAction* waiting = menu->addAction(crumbMenuText("Listing..."));
    waiting->setEnabled(false);
    // The timer is a child of the menu, so the polling ends with it. The thread may then still
    // finish its listing, and the job is freed with its last holder.
    auto* poll = new QTimer(menu);
    poll->setInterval(30);
    QObject::connect(poll, &QTimer::timeout, menu, [menu, job, waiting, poll, lineFilter, emptyText] {
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            if (!job->done)
                return;
        }
        poll->stop();
        // Deleted later, not here, because this code is running from the timer's own signal.
        poll->deleteLater();
        // The callback captures by reference and uses locals of this lambda, so it counts on being
        // run before refill returns.
        BreadMenu::refill(menu, [&] {
            menu->removeAction(waiting);
            waiting->deleteLater();
            fillCrumbMenu(menu, *job, lineFilter, emptyText);
        });
    });
    poll->start();
}

void addCrumbDriveEntries(QMenu* menu, QObject* lineFilter)
{
    for (const QStorageInfo& volume : LocalVolumes::mounted()) {
        addCrumbFolderSubmenu(menu, crumbIconProvider().icon(QFileInfo(volume.rootPath())),
                              crumbMenuTitle(LocalVolumes::title(volume)),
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

// Sessions in a group come before those without one, groups by name, and labels within a group,
// all without regard to case. Together with the stable sort below, sessions that compare equal
// keep the order of the store.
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
    const SessionList* list = store ? store->userSessions() : nullptr;
    if (!list)
        return sessions;
    for (int i = 0; i < list->size(); ++i) {
        sessions.push_back({list->text(i, "session.icon"), list->label(i), list->text(i, "session.group"),
                            list->text(i, "session.protocol"), list->text(i, "session.uuid")});
    }
    std::stable_sort(sessions.begin(), sessions.end(), crumbSessionLessThan);
    return sessions;
}

// Finds or creates the chain of submenus for a group and returns the innermost. With group
// "Work>EU>Web" and prefix "Work>" the parts are "EU" and "Web", so "Work" itself gets no level.
// The prefix is cut off by its length alone, so the group has to start with it.
QMenu* crumbGroupSubmenu(QMenu* menu, const QString& group, const QString& prefix)
{
    const QStringList parts = group.mid(prefix.size()).split(QLatin1Char('>'), Qt::SkipEmptyParts);
    QMenu* current = menu;
    for (const QString& rawPart : parts) {
        const QString part = crumbMenuTitle(rawPart.trimmed());
        QMenu* next = nullptr;
        for (QAction* action : current->actions()) {
            // Compares finished titles, since part went through crumbMenuTitle too; a raw "R&D"
            // would not match its submenu "R&&D" and a second one would appear.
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

    // Flat lists the sessions of the very same group directly in the menu, GroupPrefix those below
    // the parent group, and Protocol those of one protocol. All takes everything and is also the
    // choice for a top-level group, whose neighbours are the other top-level groups.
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
            // Keeps the parent with its ">": "Work>EU" gives "Work>", so the menu offers the
            // neighbours of "EU". "Work" alone has no ">" left after the chop and gives an empty
            // prefix.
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
        QAction* action = into->addAction(icon, crumbMenuTitle(session.label));
        action->setData(session.uuid);
    }
}

} // namespace

// Fills a new menu but does not show it; showMenu does that. An arrow lists the folders inside the
// address, a text crumb the entries beside it, and the chevron the hidden crumbs, the desktop and
// the volumes.
BreadMenu* BreadCrumb::fillFolderMenu(QObject* crumb, const QString& address)
{
    BreadMenu* menu = createMenu(crumb);
    const QString type = crumbTypeOf(crumb);
    if (type == QLatin1String("ArrowButton")) {
        listCrumbFolder(menu, address, QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot, edit_,
                        crumbMenuText("No Dirs"));
    } else if (type == QLatin1String("TextButton")) {
        if (isCrumbRoot(address)) {
            addCrumbDriveEntries(menu, edit_);
        } else {
            // A crumb's address ends with the separator after it. Without the chop the parent of
            // "/usr/lib/" would come out as "/usr/lib", not "/usr", and the menu would show the
            // crumb's content instead of its neighbours.
            QString path = QDir::fromNativeSeparators(address);
            while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
                path.chop(1);
            listCrumbFolder(menu, QFileInfo(path).path(), QDir::AllEntries | QDir::NoDotAndDotDot, edit_,
                            crumbMenuText("No Files"));
        }
        if (menu->isEmpty())
            menu->addAction(crumbMenuText("No Files"));
    } else if (type == QLatin1String("ChevronButton")) {
        static const QRegularExpression trailing(QStringLiteral("[/\\\\]$"));
        bool added = false;
        // The hidden crumbs arrive nearest first, so the menu climbs towards the root.
        for (const QString& path : crumbPaths()) {
            const QFileInfo info(path);
            QString title = path;
            if (isCrumbRoot(path))
                title = info.absoluteFilePath().remove(trailing);
            else if (info.isDir())
                title = QDir(path).dirName();
            else if (info.isFile())
                title = info.fileName();
            if (title.isEmpty())
                title = QDir::toNativeSeparators(path); // the root has no name of its own
            addCrumbFolderSubmenu(menu, crumbIconProvider().icon(info), crumbMenuTitle(title), path, edit_);
            added = true;
        }
        if (added)
            menu->addSeparator();
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        addCrumbFolderSubmenu(menu, crumbIconProvider().icon(QFileIconProvider::Desktop),
                              crumbMenuTitle(QStandardPaths::displayName(QStandardPaths::DesktopLocation)), desktop,
                              edit_);
        menu->addSeparator();
        addCrumbDriveEntries(menu, edit_);
    }
    return menu;
}

BreadMenu* BreadCrumb::fillSessionMenu(QObject* crumb, const QString& address)
{
    BreadMenu* menu = createMenu(crumb);
    // An empty address matches no protocol, so the chevron offers all sessions whatever the line
    // shows.
    addCrumbSessionEntries(menu, crumbTypeOf(crumb) == QLatin1String("ChevronButton") ? QString() : address);
    if (menu->isEmpty())
        menu->addAction(crumbMenuText("No Sessions"));
    return menu;
}
