/*
 * Checks the Unicode property and case tables against fixed counts, hand-picked characters and
 * each other. The property tests turn a name into a ctype number, then ask for its range list or
 * for the membership of a code, so names and ranges are tested as one chain. The case tests read
 * the fold and unfold tables directly and compare them in both directions. The tests share only
 * the tables and three small helpers, so they can run in any order.
 */
#include "text/regex/UnicodeData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace test_UnicodeDataTest {

using namespace UnicodeData;

namespace {

// A name the table lacks gives -1, and the tests below compare with that value directly.
int ctypeOf(const std::string& name)
{
    return ctypeOfPropertyName(name.data(), name.size());
}

// Gives an empty vector when the tables hold no folding for the code, as for 'k', which is already
// folded. Comparing vectors checks the length and the codes in one step.
std::vector<uint32_t> foldOf(uint32_t code)
{
    const CaseFold* fold = findCaseFold(code);
    if (!fold)
        return {};
    return std::vector<uint32_t>(fold->to, fold->to + fold->count);
}

// A template because the unfold entries differ in type with the number of folded codes; it needs
// only their codes and count.
template <typename Unfold>
std::vector<uint32_t> codesOf(const Unfold& unfold)
{
    return std::vector<uint32_t>(unfold.codes, unfold.codes + unfold.count);
}

TEST(UnicodeDataTest, TablesHaveTheirSizes)
{
    EXPECT_EQ(PropertyNameCount, 625);
    EXPECT_EQ(CaseFoldsCount + CaseFoldsDottedICount, 1131);
    EXPECT_EQ(CaseFoldsDottedICount, 2);
    // The comparison adds 0 or 1, so multi counts the foldings to more than one code. Only the
    // main table is walked: U+0130 also folds to two codes, but it sits in the dotted-i table and
    // is not among the 103.
    int multi = 0;
    for (int i = 0; i < CaseFoldsCount; ++i)
        multi += CaseFolds[i].count > 1;
    EXPECT_EQ(multi, 103);
    EXPECT_EQ(CaseUnfolds1Count + CaseUnfolds1DottedICount, 1006);
    EXPECT_EQ(CaseUnfolds2Count + CaseUnfolds2DottedICount, 59);
    EXPECT_EQ(CaseUnfolds3Count, 14);
    // LastScript is itself a script, hence the + 1. NoBlock follows the last real block and is not
    // counted, so the next line needs none.
    EXPECT_EQ(LastScript - FirstScript + 1, 102);
    EXPECT_EQ(NoBlock - FirstBlock, 220);
}

TEST(UnicodeDataTest, EveryRangeListIsAscendingAndDisjoint)
{
    // The numbers just outside the valid ctypes must give null and not a list; -1 is also what a
    // failed name lookup returns.
    EXPECT_EQ(ctypeRanges(-1), nullptr);
    EXPECT_EQ(ctypeRanges(CtypeCount), nullptr);
    for (int ctype = 0; ctype <= MaxCtype; ++ctype) {
        // A list is flat: element 0 is the number of ranges, then come a low and a high end for
        // each, both inclusive. With two ranges, elements 1 and 2 hold the first and elements 3
        // and 4 the second.
        const uint32_t* ranges = ctypeRanges(ctype);
        ASSERT_NE(ranges, nullptr) << ctype;
        ASSERT_GT(ranges[0], 0u) << ctype;
        for (uint32_t i = 0; i < ranges[0]; ++i) {
            const uint32_t low = ranges[1 + 2 * i];
            const uint32_t high = ranges[2 + 2 * i];
            ASSERT_LE(low, high) << ctype;
            ASSERT_LE(high, MaxCode) << ctype;
            if (i > 0) {
                // For i = 1, low is element 3 and element 2 is the high end before it. The + 1
                // also refuses ranges that merely touch: after 0 to 9, a range starting at 10
                // fails and one starting at 11 passes, so neighbouring ranges must be merged in
                // the table.
                ASSERT_GT(low, ranges[2 * i] + 1) << "ranges touch or overlap in ctype " << ctype;
            }
        }
    }
    const uint32_t* any = ctypeRanges(CtypeAny);
    EXPECT_EQ(std::vector<uint32_t>(any, any + 3), (std::vector<uint32_t>{1, 0, MaxCode}));
}

TEST(UnicodeDataTest, BlocksAreSingleRangesInCodePointOrder)
{
    uint32_t previousHigh = 0;
    for (int ctype = FirstBlock; ctype < NoBlock; ++ctype) {
        const uint32_t* block = ctypeRanges(ctype);
        ASSERT_EQ(block[0], 1u) << ctype;
        // The first block has no predecessor, and previousHigh is still 0 then, so a block
        // starting at code 0 would fail the strict comparison.
        if (ctype > FirstBlock) {
            EXPECT_GT(block[1], previousHigh) << ctype;
        }
        previousHigh = block[2];
        // Neither end of a real block may count as being outside the blocks. Only the two ends are
        // probed, not the codes between them.
        EXPECT_FALSE(isCodeInCtype(block[1], NoBlock));
        EXPECT_FALSE(isCodeInCtype(block[2], NoBlock));
    }
}

TEST(UnicodeDataTest, PropertyNamesAreCanonicalSortedAndReachEveryNamedCtype)
{
    std::set<int> reached;
    for (int i = 0; i < PropertyNameCount; ++i) {
        const std::string name = PropertyNames[i].name;
        ASSERT_FALSE(name.empty());
        ASSERT_LE(name.size(), size_t(MaxPropertyNameLength));
        for (char c : name)
            ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '=' || c == '.') << name;
        // The order is strict, so a repeated name fails too. strcmp goes by byte value: '.' sorts
        // before the digits, the digits before '=', and '=' before the letters.
        if (i > 0) {
            ASSERT_LT(std::strcmp(PropertyNames[i - 1].name, PropertyNames[i].name), 0) << name;
        }
        // Looking up each entry again takes the search to every position in the table, the first
        // and the last included.
        EXPECT_EQ(ctypeOf(name), PropertyNames[i].ctype) << name;
        reached.insert(PropertyNames[i].ctype);
    }
    // Ctypes run from 0 to MaxCtype, which makes MaxCtype + 1 of them. One fewer is reached by
    // name, and the next line shows that CtypeNewline is the one left out.
    EXPECT_EQ(reached.size(), size_t(MaxCtype));
    EXPECT_EQ(reached.count(CtypeNewline), 0u);
}

