#include "FeatureFixture.h"

#include "lang/features/DocumentFold.h"
#include "lang/features/Fold.h"
#include "lang/features/FoldLayers.h"
#include "lang/features/DocumentOutline.h"
#include "lang/features/Outline.h"
#include "lang/features/TokenClassStore.h"
#include "lang/grammar/Lexer.h"
#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/document/TaskLeftovers.h"
#include "text/storage/StyleLayerVector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace test_DocumentFoldTest {

using namespace Lang;

const char* kFoldGrammar = R"J({"scopeName": "source.f", "patterns": [
    {"match": "#.*", "name": "comment.line"},
    {"begin": "\"", "end": "\"", "name": "string.quoted"}]})J";

const char* kBraces = R"J({"type": "syntax", "patterns": [{"name": "block", "begin": "\\{", "end": "\\}"}],
    "regions": [{"sequence": ["block"]}]})J";

// A language folder with the test grammar and a fold file, and documents of it
// whose fold pass runs on the calling thread.
struct FoldFixture {
    FeatureFixture fixture;
    Language* language = nullptr;

    explicit FoldFixture(const char* foldFile)
    {
        fixture.write("f", "f.lexer", kFoldGrammar);
        language = fixture.language("f", "source.f");
        readFoldFile(*language, fixture.write("f", "f.fold", foldFile));
    }

    struct Folded {
        std::shared_ptr<Document> document;
        std::unique_ptr<Lang::TokenClassStore> classes;
        std::unique_ptr<DocumentFold> fold;
    };

    Folded fold(const QByteArray& text)
    {
        Folded out;
        out.document = fixture.document(language, text);
        out.document->stopBackgroundTasks();
        out.classes = std::make_unique<Lang::TokenClassStore>(*language, *out.document, out.document->lexer());
        const std::atomic<uint8_t> go{0};
        out.classes->setEnd(out.document->length());
        out.classes->classify(go);
        out.fold = std::make_unique<DocumentFold>(*language, *out.document, out.classes.get());
        out.fold->pass(out.document->length(), go);
        return out;
    }
};

std::vector<int> marginFlags(const FoldFixture::Folded& f)
{
    std::vector<int> flags;
    Document& d = *f.document;
    for (int64_t line = 0; line < d.lineCount(); ++line) {
        const int64_t next = line + 1 < d.lineCount() ? d.positionFromLine(line + 1) : d.length() + 1;
        flags.push_back(f.fold->overlapFlags(line, d.positionFromLine(line), next, d.lineCount()));
    }
    return flags;
}

