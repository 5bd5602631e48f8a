/*
 * Checks what a Document keeps per line: markers, change states, the count and cap of appended
 * lines, the tail region and the scrollbar marks. Most tests start from documentOfLines, whose
 * text ends in a line end, so the document has one more, empty line than asked for. Appended lines
 * are counted in two steps: the text is inserted first, and countAppendedLines is then told how
 * many lines came, which is also when the cap deletes from the top. The tail region is set by a
 * number of lines and decides whether an edit moves the point restyling starts from.
 */
#include "RecordingWatcher.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/document/UndoGroupGuard.h"

#include <QVariantList>

#include <gtest/gtest.h>

namespace test_LinesTests {

namespace {

std::shared_ptr<Document> documentOfLines(int lines)
{
    auto document = std::make_shared<Document>();
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "line " + std::to_string(i) + "\n";
    document->insertString(0, text);
    document->deleteUndoHistory();
    return document;
}

} // namespace

TEST(DocumentMarkers, HandlesFollowTheirLinesAndJoins)
{
    auto document = documentOfLines(10);
    RecordingWatcher watcher(document);
    // The same marker added twice to one line makes two entries with handles of their own.
    const int32_t first = document->addMarker(5, 3);
    const int32_t second = document->addMarker(5, 3);
    EXPECT_NE(first, second);
    // The mask has one bit per marker number: marker 3 is 1 << 3 = 8.
    EXPECT_EQ(document->markerNext(0, 8), 5);
    EXPECT_GE(document->addMarker(10, 1), 0); // line 10 is the empty last line
    EXPECT_EQ(document->addMarker(11, 1), -1);
    EXPECT_EQ(document->addMarker(-1, 1), -1);
    EXPECT_FALSE(document->addMarkerSet(4, 0));
    EXPECT_TRUE(document->deleteMarker(5, 3));
    EXPECT_EQ(document->markerMask(5), 8u);
    // Joining lines 4 and 5 keeps the markers and their handles on line 4.
    const int64_t endOfLine4 = document->lineEnd(4);
    document->deleteChars(endOfLine4, 1);
    EXPECT_EQ(document->markerMask(4), 8u);
    // Which of the two entries the deletion took is left open: the handle that still finds a line
    // is the one checked.
    const int64_t handleLine = document->lineFromMarkerHandle(first) >= 0 ? document->lineFromMarkerHandle(first)
                                                                         : document->lineFromMarkerHandle(second);
    EXPECT_EQ(handleLine, 4);
    EXPECT_EQ(document->deleteMarkerHandle(987654), -1);
    const QStringList calls = watcher.takeCalls();
    EXPECT_EQ(calls.filter("event 1023").size(), 3);
    EXPECT_EQ(calls.filter("event 1024").size(), 1);
}

TEST(DocumentLines, QueriesAtTheEdges)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "  \tx\r\n \t \nlast");
    EXPECT_EQ(document->lineCount(), 3);
    EXPECT_EQ(document->firstNonBlankOfLine(0), 3);
    EXPECT_EQ(document->firstNonBlankOfLine(1), document->lineEnd(1));
    EXPECT_TRUE(document->isLineEnd(document->length()));
    // The end lies before the whole "\r\n", at 4 and not 5.
    EXPECT_EQ(document->lineEnd(0), 4);
    EXPECT_EQ(document->lineText(0), QByteArray("  \tx"));
    auto empty = std::make_shared<Document>();
    empty->insertString(0, "a\n");
    EXPECT_EQ(empty->firstNonBlankOfLine(1), empty->length());
}

TEST(DocumentLineStates, SaveMarksFollowEditsAndSaves)
{
    auto document = documentOfLines(5);
    // Gives a starting point without changed lines. nextChangedLine returns lineCount when it
    // finds none.
    document->markLinesSaved(document->lineCount());
    EXPECT_EQ(document->nextChangedLine(0), document->lineCount());
    document->insertString(document->positionFromLine(3) + 1, "x");
    EXPECT_EQ(document->lineState(3) & 3, 2); // unsaved change
    EXPECT_EQ(document->nextChangedLine(0), 3);
    document->setSavePoint();
    EXPECT_EQ(document->lineState(3) & 3, 3); // saved change
    bool bit0 = false;
    bool bit1 = false;
    // Returns the first changed line of the range and hands out the two low bits of its state: 3
    // sets both.
    EXPECT_EQ(document->changedLineInRange(0, 4, &bit0, &bit1), 3);
    EXPECT_TRUE(bit0);
    EXPECT_TRUE(bit1);
    document->setUndoCollection(false);
    document->insertString(document->positionFromLine(1), "y");
    // An edit made while undo collection is off leaves bit 0 alone, unlike the 2 of an ordinary
    // unsaved edit.
    EXPECT_EQ(document->lineState(1) & 3, 1);
}

