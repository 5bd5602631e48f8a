/*
 * Stores the window list as a tag, a count and then the fields of each record. Both encode() and
 * decode() set up their stream with StateBlob::prepare() and must keep the same field order.
 */
#include "app/ReopenHistory.h"

#include "app/StateBlob.h"

#include <QBuffer>
#include <QDataStream>

namespace ReopenHistory {

QByteArray encode(const QList<ReopenRecord>& records)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    StateBlob::prepare(stream);
    stream << quint32(StateBlob::windowTag) << qint32(records.size());
    for (const ReopenRecord& record : records)
        stream << record.geometry << record.state << record.focusMode;
    return bytes;
}

bool decode(const QByteArray& bytes, uint32_t* tag, QList<ReopenRecord>* records)
{
    if (bytes.isEmpty())
        return false;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    StateBlob::prepare(stream);

    quint32 fileTag = 0;
    qint32 count = 0;
    stream >> fileTag >> count;
    if (stream.status() != QDataStream::Ok || !StateBlob::isWindowFamilyTag(fileTag))
        return false;
    // Each record holds at least two byte-array lengths.
    if (StateBlob::isImplausibleCount(count, stream, 8))
        return false;
    // Files with older tags carry no flag; reading one there would eat into the next record, so
    // focusMode keeps its default of false.
    const bool withFocusMode = fileTag > StateBlob::lastTagWithoutFocusMode;
    // Collected locally, so the caller's tag and records stay untouched when a later record fails
    // to read.
    QList<ReopenRecord> read;
    for (qint32 i = 0; i < count; ++i) {
        ReopenRecord record;
        stream >> record.geometry >> record.state;
        if (withFocusMode)
            stream >> record.focusMode;
        if (stream.status() != QDataStream::Ok)
            return false;
        read.append(record);
    }
    *tag = fileTag;
    *records = read;
    return true;
}

} // namespace ReopenHistory
