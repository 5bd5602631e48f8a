// The session menus of the add-tab buttons and the new-session dialog for an
// empty url.
#include "terminal/view/TerminalWindow.h"

#include "app/ApplicationTheme.h"
#include "app/JsonFile.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/view/SessionMenu.h"
#include "terminal/view/TerminalServices.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QWidgetAction>

#include <algorithm>

namespace {

// A centred text in a menu that cannot be chosen.
QAction* sectionLabel(const QString& text, QMenu* menu)
{
    // A widget action because the centred text needs a label of its own. The action takes the
    // label over as its default widget and deletes it with itself.
    auto* action = new QWidgetAction(menu);
    auto* label = new QLabel(text, menu);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    action->setDefaultWidget(label);
    action->setEnabled(false);
    return action;
}

QIcon folderIcon() { return QApplication::style()->standardIcon(QStyle::SP_DirIcon); }

// Counts the entries that make it into the menu; skipped ones do not use it up.
constexpr int recentLimit = 10;

} // namespace

// Builds a new menu on every call, so it shows the sessions as the stores hold them at that
// moment. It is a child of the window, which deletes it at the latest.
QMenu* TerminalWindow::newTabMenu()
{
    auto* menu = new QMenu(this);
    QAction* create = menu->addAction(ApplicationTheme::instance()->icon(QStringLiteral("tovik::new")), tr("New Session"));
    // The empty string is the value for which acceptUrl asks for a new session.
    connect(create, &QAction::triggered, this, [this] { openFromMenu(QString()); });
    addAllSessionsMenu(menu);
    addRecentSessions(menu);
    return menu;
}

void TerminalWindow::openFromMenu(const QString& uuid) { open(uuid, true, QStringLiteral("Last"), nullptr); }

void TerminalWindow::addAllSessionsMenu(QMenu* menu)
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    QMenu* all = menu->addMenu(folderIcon(), tr("&All Sessions"));
    const auto prepare = [this](QAction* action) {
        // Copied into the handler, so the choice keeps its uuid whatever later becomes of the
        // action's data.
        const QString uuid = action->data().toString();
        connect(action, &QAction::triggered, this, [this, uuid] { openFromMenu(uuid); });
    };
    SessionMenu::fill(all, store, SessionMenu::NestedGroups, folderIcon(), prepare);
    // The shell sessions stand in the menu itself too.
    const QList<QAction*> shells = store ? store->sessionActions({QStringLiteral("Shell sessions")}) : QList<QAction*>();
    // Also taken when there is no store. Leaving before the heading keeps it from standing over
    // nothing.
    if (shells.isEmpty())
        return;
    menu->addAction(sectionLabel(tr("Shell Sessions"), menu));
    for (QAction* action : shells) {
        // The menu's deletion now takes the action along.
        action->setParent(menu);
        // Session labels are the user's own texts: no mnemonics read into them.
        action->setText(QString(action->text()).replace(QLatin1Char('&'), QStringLiteral("&&")));
        prepare(action);
        menu->addAction(action);
    }
}

void TerminalWindow::addRecentSessions(QMenu* menu)
{
    // Null when the kit's config is of another type as well as when there is none; the menu then
    // simply has no recent part.
    auto* store = dynamic_cast<CTerminalConfig*>(kitConfig());
    if (!store)
        return;
    QList<QAction*> recent;
    for (const QString& entry : store->recentUrls(false)) {
        const QJsonDocument document = QJsonDocument::fromJson(entry.toUtf8());
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        const QString text = object.value(QStringLiteral("text")).toString();
        const QString data = object.value(QStringLiteral("data")).toString();
        // A missing value, or one that is not a string, also reads as empty here, so an entry
        // without a name or a target is dropped.
        if (text.isEmpty() || data.isEmpty())
            continue;
        auto* action = new QAction(ApplicationTheme::instance()->icon(object.value(QStringLiteral("icon")).toString()),
            QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
        action->setData(data);
        connect(action, &QAction::triggered, this, [this, data] { openFromMenu(data); });
        recent.append(action);
        // The cut comes before the sort, so the store's order decides which entries stay: of 14
        // usable ones the last 4 are left out, even if their names would sort first.
        if (recent.size() == recentLimit)
            break;
    }
    if (recent.isEmpty())
        return;
    // Compares without regard to case, so "alpha" stands before "Beta".
    std::sort(recent.begin(), recent.end(), [](QAction* a, QAction* b) {
        return a->text().compare(b->text(), Qt::CaseInsensitive) < 0;
    });
    menu->addAction(sectionLabel(tr("Recent Sessions"), menu));
    menu->addActions(recent);
}

// The url goes in and out: a given one passes untouched, an empty one is replaced by the uuid of
// the session made in the dialog. False means the dialog gave none, and the url is still empty.
bool TerminalWindow::acceptUrl(QString& url)
{
    if (!url.isEmpty())
        return true;
    const QString uuid = TerminalServices::askNewSession(this, tr("New Session"));
    if (!uuid.isEmpty()) {
        url = uuid;
        // Only for a session made here, and after the url is set.
        Q_EMIT userSessionAdded(uuid);
    }
    return !url.isEmpty();
}
