#include "kit/MainWindow.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/Tool.h"
#include "app/Tools.h"
#include "app/VariableExpander.h"
#include "kit/ActionEngine.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/QueuedWork.h"
#include "text/widgets/TextView.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace {

void rememberOldText(QAction* action, const QString& text)
{
    if (!action->property("oldText").isValid())
        action->setProperty("oldText", text);
}

QObject* dynamicTarget(const QAction* action)
{
    return qvariant_cast<QObject*>(action->property("dynamic"));
}

QMenu* outermostMenu(QMenu* menu)
{
    QMenu* top = menu;
    for (QWidget* w = menu->parentWidget(); w; w = w->parentWidget()) {
        auto* parentMenu = qobject_cast<QMenu*>(w);
        if (!parentMenu)
            break;
        top = parentMenu;
    }
    return top;
}


} // namespace

void MainWindow::refreshWidgetActions(QWidget* widget)
{
    if (!widget || !widget->isVisible() || !actionEngine_)
        return;
    for (QAction* action : widget->findChildren<QAction*>())
        actionEngine_->updateActionState(action);
}

void MainWindow::refreshKitActionStates(KitWindow* kit)
{
    for (KitGroup* group : kit->groupList()) {
        if (!group->isVisible())
            continue;
        kit->setContextGroup(group);
        refreshWidgetActions(group);
        kit->setContextGroup(nullptr);
    }
    // Queued work may end the kit (and this window) while it runs.
    QPointer<KitWindow> guard(kit);
    runQueuedWorkWithoutInput();
    if (!guard)
        return;
    for (KitPane* pane : kit->panes()) {
        if (!pane->isVisible())
            continue;
        kit->setContextPane(pane);
        refreshWidgetActions(pane);
        kit->setContextPane(nullptr);
    }
    runQueuedWorkWithoutInput();
}

void MainWindow::refreshPopupActions(QWidget* popup)
{
    KitWindow* kit = findKitWindow(popup);
    if (!kit || !actionEngine_)
        return;
    auto refresh = [this, popup] {
        for (QAction* action : popup->findChildren<QAction*>())
            actionEngine_->updateActionState(action);
        for (QToolButton* button : popup->findChildren<QToolButton*>()) {
            if (QAction* action = button->defaultAction())
                actionEngine_->updateActionState(action);
        }
    };
    if (KitGroup* group = findKitGroup(popup)) {
        for (QToolButton* button : popup->findChildren<QToolButton*>())
            button->installEventFilter(group);
        kit->setContextGroup(group);
        refresh();
        kit->setContextGroup(nullptr);
    } else if (KitPane* pane = findKitPane(popup)) {
        for (QToolButton* button : popup->findChildren<QToolButton*>())
            button->installEventFilter(pane);
        kit->setContextPane(pane);
        refresh();
        kit->setContextPane(nullptr);
    }
}

void MainWindow::onMenuAboutToShow()
{
    auto* menu = qobject_cast<QMenu*>(sender());
    if (!menu)
        return;
    KitWindow* kit = activeKit();
    const Tovik::KeyModes modes = menuKeyModes(kit);
    const VariableExpander expander(this);
    auto decorate = [&](QAction* action, const QString& pattern) {
        const QString text = action->text();
        const QString expanded = expander.expand(text);
        if (expanded != text) {
            rememberOldText(action, text);
            action->setText(expanded);
        }
        const QString keys = actionEngine_ && !pattern.isEmpty() ? actionEngine_->keyPatternDisplayText(pattern) : QString();
        if (!keys.isEmpty()) {
            rememberOldText(action, action->text());
            action->setText(QStringLiteral("%1\t%2").arg(action->text(), keys));
        }
    };
    for (QAction* action : menu->actions()) {
        if (isDynamicAction(action)) {
            if (!actionEngine_)
                continue;
            const QByteArray list = actionEngine_->actionName(action);
            QString scheme;
            KitView* view = kit ? kit->currentView() : nullptr;
            auto* text = view ? qobject_cast<TextView*>(view->widget()) : nullptr;
            const QList<QAction*> entries = actionEngine_->createDynamicActions(action);
            for (QAction* entry : entries) {
                if (auto* widgetAction = qobject_cast<QWidgetAction*>(entry)) {
                    connect(widgetAction, &QAction::triggered, outermostMenu(menu), &QMenu::close);
                    continue;
                }
                QString pattern;
                if (list == "Tool.ExternalToolList")
                    pattern = toolKeyPattern(entry, QString());
                else if (list == "Tool.SchemeToolList" && text)
                    pattern = toolKeyPattern(entry, text->scheme());
                decorate(entry, pattern);
            }
            menu->insertActions(action, entries);
        } else {
            decorate(action, actionEngine_ ? actionEngine_->keysForAction(action, modes) : QString());
            if (actionEngine_)
                actionEngine_->updateActionState(action);
        }
    }
}

