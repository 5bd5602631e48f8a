// The pair engine of a document: parts found by the pass, and the matching
// parts of blocks, tags and branches at the caret.
#include "FeatureFixture.h"

#include "lang/features/DocumentPair.h"
#include "lang/features/PairItem.h"
#include "text/document/Document.h"

#include <QStringList>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace test_DocumentPairTest {

const char* const kLexer = R"json({"scopeName": "source.p", "patterns": [
    {"match": "#.*", "name": "comment.line"},
    {"begin": "\"", "end": "\"", "name": "string.quoted"},
    {"begin": "<", "end": ">", "name": "meta.tag"}]})json";

const char* const kPairs = R"json({
    "masks": [{"match": "'[^']*'"}],
    "barriers": [{"match": ";;"}],
    "blocks": [{"name": "paren", "begin": "\\(", "end": "\\)"},
               {"name": "square", "begin": "\\[", "end": "\\]"}],
    "branches": [{"begin": "\\bif\\b", "middle": "\\belse\\b", "end": "\\bfi\\b"}],
    "tags": [{"scope": "meta.tag", "begin": "<", "end": ">", "middle": "\\s+|[a-z]+=\"[^\"]*\"",
              "keyword": "[A-Za-z]+", "self": "/(?=>)", "close": "/"}]
})json";

struct PairText {
    explicit PairText(const QByteArray& text, const char* pairs = kPairs)
    {
        fixture.write("p", "p.lexer", kLexer);
        fixture.write("p", "p.pair", pairs);
        language = fixture.language("p", "source.p");
        document = fixture.document(language, text);
        document->stopBackgroundTasks();
        engine = dynamic_cast<DocumentPair*>(document->regionBuilder());
        if (engine)
            runPass();
    }

    void runPass()
    {
        runLexerTaskNow(*document);
        document->stopBackgroundTasks();
        std::atomic<uint8_t> cancel{0};
        engine->update(document->length(), cancel);
    }

    // "status: part part ..." with each part's text.
    QString matchAt(int64_t position)
    {
        std::vector<DocumentPair::Part> parts;
        const uint8_t status = engine->matchAt(position, &parts);
        QString out = QString::number(status) + ":";
        for (const auto& part : parts)
            out += " " + QString::fromStdString(document->textRange(part.start, part.end));
        return out;
    }

    // The text of every part run, in order.
    QStringList partTexts()
    {
        QStringList out;
        for (int32_t run = 0; run < engine->runCount(); ++run) {
            const uint32_t kind = (engine->wordOfRun(run) >> 25) & 7u;
            if (kind >= PairBlock)
                out << QString::fromStdString(document->textRange(engine->runStart(run), engine->runEnd(run)));
        }
        return out;
    }

    FeatureFixture fixture;
    Lang::Language* language = nullptr;
    std::shared_ptr<Document> document;
    DocumentPair* engine = nullptr;
};

TEST(DocumentPair, TouchingPartsStayApartAndMasksHidePairs)
{
    PairText t("(()) '(x' [\n");
    ASSERT_TRUE(t.engine);
    EXPECT_EQ(t.partTexts(), (QStringList{"(", "(", ")", ")", "["}));
    EXPECT_EQ(t.engine->progress(), t.document->length());
}

TEST(DocumentPair, MatchesAtTheCaret)
{
    const struct {
        const char* text;
        int64_t caret;
        const char* expected;
    } cases[] = {
        {"f()", 2, "0: ( )"},                    // between the brackets of an empty pair
        {"(a)", 3, "0: ( )"},                    // at the end, after the closing bracket
        {"((a) b)", 0, "0: ( )"},                // the outer pair from its opener
        {"((a) b)", 5, "0: ( )"},                // plain text inside the outer pair
        {"( [ x )", 4, "1: [ )"},                // crossing brackets
        {"( x ;; )", 2, "1: ("},                 // a barrier in between
        {"<a> x </a>", 4, "0: < a > < / a >"},   // the tag around plain text
        {"<a>x</a>", 3, "0: < >"},               // right after a tag: that tag's own parts
        {"<a>x</b>", 1, "1: < a > < / b >"},     // names differ
        {"<A>x</a>", 1, "1: < A > < / a >"},     // case counts
        {"<br/>", 1, "0: < br / >"},             // self-closing
        {"if a else b fi", 0, "0: if else fi"},  // a branch from its begin
        {"if a else b fi", 12, "0: if else fi"}, // and from its end
    };
    for (const auto& c : cases) {
        PairText t(c.text);
        ASSERT_TRUE(t.engine) << c.text;
        EXPECT_EQ(t.matchAt(c.caret).toStdString(), std::string(c.expected)) << c.text << " at " << c.caret;
    }
}

TEST(DocumentPair, ABlockWhoseItemIdIsZeroIsAPartLikeAnyOther)
{
    PairText t("x(y)", R"json({"blocks": [{"begin": "\\(", "end": "\\)"}]})json");
    ASSERT_TRUE(t.engine);
    EXPECT_EQ(t.partTexts(), (QStringList{"(", ")"}));
    EXPECT_EQ(t.matchAt(2).toStdString(), "0: ( )");
    EXPECT_EQ(t.engine->partAt(1).start, 1);
    EXPECT_TRUE(t.engine->isPairPartAt(1));
}

TEST(DocumentPair, PartsNextToThePositionAndUncomputedRuns)
{
    PairText t("a (b) c");
    ASSERT_TRUE(t.engine);
    EXPECT_TRUE(t.engine->isPairPartAt(2));
    EXPECT_TRUE(t.engine->isPairPartAt(3)) << "right after an opener";
    EXPECT_FALSE(t.engine->isPairPartAt(0));
    const DocumentPair::Part next = t.engine->nextPart(0, 1);
    EXPECT_EQ(next.start, 2);
    EXPECT_EQ(t.engine->nextPart(6, 0).start, 4);
    EXPECT_EQ(t.engine->nextPart(6, 1).start, -1);

    // A text change that is not scanned yet: no answer, and nothing cached.
    // Inside an edit group the insert queues no background pass, which could
    // otherwise scan the change before the tasks are stopped.
    t.document->enterEditGroup();
    t.document->insertString(t.document->length(), " (d");
    t.document->leaveEditGroup();
    t.document->flushPendingModification();
    t.document->stopBackgroundTasks();
    EXPECT_EQ(t.matchAt(8), QString("2:"));
    t.runPass();
    EXPECT_EQ(t.matchAt(8), QString("1: ("));
}

TEST(DocumentPair, ACancelledPassResumesToTheSameRuns)
{
    QByteArray text;
    for (int i = 0; i < 10000; ++i)
        text += i % 5 ? "(x [y] 'z(' )\n" : "<a> b </a>\n";
    PairText whole(text);
    ASSERT_TRUE(whole.engine);
    PairText cut(text);
    ASSERT_TRUE(cut.engine);
    cut.engine->invalidate(0, cut.document->length());
    for (int round = 0; round < 500 && cut.engine->progress() < cut.document->length(); ++round) {
        std::atomic<uint8_t> cancel{0};
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            cancel.store(1);
        });
        cut.engine->update(cut.document->length(), cancel);
        stopper.join();
    }
    cut.runPass();
    ASSERT_EQ(cut.engine->runCount(), whole.engine->runCount());
    for (int32_t run = 0; run < whole.engine->runCount(); ++run) {
        ASSERT_EQ(cut.engine->runStart(run), whole.engine->runStart(run)) << run;
        ASSERT_EQ(cut.engine->wordOfRun(run), whole.engine->wordOfRun(run)) << run;
    }
}

} // namespace test_DocumentPairTest
