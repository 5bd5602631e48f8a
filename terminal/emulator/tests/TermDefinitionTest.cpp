/*
 * Checks how terminal types are read from .term files, looked up by name and turned into compiled
 * input patterns. The first test writes its own small files into a temporary folder, the second
 * hands a pattern and its named parts straight to the compiler, and the third examines the shipped
 * types that the fixture loads once for all tests.
 */
#include "TermFixture.h"

#include "terminal/emulator/InputPattern.h"
#include "terminal/emulator/KeySequenceCode.h"
#include "terminal/emulator/TermDefinition.h"
#include "testing/TestSupport.h"
#include "text/regex/ByteSet.h"

#include <QTemporaryDir>

#include <json/value.h>

#include <gtest/gtest.h>

namespace test_TermDefinitionTest {

TEST(TermDefinition, LoadsFilesAndSelectsByName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath("VT220.term"),
        R"json({"deviceAttributes": ["\u001b[?62c", "\u001b[>1;10;0c"],
            "input": {"match": "\\x1b\\[(?<count>\\d*)(?<MoveCursorUp>A)"},
            "output": {"normal": {"<F1>": "\u001bOP", "<F1><F2>": "x", "<F3>": ""},
                       "application": {"<Up>": "\u001bOA", "<up>": "\u001b[never"}}})json"));
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath("linux.term"), R"({"input": {"match": ""}})"));
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath("broken.term"), "{ not json"));
    TermDefinitionList list;
    list.loadFolder(dir.path());
    // Three files were written, but the one that is not valid JSON is left out without stopping
    // the others from loading.
    EXPECT_EQ(list.count(), 2);

    const TermDefinition* vt = list.find("vt220");
    ASSERT_TRUE(vt);
    // Lookup ignores case and hands back the same object, whose name is kept in lower case
    // although the file name was not.
    EXPECT_EQ(list.find("VT220"), vt);
    EXPECT_EQ(vt->name, "vt220");
    EXPECT_EQ(vt->family, TermDefinition::Vt);
    EXPECT_EQ(vt->level(), 2);
    EXPECT_EQ(vt->deviceAttributes.size(), 2);
    ASSERT_TRUE(vt->pattern);
    ASSERT_TRUE(vt->startBytes);
    EXPECT_TRUE(vt->startBytes->contains(0x1b));
    // The pattern can begin only with an escape, so the set of possible first bytes holds just
    // that one.
    EXPECT_EQ(vt->startBytes->bits().count(true), 1);
    // Two key codes and an empty value are not stored.
    EXPECT_EQ(vt->normalKeys.size(), 1u);
    // "<Up>" sorts before "<up>": it wins the shared key code.
    ASSERT_EQ(vt->applicationKeys.size(), 1u);
    EXPECT_EQ(vt->applicationKeys.begin()->second, "\x1bOA");

    const TermDefinition* linux = list.find("linux");
    ASSERT_TRUE(linux);
    EXPECT_EQ(linux->family, TermDefinition::Other);
    // An empty match text yields neither a pattern nor start bytes, yet the type itself can still
    // be found.
    EXPECT_FALSE(linux->pattern);
    EXPECT_FALSE(linux->startBytes);
    EXPECT_FALSE(list.find("xterm"));
}

TEST(TermDefinition, RefsArePrefixedInNameOrder)
{
    Json::Value refs(Json::objectValue);
    // Inserted in reverse on purpose: the groups must come out in name order, not in the order of
    // insertion. The names list also has an entry 0 for the whole match, so three groups give a
    // size of four.
    refs["b"] = "y";
    refs["a"] = "x";
    auto pattern = TermDefinition::compilePatternWithRefs("(?&a)(?&b)(?<Go>z)", refs);
    ASSERT_TRUE(pattern);
    // Group 1 is a, group 2 is b, group 3 the command.
    ASSERT_EQ(pattern->groupNames().size(), 4u);
    EXPECT_EQ(pattern->groupNames()[1], "a");
    EXPECT_EQ(pattern->groupNames()[2], "b");
    EXPECT_EQ(pattern->groupNames()[3], "Go");
    // A pattern that does not compile comes back as null.
    EXPECT_FALSE(TermDefinition::compilePatternWithRefs("(unclosed", Json::Value()));
}

TEST(TermDefinition, ShippedTypesCompile)
{
    const TermDefinitionList& types = TermFixture::shippedTypes();
    for (const char* name : {"xterm", "vt100"}) {
        const TermDefinition* definition = types.find(name);
        ASSERT_TRUE(definition) << name;
        EXPECT_TRUE(definition->pattern) << name;
        ASSERT_TRUE(definition->startBytes) << name;
        // Plain text is skipped without entering the pattern.
        EXPECT_FALSE(definition->startBytes->contains('a')) << name;
        EXPECT_TRUE(definition->startBytes->contains(0x1b)) << name;
        EXPECT_FALSE(definition->deviceAttributes.isEmpty()) << name;
        EXPECT_FALSE(definition->normalKeys.empty()) << name;
    }
    const auto codes = KeySequenceCode::encode("<Num+7>");
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(types.find("xterm")->applicationKeys.at(codes[0]), "\x1bOw");
}

} // namespace test_TermDefinitionTest