TEST(DocumentLineLimit, CapHoldsAlsoWhenReadOnlyAndAcrossSeparators)
{
    auto document = std::make_shared<Document>();
    document->setLineLimit(1000);
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += std::to_string(i) + "\n";
    document->insertString(0, text);
    document->countAppendedLines(1000, true);
    // Exactly at the limit, so nothing is deleted yet.
    EXPECT_EQ(document->countedLines(), 1000);
    document->setReadOnly(true);
    // Ten more lines arrive at the end of a read-only scrollback.
    document->setReadOnly(false);
    std::string more;
    for (int i = 1000; i < 1010; ++i)
        more += std::to_string(i) + "\n";
    document->insertString(document->length(), more);
    document->setReadOnly(true);
    document->countAppendedLines(10, true);
    EXPECT_EQ(document->countedLines(), 1000);
    EXPECT_EQ(document->lineText(0), QByteArray("10"));
    EXPECT_LE(document->lineCount() - 1, 1000);
    EXPECT_TRUE(document->isReadOnly());
    // Reconnect separators: two line ends each time, everything but the last line counted.
    for (int reconnect = 0; reconnect < 3; ++reconnect) {
        document->setReadOnly(false);
        document->insertString(document->length(), "\n\n");
        document->setReadOnly(true);
        // The first time round this is 1003 - 1000 - 1 = 2: the empty last line isn't counted, and
        // the cap then removes two lines from the top.
        document->countAppendedLines(std::max<int64_t>(0, document->lineCount() - document->countedLines() - 1), false);
        EXPECT_LE(document->lineCount() - 1, 1000);
        EXPECT_EQ(document->countedLines(), 1000);
    }
    // A limit of 0 never deletes.
    document->setLineLimit(0);
    document->countAppendedLines(5000, false);
    // The count is a plain sum of what callers report, 1000 + 5000, even though the text holds far
    // fewer lines.
    EXPECT_EQ(document->countedLines(), 6000);
}

TEST(DocumentLineLimit, TrimAndTrailingNewline)
{
    auto document = documentOfLines(20);
    document->setTailLines(4);
    // 21 lines with the empty last one, less 4.
    EXPECT_EQ(document->tailFirstLine(), 17);
    const int64_t tail = document->tailStart();
    document->countAppendedLines(5, true);
    const int64_t trimmed = document->positionFromLine(5);
    // Deletes the 5 counted lines from the top, 35 bytes here, and resets the count. The start of
    // the tail must move back by the same amount.
    document->trimCountedLines();
    EXPECT_TRUE(document->isReadOnly());
    EXPECT_EQ(document->countedLines(), 0);
    EXPECT_EQ(document->tailStart(), tail - trimmed);
    EXPECT_EQ(document->lineText(0), QByteArray("line 5"));
    // The trim left the document read-only.
    document->setReadOnly(false);
    document->countAppendedLines(1, true);
    const int64_t end = document->length();
    EXPECT_EQ(document->removeTrailingNewline(end), end - 1);
    EXPECT_EQ(document->countedLines(), 0);
    EXPECT_EQ(document->removeTrailingNewline(end - 1), end - 1);
    document->setTailLines(0);
    // No tail region: its start lies beyond any position.
    EXPECT_EQ(document->tailStart(), INT64_MAX);
}

TEST(DocumentScrollbarMarks, RecordsAreNamedSortedAndUnique)
{
    auto document = documentOfLines(49);
    RecordingWatcher watcher(document);
    // Of these values just 3 and 7 remain: the second 3 is dropped, as are the number past the 50
    // lines, the text and the negative one.
    document->setScrollbarMarks("find", "match", QVariantList{7, 3, 3, 100000, "x", -2});
    ASSERT_EQ(document->scrollbarMarkRecords().size(), 1);
    QDataStream stream(document->scrollbarMarkRecords().front());
    QByteArray name;
    QByteArray kind;
    QByteArray lines;
    // The record is read in the order it was written. The name keeps its case while the kind comes
    // back in capitals.
    stream >> name >> kind >> lines;
    EXPECT_EQ(name, QByteArray("find"));
    EXPECT_EQ(kind, QByteArray("MATCH"));
    // Raw differences: 3 then 4.
    EXPECT_EQ(lines, QByteArray("\x07\x09", 2));
    // An empty list removes the record instead of keeping one without lines.
    document->setScrollbarMarks("find", "match", QVariantList{});
    EXPECT_TRUE(document->scrollbarMarkRecords().isEmpty());
    document->removeScrollbarMarks("absent", false);
    document->removeScrollbarMarks("absent", true);
    // Four calls but three events: a removal under an unknown name isn't reported in each case.
    EXPECT_EQ(watcher.takeCalls(), (QStringList{"event 1040", "event 1040", "event 1041"}));
}

TEST(DocumentLineLimit, ChangesInsideTheTailRegionDoNotRestartStyling)
{
    auto document = documentOfLines(99); // 100 lines with the empty last one
    // Brings the restart point to the end of the text, so that a later edit shows by pulling it
    // back.
    document->prepareBackgroundPasses(document->lexerTask());
    EXPECT_EQ(document->restyleFrom(), document->length());
    document->setTailLines(24);
    // 100 lines less 24.
    EXPECT_EQ(document->tailFirstLine(), 76);
    EXPECT_EQ(document->tailState(), 0);
    // The first change after the region was set is handled in full.
    const int64_t at90 = document->positionFromLine(90);
    document->insertString(at90, "x");
    EXPECT_EQ(document->tailState(), 1);
    EXPECT_EQ(document->restyleFrom(), at90);
    document->prepareBackgroundPasses(document->lexerTask());
    // Kept as a value because the next insertion makes the text longer: the point must stay at
    // this number, not follow the length.
    const int64_t settled = document->restyleFrom();
    EXPECT_EQ(settled, document->length());
    // Once in force, changes at or after its start leave the restart point alone.
    document->insertString(document->positionFromLine(91), "y");
    EXPECT_EQ(document->restyleFrom(), settled);
    const int64_t at10 = document->positionFromLine(10);
    document->insertString(at10, "z");
    EXPECT_EQ(document->restyleFrom(), at10);
}

} // namespace test_LinesTests
