#include "TermFixture.h"

#include "app/PeriodTimer.h"
#include "terminal/emulator/TermLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace test_SnapshotTest {

namespace {

// The scrollback as the view rebuilds it from the snapshots it was sent: a
// row cut mid-line at a refresh (scrolledContinues) is joined to the scrolled
// text of the next snapshot that brings any.
QByteArray viewHistory(const std::vector<QSharedPointer<TerminalSnapshot>>& snapshots)
{
    QByteArray history;
    bool continues = false;
    for (const QSharedPointer<TerminalSnapshot>& s : snapshots) {
        if (s->scrolledLineCount <= 0)
            continue;
        if (continues && history.endsWith('\n'))
            history.chop(1);
        history += s->scrolledText;
        continues = s->scrolledContinues;
    }
    return history;
}

} // namespace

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

// Where the refresh timer cuts a stream must not show in the scrollback: the
// same CJK lines, some wrapped at a wide character that does not fit the last
// column, fed a byte at a time with the timer firing on an injected clock.
TEST(Snapshot, ScrolledHistoryDoesNotDependOnWhenRefreshesFire)
{
    QByteArray stream;
    for (int i = 0; i < 14; ++i)
        stream += QByteArray(i % 3, ' ') + QByteArray("\xE4\xB8\xAD").repeated(1 + i % 6) + "\r\n";
    // Milliseconds the clock moves per byte; 0 keeps the timer from firing, so
    // one refresh at the end sends the whole history.
    auto historyOf = [&stream](int64_t step, size_t* timed) {
        TermFixture t(4, 9);
        t.commander->asyncSetRefreshInterval(1 << 30);
        QCoreApplication::processEvents();
        t.commander->refreshScreen();
        auto* timer = t.commander->findChild<PeriodTimer*>();
        if (!timer)
            return QByteArray("no refresh timer");
        int64_t now = 1;
        timer->setClock([&now] { return now; });
        if (step > 0) {
            t.commander->asyncSetRefreshInterval(16);
            QCoreApplication::processEvents();
        }
        for (char byte : stream) {
            t.feed(QByteArray(1, byte));
            now += step;
        }
        *timed = t.snapshots.size();
        t.refresh();
        return viewHistory(t.snapshots);
    };
    size_t timed = 0;
    const QByteArray whole = historyOf(0, &timed);
    ASSERT_TRUE(whole.startsWith("\xE4\xB8\xAD\n \xE4\xB8\xAD\xE4\xB8\xAD\n  \xE4\xB8\xAD"));
    for (int64_t step : {1, 2, 3, 5, 8, 13}) {
        EXPECT_EQ(historyOf(step, &timed), whole) << "step " << step;
        EXPECT_GT(timed, 2u) << "step " << step;
    }
}

TEST(Snapshot, WrappedLinesReachTheHistoryWholeUpToAPieceSize)
{
    // The view keeps lines: a line over a hundred rows stays one line, one
    // that goes on and on arrives in pieces, cut between rows, nothing lost,
    // whenever the refreshes fall.
    QByteArray wrapped;
    for (int i = 0; wrapped.size() < 10000; ++i)
        wrapped += QByteArray::number(i) + ',';
    QByteArray endless;
    for (int i = 0; endless.size() < 3 * Term::historyLineBytes; ++i)
        endless += QByteArray::number(i) + ' ';
    const int half = endless.size() / 2;
    TermFixture t(24, 80);
    t.feed(wrapped + "\r\n" + endless.left(half));
    t.refresh();
    t.feed(endless.mid(half) + "\r\n" + QByteArray(24, '\n'));
    t.refresh();
    const QList<QByteArray> lines = viewHistory(t.snapshots).split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], wrapped);
    QByteArray joined;
    int pieces = 0;
    for (int i = 1; i < lines.size() && joined.size() < endless.size(); ++i, ++pieces) {
        if (joined.size() + lines[i].size() < endless.size()) {
            EXPECT_GE(lines[i].size(), Term::historyLineBytes) << "piece " << pieces;
            EXPECT_EQ(lines[i].size() % 80, 0) << "piece " << pieces;
        }
        joined += lines[i];
    }
    EXPECT_EQ(joined, endless);
    EXPECT_EQ(pieces, 3);
}

} // namespace test_SnapshotTest
