/*
 * Narrows the theme's ids to those containing a text, then names one of them, at random or the
 * last. For a group the text is a colour gathered from the ids themselves.
 */
#include "session/SessionIcons.h"

#include <QRandomGenerator>

#include <cstdint>

namespace {

QString iconName(const QString& id)
{
    return QStringLiteral("%1::%2").arg(QStringLiteral("session"), id);
}

QStringList containing(const QStringList& ids, const QString& part)
{
    QStringList kept;
    for (const QString& id : ids) {
        if (id.contains(part, Qt::CaseInsensitive))
            kept.append(id);
    }
    return kept;
}

QString pickAtRandom(const QStringList& ids)
{
    if (ids.isEmpty())
        return QString();
    // bounded excludes its upper end, so the index stays in range once the empty list is gone.
    return iconName(ids.at(int(QRandomGenerator::system()->bounded(quint32(ids.size())))));
}

uint32_t stableHash(const QString& text)
{
    // FNV-1a over the UTF-8 bytes; the cast to uint8_t keeps bytes above 0x7f from being
    // sign-extended.
    uint32_t hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        hash ^= uint8_t(byte);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

namespace SessionIcons {

QString randomIcon(const QStringList& ids, const QString& filter)
{
    return pickAtRandom(containing(ids, filter));
}

QString iconByName(const QStringList& ids, const QString& name)
{
    const QStringList matches = containing(ids, name);
    if (!matches.isEmpty())
        return iconName(matches.last());
    return randomIcon(ids, QStringLiteral("knot"));
}

QString groupIcon(const QStringList& ids, const QString& group)
{
    QStringList colours;
    for (const QString& id : ids) {
        // The colour follows the first dash past the first character: "knot-deep-pink" gives
        // "deep-pink", and an id without such a dash is skipped.
        const int dash = id.indexOf('-', 1);
        if (dash < 1)
            continue;
        const QString colour = id.mid(dash + 1);
        if (!colours.contains(colour))
            colours.append(colour);
    }
    if (colours.isEmpty())
        return QString();
    QString colour;
    // Other groups pick by position: a hash of 7 with 3 colours takes index 1, so the choice also
    // depends on the order of the ids.
    if (group.compare("Quick", Qt::CaseInsensitive) == 0 && colours.contains("deeppink"))
        colour = QStringLiteral("deeppink");
    else
        colour = colours.at(int(stableHash(group) % uint32_t(colours.size())));
    return pickAtRandom(containing(ids, colour));
}

} // namespace SessionIcons
