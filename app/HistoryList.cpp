#include "app/HistoryList.h"

#include "app/StateBlob.h"

#include <QDataStream>

void HistoryList::add(const QString& url, QVariantMap entry)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return;
    removeUrl(trimmed);
    if (limit_ <= 0)
        return;
    // A full list keeps the newest entries: the oldest make room.
    while (items_.size() >= limit_)
        items_.removeLast();
    entry.insert("url", trimmed.toUtf8());
    items_.prepend(entry);
}

void HistoryList::removeUrl(const QString& url)
{
    const QByteArray key = url.trimmed().toUtf8();
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&key](const QVariantMap& item) { return item.value("url").toByteArray() == key; }),
                 items_.end());
}

void HistoryList::write(QDataStream& stream) const
{
    stream << data_ << qint32(items_.size());
    for (const QVariantMap& item : items_)
        stream << item;
    stream << qint32(limit_);
}

bool HistoryList::read(QDataStream& stream)
{
    QVariant data;
    qint32 count = 0;
    stream >> data >> count;
    // An item map takes at least its 32-bit size.
    if (StateBlob::isImplausibleCount(count, stream, 4))
        return false;
    QList<QVariantMap> items;
    for (qint32 i = 0; i < count; ++i) {
        QVariantMap item;
        stream >> item;
        if (stream.status() != QDataStream::Ok)
            return false;
        items.append(item);
    }
    qint32 limit = 0;
    stream >> limit;
    if (stream.status() != QDataStream::Ok)
        return false;
    data_ = data;
    items_ = items;
    setLimit(limit);
    return true;
}
