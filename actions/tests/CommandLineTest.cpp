/*
 * Checks CommandLine::split with two tables, one of texts that split into words and one of texts
 * that must be refused. Shell operators, variables, wildcards and $(Name) have to come back as
 * plain text, since splitting expands nothing.
 */
#include "actions/CommandLine.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace test_CommandLineTest {

// Words as a POSIX shell reads them, with nothing expanded: the Run Tool
// line `sh -c 'echo hi; exit 2'` was split on double quotes only.
TEST(CommandLineTest, WordsAreSplitAsAShellReadsThemWithNothingExpanded)
{
    struct Case {
        const char* text;
        QStringList words;
    };
    // Within double quotes a backslash escapes only a double quote, $, a backquote, another
    // backslash or a line break, so \a keeps both characters. A backslash before a line break
    // vanishes together with it, while single quotes keep a line break as text. Empty quotes make
    // an empty word, so '' "" x gives three words, but blank text gives none. A backslash that
    // ends the text stays.
    const Case cases[] = {
        {"sh -c 'echo hi; exit 2'", {"sh", "-c", "echo hi; exit 2"}},
        {R"(printf "%s\n" "a b")", {"printf", R"(%s\n)", "a b"}},
        {R"(a\ b c\'d)", {"a b", "c'd"}},
        {R"('it'\''s')", {"it's"}},
        {R"("say \"hi\" \$HOME \`x\` \\ \a")", {R"(say "hi" $HOME `x` \ \a)"}},
        {R"('no \escape "here"')", {R"(no \escape "here")"}},
        {"echo $HOME *.txt ; ls | wc > out", {"echo", "$HOME", "*.txt", ";", "ls", "|", "wc", ">", "out"}},
        {R"(a"b"'c'd)", {"abcd"}},
        {R"('' "" x)", {"", "", "x"}},
        {"  spaced\tout \n ", {"spaced", "out"}},
        {"one\\\ntwo \"three\\\nfour\" 'five\nsix'", {"onetwo", "threefour", "five\nsix"}},
        {"a \\\n c", {"a", "c"}},
        {R"(ends\)", {R"(ends\)"}},
        {"$(File) --line=$(Line)", {"$(File)", "--line=$(Line)"}},
        {"", {}},
        {" \t", {}},
    };
    for (const Case& c : cases) {
        QStringList words;
        QString error;
        EXPECT_TRUE(CommandLine::split(QString::fromUtf8(c.text), &words, &error)) << c.text;
        EXPECT_EQ(words, c.words) << c.text << " -> " << qPrintable(words.join('|'));
        EXPECT_TRUE(error.isEmpty()) << c.text;
    }
}

TEST(CommandLineTest, AQuoteLeftOpenIsAnError)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // The error names the quote that was opened first: in "it's the apostrophe is plain text, so
    // the double quote is the open one. In "a\" the backslash escapes the last quote, which
    // therefore closes nothing.
    const Case cases[] = {
        {"sh -c 'echo hi", "a single quote is not closed"},
        {R"(echo "hi)", "a double quote is not closed"},
        {R"(echo "a\")", "a double quote is not closed"},
        {R"(echo "it's)", "a double quote is not closed"},
        {R"(echo 'say "hi")", "a single quote is not closed"},
    };
    for (const Case& c : cases) {
        QStringList words;
        QString error;
        EXPECT_FALSE(CommandLine::split(QString::fromUtf8(c.text), &words, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

} // namespace test_CommandLineTest
