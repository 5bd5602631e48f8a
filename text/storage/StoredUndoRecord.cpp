/*
 * Turns an undo action into one byte string and back. serialize writes five packed numbers, then
 * the part sizes, then the ten parts, and compresses the whole when it is long enough; decode
 * walks the same order, so the two must change together. Bit 0 of the header tells decode whether
 * to decompress first. decode reads everything into locals and touches the action only after the
 * last check.
 */
#include "text/storage/StoredUndoRecord.h"

#include "text/storage/PackedInteger.h"
#include "text/storage/UndoAction.h"
#include "text/storage/ZstdStream.h"

#include <algorithm>
#include <array>
#include <thread>

StoredUndoRecord StoredUndoRecord::serialize(UndoAction& action, const std::atomic<bool>* abandoned)
{
    StoredUndoRecord record;
    record.header = headerOf(action);
    action.flushLineRecords();
    QByteArray& data = record.data;
    appendPackedInteger(action.changeCount, data);
    appendPackedInteger(static_cast<uint64_t>(action.positions.previous()), data);
    appendPackedInteger(static_cast<uint64_t>(action.textOffsets.previous()), data);
    appendPackedInteger(static_cast<uint64_t>(action.lineRecordEntries.previous()), data);
    appendPackedInteger(static_cast<uint64_t>(action.lines.previous()), data);
    for (PackedDeltaWriter* stream : {&action.positions, &action.insertedLengths, &action.deletedLengths,
                                      &action.textOffsets, &action.lineRecordEntries, &action.lines, &action.lineCounts})
        stream->flush();
    const std::array<QByteArray, 10> parts = {
        action.positions.bytes(),      action.insertedLengths.bytes(), action.deletedLengths.bytes(),
        action.textOffsets.bytes(),    action.deletedText,             action.selectionAfter,
        action.selectionBefore,        action.lineRecordEntries.bytes(), action.lines.bytes(),
        action.lineCounts.bytes()};
    // Without line record entries the sizes of parts 8 and 9 are left out, as decode learns from a
    // size 0 for part 7. Both parts must be empty then, or decode would find bytes that no size
    // covers and fail.
    const size_t sizeCount = parts[7].isEmpty() ? 8 : 10;
    for (size_t i = 0; i < sizeCount; ++i)
        appendPackedInteger(static_cast<uint64_t>(parts[i].size()), data);
    int64_t total = data.size();
    for (const QByteArray& part : parts)
        total += part.size();
    if (total > kCompressAbove) {
        ZstdStream stream(ZstdStream::Compress);
        // An action that rewrote megabytes (a sort of every line) would wait
        // on one core for its record longer than for the edit itself.
        if (total >= kCompressOnThreadsFrom) {
            // hardware_concurrency may give 0 when the number is unknown; the clamp makes that 1.
            stream.setWorkers(static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4)));
            stream.expectInput(total);
        }
        constexpr int64_t kSlice = int64_t(1) << 20;
        stream.compress(data);
        for (const QByteArray& part : parts) {
            for (int64_t at = 0; at < part.size(); at += kSlice) {
                // The flag is looked at before each slice, so a part of 2.5 MiB gives three
                // chances to stop. It carries no other data, so relaxed order is enough.
                if (abandoned && abandoned->load(std::memory_order_relaxed))
                    return StoredUndoRecord();
                stream.compress(part.constData() + at, std::min<int64_t>(kSlice, part.size() - at));
            }
        }
        QByteArray compressed = stream.finish();
        // On a compression error record.data still holds the numbers and sizes, and the plain form
        // is built below instead.
        if (!stream.error()) {
            record.data = compressed;
            record.header |= 1;
            return record;
        }
    }
    data.reserve(static_cast<int>(total));
    for (const QByteArray& part : parts)
        data += part;
    return record;
}

uint32_t StoredUndoRecord::headerOf(const UndoAction& action)
{
    // Makes room in bit 0 for the compressed flag: a header of 1 becomes 2, and decode shifts it
    // back.
    return action.header << 1;
}

int64_t StoredUndoRecord::plainSize(const UndoAction& action)
{
    // Leaves out the numbers and sizes, at most 15 packed integers of up to 9 bytes each, 135
    // bytes together.
    int64_t total = static_cast<int64_t>(action.deletedText.size()) + action.selectionAfter.size() +
                    action.selectionBefore.size();
    for (const PackedDeltaWriter* stream : {&action.positions, &action.insertedLengths, &action.deletedLengths,
                                            &action.textOffsets, &action.lineRecordEntries, &action.lines,
                                            &action.lineCounts})
        total += stream->size();
    return total;
}

bool StoredUndoRecord::decode(UndoAction& action)
{
    QByteArray plain = data;
    if (isCompressed() && !ZstdStream::decompressed(data, &plain))
        return false;
    // Every size is checked against the data, so that damaged bytes fail here
    // instead of being read past their end.
    const int64_t size = plain.size();
    int64_t offset = 0;
    auto read = [&](uint64_t& value) {
        if (offset >= size)
            return false;
        const unsigned char first = static_cast<unsigned char>(plain[static_cast<int>(offset)]);
        // The trailing zeros of the first byte tell the length: 0x01 means 1 byte, 0x04 means 3,
        // and 0 means 9, tested apart because __builtin_ctz is undefined for it.
        const int64_t bytes = first == 0 ? 9 : __builtin_ctz(first) + 1;
        if (offset + bytes > size)
            return false;
        value = readPackedInteger(plain, offset);
        return true;
    };
    std::array<uint64_t, 5> preamble{};
    for (uint64_t& value : preamble)
        if (!read(value))
            return false;
    std::array<uint64_t, 10> sizes{};
    for (size_t i = 0; i < 8; ++i)
        if (!read(sizes[i]))
            return false;
    if (sizes[7] != 0 && (!read(sizes[8]) || !read(sizes[9])))
        return false;
    std::array<QByteArray, 10> parts;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Comparing with what is left, instead of adding to offset first, keeps a huge size from
        // overflowing.
        if (sizes[i] > static_cast<uint64_t>(size - offset))
            return false;
        parts[i] = plain.mid(static_cast<int>(offset), static_cast<int>(sizes[i]));
        offset += static_cast<int64_t>(sizes[i]);
    }
    // Leftover bytes mean damage too, and changeCount has only 32 bits.
    if (offset != size || preamble[0] > UINT32_MAX)
        return false;

    if (isCompressed()) {
        // Data and flag change together, or the next decode would try to decompress plain bytes.
        data = plain;
        header &= ~1u;
    }
    action.clear();
    action.header = header >> 1;
    action.changeCount = static_cast<uint32_t>(preamble[0]);
    action.positions.setBytes(parts[0]);
    action.positions.setPrevious(static_cast<int64_t>(preamble[1]));
    action.insertedLengths.setBytes(parts[1]);
    action.deletedLengths.setBytes(parts[2]);
    action.textOffsets.setBytes(parts[3]);
    action.textOffsets.setPrevious(static_cast<int64_t>(preamble[2]));
    action.deletedText = parts[4];
    action.selectionAfter = parts[5];
    action.selectionBefore = parts[6];
    action.lineRecordEntries.setBytes(parts[7]);
    action.lineRecordEntries.setPrevious(static_cast<int64_t>(preamble[3]));
    action.lines.setBytes(parts[8]);
    action.lines.setPrevious(static_cast<int64_t>(preamble[4]));
    action.lineCounts.setBytes(parts[9]);
    return true;
}
