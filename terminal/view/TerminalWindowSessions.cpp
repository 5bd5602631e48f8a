// The session menus of the add-tab buttons and the new-session dialog for an
// empty url.
#include "terminal/view/TerminalWindow.h"

#include "app/ApplicationTheme.h"
#include "app/JsonFile.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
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
    auto* action = new QWidgetAction(menu);
    auto* label = new QLabel(text, menu);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    action->setDefaultWidget(label);
    action->setEnabled(false);
    return action;
}

QIcon folderIcon() { return QApplication::style()->standardIcon(QStyle::SP_DirIcon); }

constexpr int recentLimit = 10;

} // namespace

QMenu* TerminalWindow::newTabMenu()
{
    auto* menu = new QMenu(this);
    QAction* create = menu->addAction(ApplicationTheme::instance()->icon(QStringLiteral("tovik::new")), tr("New Session"));
    connect(create, &QAction::triggered, this, [this] { openFromMenu(QString()); });
    addAllSessionsMenu(menu);
    addRecentSessions(menu);
    return menu;
}

void TerminalWindow::openFromMenu(const QString& uuid) { open(uuid, true, QStringLiteral("Last"), nullptr); }

void TerminalWindow::addAllSessionsMenu(QMenu* menu)
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    const QList<QAction*> actions = store ? store->sessionActions() : QList<QAction*>();
    QMenu* all = menu->addMenu(folderIcon(), tr("&All Sessions"));
    bool shellLabel = false;
    for (QAction* action : actions) {
        action->setParent(menu);
        // Session labels are the user's own texts: no mnemonics read into them.
        action->setText(QString(action->text()).replace(QLatin1Char('&'), QStringLiteral("&&")));
        const QString uuid = action->data().toString();
        connect(action, &QAction::triggered, this, [this, uuid] { openFromMenu(uuid); });
        const QString group = action->property("session.group").toString();
        if (group.isEmpty()) {
            all->addAction(action);
            continue;
        }
        addToGroupMenu(all, group, action);
        if (group == QLatin1String("Shell sessions")) {
            if (!shellLabel) {
                menu->addAction(sectionLabel(tr("Shell Sessions"), menu));
                shellLabel = true;
            }
            menu->addAction(action);
        }
    }
}

void TerminalWindow::addToGroupMenu(QMenu* menu, const QString& path, QAction* action)
{
    QMenu* current = menu;
    for (const QString& raw : path.split(QLatin1Char('>'), Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        QMenu* found = nullptr;
        for (QAction* entry : current->actions()) {
            if (entry->menu() && entry->menu()->title() == part) {
                found = entry->menu();
                break;
            }
        }
        if (!found) {
            found = current->addMenu(folderIcon(), part);
        }
        current = found;
    }
    current->addAction(action);
}

void TerminalWindow::addRecentSessions(QMenu* menu)
{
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
        if (text.isEmpty() || data.isEmpty())
            continue;
        auto* action = new QAction(ApplicationTheme::instance()->icon(object.value(QStringLiteral("icon")).toString()),
            QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
        action->setData(data);
        connect(action, &QAction::triggered, this, [this, data] { openFromMenu(data); });
        recent.append(action);
        if (recent.size() == recentLimit)
            break;
    }
    if (recent.isEmpty())
        return;
    std::sort(recent.begin(), recent.end(), [](QAction* a, QAction* b) {
        return a->text().compare(b->text(), Qt::CaseInsensitive) < 0;
    });
    menu->addAction(sectionLabel(tr("Recent Sessions"), menu));
    menu->addActions(recent);
}

bool TerminalWindow::acceptUrl(QString& url)
{
    if (!url.isEmpty())
        return true;
    const QString uuid = TerminalServices::askNewSession(this, tr("New Session"));
    if (!uuid.isEmpty()) {
        url = uuid;
        Q_EMIT userSessionAdded(uuid);
    }
    return !url.isEmpty();
}
