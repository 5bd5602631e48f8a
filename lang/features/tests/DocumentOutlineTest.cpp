/*
 * Runs outline passes over small documents and checks the symbol tree they build, the serials and
 * ranges the outline answers with, and what edits and cancelled passes do to them. The fixture
 * installs a grammar and outline rules; a document's text is then classified into the token class
 * store, a pass over it publishes a model, and takeModel hands that over. The class store is
 * extended and classified before the pass, because the outline works from it. With background
 * tasks stopped, a test that inserts text reports the edit to the outline itself. The last test
 * fills an item layer directly, without a document.
 */
#include "FeatureFixture.h"

#include "lang/features/DocumentOutline.h"
#include "lang/features/Outline.h"
#include "lang/features/OutlineItemLayer.h"
#include "lang/features/OutlineLayers.h"
#include "lang/features/OutlineTreeModel.h"
#include "lang/features/TokenClassStore.h"
#include "text/document/Document.h"
#include "text/regex/RegexRecord.h"
#include "widgets/TreeItem.h"

#include <gtest/gtest.h>

#include <QTextDocumentFragment>

#include <thread>

namespace test_DocumentOutlineTest {

using namespace Lang;

// Gives comments and strings a scope of their own, so the cases can put signatures or margin text
// inside them and expect no symbol and no change of nesting.
const char* kOutlineGrammar = R"J({"scopeName": "source.o", "patterns": [
    {"match": "//[^\\n]*", "name": "comment.line"},
    {"begin": "\"", "end": "\"", "name": "string.quoted"}]})J";

// A symbol needs a signature followed by a block: "y();" has no block and yields nothing. The
// negative lookahead keeps "if (x) {" from counting as a signature, which would otherwise put an
// "if" symbol inside main.
const char* kCLike = R"J({"type": "syntax",
    "patterns": [{"name": "sig", "match": "\\b(?!(?:if|while|for|switch)\\b)(?<name>\\w+)\\s*\\([^)]*\\)"},
                 {"name": "block", "begin": "\\{", "end": "\\}"}],
    "regions": [{"sequence": ["sig", "block"], "title": "${name}", "icon": "function"}]})J";

// A language folder with the test grammar and an outline file, and documents
// of it whose outline pass runs on the calling thread.
struct OutlineFixture {
    FeatureFixture fixture;
    Language* language = nullptr;

    // The grammar has to be on disk before the language is looked up, and the outline rules are
    // read into that language before outline() builds anything from it.
    explicit OutlineFixture(const char* outlineFile)
    {
        fixture.write("o", "o.lexer", kOutlineGrammar);
        language = fixture.language("o", "source.o");
        readOutlineFile(*language, fixture.write("o", "o.outline", outlineFile));
    }

    // Member order matters: members are destroyed in reverse, so the outline goes first, while the
    // class store and the document it was given still exist.
    struct Outlined {
        std::shared_ptr<Document> document;
        std::unique_ptr<Lang::TokenClassStore> classes;
        std::unique_ptr<DocumentOutline> outline;

        // Runs one pass and takes its model.
        std::shared_ptr<OutlineTreeModel> update()
        {
            // This flag stays 0, so the pass is not asked to stop and runs through to the
            // document's length.
            const std::atomic<uint8_t> go{0};
            classes->setEnd(document->length());
            classes->classify(go);
            outline->pass(document->length(), go);
            return outline->takeModel();
        }
    };

    // The stores are built on the heap objects behind the smart pointers, not on the struct, so
    // returning it by value leaves their references valid. Background tasks stop first, which
    // leaves the passes to the test.
    Outlined outline(const QByteArray& text)
    {
        Outlined out;
        out.document = fixture.document(language, text);
        out.document->stopBackgroundTasks();
        out.classes = std::make_unique<Lang::TokenClassStore>(*language, *out.document, out.document->lexer());
        out.outline = std::make_unique<DocumentOutline>(*language, *out.document, out.classes.get());
        return out;
    }
};

