/*
 * Checks the data a Document keeps beside its text: margin texts per line, and decorations,
 * attributes and edit times per range of positions. Each test sets values, reads them back through
 * the document and, where it matters, edits the text to see the values move or vanish. A
 * RecordingWatcher is attached after the initial insertion and its calls are taken between steps,
 * so each comparison covers one step.
 */
#include "RecordingWatcher.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/storage/MarginTexts.h"
#include "text/storage/RunStyles.h"

#include <QDateTime>
#include <QThread>

#include <gtest/gtest.h>

namespace test_LayersTests {

// The style is set before the text and must survive it. The text "two\nlines" counts 9 characters
// and two lines, and lines without a text, or outside the document, answer with null or a length
// of 0.
TEST(DocumentLayers, MarginTextsKeepTheirStyleAndReportEachLine)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "a\nb\nc\n");
    RecordingWatcher watcher(document);
    document->setMarginStyle(1, 7);
    document->setMarginText(1, "two\nlines");
    EXPECT_EQ(document->marginText(1).length, 9);
    EXPECT_STREQ(document->marginText(1).styleKey, "text.default");
    EXPECT_EQ(document->marginTexts()->style(1), 7);
    EXPECT_EQ(document->marginTexts()->lineCount(1), 2);
    EXPECT_EQ(document->marginText(3).text, nullptr);
    EXPECT_EQ(document->marginText(-1).length, 0);
    watcher.takeCalls();
    document->clearMarginTexts();
    EXPECT_EQ(watcher.takeCalls().filter("event 1027").size(), document->lineCount());
    EXPECT_EQ(document->marginText(1).length, 0);
}

TEST(DocumentLayers, DecorationsFollowEditsAndNotifyOnlyWhenAsked)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "0123456789");
    RecordingWatcher watcher(document);
    watcher.recordRangeEvents = true;
    document->removeDefaultDecorations();
    Uint32SkipRunStyles* layer = document->decorationLayer("Find", true);
    // Start 2, length 3 and value 5, so the run covers 2 up to 5. The last argument decides
    // whether watchers hear of it.
    document->decorate(layer, 2, 3, 5, "grep.match", "note", false);
    EXPECT_TRUE(watcher.takeCalls().isEmpty());
    document->decorate(layer, 6, 1, 9, "grep.match", QByteArray(), true);
    EXPECT_EQ(watcher.takeCalls(), QStringList{"range 1007"});
    const int32_t run = document->decorationRunFromPosition("Find", 3);
    EXPECT_EQ(document->decorationRunStart("Find", run), 2);
    EXPECT_EQ(document->decorationRunEnd("Find", run), 5);
    EXPECT_EQ(document->decorationRunValue("Find", run), 5u);
    EXPECT_EQ(document->decorationRunText("Find", run), "note");
    // A run of -1 is accepted and reads as value 0.
    EXPECT_EQ(document->decorationRunValue("Find", -1), 0u);
    document->insertString(0, "xx");
    // Two characters inserted at the start carry the run from 2..5 to 4..7, so position 5 still
    // lies inside it.
    const int32_t moved = document->decorationRunFromPosition("Find", 5);
    EXPECT_EQ(document->decorationRunStart("Find", moved), 4);
}

TEST(DocumentLayers, AttributesAppearWithTheFirstValueAndClearOnReplacement)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "abcdef");
    RecordingWatcher watcher(document);
    watcher.recordRangeEvents = true;
    // Setting 0 where nothing is set changes nothing, so it returns false and doesn't even create
    // the layer.
    EXPECT_FALSE(document->setAttributeRange(0, 3, 0));
    EXPECT_EQ(document->attributes(), nullptr);
    EXPECT_TRUE(document->setAttributeRange(1, 3, 0xABC));
    EXPECT_EQ(watcher.takeCalls(), QStringList{"range 1035"});
    EXPECT_EQ(document->attributeAt(2), 0xABCu);
    // Replacing one character by one moves nothing: position 2 loses its attribute, while 3, set
    // by the same call, keeps its own.
    document->replaceRange(2, 1, "Z", 1);
    EXPECT_EQ(document->attributeAt(2), 0u);
    EXPECT_EQ(document->attributeAt(3), 0xABCu);
}

TEST(DocumentLayers, TimestampsFormatTheLatestStamp)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "hello world");
    EXPECT_EQ(document->localBaseTime(), -1);
    // Without a base time there is nothing to count stamps from, so the text is empty.
    EXPECT_TRUE(document->timestampText(0, 5, 0).isEmpty());
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    document->setLocalBaseTime(now);
    const QString format = "yyyy-MM-dd HH:mm:ss.zzz";
    // Milliseconds are in the format so that the text can be parsed back and compared with the
    // clock.
    document->setTimestampFormat(0, format.toUtf8());
    QThread::msleep(20); // a stamp of the layer's first moment equals no stamp
    const int64_t before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(document->stampEditTime(0, 5));
    const int64_t after = QDateTime::currentMSecsSinceEpoch();
    // Stamps count in steps of 8 ms from the base: the text names a moment at
    // most one step before the stamp was made.
    const int64_t stamped = QDateTime::fromString(document->timestampText(0, 5, 0), format).toMSecsSinceEpoch();
    // One step of 8 ms plus 1 ms for the rounding between the two clocks.
    EXPECT_GE(stamped, before - 9);
    EXPECT_LE(stamped, after + 1); // the two clocks round apart by a millisecond at most
    EXPECT_LE(std::abs(document->localBaseTime() - now), 8);
    // A stamp of 0 means no stamp and formats to nothing.
    EXPECT_TRUE(document->formatTimestamp(0, 0).isEmpty());
}

} // namespace test_LayersTests
