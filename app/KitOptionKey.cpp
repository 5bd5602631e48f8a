/*
 * Turns generic option keys into the keys of one kit, leaving shared text keys alone.
 */
#include "app/KitOptionKey.h"

#include <QSet>

bool isGlobalTextKey(const QString& key)
{
    static const QSet<QString> globalKeys = {
        "text.caretPeriod", "text.caretWidth",   "text.charSpaceFactor", "text.fontFamily1",
        "text.fontFamily2", "text.fontFamily3",  "text.fontFamily4",     "text.fontSize",
        "text.fontWeight",  "text.lineSpaceFactor", "text.preferThemeFonts", "text.zoomFactor",
    };
    return globalKeys.contains(key);
}

QByteArray scopeKitOptionKey(const QString& kitName, const QString& key)
{
    const QString prefix = kitName.toLower();
    QString scoped = key;
    // Replaces only the three letters before the dot, so the dot stays.
    if (scoped.startsWith(QLatin1String("kit.")))
        scoped.replace(0, 3, prefix);
    // Matching is exact: "text.fontSize" stays shared, while "text.fontsize" would get the prefix.
    if (scoped.startsWith(QLatin1String("text.")) && !isGlobalTextKey(scoped))
        scoped.prepend(prefix + '.');
    return scoped.toUtf8();
}