// The tree as "title(child,child),title".
std::string treeText(const TreeItem* item)
{
    // Children are written by recursion and a leaf gets no parentheses: class A with methods f and
    // g, followed by h, becomes "A(f,g),h".
    std::string out;
    for (int i = 0; i < item->childCount(); ++i) {
        const TreeItem* child = item->child(i);
        if (i > 0)
            out += ",";
        out += child->data(Qt::DisplayRole).toString().toStdString();
        if (child->childCount() > 0)
            out += "(" + treeText(child) + ")";
    }
    return out;
}

std::string treeOf(const std::shared_ptr<OutlineTreeModel>& model)
{
    return model ? treeText(model->rootItem()) : std::string("<none>");
}

TEST(DocumentOutline, SymbolsByType)
{
    struct Case {
        const char* what;
        const char* rules;
        QByteArray text;
        std::string tree;
    };
    const char* python = R"J({"type": "indent",
        "patterns": [{"name": "def", "match": "(?:def|class)\\s+(?<name>\\w+)[^\\n]*"}],
        "regions": [{"sequence": ["def"], "title": "${name}"}]})J";
    // The blank after the hash signs separates the levels: "^# " cannot match "## B". The regions
    // set no title, and the expected items carry the whole matched line, such as "# A".
    const char* headings = R"J({"type": "level",
        "patterns": [{"name": "h1", "match": "^# [^\\n]*"}, {"name": "h2", "match": "^## [^\\n]*"}],
        "regions": [{"sequence": ["h1"]}, {"sequence": ["h2"]}]})J";
    // The slash decides the kind of tag: before a word character, as in "</p>", it closes; right
    // before ">", as in "<br/>", the tag closes itself and gets no children.
    const char* tags = R"J({"type": "tag", "patterns": [{"name": "t", "begin": "<", "end": ">",
        "keyword": "(?<=<|</)\\w+", "close": "/(?=\\w)", "self": "/(?=>)"}],
        "regions": [{"sequence": ["t"]}]})J";
    // Some expectations are easy to misread. In "a(b),d" the line c has no item, as it sits at the
    // same indentation as b just before it. In "y{b}}" both braces must count, or the brace meant
    // for f would close the inner block and leave f open across g. The pattern "x*" also matches
    // the empty text before each "a", yet only "xx" becomes an item.
    const Case cases[] = {
        {"functions, not the blocks inside them", kCLike,
         "int main(void) {\n  if (x) {\n    y();\n  }\n}\nstatic int helper(int a) {\n  return a;\n}\n",
         "main,helper"},
        {"a call inside a comment is no symbol", kCLike, "// f() {\n}\ng() {\n}\n", "g"},
        {"classes and their methods by indentation", python,
         "class A:\n    def f(self):\n        pass\n    def g(self):\n        pass\ndef h():\n    pass\n", "A(f,g),h"},
        {"a statement back at the margin ends the class above it", python,
         "class A:\n    def f(self):\n        pass\nif x:\n    def g():\n        pass\n", "A(f),g"},
        {"comment and string lines at the margin leave the nesting as it is", python,
         "class A:\n    def f(self):\n        s = \"\nat the margin\n\"\n// at the margin\n    def g(self):\n        pass\n",
         "A(f,g)"},
        {"each of two adjacent closing braces closes a block", kCLike,
         "f() {\n  x = {a, y{b}};\n}\ng() {\n}\n", "f,g"},
        {"headings by level", headings, "# A\ntext\n## B\n## C\n# D\n", "# A(## B,## C),# D"},
        {"lines by indentation", R"J({"type": "indent"})J", "a\n  b\n  c\nd\n", "a(b),d"},
        {"paragraphs", R"J({"type": "paragraph"})J", "p1\nmore\n\n  p2\n\np3\n", "p1(p2),p3"},
        {"tags nest; a self-closing one is a leaf", tags, "<div>\n<p>x</p>\n<br/>\n</div>\n",
         "<div>(<p>,<br/>)"},
        {"an empty match never stalls", R"J({"type": "syntax", "patterns": [{"name": "e", "match": "x*"}],
          "regions": [{"sequence": ["e"]}]})J", "aaa\nxx\n", "xx"},
        {"an empty document", kCLike, "", ""},
    };
    for (const Case& c : cases) {
        // The rules are read into the fixture's language, so a fresh fixture keeps one case's
        // patterns out of the next.
        OutlineFixture fx(c.rules);
        auto o = fx.outline(c.text);
        EXPECT_EQ(treeOf(o.update()), c.tree) << c.what;
    }
}

