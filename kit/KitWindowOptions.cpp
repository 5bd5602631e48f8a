/*
 * Reads and stores the options of a kit window, and applies tab row options when they change.
 * Reading and writing go through a key scoped by the kit's name. A change comes in through
 * onOptionChanged, which looks the key up in a fixed table and calls the handler found there; each
 * handler walks the view group rows that exist at that moment.
 */
#include "kit/KitWindow.h"

#include "app/CGlobalConfig.h"
#include "app/KitOptionKey.h"
#include "app/SuperApplication.h"
#include "kit/KitTabSettings.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QHash>

namespace {

using OptionHandler = void (*)(KitWindow* window, const QVariant& value);

// The tab rows of the window's view groups; dock tab rows are left alone.
QList<TabGroup*> viewTabRows(KitWindow* window)
{
    QList<TabGroup*> rows;
    for (TabGroup* row : window->findChildren<TabGroup*>()) {
        if (row->objectName() == QLatin1String("ViewGroup"))
            rows.append(row);
    }
    return rows;
}

void applyHoverToSelect(KitWindow* window, const QVariant& value)
{
    for (TabGroup* row : viewTabRows(window))
        row->setHoverToSelect(value.toDouble());
}

void applySelectionBehavior(KitWindow* window, const QVariant&)
{
    // The changed value is not used: KitTabSettings supplies the behaviour, read once so that each
    // row gets the same one.
    const QTabBar::SelectionBehavior behavior = KitTabSettings::selectionBehaviorOnRemove();
    for (TabGroup* row : viewTabRows(window))
        row->tabBar()->setSelectionBehaviorOnRemove(behavior);
}

void applySequenceNumbers(KitWindow* window, const QVariant& value)
{
    for (TabGroup* row : viewTabRows(window))
        KitTabSettings::applySequenceNumbers(row, value.toString());
}

void applyElideMode(KitWindow* window, const QVariant&)
{
    const Qt::TextElideMode mode = KitTabSettings::textElideMode();
    for (TabGroup* row : viewTabRows(window))
        row->setElideMode(mode);
}

const QHash<QByteArray, OptionHandler>& optionHandlers()
{
    // Built once, on first use; a function-local static is safe to share.
    static const QHash<QByteArray, OptionHandler> handlers{
        {"tabbar.hoverToSelect", applyHoverToSelect},
        {"tabbar.selectionBehaviorOnRemove", applySelectionBehavior},
        {"tabbar.showSequenceNumbers", applySequenceNumbers},
        {"tabbar.textElideMode", applyElideMode},
    };
    return handlers;
}

} // namespace

QVariant KitWindow::option(const QByteArray& key, const QVariant& defaultValue) const
{
    // An invalid QVariant stands for an option that is not set. A stored false, 0 or empty text is
    // valid and comes back as it is, not as the default.
    const QVariant value = CGlobalConfig::setting(scopeKitOptionKey(name(), QString::fromUtf8(key)));
    return value.isValid() ? value : defaultValue;
}

bool KitWindow::setOption(const QByteArray& key, const QVariant& value)
{
    SuperApplication* app = superApp();
    return app && app->setOption(scopeKitOptionKey(name(), QString::fromUtf8(key)), value);
}

void KitWindow::onOptionChanged(const QByteArray& key, const QVariant& value)
{
    if (!value.isValid())
        return;
    QByteArray name = key;
    const QByteArray prefix = this->name().toLower().toUtf8() + '.';
    if (name.startsWith(prefix))
        name = "kit." + name.mid(prefix.size());
    // A key with no entry gives a null function pointer, so options that concern other code pass
    // through here without effect.
    if (const OptionHandler handler = optionHandlers().value(name))
        handler(this, value);
}
