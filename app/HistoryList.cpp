#include "app/HistoryList.h"

#include "app/DebugLog.h"
#include "app/StateBlob.h"

#include <QDataStream>

namespace {

// Histories hold texts, bytes, numbers and lists or maps of them, a few
// levels deep. A file that nests deeper, or holds any other type, is damaged:
// reading it through the data stream's own recursion could exhaust the stack.
constexpr int kHistoryMaxNesting = 16;

bool readHistoryVariant(QDataStream& stream, QVariant& value, int depth);

bool readHistoryMap(QDataStream& stream, QVariantMap& map, int depth)
{
    qint32 count = 0;
    stream >> count;
    // A map entry takes at least a key's size and a value's type and null flag.
    if (depth > kHistoryMaxNesting || StateBlob::isImplausibleCount(count, stream, 9))
        return false;
    QVariantMap read;
    for (qint32 i = 0; i < count; ++i) {
        QString key;
        QVariant item;
        stream >> key;
        if (stream.status() != QDataStream::Ok || !readHistoryVariant(stream, item, depth + 1))
            return false;
        read.insertMulti(key, item);
    }
    map = read;
    return true;
}

bool readHistoryVariant(QDataStream& stream, QVariant& value, int depth)
{
    quint32 type = 0;
    qint8 isNull = 0;
    stream >> type >> isNull;
    if (stream.status() != QDataStream::Ok || depth > kHistoryMaxNesting)
        return false;
    switch (type) {
    case QMetaType::UnknownType:
        value = QVariant();
        return true;
    case QMetaType::QVariantMap: {
        QVariantMap map;
        if (!readHistoryMap(stream, map, depth + 1))
            return false;
        value = map;
        return true;
    }
    case QMetaType::QVariantList: {
        qint32 count = 0;
        stream >> count;
        if (StateBlob::isImplausibleCount(count, stream, 5))
            return false;
        QVariantList list;
        for (qint32 i = 0; i < count; ++i) {
            QVariant item;
            if (!readHistoryVariant(stream, item, depth + 1))
                return false;
            list.append(item);
        }
        value = list;
        return true;
    }
    case QMetaType::QStringList: {
        qint32 count = 0;
        stream >> count;
        // Counted here: the stream would reserve room for any count first.
        if (StateBlob::isImplausibleCount(count, stream, 4))
            return false;
        QStringList list;
        for (qint32 i = 0; i < count; ++i) {
            QString text;
            stream >> text;
            if (stream.status() != QDataStream::Ok)
                return false;
            list.append(text);
        }
        value = list;
        return true;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl: {
        // Flat types: the stream reads them without recursion.
        QVariant read(static_cast<int>(type), nullptr);
        if (!QMetaType::load(stream, static_cast<int>(type), read.data()) || stream.status() != QDataStream::Ok)
            return false;
        value = read;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

void HistoryList::add(const QString& url, QVariantMap entry)
{
    if (url.isEmpty())
        return;
    removeUrl(url);
    if (limit_ <= 0)
        return;
    // A full list keeps the newest entries: the oldest make room.
    while (items_.size() >= limit_)
        items_.removeLast();
    entry.insert("url", url.toUtf8());
    items_.prepend(entry);
}

void HistoryList::removeUrl(const QString& url)
{
    const QByteArray key = url.toUtf8();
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
    if (!readHistoryVariant(stream, data, 0)) {
        rejectNesting(stream);
        return false;
    }
    stream >> count;
    // An item map takes at least its 32-bit size.
    if (StateBlob::isImplausibleCount(count, stream, 4))
        return false;
    QList<QVariantMap> items;
    for (qint32 i = 0; i < count; ++i) {
        QVariantMap item;
        if (!readHistoryMap(stream, item, 1)) {
            rejectNesting(stream);
            return false;
        }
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

void HistoryList::rejectNesting(const QDataStream& stream)
{
    // A short read is the common damage; the rest is told once in the log.
    if (stream.status() != QDataStream::Ok)
        return;
    writeDebugLog("A reopen history holds values nested too deep or of an unknown type: the file is not read.");
}