// A title is the file's own text: its tool tip shows markup in it as text.
TEST(DocumentOutline, ToolTipsShowTitlesAsText)
{
    const char* headings = R"J({"type": "level", "patterns": [{"name": "h1", "match": "^# [^\\n]*"}],
        "regions": [{"sequence": ["h1"]}]})J";
    OutlineFixture fx(headings);
    auto o = fx.outline("# <b>bold</b> <img src=\"file:///x.png\">\n");
    auto model = o.update();
    ASSERT_EQ(treeOf(model), "# <b>bold</b> <img src=\"file:///x.png\">");
    // The tip is parsed as HTML and turned back into plain text. If the title went in unescaped,
    // "<b>" would act as markup and be gone from the result, while the display text checked above
    // would still look right.
    const QString tip = model->data(model->index(0, 0), Qt::ToolTipRole).toString();
    EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(), "# <b>bold</b> <img src=\"file:///x.png\">")
        << tip.toStdString();
}

TEST(DocumentOutline, TagNamesFollowTheLanguagesCase)
{
    const char* tags = R"J({"type": "tag", "patterns": [{"name": "t", "begin": "<", "end": ">",
        "keyword": "(?<=<|</)\\w+", "close": "/(?=\\w)"}], "regions": [{"sequence": ["t"]}]})J";
    for (const bool caseSensitive : {true, false}) {
        OutlineFixture fx(tags);
        // Set before the outline is built and the pass compares any tag names.
        fx.language->caseSensitive = caseSensitive;
        // The text is 22 bytes long and "</div>" ends at 21. If case counts, "Div" and "div" do
        // not pair and the item runs to 22; if not, it ends at 21.
        const QByteArray text = "<Div>\n<p>\n</p>\n</div>\n";
        auto o = fx.outline(text);
        auto model = o.update();
        ASSERT_EQ(treeOf(model), "<Div>(<p>)");
        // The item value holds the serial in its upper 32 bits; the range and name queries take
        // that serial, not a row.
        const uint32_t serial =
            static_cast<uint32_t>(model->data(model->index(0, 0), OutlineTreeModel::kItemRole).toULongLong() >> 32);
        int64_t start = 0;
        int64_t end = 0;
        ASSERT_TRUE(o.outline->itemRange(serial, &start, &end));
        // Closed by its closing tag, or left open to the end of the text.
        EXPECT_EQ(end, caseSensitive ? text.size() : text.size() - 1);
        // The tag opens at 0, and its keyword starts after the "<", at 1.
        EXPECT_EQ(o.outline->itemNamePosition(serial), 1);
    }
}

