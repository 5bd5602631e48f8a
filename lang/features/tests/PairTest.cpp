// Reading ".pair" files: ids in reading order, rejected elements, names of blocks.
#include "lang/features/Pair.h"
#include "lang/features/PairItem.h"
#include "lang/grammar/ScopeSelector.h"
#include "testing/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test_PairTest {

// Puts the JSON into a temporary file, because readPairFile takes a path. The folder is removed on
// return, so the rules must stand without their file. A failed read is only recorded here and can
// leave the pointer null, hence the ASSERT_TRUE in the callers.
std::unique_ptr<Lang::Pair> readPair(const QByteArray& json)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.pair"));
    EXPECT_TRUE(TestSupport::writeFile(path, json));
    std::unique_ptr<Lang::Pair> rules;
    EXPECT_TRUE(Lang::Pair::readPairFile(rules, path));
    return rules;
}

TEST(PairRules, ItemsTakeIdsInKeyOrderAndRejectedElementsTakeNone)
{
    const auto rules = readPair(R"json({
        "tags": [{"begin": "<", "end": ">", "keyword": "\\w+", "open": "x(", "close": "/"}],
        "branches": [
            {"begin": "if", "end": "fi", "endInBlock": "none"},
            {"begin": "if", "middle": "else", "end": "fi", "endInBlock": "curly", "isolable": true},
            {"begin": "do", "end": "done", "isolable": true, "nested": false, "endMustExist": false}
        ],
        "blocks": [
            {"name": "curly", "begin": "\\{", "end": "\\}", "ignoreString": false, "scope": ["a", "b"]},
            {"name": "curly", "begin": "\\(", "end": "\\)"},
            {"name": "open", "begin": "\\["},
            {"begin": "\\[", "end": "\\]", "middle": "("},
            {"begin": "x", "end": "y", "ignoreComment": 1}
        ],
        "barriers": [{"match": ";"}],
        "masks": [{}, {"match": "("}, {"match": "\"[^\"]*\""}]
    })json");
    ASSERT_TRUE(rules);
    const struct {
        uint8_t kind;
        size_t patterns;
    } expected[] = {
        {PairMask, 0},    {PairMask, 1},   {PairBarrier, 1}, {PairBlock, 2}, {PairBlock, 2},
        {PairBlock, 2},   {PairBranch, 3}, {PairBranch, 2},  {PairTag, 4},
    };
    // Ids run through masks, barriers, blocks, branches and tags, not in the order the text above
    // lists them. The mask without a match keeps id 0 with no patterns, the broken mask takes no
    // id, and the string mask is 1. Of three branches two stay: the one whose endInBlock names no
    // block is dropped. The tag has four patterns: begin, end, keyword and close.
    ASSERT_EQ(rules->items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(rules->items[i]->id, i);
        EXPECT_EQ(rules->items[i]->kind, expected[i].kind) << i;
        EXPECT_EQ(rules->items[i]->patterns.size(), expected[i].patterns) << i;
    }
    EXPECT_FALSE(rules->items[3]->ignoreString);
    ASSERT_TRUE(rules->itemScopes[3]);
    EXPECT_EQ(rules->itemScopes[3]->text(), QByteArray("a,b"));
    const PairItem& branch = *rules->items[6];
    // Blocks 3 and 4 are both called curly, and the lower id wins.
    EXPECT_EQ(branch.endBlockId, 3) << "endInBlock names the first block of the name";
    // The JSON sets isolable here too, but it does not hold for this branch, which has a middle
    // and an end block; the loop below has neither and keeps it.
    EXPECT_FALSE(branch.isolable);
    const PairItem& loop = *rules->items[7];
    EXPECT_EQ(loop.endBlockId, -1);
    EXPECT_TRUE(loop.isolable);
    EXPECT_FALSE(loop.nested);
    EXPECT_FALSE(loop.endMustExist);
    EXPECT_TRUE(rules->items[8]->hasOpen == false) << "an open pattern that does not compile is left out";
    EXPECT_TRUE(rules->hasTags);
    EXPECT_TRUE(rules->hasPairItems());
}

TEST(PairRules, StatesMapStartsWithTheTextWordsAndGivesBasesPerLanguage)
{
    const auto rules = readPair(R"json({"masks": [{"match": "x"}]})json");
    ASSERT_TRUE(rules);
    EXPECT_FALSE(rules->hasPairItems()) << "masks alone give a document no pair engine";
    EXPECT_EQ(rules->idOfWord(0), 0u);
    EXPECT_EQ(rules->idOfWord(Lang::Pair::PlainWord), 1u);
    EXPECT_EQ(rules->idOfWord(Lang::Pair::MaskedWord), 2u);
    // A base is the word's id times four: PlainWord has id 1 and so base 4, MaskedWord id 2 and
    // base 8.
    EXPECT_EQ(rules->plainBaseFor(0), 4);
    EXPECT_EQ(rules->maskedBaseFor(0), 8);
    const int32_t plain3 = rules->plainBaseFor(3);
    EXPECT_EQ(rules->wordOfId(static_cast<uint32_t>(plain3 / 4)), Lang::Pair::PlainWord | 3u);
    // A second request for the same language must return the first base, not take another id.
    EXPECT_EQ(rules->plainBaseFor(3), plain3);
}

} // namespace test_PairTest