TEST(UnicodeDataTest, NameLookup)
{
    // The number is looked up, then confined to the scripts, before the alias row uses it.
    // Otherwise a failed lookup would make that row compare -1 with -1.
    const int greek = ctypeOf("greek");
    ASSERT_GE(greek, FirstScript);
    ASSERT_LE(greek, LastScript);
    struct Case {
        const char* name;
        int ctype;
    };
    // The misses stay close to real names: a capital, a space, a letter too few or too many. Rows
    // with the same number, such as "zs" and "spaceseparator", show that a short and a long name
    // reach one ctype.
    const Case cases[] = {
        {"grek", greek},
        {"Greek", -1},  // the table holds canonical names only; the caller lowers
        {"gre ek", -1},
        {"gree", -1},
        {"greeks", -1},
        {"", -1},
        {"\xc3\xa4", -1},
        {"age=6.1", LastAge},
        {"age=1.1", FirstAge},
        {"age=6.2", -1},
        {"alpha", CtypeAlpha},
        {"alphabetic", FirstDerivedProperty + 1},
        {"lower", CtypeLower},
        {"space", CtypeSpace},
        {"punct", CtypePunct},
        {"digit", CtypeDigit},
        {"cntrl", CtypeCntrl},
        {"xdigit", CtypeXdigit},
        {"word", CtypeWord},
        {"ascii", CtypeAscii},
        {"any", CtypeAny},
        {"assigned", CtypeAssigned},
        {"c", FirstGeneralCategory},
        {"other", FirstGeneralCategory},
        {"zs", FirstGeneralCategory + 37},
        {"spaceseparator", FirstGeneralCategory + 37},
        {"math", FirstDerivedProperty},
        {"graphemelink", FirstDerivedProperty + 18},
        {"grlink", FirstDerivedProperty + 18},
        {"common", FirstScript},
        {"zyyy", FirstScript},
        {"takri", LastScript},
        {"whitespace", FirstBinaryProperty},
        {"wspace", FirstBinaryProperty},
        {"patternsyntax", FirstBinaryProperty + 31},
        {"unknown", ScriptUnknown},
        {"zzzz", ScriptUnknown},
        {"inbasiclatin", FirstBlock},
        {"innoblock", NoBlock},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ctypeOf(c.name), c.ctype) << '"' << c.name << '"';
    EXPECT_GT(ctypeOf("inunifiedcanadianaboriginalsyllabicsextended"), FirstBlock);
    // The longest name meets the limit exactly, so adding a longer one to the table means raising
    // MaxPropertyNameLength.
    EXPECT_EQ(std::strlen("inunifiedcanadianaboriginalsyllabicsextended"), size_t(MaxPropertyNameLength));
    EXPECT_EQ(ctypeOf("qaai"), ctypeOf("inherited"));
    EXPECT_EQ(ctypeOf("qaac"), ctypeOf("coptic"));
    EXPECT_EQ(ctypeOf("combiningmark"), ctypeOf("m"));
    // A length shorter than the text limits the name.
    EXPECT_EQ(ctypeOfPropertyName("greekxyz", 5), greek);
}