TEST(DocumentOutline, QueriesFindSymbolsAndTheirNames)
{
    OutlineFixture fx(kCLike);
    auto o = fx.outline("int main(void) {\n  x;\n}\n\nvoid  helper() {\n}\n");
    auto model = o.update();
    ASSERT_EQ(treeOf(model), "main,helper");
    const QModelIndex second = model->index(1, 0);
    const uint64_t value = model->data(second, OutlineTreeModel::kItemRole).toULongLong();
    const uint32_t serial = static_cast<uint32_t>(value >> 32);
    EXPECT_EQ((value >> 19) & 0x1FF, 1u);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(model->data(second, Qt::ToolTipRole).toString()).toPlainText(),
              QStringLiteral("helper"));
    int64_t start = 0;
    int64_t end = 0;
    ASSERT_TRUE(o.outline->itemRange(serial, &start, &end));
    const int64_t helper = o.document->positionFromLine(4);
    // The range starts at the name, not at the line: the signature pattern begins with the name,
    // so "void" and its blanks lie outside the match.
    EXPECT_EQ(start, helper + 6);
    EXPECT_EQ(end, o.document->lineEnd(5));
    EXPECT_EQ(o.outline->itemNamePosition(serial), helper + 6);
    EXPECT_EQ(o.outline->serialAt(o.document->positionFromLine(5)), serial);
    // Position 0 is in "int", before main's signature starts at 4. Serial 0 is the answer for no
    // symbol.
    EXPECT_EQ(o.outline->serialAt(0), 0u);
    // A serial that was not handed out makes itemRange return false, so callers must check the
    // result before using start and end.
    EXPECT_FALSE(o.outline->itemRange(9999, &start, &end));
    // The cast drops the serial and leaves the lower 32 bits, which is the part regionIcon takes.
    EXPECT_EQ(o.outline->regionIcon(static_cast<uint32_t>(value)), QByteArray("function"));
}

// While the outline fills in behind the lexer, a caret past the text it has
// read stands in symbols it does not know yet: none is current there. Once
// the whole text is read, typing at its end keeps the last symbol current.
TEST(DocumentOutline, NoSymbolIsCurrentPastTheTextThePassHasRead)
{
    OutlineFixture fx(kCLike);
    // The filler keeps main a match window away from where the first pass ends.
    const QByteArray filler = "// " + QByteArray(500, 'x') + "\n";
    // A filler line is 504 bytes: "// ", 500 letters and the line break. With main's 19 bytes
    // before it, helper's line starts at 523, where the first pass is told to stop.
    auto o = fx.outline("int main(void) {\n}\n" + filler + "void helper() {\n}\n" + filler + "int last() {\n}\n");
    const std::atomic<uint8_t> go{0};
    o.classes->setEnd(o.document->length());
    // The classes cover the whole text while the pass below stops at helper, so what is unknown
    // past that point is unknown to the outline alone.
    o.classes->classify(go);
    const int64_t helper = o.document->positionFromLine(3);
    o.outline->pass(helper, go);
    ASSERT_EQ(treeOf(o.outline->takeModel()), "main");
    const uint32_t main = o.outline->serialAt(o.document->positionFromLine(1));
    EXPECT_NE(main, 0u);
    // This position is in the filler, after main's closing brace. The current symbol is the last
    // one begun before the caret, so main stays current beyond its own range.
    EXPECT_EQ(o.outline->serialAt(o.document->positionFromLine(2) + 10), main);
    EXPECT_EQ(o.outline->serialAt(o.document->length()), 0u);
    EXPECT_EQ(o.outline->outlineItemAt(o.document->positionFromLine(6)), 0);

    o.outline->pass(o.document->length(), go);
    ASSERT_EQ(treeOf(o.outline->takeModel()), "main,helper,last");
    const uint32_t last = o.outline->serialAt(o.document->length());
    EXPECT_NE(last, 0u);
    EXPECT_NE(last, main);
    const int64_t end = o.document->length();
    o.document->insertBytes(end, "x", 1);
    // The insert is followed by a length change but by no new pass: the answer must come from the
    // shifted items, with the added byte still counted as text already read.
    o.outline->applyLengthChange(end, 1);
    EXPECT_EQ(o.outline->serialAt(o.document->length()), last);
}

