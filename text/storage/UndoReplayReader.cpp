/*
 * Reads the change entries of a decoded action one by one and turns the action into its opposite.
 * The constructor reverses the streams, so undo meets the last entry first, and redo, whose
 * streams an undo has already reversed, the first. The caller hands over each text it is about to
 * remove, and finish makes it the deleted text. It must read each position, length and text of an
 * entry exactly once, even for a length of 0, or the streams fall out of step.
 */
#include "text/storage/UndoReplayReader.h"

#include "text/storage/CSuperBufferBase.h"
#include "text/storage/PackedInteger.h"
#include "text/storage/UndoAction.h"

#include <vector>

uint64_t UndoReplayReader::Cursor::next()
{
    // Reading past the end gives the last value again.
    if (repeats == 0 && offset < bytes.size()) {
        // A group is a value, optionally followed by a zero byte and a repeat count: value 3,
        // zero, count 5 yields 3 five times.
        value = readPackedInteger(bytes, offset);
        repeats = 1;
        if (offset < bytes.size() && bytes.at(static_cast<int>(offset)) == 0) {
            ++offset;
            repeats = readPackedInteger(bytes, offset);
        }
    }
    if (repeats > 0)
        --repeats;
    return value;
}

// Groups move as a whole, since a value must stay ahead of its repeat count; reversing twice gives
// the first stream back.
QByteArray UndoReplayReader::reversed(const QByteArray& stream)
{
    std::vector<std::pair<int64_t, int64_t>> items;
    for (int64_t offset = 0; offset < stream.size();) {
        const int64_t size = packedGroupSize(stream, offset);
        items.emplace_back(offset, size);
        offset += size;
    }
    QByteArray result;
    result.reserve(stream.size());
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        result.append(stream.constData() + it->first, static_cast<int>(it->second));
    return result;
}

UndoReplayReader::UndoReplayReader(CSuperBufferBase& storage, UndoAction& action, bool redo)
    : storage_(storage), action_(action), redo_(redo)
{
    PackedDeltaWriter* streams[] = {&action.positions, &action.insertedLengths, &action.deletedLengths,
                                    &action.textOffsets, &action.lineRecordEntries, &action.lines, &action.lineCounts};
    Cursor* cursors[] = {&positions_, &insertedLengths_, &deletedLengths_, &textOffsets_,
                         &lineEntries_, &lines_, &lineCounts_};
    for (size_t i = 0; i < 7; ++i) {
        // The pending value must be in the bytes before they are turned round; the previous value
        // is put back because backward reads start from it.
        streams[i]->flush();
        const int64_t previous = streams[i]->previous();
        streams[i]->setBytes(reversed(streams[i]->bytes()));
        streams[i]->setPrevious(previous);
        cursors[i]->bytes = streams[i]->bytes();
    }
    positions_.running = redo ? 0 : action.positions.previous();
    textOffsets_.running = action.textOffsets.previous();
    lineEntries_.running = action.lineRecordEntries.previous();
    lines_.running = action.lines.previous();
    readNextLineEntry();
}

bool UndoReplayReader::nextEntry()
{
    if (handedOut_ >= action_.changeCount)
        return false;
    current_ = action_.changeCount - handedOut_;
    ++handedOut_;
    return true;
}

int64_t UndoReplayReader::readPosition()
{
    const int64_t difference = unfoldSigned(positions_.next());
    // For positions 10 and 25 the differences are 10 and 15: redo adds them up from 0, undo starts
    // at 25 and subtracts 15 to reach 10.
    if (redo_)
        return positions_.running += difference;
    const int64_t position = positions_.running;
    positions_.running -= difference;
    return position;
}

int64_t UndoReplayReader::readInsertedLength()
{
    return static_cast<int64_t>(insertedLengths_.next());
}

int64_t UndoReplayReader::readDeletedLength()
{
    return static_cast<int64_t>(deletedLengths_.next());
}

const char* UndoReplayReader::readText()
{
    const int64_t difference = static_cast<int64_t>(textOffsets_.next());
    const char* text = action_.deletedText.constData() + textOffsets_.running;
    textOffsets_.running -= difference;
    return text;
}

void UndoReplayReader::readNextLineEntry()
{
    if (lineEntries_.atEnd()) {
        // Entries count from 1, so -1 matches none.
        nextLineEntry_ = -1;
        return;
    }
    const int64_t difference = static_cast<int64_t>(lineEntries_.next());
    nextLineEntry_ = lineEntries_.running;
    lineEntries_.running -= difference;
}

int64_t UndoReplayReader::lineCount()
{
    // A match uses up the record, so the caller must ask once per entry and then read that many
    // lines.
    if (current_ != nextLineEntry_)
        return 0;
    const int64_t count = static_cast<int64_t>(lineCounts_.next());
    readNextLineEntry();
    return count;
}

int64_t UndoReplayReader::readLine()
{
    const int64_t difference = unfoldSigned(lines_.next());
    const int64_t line = lines_.running;
    lines_.running -= difference;
    return line;
}

bool UndoReplayReader::collectRemovedText(int64_t position, int64_t length)
{
    int64_t offset = collectedOffsets_.previous();
    if (length > 0) {
        const bool same = length == lastCollectedLength_ &&
                          storage_.matchesText(collected_.constData() + offset, position, position + length);
        if (!same) {
            offset = collected_.size();
            collected_.resize(static_cast<int>(offset + length));
            if (!storage_.readCharRange(collected_.data() + offset, position, length))
                return false;
            lastCollectedLength_ = length;
        }
    }
    // Appended for a length of 0 too, so that there is one offset per entry.
    collectedOffsets_.append(offset);
    return true;
}

void UndoReplayReader::finish()
{
    collectedOffsets_.flush();
    // An entry that put in 3 bytes for 1 now puts in 1 for 3; its position holds for both
    // directions.
    action_.insertedLengths.swap(action_.deletedLengths);
    action_.deletedText.swap(collected_);
    action_.textOffsets.swap(collectedOffsets_);
}
