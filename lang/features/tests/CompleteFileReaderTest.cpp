// Reading ".complete" files: word lists and includes, regions and triggers,
// their limits, and elements that are left out.
#include "lang/features/Complete.h"
#include "lang/features/CompleteFileReader.h"
#include "lang/features/CompletionRegion.h"
#include "lang/features/CompletionTrigger.h"
#include "lang/features/WordList.h"
#include "lang/grammar/ScopeSelector.h"
#include "testing/TestSupport.h"

#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test_CompleteFileReaderTest {

// Qt runs a message handler on whichever thread logs, so lines is appended to under this lock.
QMutex linesMutex;
QStringList lines;
// The handler that collect passes other messages on to; it is set while a Diagnostics lives.
QtMessageHandler previous = nullptr;

// Keeps the text of messages in the grammar category and swallows them; all others go on to the
// handler that was installed before.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // A message may carry no category, so the pointer is tested first; the QByteArray makes this a
    // comparison of text, not of addresses.
    if (context.category && QByteArray(context.category) == "ardvane.lang.grammar") {
        QMutexLocker locker(&linesMutex);
        lines.append(text);
        return;
    }
    if (previous)
        previous(type, context, text);
}

// The diagnostic lines written while it lives.
struct Diagnostics {
    // One at a time: a second one made inside the first would store collect itself as previous,
    // and a message of another category would then call collect without end.
    Diagnostics()
    {
        // Emptied before the handler goes in, so that lines of an earlier test are not counted.
        lines.clear();
        previous = qInstallMessageHandler(collect);
    }
    ~Diagnostics() { qInstallMessageHandler(previous); }
};

// Writes the JSON to a temporary file and reads it back through the real reader. The file is gone
// when this returns, the rules outlive it. The reader's result goes to ok, apart from whether
// there are rules.
std::unique_ptr<Lang::Complete> readComplete(const QByteArray& json, bool* ok = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.complete"));
    // EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(TestSupport::writeFile(path, json));
    std::unique_ptr<Lang::Complete> rules;
    const bool read = Lang::CompleteFileReader::readCompleteFile(rules, path);
    if (ok)
        *ok = read;
    return rules;
}

// The words of a region's lists, one list after the other. Nothing is merged: a list the region
// points at twice gives its words twice.
std::vector<QByteArray> textsOf(const CompletionRegion& region)
{
    std::vector<QByteArray> texts;
    for (const WordList* list : region.lists)
        texts.insert(texts.end(), list->texts.begin(), list->texts.end());
    return texts;
}

TEST(CompleteFileReader, IncludesFindListsByExactNameInReadingOrder)
{
    const auto rules = readComplete(R"json({
        "repository": [
            {"name": "kw", "texts": ["if", "else"]},
            {"name": "kw", "texts": ["second"]},
            {"name": "empty", "texts": []},
            {"texts": ["unnamed"], "prepend": "<", "append": ">"}
        ],
        "regions": [
            {"match": "\\w+", "repository": [
                {"include": "#kw"}, {"include": "kw"}, {"include": "#KW"}, {"include": "#empty"},
                {"include": "#later"}, {"name": "own", "texts": ["mine"]}, {"include": "#own"}]},
            {"match": "\\d+", "repository": [{"include": "#later"}, {"include": "#own"}]}
        ]
    })json");
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->regions.size(), 2u);
    // Only "#kw" and "#own" find a list. "kw" lacks the "#", "#KW" differs in case, the empty list
    // was dropped and no list is called "later". The first list named kw wins over the second, and
    // "mine" comes once from its definition and once from the include.
    EXPECT_EQ(textsOf(*rules->regions[0]), (std::vector<QByteArray>{"if", "else", "mine", "mine"}));
    EXPECT_EQ(textsOf(*rules->regions[1]), (std::vector<QByteArray>{"mine"})) << "a list of an earlier region counts";
    // The four are kw, kw, the unnamed one and own, so index 2 below is the unnamed list.
    ASSERT_EQ(rules->lists.size(), 4u) << "both lists named kw stay, the empty one is dropped";
    EXPECT_EQ(rules->lists[2]->prepend, QByteArray("<"));
    EXPECT_EQ(rules->lists[2]->append, QByteArray(">"));
    EXPECT_TRUE(rules->lists[2]->decorates());
}

