// Reading ".snippet" files.
#include "lang/features/Snippet.h"
#include "lang/features/SnippetSet.h"
#include "lang/grammar/ScopeSelector.h"
#include "testing/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test_SnippetSetTest {

// Of the seven elements only the first and the sixth are kept; the others have an unusable trigger
// or template, or are no object at all. The index counts kept snippets, so "if" gets 1 and not its
// place in the array.
TEST(SnippetSet, TemplatesJoinAndIncompleteElementsTakeNoIndex)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.snippet"));
    ASSERT_TRUE(TestSupport::writeFile(path, R"json([
        {"trigger": "for", "name": "loop", "template": ["for (${1:i}) {\n", null, "\t$0\n", "}"],
         "scope": ["source.c", "source.cpp"]},
        {"trigger": "", "template": "x"},
        {"trigger": "e", "template": []},
        {"trigger": 3, "template": "x"},
        {"trigger": "t", "template": {"a": 1}},
        {"trigger": "if", "template": "if ($1)"},
        "not an object"
    ])json"));
    std::unique_ptr<SnippetSet> set;
    // The set starts out null, so a successful read has to create it.
    ASSERT_TRUE(SnippetSet::readSnippetFile(set, path));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->snippets.size(), 2u);
    const Snippet& loop = *set->snippets[0];
    EXPECT_EQ(loop.index, 0);
    EXPECT_EQ(loop.name, QByteArray("loop"));
    // The pieces join with nothing between them and the null adds nothing, so the line breaks are
    // just those written in the pieces.
    EXPECT_EQ(loop.templateText, QByteArray("for (${1:i}) {\n\t$0\n}"));
    ASSERT_TRUE(set->snippetScopes[0]);
    EXPECT_EQ(set->snippetScopes[0]->text(), QByteArray("source.c,source.cpp"));
    EXPECT_EQ(set->snippets[1]->index, 1);
    EXPECT_EQ(set->snippets[1]->trigger, QByteArray("if"));
    EXPECT_EQ(set->snippetScopes[1], nullptr) << "no scope: offered everywhere";
    EXPECT_TRUE(set->snippetBitmaps);
}

// A missing file and JSON that breaks off after its first brace are tried on one set. The pointer
// compared at the end shows that neither failure replaced or reset what the caller held.
TEST(SnippetSet, AFileThatDoesNotReadKeepsTheSet)
{
    QTemporaryDir dir;
    auto set = std::make_unique<SnippetSet>();
    SnippetSet* before = set.get();
    EXPECT_FALSE(SnippetSet::readSnippetFile(set, dir.filePath(QStringLiteral("none.snippet"))));
    const QString broken = dir.filePath(QStringLiteral("broken.snippet"));
    ASSERT_TRUE(TestSupport::writeFile(broken, "[{"));
    EXPECT_FALSE(SnippetSet::readSnippetFile(set, broken));
    EXPECT_EQ(set.get(), before);
}

} // namespace test_SnippetSetTest