// Each fold as "first line-last line" of its body, with "?" for one left open.
std::vector<std::string> foldLines(Document& document, DocumentFold& fold)
{
    FoldRangeBodyVector bodies;
    fold.foldRegionsInRange(0, document.length(), 0, &bodies);
    std::vector<std::string> out;
    for (const FoldRangeBody& body : bodies) {
        out.push_back(std::to_string(document.lineFromPosition(body.bodyStart)) + "-" +
                      std::to_string(document.lineFromPosition(body.bodyEnd)) + (((body.code >> 16) & 1) ? "" : "?"));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> foldLines(const FoldFixture::Folded& f)
{
    return foldLines(*f.document, *f.fold);
}

// The document's own fold engine after its lexer task, its pass run on the
// calling thread to the end.
DocumentFold& foldPassNow(Document& document)
{
    runLexerTaskNow(document);
    document.stopBackgroundTasks();
    auto* fold = dynamic_cast<DocumentFold*>(document.foldEngine());
    const std::atomic<uint8_t> go{0};
    fold->pass(document.length(), go);
    return *fold;
}

struct FoldEdit {
    const char* what;
    const char* after; // the edit goes just after this text
    const char* insert;
    int remove;
};

// The position just after the edit's anchor text in base; -1 when base lacks it.
int64_t editPosition(const QByteArray& base, const FoldEdit& edit)
{
    const int at = base.indexOf(edit.after);
    return at < 0 ? -1 : at + static_cast<int64_t>(std::strlen(edit.after));
}

void applyEdit(Document& document, int64_t at, const FoldEdit& edit)
{
    if (edit.remove > 0)
        document.deleteChars(at, edit.remove);
    if (*edit.insert)
        document.insertString(at, edit.insert);
}

// Each edit on a folded copy of base, with a pass after it, leaves the folds
// a fresh document of the edited text gets.
void expectEachEditFoldsAsTheWholeText(FeatureFixture& fixture, Language* language, const QByteArray& base,
                                       const std::vector<FoldEdit>& edits)
{
    for (const FoldEdit& edit : edits) {
        std::shared_ptr<Document> document = fixture.document(language, base);
        foldPassNow(*document);
        const int64_t at = editPosition(base, edit);
        ASSERT_GE(at, 0) << edit.what;
        applyEdit(*document, at, edit);
        DocumentFold& fold = foldPassNow(*document);
        std::shared_ptr<Document> whole =
            fixture.document(language, QByteArray::fromStdString(document->textRange(0, document->length())));
        EXPECT_EQ(foldLines(*document, fold), foldLines(*whole, foldPassNow(*whole))) << edit.what;
    }
}

TEST(DocumentFold, NestedBlocksTakeLayersInTheOrderTheyClose)
{
    FoldFixture fx(kBraces);
    auto f = fx.fold("f {\n  g {\n    x\n  }\n}\nh {\n  y\n}");
    EXPECT_EQ(foldLines(f), (std::vector<std::string>{"0-4", "1-3", "5-7"}));
    ASSERT_EQ(f.fold->layers().published().count(), 2);
    // The sibling block reuses the inner block's layer.
    FoldRangeBodyVector inner;
    f.fold->foldRegionsInRange(0, f.document->length(), 0, &inner);
    EXPECT_EQ(marginFlags(f), (std::vector<int>{10, 11, 3, 7, 5, 10, 3, 5}));

    FoldRangeAnswer at;
    f.fold->foldRangeAt(f.document->positionFromLine(2) + 2, &at, false);
    EXPECT_EQ(f.document->lineFromPosition(at.start), 1);
    EXPECT_EQ(at.closed, 1);
    // Just after a fold's end, the fold is found through the position before.
    f.fold->foldRangeAt(f.document->length(), &at, false);
    EXPECT_EQ(f.document->lineFromPosition(at.start), 5);

    std::vector<FoldRange> hidden;
    f.fold->foldRegionsInRange(0, f.document->lineEnd(0), 0, &hidden);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].start, f.document->lineEnd(0));
    EXPECT_EQ(hidden[0].end, f.document->lineEnd(4));
}

