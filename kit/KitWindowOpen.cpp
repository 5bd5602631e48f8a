#include "kit/KitWindow.h"

#include "app/CKitConfig.h"
#include "app/ScriptPause.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "session/CTerminalConfig.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDir>
#include <QSet>

KitView* KitWindow::openView(QString url, bool active, const QString& index, KitGroup* group)
{
    if (reuseOpenViews_) {
        if (KitView* shown = findView(name(), url)) {
            if (active) {
                if (KitGroup* holder = shown->kitGroup())
                    holder->setCurrentView(shown);
            }
            return shown;
        }
    }
    if (!acceptUrl(url))
        return nullptr;
    KitGroup* target = group ? group : activeGroup();
    KitView* current = target ? target->currentView(false) : nullptr;
    // A blank tab takes only what its own view class opens: a result url needs
    // a result view, and a result view loads no file.
    const bool fits = current && !isInternalUrl(url) && !current->isResultView();
    // An untitled editor tab with typed text is no blank tab: its text would be lost.
    const bool empty =
        current && current->url().isEmpty() && (kind() != KitKind::Editor || current->isBlank());
    if (fits && empty && !url.isEmpty()) {
        current->load(url);
        if (active)
            current->activate();
        return current;
    }
    return newView(url, active, index, group);
}

QVariant KitWindow::open(const QString& url, bool active, const QString& index, KitGroup* group)
{
    const ScriptPause waitedFor;
    return kitViewToVariant(openView(url, active, index, group));
}

void KitWindow::open(const QStringList& urls, KitGroup* group)
{
    const ScriptPause waitedFor;
    if (urls.isEmpty())
        return;
    if (!group)
        group = activeGroup();
    if (!group)
        return;
    const int current = group->currentIndex();
    QStringList wanted;
    // A url of blanks alone names nothing a person meant; any other is taken
    // as it is, blanks at its ends too, which a file's name may have.
    for (const QString& url : urls) {
        if (!url.trimmed().isEmpty())
            wanted.append(QDir::toNativeSeparators(url));
    }
    if (wanted.isEmpty())
        return;
    group->hide();
    KitView* first = openView(wanted.first(), false, QString::number(current + 1), group);
    if (wanted.size() > 1) {
        QSet<QString> shown;
        for (KitView* view : findViews(name(), false))
            shown.insert(view->url());
        int position = current + 2;
        for (int i = 1; i < wanted.size(); ++i) {
            // A file already open through another path is not opened twice.
            if (shown.contains(wanted[i]) || (kind() == KitKind::Editor && findView(name(), wanted[i])))
                continue;
            if (newView(wanted[i], false, QString::number(position), group))
                ++position;
        }
    }
    group->show();
    if (first && first->kitGroup() == group) {
        // The tabs added while the group was hidden are laid out before the first becomes current.
        group->tabGroup()->tabBar()->adjustSize();
        group->tabGroup()->setCurrentIndex(group->indexOfView(first));
        group->setFocus(Qt::ActiveWindowFocusReason);
        if (KitView* view = group->currentView(true))
            view->widget()->setFocus(Qt::ActiveWindowFocusReason);
    }
}

QVariant KitWindow::reopen(const QString& url, bool active)
{
    const ScriptPause waitedFor;
    CKitConfig* config = kitConfig();
    if (!config)
        return QVariant();
    HistoryList& recent = config->history("recent");
    if (recent.count() == 0)
        return QVariant();
    QVariantMap item;
    if (!url.isEmpty()) {
        const QByteArray key = url.toUtf8();
        for (const QVariantMap& candidate : recent.items()) {
            if (candidate.value(QStringLiteral("url")).toByteArray() == key) {
                item = candidate;
                break;
            }
        }
        if (item.isEmpty())
            return QVariant();
    } else {
        item = recent.items().first();
        // The newest entry leaves the list.
        recent.removeUrl(QString::fromUtf8(item.value(QStringLiteral("url")).toByteArray()));
    }
    const QString itemUrl = QString::fromUtf8(item.value(QStringLiteral("url")).toByteArray());
    const QVariant tab = item.value(QStringLiteral("tab"));
    const QString position = QString::number(tab.isValid() ? tab.toInt() : -1);
    KitView* view = openView(itemUrl, active, position, nullptr);
    if (view)
        view->widget()->setProperty("History", item.value(QStringLiteral("data")).toByteArray());
    return kitViewToVariant(view);
}

QStringList KitWindow::openedUrls() const
{
    QStringList urls;
    for (KitView* view : findViews(QString(), false))
        urls.append(view->widget()->windowFilePath());
    return urls;
}

QStringList KitWindow::recentUrls(bool longFormat) const
{
    CKitConfig* config = kitConfig();
    if (auto* terminal = dynamic_cast<CTerminalConfig*>(config))
        return terminal->recentUrls(longFormat);
    return config ? config->recentUrls() : QStringList();
}

void KitWindow::clearRecentUrls()
{
    if (CKitConfig* config = kitConfig())
        config->history("recent").clear();
}
