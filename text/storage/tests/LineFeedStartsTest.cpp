/*
 * Checks lineFeedStarts, which fills the caller's array with the offset of each line's start and
 * then the text's size, so the array needs lines + 1 slots. The first test runs small texts
 * against hand-written offsets, the second a text of 9 MiB against offsets gathered while building
 * it. A carriage return, or a feed count that does not fit the given line count, must make the
 * call return false.
 */
#include "text/storage/LineFeedStarts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_LineFeedStartsTest {

TEST(LineFeedStarts, FindsEveryLineStartOrRefusesSpansItCannotVouchFor)
{
    const std::string longLine(37, 'x');
    struct Case {
        const char* name;
        std::string text;
        int64_t lines;
        std::vector<int64_t> starts; // empty: refused
    };
    // In the third case the feeds lie at 15, 31, 32 and 70, so lines start at 16, 32 and 33 and
    // the text ends at 71.
    const Case cases[] = {
        {"short lines", "a\nbc\n\n", 3, {0, 2, 5, 6}},
        {"the last line without its feed", "a\nbc", 2, {0, 2, 4}},
        {"feeds on both sides of 16-byte steps", longLine.substr(0, 15) + "\n" + longLine.substr(0, 15) + "\n\n" + longLine + "\n",
         4, {0, 16, 32, 33, 71}},
        {"a CR far in", longLine + "\n" + longLine + "\r\n", 2, {}},
        {"a CR in the tail", "a\nb\rc\n", 2, {}},
        {"more feeds than lines", "a\nb\nc\n", 2, {}},
        {"fewer feeds than lines", "a\nb\n", 3, {}},
        {"empty", "", 0, {0}},
    };
    for (const Case& c : cases) {
        // A slot the scan leaves unwritten keeps -1 and fails the comparison.
        std::vector<int64_t> starts(static_cast<size_t>(c.lines + 1), -1);
        const bool found = lineFeedStarts(c.text.data(), int64_t(c.text.size()), starts.data(), c.lines);
        EXPECT_EQ(found, !c.starts.empty()) << c.name;
        if (found)
            EXPECT_EQ(starts, c.starts) << c.name;
    }
}

TEST(LineFeedStarts, ASpanOfMegabytesIsScannedInSlicesWithTheSameAnswers)
{
    // Lines of 1 to 97 bytes, so that feeds fall on every side of the slices'
    // borders; over 8 MiB, where the scan takes several threads.
    std::string text;
    std::vector<int64_t> expected{0};
    for (int64_t i = 0; int64_t(text.size()) < (int64_t(9) << 20); ++i) {
        text.append(size_t(i % 97), 'a' + char(i % 26));
        text += '\n';
        expected.push_back(int64_t(text.size()));
    }
    const auto lines = int64_t(expected.size()) - 1;
    std::vector<int64_t> starts(expected.size());
    ASSERT_TRUE(lineFeedStarts(text.data(), int64_t(text.size()), starts.data(), lines));
    EXPECT_EQ(starts, expected);
    // The text now has one feed more than the lines asked for.
    EXPECT_FALSE(lineFeedStarts(text.data(), int64_t(text.size()), starts.data(), lines - 1));
    text[text.size() / 3] = '\r';
    EXPECT_FALSE(lineFeedStarts(text.data(), int64_t(text.size()), starts.data(), lines));
}

} // namespace test_LineFeedStartsTest