TEST(DocumentFold, EdgeCasesOfSyntaxFolding)
{
    struct Case {
        const char* what;
        const char* rules;
        QByteArray text;
        std::vector<std::string> folds;
    };
    const char* maskAndComment = R"J({"type": "syntax", "masks": [{"name": "q", "match": "'[^']*'"}],
        "patterns": [{"name": "block", "begin": "\\{", "end": "\\}"}], "regions": [{"sequence": ["block"]}]})J";
    const char* comments = R"J({"type": "syntax", "patterns": [{"name": "c", "match": "//[^\\n]*"}],
        "regions": [{"sequence": ["c"], "merge": true}]})J";
    const char* prefixed = R"J({"type": "syntax", "patterns": [{"name": "doc", "match": "///[^\\n]*"},
        {"name": "block", "begin": "\\{", "end": "\\}"}], "regions": [{"sequence": ["doc", "block"]}]})J";
    const char* angle = R"J({"type": "syntax", "patterns": [{"name": "a", "match": "<[^>]*>"}],
        "regions": [{"sequence": ["a"]}]})J";
    const char* noRegions = R"J({"type": "syntax", "patterns": [{"name": "block", "begin": "\\{", "end": "\\}"}]})J";
    const Case cases[] = {
        {"begin and end on one line make no fold", kBraces, "a { b }\nc", {}},
        {"a begin without end folds to the end, left open", kBraces, "f {\n  x\n  y", {"0-2?"}},
        {"a mask hides the tokens inside it", maskAndComment, "f '{'\n  x\n}\n", {}},
        {"a comment reads as blanks", kBraces, "f # {\n  x\n}\n", {}},
        {"merged line comments make one fold", comments, "// a\n// b\n// c\nx", {"0-2"}},
        {"an empty match never stalls the scan", R"J({"type": "syntax", "patterns": [{"name": "e", "match": "x*"}],
          "regions": [{"sequence": ["e"]}]})J", "aaa\nbbb\n", {}},
        {"a prefix token before the block", prefixed, "/// doc\n{\n  x\n}", {"1-3"}},
        {"a region whose prefix is missing", prefixed, "f {\n  x\n}", {}},
        {"rules without regions fold nothing", noRegions, "f {\n  x\n}", {}},
        {"a match within its window", angle, "<" + QByteArray(100, 'a') + "\n" + QByteArray(100, 'b') + ">\n", {"0-1"}},
        {"a match never reaches past its window", angle,
         "<" + QByteArray(300, 'a') + "\n" + QByteArray(300, 'b') + ">\n", {}},
    };
    for (const Case& c : cases) {
        FoldFixture fx(c.rules);
        auto f = fx.fold(c.text);
        if (!f.fold) {
            EXPECT_TRUE(c.folds.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(foldLines(f), c.folds) << c.what;
    }
}

TEST(DocumentFold, IndentationAndParagraphs)
{
    {
        FoldFixture fx(R"J({"type": "indent"})J");
        auto f = fx.fold("A\nB\n    C\nD");
        // A heads one fold over B and C; C alone would be one line.
        EXPECT_EQ(foldLines(f), (std::vector<std::string>{"0-2"}));
    }
    {
        // Lines of the same indentation fold under the first of them.
        FoldFixture fx(R"J({"type": "indent", "greedy": false})J");
        auto f = fx.fold("def f():\n    a\n    if b:\n        c\n\nx\n");
        EXPECT_EQ(foldLines(f), (std::vector<std::string>{"0-3", "1-3"}));
    }
    {
        // With regions only the lines that open a block open a fold.
        FoldFixture fx(R"J({"type": "indent", "greedy": false, "patterns": [{"name": "b", "match": "[^\\n]*:[ \\t]*$"}],
            "regions": [{"sequence": ["b"]}]})J");
        auto f = fx.fold("def f():\n    a\n    if b:\n        c\n\nx\n");
        EXPECT_EQ(foldLines(f), (std::vector<std::string>{"0-3", "2-3"}));
    }
    {
        FoldFixture fx(R"J({"type": "paragraph"})J");
        auto f = fx.fold("p1\nmore\n\np2\n  sub\n  sub\n\np3\n");
        EXPECT_EQ(foldLines(f), (std::vector<std::string>{"0-1", "3-5"}));
    }
}

TEST(DocumentFold, LevelsAndTags)
{
    {
        FoldFixture fx(R"J({"type": "level", "patterns": [{"name": "h1", "match": "^# [^\\n]*", "ignoreComment": false},
            {"name": "h2", "match": "^## [^\\n]*", "ignoreComment": false}],
            "regions": [{"sequence": ["h1"]}, {"sequence": ["h2"]}]})J");
        auto f = fx.fold("intro\n\n# A\ntext\n## B\ntext\n# C\ntext\n");
        EXPECT_EQ(foldLines(f), (std::vector<std::string>{"0-1", "2-5", "4-5", "6-7"}));
    }
    {
        FoldFixture fx(R"J({"type": "tag", "patterns": [{"name": "t", "begin": "<", "end": ">", "keyword": "(?<=<|</)\\w+",
            "close": "/(?=\\w)", "self": "/(?=>)"}], "regions": [{"sequence": ["t"]}]})J");
        auto f = fx.fold("<div>\n  <p>x</p>\n  <br/>\n  <ul>\n    <li>x</li>\n  </ul>\n</div>\n");
        EXPECT_EQ(foldLines(f), (std::vector<std::string>{"0-6", "3-5"}));
    }
}

TEST(DocumentFold, CancelledPassesKeepTheirWorkAndResumeToTheSameFolds)
{
    FoldFixture fx(kBraces);
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "f" + QByteArray::number(i) + " {\n  x {\n    y\n  }\n}\n";
    auto reference = fx.fold(text);
    const std::vector<std::string> expected = foldLines(reference);
    ASSERT_EQ(expected.size(), 6000u);

    auto f = fx.fold("");
    // Inside an edit group the insert queues no background pass to race the
    // passes this test runs by hand.
    f.document->enterEditGroup();
    f.document->insertBytes(0, text.constData(), text.size());
    f.document->leaveEditGroup();
    f.document->flushPendingModification();
    f.document->stopBackgroundTasks();
    // The document shifts only its own class store: this one is made for the text as it now is.
    f.fold.reset();
    f.classes = std::make_unique<Lang::TokenClassStore>(*fx.language, *f.document, f.document->lexer());
    f.classes->setEnd(f.document->length());
    const std::atomic<uint8_t> go{0};
    f.classes->classify(go);
    ASSERT_EQ(f.classes->progress(), f.document->length());
    auto fold = std::make_unique<DocumentFold>(*fx.language, *f.document, f.classes.get());
    std::atomic<uint8_t> cancel{0};
    for (int round = 0; round < 50 && (fold->progress() < f.document->length() || fold->interrupted()); ++round) {
        cancel.store(0);
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(200 + round * 50));
            cancel.store(1);
        });
        const int64_t before = fold->progress();
        fold->pass(f.document->length(), cancel);
        stopper.join();
        EXPECT_GE(fold->progress(), before);
    }
    fold->pass(f.document->length(), go);
    f.fold = std::move(fold);
    EXPECT_EQ(foldLines(f), expected);
}

