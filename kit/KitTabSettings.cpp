/*
 * Reads the tab settings from the global configuration at each call, keeping no copy, and converts
 * stored key names to Qt's enumeration values.
 */
#include "kit/KitTabSettings.h"

#include "app/CGlobalConfig.h"
#include "app/Tovik.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QMetaEnum>

namespace {

template <class Enum>
int enumSetting(const QByteArray& key)
{
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    bool ok = false;
    const int value = meta.keyToValue(CGlobalConfig::setting(key).toString().toLatin1().constData(), &ok);
    // An unknown text makes keyToValue answer -1, which is in neither Qt enumeration; 2 is
    // SelectPreviousTab or ElideMiddle.
    return ok ? value : 2;
}

} // namespace

QTabBar::SelectionBehavior KitTabSettings::selectionBehaviorOnRemove()
{
    // The number is carried over unchanged, so Tovik's enumeration has to number its keys as Qt's
    // does.
    return QTabBar::SelectionBehavior(
        enumSetting<Tovik::TabSelectionBehavior>("tabbar.selectionBehaviorOnRemove"));
}

Qt::TextElideMode KitTabSettings::textElideMode()
{
    return Qt::TextElideMode(enumSetting<Tovik::TextElideMode>("tabbar.textElideMode"));
}

double KitTabSettings::hoverToSelect()
{
    return CGlobalConfig::setting("tabbar.hoverToSelect").toDouble();
}

QString KitTabSettings::showSequenceNumbers()
{
    return CGlobalConfig::setting("tabbar.showSequenceNumbers").toString();
}

void KitTabSettings::applySequenceNumbers(TabGroup* group, const QString& mode)
{
    TabBar* bar = group->tabBar();
    if (bar->showSequenceNumbers() != mode)
        bar->setShowSequenceNumbers(mode);
}
