#include "kit/KitTabSettings.h"

#include "app/CGlobalConfig.h"
#include "app/Tovik.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QMetaEnum>

namespace {

QVariant setting(const QByteArray& key, const QVariant& defaultValue)
{
    CGlobalConfig* config = globalConfig();
    return config ? config->value(key, defaultValue) : defaultValue;
}

template <class Enum>
int enumSetting(const QByteArray& key, const char* defaultKey)
{
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    bool ok = false;
    const int value = meta.keyToValue(setting(key, defaultKey).toString().toLatin1().constData(), &ok);
    return ok ? value : 2;
}

} // namespace

QTabBar::SelectionBehavior KitTabSettings::selectionBehaviorOnRemove()
{
    return QTabBar::SelectionBehavior(
        enumSetting<Tovik::TabSelectionBehavior>("tabbar.selectionBehaviorOnRemove", "SelectPreviousTab"));
}

Qt::TextElideMode KitTabSettings::textElideMode()
{
    return Qt::TextElideMode(enumSetting<Tovik::TextElideMode>("tabbar.textElideMode", "ElideMiddle"));
}

double KitTabSettings::hoverToSelect()
{
    return setting("tabbar.hoverToSelect", 0).toDouble();
}

QString KitTabSettings::showSequenceNumbers()
{
    return setting("tabbar.showSequenceNumbers", QStringLiteral("FirstNine")).toString();
}

void KitTabSettings::applySequenceNumbers(TabGroup* group, const QString& mode)
{
    TabBar* bar = group->tabBar();
    if (bar->showSequenceNumbers() != mode)
        bar->setShowSequenceNumbers(mode);
}