// Blocks, merged line comments and an isolable chain, which may cross a block.
const char* kBlocksCommentsChains = R"J({"type": "syntax", "patterns": [{"name": "block", "begin": "\\{", "end": "\\}"},
    {"name": "c", "match": "//[^\\n]*"},
    {"name": "cond", "begin": "^@if", "middle": "^@else", "end": "^@end", "isolable": true}],
    "regions": [{"sequence": ["block"]}, {"sequence": ["c"], "merge": true}, {"sequence": ["cond"]}]})J";

TEST(DocumentFold, AnEditRebuildsTheFoldsAroundItAsTheWholeTextWould)
{
    FoldFixture fx(kBlocksCommentsChains);
    const QByteArray base = "a {\n  b {\n    x\n  }\n}\n// one\n// two\nc { d }\n@if\ne {\n@else\n}\n@end\n\n"
                            "f {\n  g\n}\nh\n";
    const std::vector<FoldEdit> edits = {
        {"a one-line block split in two lines", "c {", "\n", 0},
        {"an open brace pairs with a far end", "    x", " {", 0},
        {"a removed end leaves its block open", "    x\n  ", "", 1},
        {"a comment line joins the merged comments", "// two\n", "// three\n", 0},
        {"blank lines after a fold", "  g\n}\n", "\n\n", 0},
        {"a line at the end", "h\n", "i {\n}\n", 0},
        {"a line at the start", "", "\n", 0},
        {"a chain link removed", "e {\n", "", 6},
        {"a comment joined to the line above", "// one", "", 1},
    };
    expectEachEditFoldsAsTheWholeText(fx.fixture, fx.language, base, edits);
    // All the edits, each without a pass after it, then one pass.
    std::shared_ptr<Document> document = fx.fixture.document(fx.language, base);
    foldPassNow(*document);
    for (const FoldEdit& edit : edits) {
        const int64_t at =
            editPosition(QByteArray::fromStdString(document->textRange(0, document->length())), edit);
        if (at < 0)
            continue;
        applyEdit(*document, at, edit);
        runLexerTaskNow(*document);
    }
    DocumentFold& fold = foldPassNow(*document);
    auto whole = fx.fold(QByteArray::fromStdString(document->textRange(0, document->length())));
    EXPECT_EQ(foldLines(*document, fold), foldLines(whole));
}