// Must hold: a pending layer follows the edits made before a view takes it.
TEST(DocumentOutline, APendingLayerFollowsEditsBeforeItIsTaken)
{
    OutlineFixture fx(kCLike);
    auto o = fx.outline("\nf() {\n}\n");
    // Takes the first model, so the one published further down is a later result still waiting to
    // be taken.
    o.update();
    const std::atomic<uint8_t> go{0};
    o.document->insertBytes(1, "g() {\n}\n", 8);
    o.outline->applyLengthChange(1, 8);
    // The range is given in positions after the insert: the 8 new bytes lie at 1 to 9, and f has
    // moved from 1 to 9.
    o.outline->invalidate(1, 9);
    o.classes->setEnd(o.document->length());
    o.classes->classify(go);
    o.outline->pass(o.document->length(), go);
    // Published but not taken; then text is inserted before both symbols.
    o.document->insertBytes(0, "\n\n\n", 3);
    // Moves g from 1 to 4 and f from 9 to 12. If the waiting layer missed this shift, g's range
    // would start at 1 and read a line break instead of "g".
    o.outline->applyLengthChange(0, 3);
    auto model = o.outline->takeModel();
    ASSERT_EQ(treeOf(model), "g,f");
    for (int row = 0; row < 2; ++row) {
        const uint32_t serial =
            static_cast<uint32_t>(model->data(model->index(row, 0), OutlineTreeModel::kItemRole).toULongLong() >> 32);
        int64_t start = 0;
        int64_t end = 0;
        ASSERT_TRUE(o.outline->itemRange(serial, &start, &end));
        EXPECT_EQ(o.document->textRange(start, start + 1), row == 0 ? "g" : "f");
    }
}

// Without a step limit, a pattern that back-tracks over a run of letters
// would hold the pass for ever: cancelling the pass must end the match. The
// class intersection keeps the pattern on our own engine, which has no
// shortcut for it (PCRE2 gives up at once: the '!' it needs is not there).
TEST(DocumentOutline, ACancelledPassLetsGoInsideABackTrackingMatch)
{
    OutlineFixture fx(R"J({"type": "syntax",
        "patterns": [{"name": "mark", "match": "!"},
                     {"name": "slow", "match": "(?<w>[a-z&&[^!]]+)(?:\\g<w>\\s?)*!", "ignoreComment": true}],
        "regions": [{"sequence": ["mark"], "title": "m", "icon": "x"}]})J");
    auto o = fx.outline("!\n" + QByteArray(40, 'a') + "\n");
    const std::atomic<uint8_t> go{0};
    o.classes->setEnd(o.document->length());
    o.classes->classify(go);
    // The limit is not tied to this outline, so it is saved here and put back after the join;
    // otherwise later tests would match without a limit.
    const uint64_t limit = matchStepLimit();
    setMatchStepLimit(0);
    std::atomic<uint8_t> cancel{0};
    std::thread pass([&] { o.outline->pass(o.document->length(), cancel); });
    // The mark is matched; the letters after it are what the pass works on.
    while (o.outline->progress() < 1)
        std::this_thread::yield();
    cancel.store(1);
    pass.join();
    setMatchStepLimit(limit);
    // The letters start at offset 2. Progress beyond that would mean the interrupted match had
    // been counted as a finished search, and a resumed pass would skip that text.
    EXPECT_LE(o.outline->progress(), 2) << "the stopped match is not taken for text without a symbol";
}

TEST(DocumentOutline, EditsRematchOnlyAroundTheChange)
{
    OutlineFixture fx(kCLike);
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "f" + QByteArray::number(i) + "() {\n  x;\n}\n";
    auto o = fx.outline(text);
    ASSERT_EQ(o.update()->rowCount(), 200);
    const int64_t at = o.document->positionFromLine(300);
    o.document->insertBytes(at, "g() {\n}\n", 8);
    o.outline->applyLengthChange(at, 8);
    o.outline->invalidate(at, at + 8);
    // Invalidating moves progress back to just before the edit, less than 450 bytes, and not to
    // the start of the text: matches further up are kept.
    EXPECT_GT(o.outline->progress(), at - 450);
    EXPECT_LE(o.outline->progress(), at);
    auto model = o.update();
    EXPECT_EQ(model->rowCount(), 201);
    EXPECT_EQ(model->data(model->index(100, 0)).toString(), QStringLiteral("g"));
}

