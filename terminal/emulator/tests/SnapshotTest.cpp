#include "TermFixture.h"

#include "terminal/emulator/TermLine.h"

#include <gtest/gtest.h>

TEST(Snapshot, NothingChangedSendsNothing)
{
    TermFixture t(4, 20);
    t.feed("hello");
    t.core().refreshScreen();
    const size_t count = t.snapshots.size();
    ASSERT_GE(count, 1u);
    t.core().refreshScreen();
    EXPECT_EQ(t.snapshots.size(), count);
}

TEST(Snapshot, ScrolledLinesTravelOnce)
{
    TermFixture t(3, 10);
    t.feed("one\r\ntwo\r\nthree\r\nfour\r\n\x1b[31mfive\x1b[m");
    auto first = t.refresh();
    EXPECT_EQ(first->scrolledText, "one\ntwo\n");
    EXPECT_EQ(first->scrolledLineCount, 2);
    EXPECT_FALSE(first->scrolledAttributes);
    EXPECT_EQ(first->mainLineCount, 3);
    ASSERT_EQ(first->blocks.size(), 1u);
    EXPECT_EQ(first->blocks[0]->text, "three\nfour\nfive");
    ASSERT_TRUE(first->blocks[0]->attributes);
    EXPECT_NE(first->blocks[0]->attributes->valueAt(11), 0u);
    EXPECT_EQ(first->cursorLine, 2);
    EXPECT_EQ(first->cursorOffset, 4);
    auto second = t.refresh();
    EXPECT_TRUE(second->scrolledText.isEmpty());
    EXPECT_TRUE(second->blocks.empty());

    // A wrapped row that scrolls out is closed by a line feed at build time.
    t.feed("\x1b[3;1H0123456789abc\r\n\r\n");
    auto third = t.refresh();
    EXPECT_EQ(third->scrolledText, "three\nfour\n0123456789\n");
    EXPECT_EQ(third->scrolledLineCount, 3);
}

TEST(Snapshot, WrappedLineIsSentWholeAndCursorOffsetCountsIt)
{
    TermFixture t(5, 10);
    t.feed(QByteArray(25, 'x'));
    t.refresh();
    t.feed("\x1b[2;3Hy\x1b[3;2H");
    auto snapshot = t.refresh();
    ASSERT_EQ(snapshot->blocks.size(), 1u);
    EXPECT_EQ(snapshot->blocks[0]->firstLine, 0);
    EXPECT_EQ(snapshot->blocks[0]->lineCount, 1);
    EXPECT_EQ(snapshot->blocks[0]->text, "xxxxxxxxxxxxyxxxxxxxxxxxx");
    EXPECT_EQ(snapshot->cursorLine, 0);
    EXPECT_EQ(snapshot->cursorOffset, 21);
}

TEST(Snapshot, AlternateScreenPartFollowsTheMainPart)
{
    TermFixture t(4, 20);
    t.feed("main1\r\nmain2");
    t.refresh();
    t.feed("\x1b[?1049h\x1b[2;3Halt");
    auto snapshot = t.snapshots.back();
    snapshot = t.refresh();
    // The main part is measured again (its last used row) and the alternate
    // part continues the same block after it.
    EXPECT_EQ(snapshot->mainLineCount, 2);
    EXPECT_EQ(snapshot->alternateLineCount, 2);
    EXPECT_EQ(snapshot->lineCount, 4);
    ASSERT_FALSE(snapshot->blocks.empty());
    const SnapshotBlock& last = *snapshot->blocks.back();
    EXPECT_EQ(last.text, "main2\n\n  alt");
    EXPECT_EQ(last.firstLine + last.lineCount, snapshot->lineCount);
    EXPECT_EQ(snapshot->cursorLine, 1);
    t.feed("\x1b[?1049l");
    EXPECT_EQ(t.row(1), "main2");
    EXPECT_EQ(t.screen().cursorColumn(), 5);
}