TEST(UnicodeDataTest, Memberships)
{
    struct Case {
        uint32_t code;
        const char* property;
        bool member;
    };
    // The false rows mark the borders between related properties: U+0660 is a digit but no xdigit,
    // and U+3000 is space and print but not graph.
    const Case cases[] = {
        // Scripts.
        {0x03B1, "greek", true}, {0x1F00, "greek", true}, {0x0041, "greek", false},
        {0x0041, "latin", true}, {0x0300, "inherited", true}, {0x0378, "zzzz", true},
        {0x0378, "greek", false}, {0x11680, "takri", true},
        // Ages: U+11680 is new in 6.1, U+20BA came after it; noncharacters have an age.
        {0x0041, "age=1.1", true}, {0x11680, "age=6.1", true}, {0x11680, "age=6.0", false},
        {0xAC00, "age=2.0", true}, {0xAC00, "age=1.1", false}, {0x20BA, "age=6.1", false},
        {0x20BA, "assigned", false}, {0xFFFE, "age=1.1", true}, {0xFFFE, "assigned", false},
        // Blocks.
        {0x0041, "inbasiclatin", true}, {0x00E9, "inlatin1supplement", true},
        {0x0860, "innoblock", true}, {0x0860, "inmandaic", false}, {0x10FFFF, "insupplementaryprivateuseareab", true},
        {0x11680, "intakri", true},
        // General categories and properties.
        {0x0041, "lu", true}, {0x0041, "lc", true}, {0x0041, "l", true}, {0x0300, "mn", true},
        {0x0300, "m", true}, {0xE000, "co", true}, {0xD800, "cs", true}, {0x0378, "cn", true},
        {0x00DF, "cwcf", true}, {0x00DF, "cwl", false}, {0x200D, "joinc", true},
        {0x0020, "patws", true}, {0x00A0, "patws", false},
        // The POSIX types beyond Latin-1 follow the Unicode definitions.
        {0x3000, "space", true}, {0x3000, "blank", true}, {0x3000, "print", true}, {0x3000, "graph", false},
        {0x0660, "digit", true}, {0x0660, "word", true}, {0x0660, "alnum", true}, {0x0660, "xdigit", false},
        {0xFF21, "xdigit", false}, {0x2028, "space", true}, {0x2028, "print", false},
        {0xE000, "graph", true}, {0xD800, "graph", false}, {0x0378, "print", false},
        {0x203F, "word", true}, {0x0394, "upper", true}, {0x03B4, "lower", true},
    };
    for (const Case& c : cases) {
        const int ctype = ctypeOf(c.property);
        // A misspelt property would give -1, and a row expecting false could then pass for the
        // wrong reason, so the test stops here.
        ASSERT_GE(ctype, 0) << c.property;
        EXPECT_EQ(isCodeInCtype(c.code, ctype), c.member) << std::hex << c.code << " " << c.property;
    }
}

