/*
 * Writes selections to their byte form, reads them back into a second selection and compares the
 * two field by field. A small host supplies the text length, the fixed-width flag and the wrap
 * mode, which decide what a restored selection may keep. Other tests feed restore with cut, forged
 * and random bytes and check that a refusal names its reason and leaves the target as it was.
 * Since the comparison helpers read through serialize and copyRanges, a fault in either shows up
 * in several tests at once.
 */
#include "text/editor/Selection.h"
#include "text/editor/SelectionBytes.h"

#include <gtest/gtest.h>

#include <random>

namespace test_SelectionBytesTest {

namespace {

// Only the modes and the text's length matter to the byte form; the text is one long line.
class ModeHost : public Selection::Host {
public:
    int64_t documentLength() const override { return length; }
    int64_t lineFromPosition(int64_t) const override { return 0; }
    int64_t positionFromLine(int64_t) const override { return 0; }
    int64_t lineEnd(int64_t) const override { return documentLength(); }
    int64_t lineCount() const override { return 1; }
    int64_t displayLineCount() const override { return 1; }
    int64_t displayLineFromPosition(const SelectionPosition&) const override { return 0; }
    double xFromPosition(const SelectionPosition& p) const override
    {
        // One unit of x per byte and per virtual space, so (4, 2) gives 6.0. The way back in
        // positionInDisplayLine yields a plain position without virtual space.
        return static_cast<double>(p.position() + p.virtualSpace());
    }
    SelectionPosition positionInDisplayLine(int64_t, double x) const override
    {
        return SelectionPosition(static_cast<int64_t>(x));
    }
    bool isFixedWidth() const override { return fixedWidth; }
    int32_t wrapMode() const override { return wrap; }

