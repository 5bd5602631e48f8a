#include "app/Palette.h"

const QStringList& Palette::reservedTriggers()
{
    // Kept in step with the command palette's help entries.
    static const QStringList triggers{"?", ">", "@", "t"};
    return triggers;
}

QStringList Palette::splitEvents(const QString& text)
{
    QStringList events = text.split(',', Qt::SkipEmptyParts);
    for (QString& event : events)
        event = event.trimmed();
    return events;
}