Tovik::KeyModes MainWindow::menuKeyModes(KitWindow* kit) const
{
    if (!kit)
        return Tovik::WidgetMode;
    // An open menu holds the keyboard (a submenu takes it from its parent, the
    // menu bar from the view): the keys shown are those of the text view that
    // had it before; any other widget gets the window's modes.
    TextView* text = lastFocus_ && kit->isAncestorOf(lastFocus_) ? findTextView(lastFocus_) : nullptr;
    return text ? Tovik::KeyModes(text->keyMode()) : kit->keyModes(false);
}

void MainWindow::onMenuAboutToHide()
{
    auto* menu = qobject_cast<QMenu*>(sender());
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (dynamicTarget(action))
            action->deleteLater();
        const QVariant oldText = action->property("oldText");
        if (oldText.isValid())
            action->setText(oldText.toString());
    }
}

QString MainWindow::shortcutTextOf(QAction* action, Tovik::KeyModes modes) const
{
    if (!actionEngine_ || !action)
        return QString();
    const QString pattern = actionEngine_->keysForAction(action, modes);
    return pattern.isEmpty() ? QString() : actionEngine_->keyPatternDisplayText(pattern);
}

QString MainWindow::toolKeyPattern(QAction* action, const QString& scheme) const
{
    CGlobalConfig* config = globalConfig();
    if (!actionEngine_ || !config || !config->tools())
        return QString();
    const QString name = withoutMnemonic(action->text());
    for (const std::shared_ptr<Tool>& tool : config->tools()->list()) {
        if (withoutMnemonic(tool->name()) == name && tool->stringValue("scheme") == scheme)
            return actionEngine_->encodeKeySequence(tool->shortcutKeys());
    }
    return QString();
}

bool MainWindow::isDynamicAction(const QAction* action)
{
    const QVariant dynamic = action->property("dynamic");
    return dynamic.isValid() && dynamic.type() == QVariant::Bool && dynamic.toBool();
}

bool MainWindow::isActionOfKit(const QString& kit, const QByteArray& actionName, const QAction* action)
{
    const QStringList kits = action ? action->property("kits").toStringList() : QStringList();
    if (!kits.isEmpty())
        return kits.contains(kit);
    const int dot = actionName.indexOf('.');
    const QString prefix = QString::fromUtf8(dot < 0 ? actionName : actionName.left(dot));
    static const QStringList kitNames = {"Browser", "Commander", "Editor", "Terminal"};
    return kitNames.contains(prefix) ? prefix == kit : true;
}

void MainWindow::refreshActionIcons()
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    if (!theme)
        return;
    for (QAction* action : findChildren<QAction*>()) {
        QString name = action->property("iconFile").toString();
        if (name.isEmpty()) {
            if (QObject* target = dynamicTarget(action))
                name = target->property("iconFile").toString();
        }
        if (!name.isEmpty())
            action->setIcon(theme->icon(name));
    }
}
