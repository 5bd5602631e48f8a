/*
 * Reads a saved window layout into plain fields and returns false at the first part that does not
 * hold up. readDocks and readCentre take one block each, while readOlderForm runs the same readers
 * over a single stream, so the order of the reads is the format. Lists are appended to and a
 * failed read leaves earlier parts filled in, so each attempt needs a fresh record.
 */
#include "kit/KitLayoutRecord.h"

#include "app/StateBlob.h"

#include <QBuffer>
#include <QDataStream>
#include <QSet>

#include <algorithm>

namespace {

bool ok(const QDataStream& in)
{
    return in.status() == QDataStream::Ok;
}

bool readSplitterState(QDataStream& in, QByteArray& state)
{
    in >> state;
    return ok(in) && KitLayoutRecord::isPlausibleSplitterState(state);
}

} // namespace

bool KitLayoutRecord::isPlausibleSplitterState(const QByteArray& state)
{
    if (state.isEmpty())
        return true;
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_5_0);
    qint32 marker = 0;
    qint32 version = 0;
    quint32 count = 0;
    in >> marker >> version >> count;
    if (in.status() != QDataStream::Ok)
        return false;
    // Another marker or a later version: the splitter itself refuses it.
    if (marker != 0xff || version > 1)
        return true;
    // Each size takes four bytes, so a count of 3 needs 12 more bytes. The product is formed in 64
    // bits because a large count would wrap round in 32.
    return quint64(count) * 4 <= quint64(in.device()->bytesAvailable());
}

bool KitLayoutRecord::readAreas(QDataStream& in)
{
    for (Area& area : areas) {
        qint32 count = 0;
        in >> count;
        // A dock takes at least the length of its state.
        if (StateBlob::isImplausibleCount(count, in, 4))
            return false;
        for (qint32 i = 0; i < count; ++i) {
            QByteArray dock;
            in >> dock;
            if (!ok(in))
                return false;
            area.docks.append(dock);
        }
        if (!readSplitterState(in, area.splitterState))
            return false;
    }
    return true;
}

bool KitLayoutRecord::readCentreFields(QDataStream& in)
{
    qint8 placement = 1;
    in >> placement;
    bottomAreaSpansWidth = placement;
    return ok(in) && readSplitterState(in, rootState) && readSplitterState(in, middleState) &&
           readSplitterState(in, columnState);
}

// Ids are handed out in reading order, the next number to each nested child. If record 0 has two
// of them, handedOut rises from 1 to 3, and later records may use ids 1 and 2.
bool KitLayoutRecord::readSplitterRecords(QDataStream& in)
{
    int32_t handedOut = 1; // the centre splitter's id 0
    QSet<int32_t> described;
    int groups = 0;
    qint64 views = 0;
    // The body runs before the end is tested, so a stream without a single record fails.
    do {
        SplitterRecord record;
        qint32 count = 0;
        in >> record.id >> count;
        if (!ok(in) || !readSplitterState(in, record.state) || record.id < 0 || record.id >= handedOut || described.contains(record.id))
            return false;
        // A child takes at least its kind byte.
        if (StateBlob::isImplausibleCount(count, in, 1))
            return false;
        described.insert(record.id);
        for (qint32 i = 0; i < count; ++i) {
            Child child;
            in >> child.kind;
            if (!ok(in))
                return false;
            if (child.kind == 2) {
                in >> child.groupState;
                ++groups;
                views += viewCountOf(child.groupState);
            } else {
                // Each kind other than 2 counts as a nested splitter, whose content follows in a
                // record of its own.
                ++handedOut;
            }
            // handedOut includes the centre splitter, hence the one extra. Testing after each
            // child stops an oversized record early.
            if (!ok(in) || groups > maxGroups || handedOut > maxSplitters + 1 || views > maxViews)
                return false;
            record.children.append(child);
        }
        splitters.append(record);
    } while (!in.atEnd());
    return true;
}

qint64 KitLayoutRecord::viewCountOf(const QByteArray& groupState)
{
    if (groupState.isEmpty())
        return 0;
    QDataStream in(groupState);
    StateBlob::prepare(in);
    qint32 current = 0;
    qint32 count = 0;
    in >> current >> count;
    // A negative count becomes 0, so that it cannot lower the running total and hide views from
    // the limit.
    return ok(in) ? std::max<qint64>(count, 0) : 0;
}

bool KitLayoutRecord::readDocks(const QByteArray& block)
{
    QDataStream in(block);
    StateBlob::prepare(in);
    return readAreas(in);
}

bool KitLayoutRecord::readCentre(const QByteArray& block, bool withSplitters)
{
    QDataStream in(block);
    StateBlob::prepare(in);
    if (!readCentreFields(in))
        return false;
    return !withSplitters || readSplitterRecords(in);
}

bool KitLayoutRecord::readOlderForm(const QByteArray& data)
{
    QDataStream in(data);
    StateBlob::prepare(in);
    return readAreas(in) && readCentreFields(in) && readSplitterRecords(in);
}
