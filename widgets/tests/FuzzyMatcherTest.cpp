#include "widgets/FuzzyMatcher.h"

#include <gtest/gtest.h>

#include <QColor>

#include <random>

namespace test_FuzzyMatcherTest {

namespace {

constexpr int32_t kBudget = 65536;

// The matcher's walk done the plain way: a full cell table, one step at a
// time, every incomplete tuple counted, stopping only right after a scored
// tuple once the budget is spent. Slow on purpose, and only fed texts whose
// walks stay short.
struct ReferenceResult {
    int32_t value = 0;
    std::vector<int32_t> best;
    bool budgetSpentOnIncomplete = false;
};

ReferenceResult referenceMatch(const QString& patternText, const QString& text, int mode)
{
    const int n = patternText.size();
    const int t = text.size();
    const int weights[6] = {1, 1, 3, 3, 3, mode == FuzzyMatcher::FuzzyWordStart ? 4 : 3};
    auto lower = [](QChar c) { return c.toLower().unicode(); };
    auto isUpper = [](QChar c) { return c.category() == QChar::Letter_Uppercase; };
    auto kind = [&](int i) {
        if (i == 0 || text[i - 1].isSpace())
            return 5;
        if (text[i - 1].isPunct())
            return 4;
        return isUpper(text[i]) && !isUpper(text[i - 1]) ? 3 : 1;
    };
    ReferenceResult r;
    if (n == 0)
        return {100, {}, false};
    if (n > t)
        return r;
    if (n == t) {
        for (int i = 0; i < n; ++i) {
            if (lower(text[i]) != lower(patternText[i]))
                return {};
            r.value += 3 * (i + 1) + (text[i] == patternText[i] ? 1 : 0);
        }
        r.value += 4 * n;
        return r;
    }
    std::vector<int> start(static_cast<size_t>(n));
    for (int k = 0, from = 0; k < n; ++k, ++from) {
        while (from < t && lower(text[from]) != lower(patternText[k]))
            ++from;
        if (from >= t)
            return r;
        start[static_cast<size_t>(k)] = from;
    }
    std::vector<std::vector<int>> cells(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(t), 0));
    for (int k = 0; k < n; ++k) {
        for (int i = start[static_cast<size_t>(k)]; i <= t - n + k; ++i) {
            if (lower(text[i]) == lower(patternText[k]))
                cells[k][i] = 2 * kind(i) + (isUpper(text[i]) && text[i] == patternText[k] ? 1 : 0);
        }
    }
    auto firstCell = [&](int k, int from) {
        for (int i = from; i < t - n + k + 1; ++i) {
            if (cells[k][i] >= 2)
                return i;
        }
        return -1;
    };
    std::vector<int> pos = start;
    int placed = n;
    auto place = [&](int first) {
        for (int j = first; j < n; ++j) {
            pos[j] = firstCell(j, pos[j - 1] + 1);
            if (pos[j] < 0)
                return j;
        }
        return n;
    };
    if (mode == FuzzyMatcher::FuzzyAnchored && n >= 2) {
        int first = -1;
        for (int i = start[0]; i <= t - n; ++i) {
            if (cells[0][i] >= 2 && cells[0][i] / 2 == 1 && cells[1][i + 1] < 2)
                cells[0][i] = 0;
            if (cells[0][i] >= 2 && first < 0)
                first = i;
        }
        if (first < 0)
            return r;
        pos[0] = first;
        placed = place(1);
    }
    for (int steps = 0;;) {
        ++steps;
        if (placed == n) {
            int sum = 0;
            int run = 0;
            for (int k = 0; k < n; ++k) {
                const int kindHere = cells[k][pos[k]] / 2;
                if (k > 0) {
                    const int kindBefore = cells[k - 1][pos[k - 1]] / 2;
                    run = (kindBefore >= 3 && kindHere >= 3) || pos[k] == pos[k - 1] + 1 ? run + 3 : 0;
                }
                sum += weights[kindHere] + run + cells[k][pos[k]] % 2;
            }
            if (sum > r.value) {
                r.value = sum;
                r.best.assign(pos.begin(), pos.end());
            }
            if (steps >= kBudget)
                break;
            ++steps;
        } else if (steps >= kBudget) {
            r.budgetSpentOnIncomplete = true;
        }
        int k = placed == n ? n - 1 : placed - 1;
        for (; k >= 0; --k) {
            const int cell = firstCell(k, pos[k] + 1);
            if (cell >= 0) {
                pos[k] = cell;
                break;
            }
        }
        if (k < 0)
            break;
        placed = place(k + 1);
    }
    return r;
}

void expectLikeReference(const QString& pattern, const QString& text, int mode, bool* budgetSpentOnIncomplete = nullptr)
{
    const ReferenceResult expected = referenceMatch(pattern, text, mode);
    if (budgetSpentOnIncomplete)
        *budgetSpentOnIncomplete = expected.budgetSpentOnIncomplete;
    FuzzyMatcher matcher(pattern.toStdString(), mode);
    ASSERT_EQ(matcher.matchText(text), expected.value) << pattern.toStdString() << " / " << text.toStdString();
    if (expected.value > 0 && !expected.best.empty()) {
        EXPECT_EQ(matcher.bestPositions(), expected.best) << pattern.toStdString() << " / " << text.toStdString();
    }
    EXPECT_EQ(matcher.match(text.toStdString()), expected.value) << "bytes: " << text.toStdString();
}

struct ValueCase {
    const char* pattern;
    const char* text;
    int mode;
    int32_t value;
};

} // namespace