    bool fixedWidth = false;
    int32_t wrap = 0;
    // 2^40 is far above the largest position used in fillMixed, so the checks against the text's
    // length pass unless a test lowers it.
    int64_t length = int64_t(1) << 40;
};

QByteArray hex(const char* text)
{
    // fromHex skips characters that are not hex digits, so the byte strings may be spaced for
    // reading.
    return QByteArray::fromHex(text);
}

void expectSameRanges(const Selection& a, const Selection& b)
{
    // ASSERT leaves only this helper, not the calling test. It has to come before the loop, which
    // indexes both lists by the size of the first.
    ASSERT_EQ(a.rangeCount(), b.rangeCount());
    const auto ra = a.copyRanges();
    const auto rb = b.copyRanges();
    for (size_t i = 0; i < ra.size(); ++i) {
        EXPECT_EQ(ra[i].type(), rb[i].type()) << i;
        EXPECT_EQ(ra[i].groupId(), rb[i].groupId()) << i;
        const SelectionPosition ends[2][2] = { { ra[i].anchor(), rb[i].anchor() }, { ra[i].caret(), rb[i].caret() } };
        for (const auto& pair : ends) {
            EXPECT_EQ(pair[0].position(), pair[1].position()) << i;
            EXPECT_EQ(pair[0].virtualSpace(), pair[1].virtualSpace()) << i;
            EXPECT_EQ(pair[0].atWrapEnd(), pair[1].atWrapEnd()) << i;
            // Compared exactly, without a tolerance: the byte form has to bring back the same
            // double, not a rounded one.
            EXPECT_EQ(pair[0].x(), pair[1].x()) << i;
        }
    }
    // The ranges alone do not make two selections equal; the main index, the group counter and the
    // order marks steer later edits and must match too.
    EXPECT_EQ(a.mainIndex(), b.mainIndex());
    EXPECT_EQ(a.nextGroupId(), b.nextGroupId());
    EXPECT_EQ(a.state(), b.state());
}

// Carets, a stream range both ways, a column group, virtual space, wrap-end
// flags, cached x values and a main range that is not the last.
void fillMixed(Selection& s)
{
    // setSingle replaces whatever the selection held, so the list below starts from one range and
    // ends with five.
    s.setSingle(SelectionRange(SelectionPosition(3, 2), SelectionPosition(3, 2), SelectionRange::Caret));
    s.addRange(SelectionRange(10, 40, SelectionRange::StreamSelection));
    s.addRange(SelectionRange(90, 50, SelectionRange::StreamSelection));
    SelectionRange column(SelectionPosition(100, 1, true), SelectionPosition(200, 7), SelectionRange::ColumnSelection);
    column.anchor().setX(12.0);
    // One end with a cached x and one at -1.0, the value of an end without one, so both forms go
    // through the same column.
    column.caret().setX(-1.0);
    s.addRange(column);
    // The anchor is above 2^32, so a value cut to 32 bits anywhere on the way shows up. The caret
    // lies far before it, which makes the distance between the ends large and negative.
    s.addRange(SelectionRange(SelectionPosition(5000000000LL), SelectionPosition(7, 0, true), SelectionRange::StreamSelection));
    // Index 2 is the backward range from 90 to 50, so neither the first nor the last range can
    // pass for the main one by default.
    s.setMainIndex(2);
}

} // namespace

TEST(SelectionBytes, NewSelectionGivesTheKnownBytes)
{
    ModeHost host;
    Selection s(&host);
    // Pins the byte form itself. Round trips would still pass if writer and reader changed
    // together, but bytes stored earlier would no longer be readable. Both sides are turned to hex
    // so that a failure prints legibly.
    EXPECT_EQ(s.serialize().toHex(' '), hex("01 03 01 01 01 03 03 03 03 03 07 07 07 01 05 01 01 01 00 05 03 00 05 01 00 05").toHex(' '));
}

TEST(SelectionBytes, RoundTripsEveryTypeGroupAndField)
{
    ModeHost host;
    host.wrap = 2;
    Selection written(&host);
    fillMixed(written);
    // Reader and writer share one host, so the modes agree and neither virtual space nor x may be
    // dropped.
    Selection read(&host);
    QString error;
    ASSERT_TRUE(read.restore(written.serialize(), &error)) << error.toStdString();
    expectSameRanges(written, read);
    EXPECT_EQ(read.mainIndex(), 2);
    EXPECT_EQ(read.rangeAt(3).type(), SelectionRange::ColumnSelection);
    EXPECT_EQ(read.rangeAt(3).anchor().x(), 12.0);

    // A normalised selection comes back normalised.
    written.normalise(true);
    // Restores into a selection that already holds ranges, so this also checks that the old
    // contents are replaced rather than added to.
    ASSERT_TRUE(read.restore(written.serialize()));
    EXPECT_TRUE(read.state() & Selection::Normalised);
    expectSameRanges(written, read);
}

TEST(SelectionBytes, PendingShiftIsAppliedBeforeWriting)
{
    ModeHost host;
    Selection s(&host);
    s.setSingle(SelectionRange(10));
    for (int64_t p : { 20, 30, 40, 50, 60 })
        s.addRange(SelectionRange(p));
    s.normalise(true);
    // An insertion before sorted carets may be kept as a pending shift instead of being added to
    // each range. Written without it, the last caret would come back as 60 instead of 60 + 5 = 65.
    s.moveForChange(SelectionPosition(0), 5, 0, false);
    Selection read(&host);
    ASSERT_TRUE(read.restore(s.serialize()));
    EXPECT_EQ(read.caretPositionAt(5), 65);
}

// Virtual space depends on the fixed-width mode and x on the wrap mode, and each is dropped on its
// own. The first reader differs from the writer only in width, the second only in wrapping, so
// each loses exactly one of the two fields.
TEST(SelectionBytes, OtherModesDropVirtualSpaceOrX)
{
    ModeHost writer;
    writer.fixedWidth = true;
    writer.wrap = 1;
    Selection s(&writer);
    SelectionRange caret(SelectionPosition(4, 1));
    caret.caret().setX(33.0);
    caret.anchor().setX(33.0);
    s.setSingle(caret);

    ModeHost normal;
    normal.wrap = 1;
    Selection read(&normal);
    ASSERT_TRUE(read.restore(s.serialize()));
    EXPECT_EQ(read.mainCaret().virtualSpace(), 0);
    EXPECT_EQ(read.mainCaret().x(), 33.0);

    ModeHost otherWrap;
    otherWrap.fixedWidth = true;
    Selection read2(&otherWrap);
    ASSERT_TRUE(read2.restore(s.serialize()));
    EXPECT_EQ(read2.mainCaret().virtualSpace(), 1);
    // An x measured under another wrap mode would send the caret to a wrong column, so it returns
    // to -1.0.
    EXPECT_EQ(read2.mainCaret().x(), -1.0);

    // Carets apart only by virtual space stay two where the mode drops it.
    Selection two(&normal);
    // This time the writer is the host without fixed width and the reader has it. Both carets lose
    // their virtual space and end at position 4, yet restore does not merge them.
    two.setSingle(SelectionRange(SelectionPosition(4, 1)));
    two.addRange(SelectionRange(SelectionPosition(4, 2)));
    Selection readTwo(&otherWrap);
    ASSERT_TRUE(readTwo.restore(two.serialize()));
    EXPECT_EQ(readTwo.rangeCount(), 2);
}

TEST(SelectionBytes, ManySimilarCaretsTakeFewBytes)
{
    ModeHost host;
    Selection s(&host);
    s.setSingle(SelectionRange(0));
    for (int i = 1; i < 1000; ++i)
        s.addRange(SelectionRange(int64_t(i) * 40));
    const QByteArray bytes = s.serialize();
    // A header, seven lengths and about one run per column.
    EXPECT_LT(bytes.size(), 64);
    Selection read(&host);
    ASSERT_TRUE(read.restore(bytes));
    expectSameRanges(s, read);
}

// Each row spoils the bytes in one way and names a fragment of the message it expects. Checking
// the fragment matters: without it a row could be refused for an unrelated reason and the check it
// is meant for would go untested.
TEST(SelectionBytes, DamagedBytesLeaveTheSelectionAsItWas)
{
    ModeHost host;
    Selection source(&host);
    fillMixed(source);
    const QByteArray good = source.serialize();

    // Header of one range: state, next group, main, fixed width, wrap, count.
    const QByteArray header = hex("01 03 01 01 01 03");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // The rows with a negative end or an unknown type differ in a single byte from the string
    // pinned in NewSelectionGivesTheKnownBytes, so nothing but that value can cause the refusal.
    const Case cases[] = {
        { "empty", QByteArray(), "header" },
        { "truncated header", good.left(3), "header" },
        { "truncated columns", good.left(good.size() - 1), "fill" },
        { "trailing garbage", good + hex("01"), "fill" },
        { "zero ranges", hex("01 03 01 01 01 01 01 01 01 01 01 01 01"), "no range" },
        { "huge count", hex("01 03 01 01 01 00 ff ff ff ff ff ff ff 7f 03 03 03 03 07 07 07 01 05 01 01 01 00 05 03 00 05 01 00 05"), "too many" },
        { "count beyond its runs", hex("01 03 01 01 01 05 03 03 03 03 07 07 07 01 05 01 01 01 00 05 03 00 05 01 00 05"), "range count" },
        { "huge run length", header + hex("17 03 03 03 07 07 07 01 00 00 ff ff ff ff ff ff ff 7f 05 01 01 01 00 05 03 00 05 01 00 05"), "range count" },
        { "column length beyond bytes", header + hex("ff ff 03 03 07 07 07 01 05 01 01 01 00 05 03 00 05 01 00 05"), "longer" },
        { "negative anchor", header + hex("03 03 03 03 07 07 07 01 05 03 01 01 00 05 03 00 05 01 00 05"), "negative" },
        { "negative caret", header + hex("03 03 03 03 07 07 07 01 05 01 03 01 00 05 03 00 05 01 00 05"), "negative" },
        { "unknown type", header + hex("03 03 03 03 07 07 07 07 05 01 01 01 00 05 03 00 05 01 00 05"), "type" },
        { "packed value cut short", header + hex("03 03 03 03 07 07 07 02 05 01 01 01 00 05 03 00 05 01 00 05"), "range count" },
        { "run of nothing", header + hex("07 03 03 03 07 07 07 01 00 01 05 01 01 01 00 05 03 00 05 01 00 05"), "range count" },
    };
    for (const Case& c : cases) {
        // A new target for each row, so damage left by one row cannot hide or cause a failure in
        // the next.
        Selection target(&host);
        fillMixed(target);
        const QByteArray before = target.serialize();
        QString error;
        EXPECT_FALSE(target.restore(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        // Comparing the written bytes covers ranges, main index, groups and state in one step, and
        // would show a restore that fails after changing part of the selection.
        EXPECT_EQ(target.serialize(), before) << c.name;
    }
}

TEST(SelectionBytes, ARunCannotStandForMoreRangesThanTheTextHolds)
{
    // 58 bytes: one caret, repeated 2^24 times by one run in every column
    // (each 2^24 or 2^25 values long), with an anchor step of 0 or 1.
    const auto forged = [](const char* anchorStep) {
        return hex("01 03 01 01 01 08 00 00 10 0d 0d 0d 0d 0d 0d 0d"
                   "01 00 08 00 00 10 01 00 08 00 00 10")
            + hex(anchorStep) + hex("00 08 00 00 10 01 00 08 00 00 10"
                                    "01 00 08 00 00 20 03 00 08 00 00 20 01 00 08 00 00 20");
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        { "one caret repeated", forged("01"), "repeats" },
        { "a caret at every position", forged("05"), "beyond the text" },
    };
    ModeHost host;
    // 2^24 is 16,777,216 ranges, far more than 1000 bytes of text have places for. Restore has to
    // refuse such a count from a handful of input bytes instead of building the ranges.
    host.length = 1000;
    for (const Case& c : cases) {
        // Guards the literals above: a byte lost while editing them would otherwise be refused for
        // a different reason.
        ASSERT_EQ(c.bytes.size(), 58) << c.name;
        Selection target(&host);
        QString error;
        EXPECT_FALSE(target.restore(c.bytes, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        // A new selection has one caret, so a count of 1 shows that nothing was taken over.
        EXPECT_EQ(target.rangeCount(), 1) << c.name;
    }
}

TEST(SelectionBytes, OrderMarksThatTheRangesBelieAreDropped)
{
    ModeHost host;
    Selection s(&host);
    s.setSingle(SelectionRange(60));
    // Added in falling order and never normalised, so the true state is known but not ordered.
    for (int64_t p : { 50, 40, 30, 20, 10 })
        s.addRange(SelectionRange(p));
    QByteArray bytes = s.serialize();
    // The state is the first byte: normalised, ordered and order known.
    bytes[0] = static_cast<char>(0x0f);
    Selection read(&host);
    ASSERT_TRUE(read.restore(bytes));
    // Restore checks the claimed marks against the ranges. The order has been examined, so
    // OrderKnown stays, while the two marks the ranges contradict go.
    EXPECT_EQ(read.state(), Selection::OrderKnown);
    EXPECT_FALSE(read.isOrdered());

    // Trusted, the marks would let an edit shift every range after the first as if sorted.
    read.moveForChange(SelectionPosition(25), 5, 0, false);
    // Five bytes inserted at 25 move 60, 50, 40 and 30, while 20 and 10 lie before the change. A
    // shift applied from the first moved range to the end of the list would wrongly give 25 and 15
    // for the last two.
    const int64_t expected[] = { 65, 55, 45, 35, 20, 10 };
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(read.caretPositionAt(i), expected[i]) << i;
}

TEST(SelectionBytes, RandomBytesNeverBreakTheSelection)
{
    ModeHost host;
    Selection source(&host);
    fillMixed(source);
    const QByteArray good = source.serialize();
    // A fixed seed, and a generator whose sequence the standard prescribes, so a failing round
    // fails again on the next run.
    std::mt19937 random(20240613u);
    // The target lives through all rounds. Refused bytes are therefore tried against whatever was
    // accepted last, not just against the mixed ranges.
    Selection target(&host);
    fillMixed(target);
    QByteArray before = target.serialize();
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        if (round % 2 == 0) {
            // Flip a few bytes of a sound string: most damage is near a valid form.
            bytes = good;
            // One to three writes. They may hit the same byte or write the value already there, so
            // a round can leave the string sound.
            const int flips = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < flips; ++i)
                bytes[static_cast<int>(random() % static_cast<unsigned>(bytes.size()))] = static_cast<char>(random());
        } else {
            // Lengths 0 to 47, so the empty string takes part as well.
            bytes.resize(static_cast<int>(random() % 48));
            for (char& b : bytes)
                b = static_cast<char>(random());
        }
        if (target.restore(bytes)) {
            ++accepted;
            ASSERT_GE(target.rangeCount(), 1);
            for (const SelectionRange& r : target.copyRanges())
                ASSERT_TRUE(r.isValid());
            // What was accepted writes back to bytes that read the same.
            Selection again(&host);
            ASSERT_TRUE(again.restore(target.serialize()));
            expectSameRanges(target, again);
            // Later refusals are measured against the newly accepted contents, so the reference
            // has to follow.
            before = target.serialize();
        } else {
            ASSERT_EQ(target.serialize(), before) << "round " << round;
        }
    }
    // Without at least one acceptance the checks in the accepting branch would never have run and
    // the test would prove only refusals.
    EXPECT_GT(accepted, 0);
}

} // namespace test_SelectionBytesTest