// In C an edit restyles only the lines around it (the test grammar's lexer
// restyles the whole text), so the scan after it stops where the marks it
// cleared end: at the end of the last comment near the edit.
TEST(DocumentFold, AnEditInsideACommentLeavesTheCommentFoldsAsTheWholeTextWould)
{
    FeatureFixture fixture;
    Language* c =
        fixture.language(qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/editor/schemes/c", "source.c");
    const QByteArray base = "int a;\n\n/* one */\n\n/* two\n * three\n * four\n */\nint b;\n// five\n// six\nint c;\n";
    const std::vector<FoldEdit> edits = {
        {"a letter typed in a comment before a long one", "/* o", "x", 0},
        {"a letter deleted in a comment before a long one", "/* o", "", 1},
        {"a line split in a comment before a long one", "/* one", "\n", 0},
        {"a letter typed in the long comment", " * th", "x", 0},
        {"a line split in the long comment", " * three", "\n *", 0},
    };
    expectEachEditFoldsAsTheWholeText(fixture, c, base, edits);
}

TEST(DocumentFold, AnEnterAmongThousandsOfFoldsWalksOnlyTheRunsAroundIt)
{
    FoldFixture fx(kBlocksCommentsChains);
    // A few blocks inside a chain, as a header's guard holds its file, among
    // thousands of others; the comments end the style runs, which an edit's
    // restyling widens to.
    QByteArray text;
    for (int i = 0; i < 3000; ++i) {
        text += i == 1500 ? "@if\n" : i == 1510 ? "@end\n" : "";
        text += "f" + QByteArray::number(i) + " { # " + QByteArray::number(i) + "\n  x {\n    y # y\n  }\n}\n";
    }
    std::shared_ptr<Document> document = fx.fixture.document(fx.language, text);
    const int64_t whole = foldPassNow(*document).steps();
    ASSERT_GT(whole, 12000);
    // Enters inside the chain, each followed by its passes, as typing lines does.
    auto* fold = dynamic_cast<DocumentFold*>(document->foldEngine());
    for (int enter = 0; enter < 3; ++enter) {
        document->insertString(document->lineEnd(1 + 1505 * 5 + 2 + enter), "\n");
        // Counted from where the document's own passes are stopped: on a busy
        // machine one may have begun meanwhile and been cut short, and a cut
        // pass leaves the regions it had scanned to be scanned again, so the
        // bound is twice what one pass walks (under 400), far below the whole.
        runLexerTaskNow(*document);
        document->stopBackgroundTasks();
        const int64_t before = fold->steps();
        foldPassNow(*document);
        EXPECT_LT(fold->steps() - before, 800) << "Enter " << enter;
    }
    auto reference = fx.fold(QByteArray::fromStdString(document->textRange(0, document->length())));
    EXPECT_EQ(foldLines(*document, *fold), foldLines(reference));
    EXPECT_EQ(foldLines(reference).size(), 6001u);
}

TEST(DocumentFold, ACancelledPassLetsGoWithinAFewRunsOfItsWalk)
{
    FoldFixture fx(kBraces);
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "f" + QByteArray::number(i) + " { # " + QByteArray::number(i) + "\n  x {\n    y # y\n  }\n}\n";
    std::shared_ptr<Document> document = fx.fixture.document(fx.language, text);
    DocumentFold& fold = foldPassNow(*document);
    // A thread that gets no processor while the whole pass runs would cancel
    // a pass already done, or nearly: such a round proves nothing and is
    // tried again.
    bool cancelledWhileRunning = false;
    for (int round = 0; round < 20 && !cancelledWhileRunning; ++round) {
        // Edits at both ends, inside an edit group so that no pass of the
        // document's pool races this one: the pass walks every run between them.
        document->enterEditGroup();
        const int64_t top = document->lineEnd(2);
        document->insertString(top, "\n");
        const int64_t bottom = document->lineEnd(document->lineCount() - 3);
        document->insertString(bottom, "\n");
        document->leaveEditGroup();
        document->flushPendingModification();
        document->stopBackgroundTasks();
        fold.invalidate(top, top + 1);
        fold.invalidate(bottom, bottom + 1);
        std::atomic<uint8_t> cancel{0};
        std::atomic<bool> done{false};
        const int64_t start = fold.steps();
        std::thread pass([&] {
            fold.pass(document->length(), cancel);
            done.store(true);
        });
        while (!done.load() && fold.steps() < start + 2000)
            std::this_thread::yield();
        cancel.store(1);
        const bool ended = done.load();
        const int64_t atCancel = fold.steps();
        pass.join();
        // A pass that was all but done when the byte came ends uninterrupted within a few runs.
        if (ended || (!fold.interrupted() && fold.steps() - atCancel <= 260))
            continue;
        cancelledWhileRunning = true;
        EXPECT_LE(fold.steps() - atCancel, 260);
        EXPECT_TRUE(fold.interrupted());
    }
    ASSERT_TRUE(cancelledWhileRunning);
    // The next passes finish the work.
    foldPassNow(*document);
    auto reference = fx.fold(QByteArray::fromStdString(document->textRange(0, document->length())));
    EXPECT_EQ(foldLines(*document, fold), foldLines(reference));
}

// The region pass keeps, while it pairs the blocks of the stretch it walks,
// marks and pairs as big as that stretch. A keystroke that stops the pass
// waits for it to let go; the freeing of all that is left to the pass's
// runner, which does it after the keystroke has stopped waiting.
TEST(DocumentFold, TheRegionPassLeavesWhatItBuiltToItsRunner)
{
    FoldFixture fx(kBraces);
    // Left open, the first block is paired against every block after it.
    constexpr int kBlocks = 60000;
    QByteArray text = "{\n";
    for (int i = 0; i < kBlocks; ++i)
        text += "  x {\n  }\n";
    std::shared_ptr<Document> document = fx.fixture.document(fx.language, text);
    DocumentFold& fold = foldPassNow(*document);
    document->insertString(document->length() - 2, "y");
    runLexerTaskNow(*document);
    document->stopBackgroundTasks();
    const std::atomic<uint8_t> go{0};
    qint64 left = 0;
    {
        // As a runner holds one for its body.
        TaskLeftovers leftovers;
        const int64_t steps = fold.steps();
        fold.pass(document->length(), go);
        // The pass went over every block again, pairing them.
        ASSERT_GT(fold.steps() - steps, kBlocks);
        const qint64 held = TestSupport::heapBytes();
        leftovers.free();
        left = held - TestSupport::heapBytes();
    }
    // The pairs alone take a tree node (two numbers and three links) for each block.
    EXPECT_GT(left, qint64(kBlocks) * qint64(2 * sizeof(int32_t) + 3 * sizeof(void*))) << left;
    auto reference = fx.fold(QByteArray::fromStdString(document->textRange(0, document->length())));
    EXPECT_EQ(foldLines(*document, fold), foldLines(reference));
}

TEST(DocumentFold, AStoppedPassLetsGoWithinAFewOfTheScopesItWouldAnswer)
{
    // Every word gets a scope of its own, so the grammar has thousands of
    // scope ids that no rule set has answered yet, as a huge file's passes
    // have after the grammar recycled its ids.
    FeatureFixture fixture;
    fixture.write("s", "s.lexer", R"J({"scopeName": "source.s", "patterns": [
        {"match": "w(\\d+)", "name": "word.n$1"},
        {"match": "#.*", "name": "comment.line"}]})J");
    Language* language = fixture.language("s", "source.s");
    ASSERT_TRUE(readFoldFile(*language, fixture.write("s", "s.fold", kBraces)));
    ASSERT_TRUE(readOutlineFile(*language, fixture.write("s", "s.outline", R"J({"type": "syntax",
        "patterns": [{"name": "block", "begin": "\\{", "end": "\\}"}],
        "regions": [{"sequence": ["block"], "title": "b"}]})J")));
    QByteArray text;
    for (int i = 0; i < 4000; ++i)
        text += "{ w" + QByteArray::number(i) + "\n}\n";
    std::shared_ptr<Document> document = fixture.document(language, text);
    document->stopBackgroundTasks();
    const uint32_t scopes = language->mainGrammar()->scopeCount();
    ASSERT_GT(scopes, 4000u);
    Lang::TokenClassStore classes(*language, *document, document->lexer());
    const std::atomic<uint8_t> go{0};
    classes.setEnd(document->length());
    classes.classify(go);
    struct Pass {
        const char* what;
        ScopeBitmapContainer* answers;
        std::function<void(const std::atomic<uint8_t>&)> run;
    };
    DocumentFold fold(*language, *document, &classes);
    DocumentOutline outline(*language, *document, &classes);
    const Pass passes[] = {
        {"fold", foldRulesOf(language),
         [&](const std::atomic<uint8_t>& stop) { fold.pass(document->length(), stop); }},
        {"outline", outlineRulesOf(language),
         [&](const std::atomic<uint8_t>& stop) { outline.pass(document->length(), stop); }},
    };
    for (const Pass& pass : passes) {
        ASSERT_NE(pass.answers, nullptr) << pass.what;
        // The document's own passes, stopped above, may have answered some:
        // thousands are left whatever the machine's load.
        const uint32_t before = pass.answers->scopeCount();
        ASSERT_LT(before + 1000, scopes) << pass.what;
        // Stopped before it starts, as the next keystroke stops a pass that
        // has just begun: it answers no more than a handful of scopes.
        const std::atomic<uint8_t> stop{1};
        pass.run(stop);
        EXPECT_LE(pass.answers->scopeCount(), before + 64) << pass.what;
        // The passes that follow answer the rest and do the work.
        pass.run(go);
        EXPECT_EQ(pass.answers->scopeCount(), scopes) << pass.what;
    }
    EXPECT_EQ(foldLines(*document, fold).size(), 4000u);
}

} // namespace test_DocumentFoldTest