TEST(DocumentOutline, CancelledPassesResumeToTheSameTree)
{
    OutlineFixture fx(kCLike);
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "f" + QByteArray::number(i) + "() {\n  if (a) {\n    b();\n  }\n}\n";
    // An uninterrupted pass over the same text and rules supplies the tree that the interrupted
    // one has to reach.
    auto reference = fx.outline(text);
    const std::string expected = treeOf(reference.update());

    auto o = fx.outline(text);
    o.classes->setEnd(o.document->length());
    const std::atomic<uint8_t> go{0};
    o.classes->classify(go);
    std::atomic<uint8_t> cancel{0};
    for (int round = 0; round < 40; ++round) {
        cancel.store(0);
        std::thread stopper([&] {
            // The delay grows from 300 to 4200 microseconds over the 40 rounds, so the stops fall
            // at different points of the pass.
            std::this_thread::sleep_for(std::chrono::microseconds(300 + round * 100));
            cancel.store(1);
        });
        o.outline->pass(o.document->length(), cancel);
        // The stopper holds references to round and cancel. Without the join, a late one could
        // stop the next round or read round while the loop changes it.
        stopper.join();
    }
    // Uses the flag that stays 0, so whatever the 40 rounds left undone is finished before the
    // trees are compared.
    o.outline->pass(o.document->length(), go);
    EXPECT_EQ(treeOf(o.outline->takeModel()), expected);
}

// A block left open before thousands of closed ones is walked to the end of
// the store for its end: a stop asked for on the way is noticed within a few
// hundred runs, not after the rest of the text.
TEST(DocumentOutline, AStopEndsTheWalkForAnOpenBlocksEnd)
{
    OutlineFixture fx(kCLike);
    // This block gets no closing brace, so the search for its end has to go past the 60000 closed
    // blocks that follow.
    QByteArray text = "f() {\n";
    for (int i = 0; i < 60000; ++i)
        text += "  g() {\n  }\n";
    auto o = fx.outline(text);
    const std::atomic<uint8_t> go{0};
    o.classes->setEnd(o.document->length());
    o.classes->classify(go);
    std::atomic<uint8_t> cancel{0};
    std::atomic<bool> done{false};
    std::thread pass([&] {
        o.outline->pass(o.document->length(), cancel);
        done.store(true);
    });
    // Waits until the walk is well under way before stopping it. The done flag ends the wait if
    // the pass finishes with fewer than 1000 runs walked.
    while (!done.load() && o.outline->blockRunsWalked() < 1000)
        std::this_thread::yield();
    cancel.store(1);
    // Read after the stop is asked: the walk may only have gone further since.
    const int64_t atStop = o.outline->blockRunsWalked();
    pass.join();
    // The bound is on runs walked after the stop, not on time, so a slow machine does not affect
    // it.
    EXPECT_LE(o.outline->blockRunsWalked() - atStop, 256);
}

TEST(OutlineItemLayer, WidensAndKeepsTheSameAnswers)
{
    Outline rules;
    OutlineItemLayer layer(100, rules);
    // Both numbers of this value fit in 16 bits, and the layer stays narrow.
    layer.fill(0, 10, OutlineItemValue{0x1234, 7});
    EXPECT_TRUE(layer.narrow());
    // 0x80000 needs 20 bits, so this fill makes the layer switch to its wide form. The value
    // stored at 0 to 10 must come through that change intact.
    layer.fill(20, 10, OutlineItemValue{0x5678, 0x80000});
    EXPECT_FALSE(layer.narrow());
    EXPECT_EQ(layer.itemAt(layer.runFromPosition(5)), (OutlineItemValue{0x1234, 7}));
    EXPECT_EQ(layer.itemAt(layer.runFromPosition(25)), (OutlineItemValue{0x5678, 0x80000}));
    // Position 15 lies in the gap between the runs 0 to 10 and 20 to 30; text that was not filled
    // answers with a zero item.
    EXPECT_EQ(layer.itemAt(layer.runFromPosition(15)), (OutlineItemValue{0, 0}));
}

} // namespace test_DocumentOutlineTest
