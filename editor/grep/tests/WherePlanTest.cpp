/*
 * Runs where-to-search text through its two stages without starting a search. ScanRules is fed
 * rules one by one and asked about single paths; WherePlan::parse splits a whole line into target
 * folders and a filled ScanRules, and normalizedPart is tried alone on the path arithmetic. Tables
 * of cases hold the edge cases, so a new one usually needs only a new row.
 */
#include "editor/grep/ScanRules.h"
#include "editor/grep/WherePlan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace test_WherePlanTest {

TEST(ScanRules, TheFirstRuleThatMatchesDecides)
{
    // With only excluding rules a path that matches none is accepted, but once a plain rule such
    // as *.txt is present an unmatched file is refused. A trailing slash limits a rule to folders:
    // -build/ refuses the folder /src/build but not the file /src/build/x.txt asked about by
    // itself.
    struct Case {
        QStringList rules; // a leading "-" excludes
        const char* path;
        bool folder;
        bool accepted;
    } cases[] = {
        {{"*.txt"}, "/src/a.txt", false, true},
        {{"*.txt"}, "/src/a.cpp", false, false},
        {{"*.TXT"}, "/src/a.txt", false, true},
        {{"-*.obj"}, "/src/a.cpp", false, true},
        {{"-*.obj"}, "/src/a.obj", false, false},
        {{"-build/"}, "/src/build", true, false},
        {{"-build/"}, "/src/builder", true, true},
        {{"-build/"}, "/src/build/x.txt", false, true},
        {{"src/*.cpp"}, "/x/src/a.cpp", false, true},
        {{"src/*.cpp"}, "/x/other/a.cpp", false, false},
        {{"src/*.cpp"}, "/x/src/deep/a.cpp", false, false},
        {{"-secret.txt", "*.txt"}, "/d/secret.txt", false, false},
        {{"*.txt", "-secret.txt"}, "/d/secret.txt", false, true},
        {{".git/", "-*/"}, "/r/.git", true, true},
        {{".git/", "-*/"}, "/r/src", true, false},
    };
    for (const Case& c : cases) {
        ScanRules rules;
        for (QString rule : c.rules) {
            const bool exclude = rule.startsWith(QLatin1Char('-'));
            // The order of add calls is the order of precedence: -secret.txt before *.txt refuses
            // secret.txt, the reverse accepts it.
            rules.add(exclude ? rule.mid(1) : rule, exclude);
        }
        EXPECT_EQ(rules.accept(QString::fromLatin1(c.path), c.folder), c.accepted)
            << c.rules.join(QLatin1Char(' ')).toStdString() << " " << c.path;
    }
}

TEST(WherePlan, PartsBecomePlacesAndRules)
{
    QTemporaryDir base;
    // Only src exists on disk; the files and the build folder asked about below are never made, so
    // the rules must decide from path and flag alone.
    ASSERT_TRUE(QDir(base.path()).mkpath(QStringLiteral("src")));
    const QString src = base.filePath(QStringLiteral("src"));

    const WherePlan plan = WherePlan::parse(src + QStringLiteral(" : *.txt ; -build/"), base.path());
    ASSERT_EQ(plan.targets.size(), 1);
    EXPECT_EQ(plan.targets[0].path, src);
    EXPECT_TRUE(plan.targets[0].folder);
    EXPECT_TRUE(plan.rules.accept(src + QStringLiteral("/a.txt"), false));
    EXPECT_FALSE(plan.rules.accept(src + QStringLiteral("/a.cpp"), false));
    EXPECT_FALSE(plan.rules.accept(src + QStringLiteral("/build"), true));

    EXPECT_TRUE(WherePlan::parse(QString(), base.path()).targets.isEmpty());

    // Relative parts start from the base folder; one that climbs above the root is dropped.
    const WherePlan relative = WherePlan::parse(QStringLiteral(".:..:../../../../../../../../../../../.."),
                                                src);
    // Three parts go in and two targets come out, because the last part has more steps up than the
    // temporary folder is deep.
    ASSERT_EQ(relative.targets.size(), 2);
    EXPECT_EQ(relative.targets[0].path, src);
    EXPECT_EQ(relative.targets[1].path, QDir(base.path()).absolutePath());
    EXPECT_TRUE(relative.rules.isEmpty());
}

TEST(WherePlan, NormalizedParts)
{
    // A part with no slash, like *.cpp, stays a pattern, while a trailing slash survives. Three
    // steps up from /base/dir, which is two deep, give an empty string.
    struct Case {
        const char* part;
        const char* normalized;
    } cases[] = {
        {"../other", "/base/other"},
        {"./x/../y/", "/base/dir/y/"},
        {".", "/base/dir"},
        {"*.cpp", "*.cpp"},
        {"/a/./b//c", "/a/b/c"},
        {"../../..", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WherePlan::normalizedPart(QString::fromLatin1(c.part), QStringLiteral("/base/dir")),
                  QString::fromLatin1(c.normalized))
            << c.part;
}

} // namespace test_WherePlanTest