TEST(FuzzyMatcher, MatchValues)
{
    const ValueCase cases[] = {
        {"", "", FuzzyMatcher::FuzzyDefault, 100},
        {"", "anything", FuzzyMatcher::FuzzyDefault, 100},
        {"abcd", "abc", FuzzyMatcher::FuzzyDefault, 0},
        {"abc", "abc", FuzzyMatcher::FuzzyDefault, 33},
        {"abc", "ABC", FuzzyMatcher::FuzzyDefault, 30},
        {"ab", "ab", FuzzyMatcher::FuzzyDefault, 19},
        {"ab", "aB", FuzzyMatcher::FuzzyDefault, 18},
        {"ab", "abc", FuzzyMatcher::FuzzyDefault, 7},
        {"ab", "ba", FuzzyMatcher::FuzzyDefault, 0},
        {"abc", "cbaxx", FuzzyMatcher::FuzzyDefault, 0},
        {"fb", "foo_bar", FuzzyMatcher::FuzzyDefault, 9},
        {"fb", "fab", FuzzyMatcher::FuzzyDefault, 4},
        {"fb", "foo_bar", FuzzyMatcher::FuzzyWordStart, 10},
        {"ab", "xaxb_ac", FuzzyMatcher::FuzzyAnchored, 0},
        {"ab", "xab", FuzzyMatcher::FuzzyAnchored, 5},
        {"a", "xa", FuzzyMatcher::FuzzyAnchored, 1},
        // The best alignment, not the first: the word-start chain wins.
        {"fb", "fxbx foo_bar", FuzzyMatcher::FuzzyDefault, 9},
        // Exact bit: an upper-case text character equal to the pattern's.
        {"B", "aB", FuzzyMatcher::FuzzyDefault, 4},
        {"aB", "xaBc", FuzzyMatcher::FuzzyDefault, 8},
    };
    for (const ValueCase& c : cases) {
        FuzzyMatcher matcher(c.pattern, c.mode);
        EXPECT_EQ(matcher.matchText(QString::fromUtf8(c.text)), c.value) << c.pattern << " / " << c.text;
        EXPECT_EQ(matcher.match(c.text), c.value) << "bytes: " << c.pattern << " / " << c.text;
    }
}

