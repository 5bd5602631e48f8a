#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

// Emoji joined by U+200D and flags made of two regional indicators step as
// one character, forwards and backwards, as marks already do.

namespace {

const std::string kMan = "\xF0\x9F\x91\xA8";
const std::string kWoman = "\xF0\x9F\x91\xA9";
const std::string kGirl = "\xF0\x9F\x91\xA7";
const std::string kJoiner = "\xE2\x80\x8D";
const std::string kD = "\xF0\x9F\x87\xA9";
const std::string kE = "\xF0\x9F\x87\xAA";
const std::string kF = "\xF0\x9F\x87\xAB";
const std::string kAcute = "\xCC\x81";

// The character boundaries by stepping forwards, then backwards.
std::vector<int64_t> steps(const Document& document, int direction)
{
    std::vector<int64_t> out;
    const int64_t end = document.length();
    int64_t p = direction > 0 ? 0 : end;
    out.push_back(p);
    while (direction > 0 ? p < end : p > 0) {
        p = document.movePosition(p, direction);
        out.push_back(p);
    }
    if (direction < 0)
        std::reverse(out.begin(), out.end());
    return out;
}

} // namespace

TEST(DocumentClusters, JoinedEmojiAndFlagsStepWhole)
{
    const std::string family = kMan + kJoiner + kWoman + kJoiner + kGirl;
    struct Case {
        std::string text;
        std::vector<int64_t> boundaries;
    };
    const std::vector<Case> cases = {
        {"a" + family + "b", {0, 1, 19, 20}},
        {kD + kE + "x", {0, 8, 9}},
        // Pairs count from the first indicator of a run.
        {kD + kE + kF, {0, 8, 12}},
        {kD + kE + kF + kD, {0, 8, 16}},
        {"e" + kAcute + kJoiner + kWoman + kAcute, {0, 12}},
        // A joiner never takes a line end along.
        {kMan + kJoiner + "\n" + kWoman, {0, 7, 8, 12}},
        {kMan + kJoiner, {0, 7}},
    };
    for (const Case& c : cases) {
        Document document;
        document.insertString(0, c.text);
        EXPECT_EQ(steps(document, 1), c.boundaries) << c.text;
        EXPECT_EQ(steps(document, -1), c.boundaries) << c.text;
        for (size_t i = 0; i + 1 < c.boundaries.size(); ++i) {
            const int64_t at = c.boundaries[i];
            const int64_t next = c.boundaries[i + 1];
            EXPECT_EQ(document.characterLength(at, true), next - at) << c.text << " at " << at;
            EXPECT_EQ(document.codecAdapter()->clusterLength(c.text.data() + at, static_cast<int>(c.text.size() - at)),
                      next - at)
                << c.text << " at " << at;
            // Every position inside a cluster moves out of it to its edges.
            for (int64_t inside = at + 1; inside < next; ++inside) {
                EXPECT_EQ(document.movePositionOutsideChar(inside, 1, true), next) << c.text << " at " << inside;
                EXPECT_EQ(document.movePositionOutsideChar(inside, -1, true), at) << c.text << " at " << inside;
            }
        }
    }
}

TEST(DocumentClusters, LongFlagRunsPairOnlyNearTheirStart)
{
    // Pairs are exact for the first 256 indicators of a run; deeper in, each
    // indicator is a step of its own, so that no step walks back further.
    struct Case {
        int indicators;
        int pairs;
    };
    const Case cases[] = {{256, 128}, {257, 128}, {300, 128}};
    for (const Case& c : cases) {
        std::string run;
        for (int i = 0; i < c.indicators; ++i)
            run += i % 2 ? kE : kD;
        // A flag after the run pairs again, and so does a run after a letter.
        const std::string text = run + "x" + kD + kE + kF + "x" + run;
        std::vector<int64_t> expected;
        int64_t at = 0;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < c.indicators;) {
                expected.push_back(at);
                const int joined = i < 2 * c.pairs ? 2 : 1;
                at += 4 * joined;
                i += joined;
            }
            expected.push_back(at);
            if (round == 0) {
                expected.push_back(at += 1);
                expected.push_back(at += 8);
                expected.push_back(at += 4);
                at += 1;
            }
        }
        Document document;
        document.insertString(0, text);
        EXPECT_EQ(steps(document, 1), expected) << c.indicators;
        EXPECT_EQ(steps(document, -1), expected) << c.indicators;
        for (size_t i = 0; i + 1 < expected.size(); ++i)
            EXPECT_EQ(document.characterLength(expected[i], true), expected[i + 1] - expected[i]) << expected[i];
    }
}
