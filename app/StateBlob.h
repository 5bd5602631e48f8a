#pragma once

#include <QByteArray>
#include <QDataStream>

#include <cstdint>

// State blobs: data-stream records introduced by a 32-bit tag whose low byte is
// the format version. The stream version is pinned, so files written by one
// build read the same in every other.
namespace StateBlob {

constexpr uint32_t historyTag = 0xB9E7E601;
constexpr uint32_t windowTag = 0xB9E7E622;
constexpr uint32_t tagFamilyMask = 0xB9E7E600;
// The last version whose window records carry no focus-mode flag.
constexpr uint32_t lastTagWithoutFocusMode = 0xB9E7E621;

constexpr QDataStream::Version streamVersion = QDataStream::Qt_5_12;

inline bool isWindowFamilyTag(uint32_t tag)
{
    return (tag & tagFamilyMask) == tagFamilyMask;
}

inline void prepare(QDataStream& stream)
{
    stream.setVersion(streamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
}

// A count read from a blob that cannot be right: negative, or more elements than
// the bytes left could hold when each takes at least minimumElementSize bytes.
inline bool isImplausibleCount(int32_t count, const QDataStream& stream, int minimumElementSize)
{
    if (count < 0 || stream.status() != QDataStream::Ok)
        return true;
    const QIODevice* device = stream.device();
    const qint64 left = device ? device->bytesAvailable() : 0;
    return int64_t(count) * minimumElementSize > left;
}

} // namespace StateBlob