TEST(UnicodeDataTest, ScriptOfCodeIsTheFirstScriptListHoldingIt)
{
    EXPECT_EQ(scriptOfCode(0x03B1), ctypeOf("greek"));
    EXPECT_EQ(scriptOfCode(0x0041), ctypeOf("latin"));
    EXPECT_EQ(scriptOfCode(0x0020), FirstScript);
    // A code in no script list gives -1 and not ScriptUnknown, although it is a member of
    // ScriptUnknown.
    EXPECT_EQ(scriptOfCode(0x0378), -1);
    EXPECT_EQ(scriptOfCode(MaxCode + 1), -1);
    // Sampling keeps the nested walk short: every 7th code below 0x30000, about 28,000 in all,
    // then every 997th. As 7 is odd, the samples fall on changing offsets within blocks of 16 or
    // 256 codes.
    for (uint32_t code = 0; code <= MaxCode; code += code < 0x30000 ? 7 : 997) {
        int expected = -1;
        // Stops at the first list that holds the code, so the lowest ctype wins if several do.
        for (int ctype = FirstScript; ctype <= LastScript && expected < 0; ++ctype) {
            if (isCodeInCtype(code, ctype))
                expected = ctype;
        }
        ASSERT_EQ(scriptOfCode(code), expected) << std::hex << code;
        // ScriptUnknown must be the exact complement of the script lists.
        ASSERT_EQ(expected < 0, isCodeInCtype(code, ScriptUnknown)) << std::hex << code;
    }
}

TEST(UnicodeDataTest, Latin1TableDiffersFromTheListsOnlyWhereIntended)
{
    // Each pair is a code and a ctype on which isCodeInCtype and the range list disagree. U+00B2,
    // for example, is a word character for isCodeInCtype but not in the list.
    const std::set<std::pair<uint32_t, int>> differences = {
        {'$', CtypePunct}, {'+', CtypePunct}, {'<', CtypePunct}, {'=', CtypePunct}, {'>', CtypePunct},
        {'^', CtypePunct}, {'`', CtypePunct}, {'|', CtypePunct}, {'~', CtypePunct},
        {0xAD, CtypeCntrl}, {0x85, CtypePrint}, {0xB2, CtypeWord}, {0xB3, CtypeWord}, {0xB9, CtypeWord},
        {0xBC, CtypeWord}, {0xBD, CtypeWord}, {0xBE, CtypeWord}, {0xA7, CtypePunct}, {0xB6, CtypePunct},
    };
    for (uint32_t code = 0; code < 256; ++code) {
        for (int ctype = 0; ctype <= CtypeAscii; ++ctype) {
            const bool inTable = isCodeInCtype(code, ctype);
            const bool inList = isCodeInRanges(ctypeRanges(ctype), code);
            // This works both ways: a difference missing from the set fails, and so does a listed
            // pair on which both sources agree. A change to either source must therefore be
            // matched in the set.
            EXPECT_EQ(inTable != inList, differences.count({code, ctype}) == 1)
                << std::hex << code << " ctype " << std::dec << ctype;
        }
    }
    // The direction of each difference.
    EXPECT_TRUE(isCodeInCtype('$', CtypePunct));
    EXPECT_TRUE(isCodeInCtype(0xAD, CtypeCntrl));
    EXPECT_TRUE(isCodeInCtype(0x85, CtypePrint));
    EXPECT_TRUE(isCodeInCtype(0xB2, CtypeWord));
    EXPECT_FALSE(isCodeInCtype(0xB2, CtypeAlnum));
    // The opposite direction: the pair is in the set above, so false here means that the range
    // list holds U+00A7.
    EXPECT_FALSE(isCodeInCtype(0xA7, CtypePunct));
    EXPECT_TRUE(isCodeInCtype('\n', CtypeNewline));
    EXPECT_FALSE(isCodeInCtype('\r', CtypeNewline));
}

