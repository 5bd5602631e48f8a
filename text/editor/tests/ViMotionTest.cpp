// Vi-style motion texts read by message 30102 (where a motion ends, nothing
// moved) and the line home of message 30075.
#include "text/editor/tests/MotionMarkedText.h"
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"

#include <gtest/gtest.h>

#include <string>

namespace test_ViMotionTest {

namespace {

constexpr int32_t kMovePosition = 30102;
constexpr int32_t kLineHome = 30075;

struct ViMotionFixture : ::testing::Test {
    void load(const std::string& text)
    {
        editor.loadText(text);
    }
    Document& doc() { return *editor.document(); }
    // Sends the start position and the motion text, and returns the answer as a position in the
    // document, or -1 for a text that is no motion.
    int64_t run(int64_t position, const QString& motion)
    {
        return editor.sendMessage(kMovePosition, QVariant(static_cast<qlonglong>(position)), QVariant(motion))
            .toLongLong();
    }

    TestEditor editor;
};

} // namespace

// Each case: the text with the start marked '|', the motion, and the text
// with the answer marked '|' (or "" for -1).
TEST_F(ViMotionFixture, MotionTextsAnswerWhereTheMotionEnds)
{
    struct Case {
        const char* before;
        const char* motion;
        const char* after;
    };
    // A count of 0 acts as one for w, and digits alone answer the line start. A count too large
    // for 64 bits acts as one for w and $, while the largest 64-bit value still counts and stops
    // at the last line. A known first letter with a missing or unknown second one (f, z, gx)
    // answers the start, unlike q, which answers -1. Vertical motions keep the column but stop at
    // a shorter line's end: 20j from column 1 ends after the d. The literal is split after \x81
    // because the a that follows would be read as another hex digit.
    const Case cases[] = {
        // Counts, overflowing counts and texts of digits only.
        {"|one two three four", "3w", "one two three |four"},
        {"one two|", "w", "one two|"},
        {"|one two three", "99999999999999999999w", "one |two three"},
        {"|one two three", "0w", "one |two three"},
        {"ab|c\ndef", "10", "|abc\ndef"},
        {"a|b\nc\nd", "20j", "ab\nc\nd|"},
        {"a|bc\nd\nefg", "2j", "abc\nd\ne|fg"},
        {"abc\nd\nef|g", "k", "abc\nd|\nefg"},
        // Line motions.
        {"a|bc\ndef\nghi", "2$", "abc\ndef|\nghi"},
        {"a|bc\ndef", "99999999999999999999999$", "abc|\ndef"},
        {"a|bc\ndef", "9223372036854775807$", "abc\ndef|"},
        {"  ab|c", "^", "  |abc"},
        {"a\n  b|", "+", "a\n  b|"},
        {"|a\n  b", "+", "a\n  |b"},
        {"a|\nb", "-", "a|\nb"},
        {"x\n  a\nb|", "9-", "|x\n  a\nb"},
        {"a\n  b\nc|", "G", "a\n  b\n|c"},
        {"a\n  b\nc|", "1G", "|a\n  b\nc"},
        {"a\n  b\nc|", "2G", "a\n  |b\nc"},
        {"a\n  b\nc|", "99999999999999999999G", "a\n  b\n|c"},
        {"ab\nc|d", "5gg", "|ab\ncd"},
        {"ab\nc|d", "gx", "ab\nc|d"},
        {"one tw|o three", "ge", "one| two three"},
        // Characters move whole.
        {"|\xC3\xA9\xC3\xA9", "l", "\xC3\xA9|\xC3\xA9"},
        {"\xC3\xA9\xC3\xA9|", "2h", "|\xC3\xA9\xC3\xA9"},
        {"|e\xCC\x81" "a", "l", "e\xCC\x81|a"},
        {"|\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDx", "l", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD|x"},
        {"|\xE2\x9D\xA4\xEF\xB8\x8Fx", "l", "\xE2\x9D\xA4\xEF\xB8\x8F|x"},
        {"a|\r\nb", "l", "a\r\n|b"},
        {"a|b\r\ncd", "$", "ab|\r\ncd"},
        // Finding a character on the line.
        {"|abcabc", "fc", "ab|cabc"},
        {"|abcabc", "2fc", "abcab|c"},
        {"|abcabc", "3fc", "|abcabc"},
        {"|abx", "fx", "ab|x"},
        {"|ab\nx", "fx", "|ab\nx"},
        {"|axb", "tx", "|axb"},
        {"|abxb", "tx", "a|bxb"},
        {"xab|c", "Fx", "|xabc"},
        {"xab|c", "Tx", "x|abc"},
        {"ax|b", "Tx", "ax|b"},
        {"|a\xC3\xA9z", "f\xC3\xA9", "a|\xC3\xA9z"},
        {"|a\xC3\xA9z", "tz", "a|\xC3\xA9z"},
        {"a\xC3\xA9z|", "Ta", "a|\xC3\xA9z"},
        {"|ae\xCC\x81z", "tz", "a|e\xCC\x81z"},
        {"|ab", "f", "|ab"},
        // Folds: none below, so the document end.
        {"|ab\ncd", "zj", "ab\ncd|"},
        {"|ab\ncd", "z", "|ab\ncd"},
        // Not motions.
        {"a|b", "", ""},
        {"a|b", "q", ""},
        {"a|b", "3q", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.motion);
        // Parsing takes the bar out of the text and gives its place as the caret, so the loaded
        // text holds no marker.
        const MotionMarkedText start = MotionMarkedText::parse(c.before);
        load(start.text);
        // Taken after the load, which may itself change the selection, so the comparison at the
        // end of the loop sees only the effect of the motion.
        const SelectionRange selectionBefore = editor.selection().mainRange();
        const int64_t answer = run(start.caret, QString::fromUtf8(c.motion));
        // An empty expectation stands for -1. It is handled apart because there is no position at
        // which a bar could be put back.
        if (*c.after == '\0') {
            EXPECT_EQ(answer, -1);
        } else {
            // Both ends get the same answer, which gives one bar. A failure then prints the text
            // with the place reached instead of a bare number.
            EXPECT_EQ(MotionMarkedText::mark(start.text, answer, answer), c.after);
        }
        EXPECT_EQ(editor.selection().mainRange(), selectionBefore) << "a motion text moves nothing";
    }
}

// Joined emoji and flags are one character to a reader, but the document's
// character stepping still splits them at the joiner and between the two
// regional indicators; enable this once it keeps them whole.
TEST_F(ViMotionFixture, JoinedEmojiAndFlagsMoveWhole)
{
    struct Case {
        const char* before;
        const char* motion;
        const char* after;
    };
    const Case cases[] = {
        {"|\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7x", "l",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7|x"},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9|x", "h", "|\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9x"},
        {"|\xF0\x9F\x87\xA9\xF0\x9F\x87\xAAx", "l", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA|x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.motion);
        const MotionMarkedText start = MotionMarkedText::parse(c.before);
        load(start.text);
        const int64_t answer = run(start.caret, QString::fromUtf8(c.motion));
        EXPECT_EQ(MotionMarkedText::mark(start.text, answer, answer), c.after);
    }
}

// The expected lines come from the editor's own top and bottom, so the test does not depend on the
// window height. Display line numbers go to positionFromLine as document lines, which holds only
// while nothing is folded or wrapped.
TEST_F(ViMotionFixture, ScreenMotionsCountFromTheShownLines)
{
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "line\n";
    load(text);
    const int64_t top = editor.topDisplayLine();
    const int64_t bottom = editor.lastVisibleDisplayLine(false);
    EXPECT_EQ(run(7, "H"), doc().positionFromLine(top));
    // Counts start at one: 3H is the third shown line, two below the top, and 2L is the line above
    // the bottom one.
    EXPECT_EQ(run(7, "3H"), doc().positionFromLine(top + 2));
    EXPECT_EQ(run(7, "L"), doc().positionFromLine(bottom));
    // The larger of the two keeps the expected line from rising above the top when only one line
    // is shown.
    EXPECT_EQ(run(7, "2L"), doc().positionFromLine(std::max(top, bottom - 1)));
    EXPECT_EQ(run(7, "M"), doc().positionFromLine((top + bottom) / 2));
    // This count still fits in 64 bits, so it tests the limit set by the number of lines, not an
    // overflow while reading digits.
    EXPECT_EQ(run(7, "99999999999999999H"), doc().positionFromLine(editor.displayLineCount() - 1))
        << "a count past the text stops at the last line";
}

TEST_F(ViMotionFixture, LineHomeIsTheFirstNonBlankCharacter)
{
    load("ab\n\t  cd\n   ");
    const struct {
        int64_t line;
        int64_t home;
    } cases[] = {{0, 0}, {1, 6}, {2, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(editor.sendMessage(kLineHome, QVariant(qlonglong(c.line)), QVariant()).toLongLong(), c.home)
            << c.line;
}

} // namespace test_ViMotionTest
