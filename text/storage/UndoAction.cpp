/*
 * Resets an undo action to an empty, unnamed, undated state, and closes the line records of one
 * change entry before the next one starts.
 */
#include "text/storage/UndoAction.h"

UndoAction::UndoAction()
{
    clear();
}

void UndoAction::clear()
{
    header = (kNoName << 2) | (kMinutesUnset << 11);
    changeCount = 0;
    selectionAfter.clear();
    selectionBefore.clear();
    deletedText.clear();
    for (PackedDeltaWriter* stream :
         {&positions, &insertedLengths, &deletedLengths, &textOffsets, &lineRecordEntries, &lines, &lineCounts})
        stream->clear();
    pendingLineEntry = 0;
    pendingLineCount = 0;
    lineDelta = 0;
}

void UndoAction::flushLineRecords()
{
    if (pendingLineCount != 0) {
        // An entry that newly marked no line gets no record.
        lineRecordEntries.append(pendingLineEntry);
        lineCounts.appendDifference(pendingLineCount);
    }
    pendingLineCount = 0;
    lineDelta = 0;
}