TEST(UnicodeDataTest, FoldExamples)
{
    using Codes = std::vector<uint32_t>;
    EXPECT_EQ(foldOf(0x00DF), (Codes{'s', 's'}));
    EXPECT_EQ(foldOf(0x1E9E), (Codes{'s', 's'}));
    EXPECT_EQ(foldOf(0x0130), (Codes{'i', 0x0307}));
    EXPECT_EQ(foldOf('I'), (Codes{'i'}));
    EXPECT_EQ(foldOf(0x212A), (Codes{'k'}));
    EXPECT_EQ(foldOf('K'), (Codes{'k'}));
    EXPECT_EQ(foldOf(0xFB03), (Codes{'f', 'f', 'i'}));
    EXPECT_EQ(foldOf(0x0390), (Codes{0x03B9, 0x0308, 0x0301}));
    EXPECT_EQ(foldOf(0x0131), Codes{});  // dotless i folds to nothing, so "i" never matches it
    EXPECT_EQ(foldOf('k'), Codes{});

    // These two codes fold differently in Turkic text and have tables of their own. findCaseFold
    // covers them as well, as the examples above show.
    EXPECT_EQ(CaseFoldsDottedI[0].from, uint32_t('I'));
    EXPECT_EQ(CaseFoldsDottedI[1].from, 0x0130u);
    EXPECT_EQ(CaseUnfolds1DottedI[0].folded, uint32_t('i'));
    EXPECT_EQ(codesOf(CaseUnfolds1DottedI[0]), (Codes{'I'}));
    EXPECT_EQ(codesOf(CaseUnfolds2DottedI[0]), (Codes{0x0130}));

    const CaseUnfold1* k = nullptr;
    // k stays null when no entry matches, and the assertion then ends the test before the pointer
    // is used.
    for (int i = 0; i < CaseUnfolds1Count; ++i)
        if (CaseUnfolds1[i].folded == 'k')
            k = &CaseUnfolds1[i];
    ASSERT_NE(k, nullptr);
    // U+212A is the Kelvin sign. Both codes fold to 'k', so they share one entry, and the
    // comparison fixes their order too.
    EXPECT_EQ(codesOf(*k), (Codes{'K', 0x212A}));

    const CaseUnfold2* ss = nullptr;
    for (int i = 0; i < CaseUnfolds2Count; ++i)
        if (CaseUnfolds2[i].folded[0] == 's' && CaseUnfolds2[i].folded[1] == 's')
            ss = &CaseUnfolds2[i];
    ASSERT_NE(ss, nullptr);
    EXPECT_EQ(codesOf(*ss), (Codes{0x00DF, 0x1E9E}));
}

// Every unfolding is the exact inverse of the foldings, and every folding has its unfolding.
TEST(UnicodeDataTest, UnfoldsInvertFolds)
{
    // Shared by the checks of all five tables, so a code listed twice fails even when its entries
    // are in different tables.
    std::set<uint32_t> unfolded;
    // length is the number of folded codes, count the number of codes that fold to them. A failed
    // ASSERT_GE leaves only this lambda, so the entries after it are still checked.
    const auto checkUnfold = [&unfolded](const uint32_t* folded, int length, const uint32_t* codes, int count) {
        ASSERT_GE(count, 1);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(foldOf(codes[i]), std::vector<uint32_t>(folded, folded + length)) << std::hex << codes[i];
            EXPECT_TRUE(unfolded.insert(codes[i]).second) << std::hex << codes[i];
        }
    };
    // A one-code entry holds folded as a plain number, so its address serves as an array of length
    // 1. The longer entries hold arrays and pass them as they are.
    for (int i = 0; i < CaseUnfolds1Count; ++i)
        checkUnfold(&CaseUnfolds1[i].folded, 1, CaseUnfolds1[i].codes, CaseUnfolds1[i].count);
    for (int i = 0; i < CaseUnfolds1DottedICount; ++i)
        checkUnfold(&CaseUnfolds1DottedI[i].folded, 1, CaseUnfolds1DottedI[i].codes, CaseUnfolds1DottedI[i].count);
    for (int i = 0; i < CaseUnfolds2Count; ++i)
        checkUnfold(CaseUnfolds2[i].folded, 2, CaseUnfolds2[i].codes, CaseUnfolds2[i].count);
    for (int i = 0; i < CaseUnfolds2DottedICount; ++i)
        checkUnfold(CaseUnfolds2DottedI[i].folded, 2, CaseUnfolds2DottedI[i].codes, CaseUnfolds2DottedI[i].count);
    for (int i = 0; i < CaseUnfolds3Count; ++i)
        checkUnfold(CaseUnfolds3[i].folded, 3, CaseUnfolds3[i].codes, CaseUnfolds3[i].count);
    // The set holds codes whose folding was compared above, each once. Equal sizes therefore mean
    // that no folding lacks its unfolding.
    EXPECT_EQ(unfolded.size(), size_t(CaseFoldsCount + CaseFoldsDottedICount));
    // Strict order also rules out two foldings for one code within the main table.
    for (int i = 1; i < CaseFoldsCount; ++i)
        ASSERT_LT(CaseFolds[i - 1].from, CaseFolds[i].from);
}

} // namespace

} // namespace test_UnicodeDataTest