TEST(CompleteFileReader, RegionsAndTriggersTakeTheIndexesOfAcceptedElementsOnly)
{
    // Has to live before the read, or the messages of the read are missed.
    Diagnostics diagnostics;
    const auto rules = readComplete(R"json({"regions": [
        {"match": "(", "triggers": [{"match": "\\."}]},
        {"match": "[a-z]+", "scope": ["source.c", "comment"], "icon": "word", "pull": false,
         "triggers": [{"match": ""}, {"match": "("}, {"match": "(?<trigger>\\.)\\w*", "scope": "source"}]},
        {"triggers": [{"match": "\\w+"}], "repository": [{"texts": ["kw"]}], "push": null},
        {"match": "\\w+", "scope": 7},
        {"match": "\\w+", "pull": "yes"},
        {"match": "\\d+", "scope": ["a", 2]}
    ]})json");
    ASSERT_TRUE(rules);
    // Of six regions the second and third stay: "(" does not compile, and the last three have a
    // member of the wrong type.
    ASSERT_EQ(rules->regions.size(), 2u);
    const CompletionRegion& words = *rules->regions[0];
    EXPECT_EQ(words.index(), 0);
    EXPECT_FALSE(words.pulls());
    EXPECT_TRUE(words.pushes());
    EXPECT_EQ(words.icon, QByteArray("word"));
    // The scopes stand beside the regions under the same index, with null for a region that has
    // none.
    ASSERT_TRUE(rules->regionScopes[0]);
    EXPECT_EQ(rules->regionScopes[0]->text(), QByteArray("source.c,comment"));
    const CompletionRegion& holder = *rules->regions[1];
    EXPECT_EQ(holder.index(), 1);
    EXPECT_FALSE(holder.pattern) << "a region without match only holds triggers and lists";
    EXPECT_TRUE(holder.pulls());
    EXPECT_FALSE(holder.pushes()) << "a present null reads as false";
    EXPECT_EQ(textsOf(holder), (std::vector<QByteArray>{"kw"}));
    EXPECT_EQ(rules->regionScopes[1], nullptr);

    // The trigger of the refused first region goes with it, and the empty and the non-compiling
    // pattern are left out.
    ASSERT_EQ(rules->triggers.size(), 2u);
    EXPECT_EQ(rules->triggers[0]->index(), 0);
    EXPECT_EQ(rules->triggers[0]->region(), 0);
    ASSERT_TRUE(rules->triggerScopes[0]);
    EXPECT_EQ(rules->triggerScopes[0]->text(), QByteArray("source"));
    // Trigger indexes run on through the whole file and do not start again with each region.
    EXPECT_EQ(rules->triggers[1]->index(), 1);
    EXPECT_EQ(rules->triggers[1]->region(), 1);
    EXPECT_EQ(rules->triggerScopes[1], nullptr);

    // The wrong-typed "scope" and "pull" elements and the non-compiling ones are told of.
    EXPECT_GE(lines.size(), 4) << lines.join('\n').toStdString();
}

TEST(CompleteFileReader, RegionsStopAt510AndTriggersAt512)
{
    QByteArray regions;
    // Two more than are kept, so the last index is 509.
    for (int i = 0; i < 512; ++i)
        regions += (i ? "," : "") + QByteArray(R"json({"match": "\\w+"})json");
    auto rules = readComplete("{\"regions\": [" + regions + "]}");
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->regions.size(), 510u);
    EXPECT_EQ(rules->regions.back()->index(), 509);

    QByteArray triggers;
    for (int i = 0; i < 513; ++i)
        triggers += (i ? "," : "") + QByteArray(R"json({"match": "\\w+"})json");
    // One region holds all 513 triggers, so the limit on regions plays no part.
    rules = readComplete(R"json({"regions": [{"match": "\\w+", "triggers": [)json" + triggers + "]}]}");
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->triggers.size(), 512u);
    EXPECT_EQ(rules->triggers.back()->index(), 511);
}

TEST(CompleteFileReader, AFileThatDoesNotReadLeavesTheRulesAsTheyWere)
{
    QTemporaryDir dir;
    std::unique_ptr<Lang::Complete> rules = std::make_unique<Lang::Complete>();
    // The address is kept to show that neither failed read replaces the object.
    Lang::Complete* before = rules.get();
    EXPECT_FALSE(Lang::CompleteFileReader::readCompleteFile(rules, dir.filePath(QStringLiteral("missing.complete"))));
    const QString broken = dir.filePath(QStringLiteral("broken.complete"));
    ASSERT_TRUE(TestSupport::writeFile(broken, "{\"regions\": ["));
    EXPECT_FALSE(Lang::CompleteFileReader::readCompleteFile(rules, broken));
    EXPECT_EQ(rules.get(), before);

    // Starts false, so that a true can only come from the reader.
    bool ok = false;
    const auto odd = readComplete(R"json({"regions": {"match": "x"}, "repository": 3})json", &ok);
    EXPECT_TRUE(ok) << "a valid file with members of the wrong type still reads";
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->regions.empty());
    EXPECT_TRUE(odd->lists.empty());
}

} // namespace test_CompleteFileReaderTest
