#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <climits>

class QDataStream;

// One named history of a kit: recently closed views, find and replace texts,
// searched folders. Url entries are kept most recent first.
class HistoryList {
public:
    // Adds the entry at the front, dropping an older entry of the same url; a
    // full list drops its oldest entries to make room.
    void add(const QString& url, QVariantMap entry);
    void removeUrl(const QString& url);
    void clear() { items_.clear(); }

    const QList<QVariantMap>& items() const { return items_; }
    int count() const { return items_.size(); }
    int limit() const { return limit_; }
    void setLimit(int limit) { limit_ = limit < 0 ? INT_MAX : limit; }

    QVariant data() const { return data_; }
    void setData(const QVariant& data) { data_ = data; }

    void write(QDataStream& stream) const;
    // False when the stream ran short, held impossible counts, or held values
    // nested deeper or of other types than a history keeps.
    bool read(QDataStream& stream);

private:
    static void rejectNesting(const QDataStream& stream);

    QVariant data_;
    QList<QVariantMap> items_;
    int limit_ = INT_MAX;
};