TEST(FuzzyMatcher, WholeTextFlagAndPositions)
{
    FuzzyMatcher matcher(FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(matcher.matchText(QString()), 100);
    EXPECT_TRUE(matcher.wholeTextMatched());

    matcher.setPattern("abc");
    EXPECT_GT(matcher.matchText("AbC"), 0);
    EXPECT_TRUE(matcher.wholeTextMatched());
    EXPECT_EQ(matcher.matchText("abd"), 0);
    EXPECT_FALSE(matcher.wholeTextMatched());

    matcher.setPattern("fb");
    EXPECT_EQ(matcher.matchText("foo_bar"), 9);
    EXPECT_EQ(matcher.bestPositions(), (std::vector<int32_t>{0, 4}));

    // Equal sums keep the leftmost alignment: the adjacent b (1 + 3) ties
    // with the word-start b (4) in the word-start mode.
    FuzzyMatcher wordStart("ab", FuzzyMatcher::FuzzyWordStart);
    EXPECT_EQ(wordStart.matchText("xab b"), 5);
    EXPECT_EQ(wordStart.bestPositions(), (std::vector<int32_t>{1, 2}));
}

TEST(FuzzyMatcher, NonAsciiPatternsAndTexts)
{
    FuzzyMatcher matcher("é", FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(matcher.match("eee"), 0);
    EXPECT_GT(matcher.match("caf\xc3\xa9s"), 0);
    // A non-ASCII text against an ASCII pattern runs by UTF-16 units.
    FuzzyMatcher ascii("cs", FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(ascii.match("caf\xc3\xa9s"), ascii.matchText(QString::fromUtf8("caf\xc3\xa9s")));
    EXPECT_GT(ascii.match("caf\xc3\xa9s"), 0);
}

TEST(FuzzyMatcher, ScoreRanksShortPlainTextsFirst)
{
    FuzzyMatcher matcher("a", FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(matcher.matchText("abc"), matcher.matchText("a_b_c"));
    EXPECT_DOUBLE_EQ(matcher.score("abc"), 3.0 + 1.0 / 7.0);
    EXPECT_DOUBLE_EQ(matcher.score("a_b_c"), 3.0 + 1.0 / 15.0);
    EXPECT_EQ(matcher.score("xyz"), 0.0);

    FuzzyMatcher empty(FuzzyMatcher::FuzzyDefault);
    EXPECT_DOUBLE_EQ(empty.score(QString()), 100.0);
    EXPECT_GT(empty.score("x"), 100.0);
}

TEST(FuzzyMatcher, HighlightMarksRunsAndEscapesText)
{
    FuzzyMatcher matcher("fb", FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(matcher.highlightHtml("foo_bar", QColor(), QColor()), "<b>f</b>oo_<b>b</b>ar");
    EXPECT_EQ(matcher.highlightHtml("<x&\">", QColor(), QColor()), "&lt;x&amp;&quot;&gt;");

    matcher.setPattern("ab");
    EXPECT_EQ(matcher.highlightHtml("<ab>", QColor(), QColor()), "&lt;<b>ab</b>&gt;");
    // Control characters of the text stay text, whatever the marks are made of.
    const QString controls = QString(QChar(1)) + "ab" + QChar(2) + "<" + QChar(2);
    EXPECT_EQ(matcher.highlightHtml(controls, QColor(), QColor()),
              QString(QChar(1)) + "<b>ab</b>" + QChar(2) + "&lt;" + QChar(2));
    EXPECT_EQ(matcher.highlightHtml("AB", QColor(Qt::red), QColor()),
              "<span style=\"color: #ffff0000; background-color: transparent\"><b>AB</b></span>");

    FuzzyMatcher empty(FuzzyMatcher::FuzzyDefault);
    EXPECT_EQ(empty.highlightHtml("a<b", QColor(), QColor()), "a&lt;b");
}

TEST(FuzzyMatcher, RandomTextsMatchLikeThePlainWalk)
{
    std::mt19937 random(20240611);
    const QString letters = QStringLiteral("aabbAB_ .c");
    auto pick = [&](int length) {
        QString out;
        for (int i = 0; i < length; ++i)
            out += letters[static_cast<int>(random() % static_cast<unsigned>(letters.size()))];
        return out;
    };
    for (int round = 0; round < 400; ++round) {
        const QString pattern = pick(1 + static_cast<int>(random() % 5));
        const QString text = pick(static_cast<int>(random() % 70));
        expectLikeReference(pattern, text, static_cast<int>(random() % 3));
    }
    // Long runs of one letter: walks that end at the budget.
    for (int length : {40, 90, 200})
        expectLikeReference("aaaaa", QString(length, 'a') + " a_a", FuzzyMatcher::FuzzyDefault);
    // Long texts of a few letters with word starts, humps and exact upper
    // case among them: the budget runs out at many places of the walk,
    // within a stretch where only the last character moves and between two.
    const QString few = QStringLiteral("aaaAA_ b");
    for (int round = 0; round < 24; ++round) {
        QString text;
        const int length = 60 + static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i)
            text += few[static_cast<int>(random() % static_cast<unsigned>(few.size()))];
        const char* const patterns[] = {"aAa", "aaAb", "a_aa", "Aaaaa", "ab", "aaaaaaa"};
        expectLikeReference(QString::fromLatin1(patterns[round % 6]), text, round % 3);
    }
}

// A text and its match key match alike in every mode (value, positions,
// weight, score), texts differing only in characters the pattern lacks
// share their key, and what cannot match is told without matching.
TEST(FuzzyMatcher, TextsSharingAMatchKeyMatchAlike)
{
    std::mt19937 random(20261214);
    const QString letters = QStringLiteral("abAB_ .c/x9Z\t-\u00e9\u00c9\u212a\u4e2d\u00a0k");
    auto pick = [&](int length) {
        QString out;
        for (int i = 0; i < length; ++i)
            out += letters[static_cast<int>(random() % static_cast<unsigned>(letters.size()))];
        return out;
    };
    QString key;
    QString otherKey;
    for (int round = 0; round < 600; ++round) {
        const QString pattern = pick(static_cast<int>(random() % 5));
        const QString text = pick(static_cast<int>(random() % 40));
        const int mode = static_cast<int>(random() % 3);
        FuzzyMatcher matcher(pattern.toStdString(), mode);
        matcher.matchKey(text, key);
        ASSERT_EQ(key.size(), text.size());
        const int32_t value = matcher.matchText(text);
        const std::vector<int32_t> positions = matcher.bestPositions();
        EXPECT_EQ(matcher.matchText(key), value) << pattern.toStdString() << " / " << text.toStdString();
        if (value > 0 && !matcher.wholeTextMatched()) {
            EXPECT_EQ(matcher.bestPositions(), positions) << pattern.toStdString() << " / " << text.toStdString();
        }
        EXPECT_EQ(FuzzyMatcher::textWeight(key), FuzzyMatcher::textWeight(text)) << text.toStdString();
        EXPECT_EQ(matcher.score(key), matcher.score(text)) << pattern.toStdString() << " / " << text.toStdString();
        if (!matcher.canMatch(text)) {
            EXPECT_EQ(value, 0) << pattern.toStdString() << " / " << text.toStdString();
        } else if (mode != FuzzyMatcher::FuzzyAnchored) {
            EXPECT_GT(value, 0) << pattern.toStdString() << " / " << text.toStdString();
        }
    }
    // Paths of one folder that differ only in digits the text lacks share a key.
    FuzzyMatcher matcher("/srv/n1", FuzzyMatcher::FuzzyDefault);
    matcher.matchKey(QStringLiteral("/srv/n1/file28.txt"), key);
    matcher.matchKey(QStringLiteral("/srv/n1/file93.txt"), otherKey);
    EXPECT_EQ(key, otherKey);
    matcher.matchKey(QStringLiteral("/srv/n1/file21.txt"), otherKey);
    EXPECT_NE(key, otherKey);
}

TEST(FuzzyMatcher, BudgetSpentOnIncompleteTuplesStillScoresTheNextComplete)
{
    // Each early 'a' meets a thousand 'b's with no 'c' after them; the word
    // start chain at the end is the best alignment, and whether the walk gets
    // there depends on where the budget runs out: at 65 early ones it runs
    // out among the incomplete tuples of the last of them, and the walk goes
    // on to the chain.
    bool spentOnIncomplete = false;
    for (int early = 55; early <= 75; ++early) {
        const QString text = "xabc" + QString(early, 'a') + " a b c" + QString(1000, 'b');
        bool spent = false;
        expectLikeReference("abc", text, FuzzyMatcher::FuzzyDefault, &spent);
        spentOnIncomplete = spentOnIncomplete || spent;
    }
    EXPECT_TRUE(spentOnIncomplete) << "no case ran past the budget on incomplete tuples";
}

TEST(FuzzyMatcher, PathologicalTextsEndWithTheBestAlignmentFound)
{
    // Millions of incomplete alignments, or of complete ones: the budget ends
    // the walk either way, with what it found.
    const struct {
        const char* pattern;
        QString text;
        int32_t value;
    } cases[] = {
        {"abc", "abc" + QString(20000, 'a') + QString(19997, 'b'), 14},
        {"abcd", "abcd" + QString(799, 'a') + QString(799, 'b') + QString(798, 'c'), 24},
        {"aaaaaa", QString(200, 'a') + "b", 53},
    };
    for (const auto& c : cases) {
        FuzzyMatcher matcher(c.pattern, FuzzyMatcher::FuzzyDefault);
        EXPECT_EQ(matcher.matchText(c.text), c.value) << c.pattern;
    }
}

} // namespace test_FuzzyMatcherTest
