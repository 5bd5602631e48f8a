// A huge file's text stays in the file and is read through read buffers of
// the reading thread. The passes that follow the lexer (folds, the outline)
// run on the lexer's thread between two of its writes and read the text far
// behind it: the lexer must not read on through a buffer they filled with
// other bytes.
#include "GrammarFixture.h"

#include "lang/grammar/Language.h"
#include "lang/grammar/LexingDriver.h"
#include "testing/FileBackedText.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingSteps.h"
#include "text/document/TaskRecord.h"

#include <gtest/gtest.h>

#include <random>

namespace test_FileTextLexingTest {

namespace {

const QByteArray stringsAndComments = R"j({"scopeName": "source.sc", "patterns": [
    {"begin": "/[*]", "end": "[*]/", "name": "comment.block"},
    {"begin": "\"", "end": "\"", "name": "string.quoted"},
    {"match": "\\b[0-9]+\\b", "name": "number"}]})j";

// The file's read buffers are 4 MiB: text over three of them, so that a pass
// can read two whole ones the lexer is not in.
constexpr int64_t kReadBuffer = 4 << 20;
constexpr int kTextBytes = 3 * kReadBuffer + 64 * 1024;

// Text that differs from place to place: bytes read from elsewhere give other words.
QByteArray mixedText()
{
    const char* pieces[] = {"word ", "\"a string\" ", "/* a comment */ ", "1234 ", "x", "\n"};
    std::mt19937 random(7);
    QByteArray text;
    text.reserve(kTextBytes + 32);
    while (text.size() < kTextBytes)
        text += pieces[random() % 6];
    return text;
}

// Where a fold or outline pass would read: here in the file's second and
// third read buffers, whole, as a match context reads a run.
class FarReadingPass : public LanguageEngine {
public:
    explicit FarReadingPass(Document& document)
        : document_(document)
    {
    }

    void pass(int64_t end, const std::atomic<uint8_t>&) override
    {
        for (const int64_t at : {kReadBuffer + 1, 2 * kReadBuffer + 1}) {
            int64_t runStart = 0;
            int64_t runEnd = 0;
            if (at < document_.length())
                document_.rangePointer(at, &runStart, &runEnd);
        }
        ++passes;
        setProgress(end);
    }

    void applyLengthChange(int64_t, int64_t) override {}

    int passes = 0;

private:
    Document& document_;
};

std::vector<uint32_t> wordsOf(Document& document)
{
    std::vector<uint32_t> words;
    for (int32_t run = document.styleRunFromPosition(0);; ++run) {
        const int64_t end = document.styleRunEnd(run);
        words.push_back(static_cast<uint32_t>(end));
        words.push_back(document.styleOfRun(run));
        if (end >= document.length())
            return words;
    }
}

// The hooks and step size of the test, put back also when it stops half way.
class PassesEveryStep {
public:
    explicit PassesEveryStep(FarReadingPass** made)
        : stepBytes_(LexingSteps::stepBytes)
    {
        LexingSteps::stepBytes = 64 * 1024;
        Lang::Language::FeatureHooks hooks;
        hooks.createEngine = [made](Lang::Language&, DocumentLanguage::EngineKind kind, Document& document,
                                    DocumentTokenClasses*) -> std::unique_ptr<LanguageEngine> {
            if (kind != DocumentLanguage::FoldEngine)
                return nullptr;
            auto pass = std::make_unique<FarReadingPass>(document);
            *made = pass.get();
            return pass;
        };
        Lang::Language::setFeatureHooks(std::move(hooks));
    }
    ~PassesEveryStep()
    {
        Lang::Language::setFeatureHooks({});
        LexingSteps::stepBytes = stepBytes_;
    }

private:
    const int64_t stepBytes_;
};

// A grammar of its own, a text lexed fresh in memory, and the same text kept
// in its file as the file loader keeps a huge one: made when asked, after
// the hooks a test installs.
struct FreshAndFileBacked {
    FreshAndFileBacked(const QString& name, const QByteArray& grammar, const QByteArray& text)
        : name(name), text(text)
    {
        fixture.write(name, name + ".lexer", grammar);
        language = fixture.language(name, "source." + name.toLatin1());
        fixture.load(language);
        fresh = lexedDocument(language, text);
    }

    std::shared_ptr<Document> fileBacked()
    {
        auto document = std::make_shared<Document>();
        if (!TestSupport::loadFileBacked(*document, fixture.dir.filePath("huge." + name), text, text.size()))
            return nullptr;
        document->setLanguage(language);
        return document;
    }

    GrammarFixture fixture;
    const QString name;
    const QByteArray text;
    Lang::Language* language = nullptr;
    std::shared_ptr<Document> fresh;
};


// Ends made from their begins: a heredoc's word, a string's quote.
const QByteArray madeEnds = R"j({"scopeName": "source.hd", "patterns": [
    {"begin": "<<(\\w+)", "end": "\\1", "name": "string.heredoc"},
    {"begin": "(['\"])", "end": "\\1", "name": "string.quoted"},
    {"begin": "/[*]", "end": "[*]/", "name": "comment.block"},
    {"match": "\\b[0-9]+\\b", "name": "number"}]})j";

// Minified code: one line of over three read buffers.
QByteArray oneLongLine()
{
    const char* pieces[] = {"word ", "'quoted' ", "\"quoted\" ", "/* a comment */ ", "1234 ", "<<EOT 'x' 12 EOT "};
    std::mt19937 random(11);
    QByteArray text;
    text.reserve(kTextBytes + 32);
    while (text.size() < kTextBytes)
        text += pieces[random() % 6];
    return text;
}

// Whether the word before the position is a begin token's.
bool followsBeginToken(Document& document, int64_t position)
{
    return ((document.styleOfRun(document.styleRunFromPosition(position - 1)) >> 1) & 3) == 1;
}

// While it lives, the fold pass runs on its own thread: no step of the
// passes on the lexer's thread reads the text (nor has the lexer read anew);
// and the run lexes its way itself, taking no words lexed ahead.
class FoldPassElsewhere {
public:
    explicit FoldPassElsewhere(Document& document)
        : document_(document), ahead_(Lang::LexingDriver::lexesAhead)
    {
        Lang::LexingDriver::lexesAhead = false;
        document_.foldTask()->running.store(1);
    }
    ~FoldPassElsewhere()
    {
        document_.foldTask()->running.store(0);
        Lang::LexingDriver::lexesAhead = ahead_;
    }

private:
    Document& document_;
    const bool ahead_;
};

} // namespace

TEST(FileTextLexing, PassesOnTheLexerThreadReadingElsewhereLeaveTheWordsOfAFreshLex)
{
    FreshAndFileBacked texts("sc", stringsAndComments, mixedText());
    FarReadingPass* pass = nullptr;
    PassesEveryStep hooks(&pass);
    const auto document = texts.fileBacked();
    ASSERT_TRUE(document);
    ASSERT_NE(pass, nullptr);
    lexNow(*document);

    // The passes keep to a share of the lexer's time and wait for the fold
    // task: on a busy machine they may run once, at the first step, which
    // already takes the lexer's buffers while it is in the first one.
    EXPECT_GT(pass->passes, 0);
    EXPECT_EQ(document->styledEnd(), document->length());
    EXPECT_TRUE(wordsOf(*document) == wordsOf(*texts.fresh));
}

// Runs stopped all along a line of megabytes resume in the line: each
// looks back through the file's read buffers, over megabytes, for the line's
// start, then lexes on from its stop, from the frames open there, whose ends
// it first makes again from their begins.
TEST(FileTextLexing, RunsStoppedAllAlongALineOfMegabytesResumeWithTheWordsOfAFreshLex)
{
    FreshAndFileBacked texts("hd", madeEnds, oneLongLine());
    const auto document = texts.fileBacked();
    ASSERT_TRUE(document);
    int stops = 0;
    int stopsInMadeEnds = 0;
    for (int64_t at = kReadBuffer / 2; document->styledEnd() < document->length(); at += 256 * 1024) {
        // Words lexed there, not those of the text on screen lexed first.
        StopsLexingAtARestyle stop(*document, [at](int64_t start, int64_t end) { return start <= at && at <= end; });
        lexNow(*document);
        const int64_t end = document->styledEnd();
        ASSERT_GE(end, std::min(at, document->length()));
        if (end < document->length()) {
            ++stops;
            stopsInMadeEnds += followsBeginToken(*document, end) ? 1 : 0;
        }
    }
    // Stops that fell just after a string's or heredoc's begin.
    EXPECT_GE(stops, 40);
    EXPECT_GE(stopsInMadeEnds, 4);
    EXPECT_TRUE(wordsOf(*document) == wordsOf(*texts.fresh));
}

// The text on screen, far down, is lexed first on the run's thread: its
// reads there fill the thread's read buffers of the file under the run's
// reader near the top, which goes on from there.
TEST(FileTextLexing, TheTextOnScreenLexedFirstLeavesTheWordsOfAFreshLex)
{
    FreshAndFileBacked texts("sc", stringsAndComments, mixedText());
    const auto document = texts.fileBacked();
    ASSERT_TRUE(document);
    // Lines over the end of the third read buffer and the start of the fourth: both are read.
    const int64_t shownStart = 3 * kReadBuffer - 8 * 1024;
    document->styleShownFirst(shownStart, 3 * kReadBuffer + 8 * 1024);
    document->stopBackgroundTasks();
    {
        FoldPassElsewhere elsewhere(*document);
        StopsLexingAtARestyle stop(*document, [](int64_t start, int64_t end) {
            return start <= kReadBuffer / 4 && kReadBuffer / 4 <= end;
        });
        document->lexerTask()->cancel.store(0);
        document->runLexerTask(false);
    }
    ASSERT_LT(document->styledEnd(), kReadBuffer);
    // The screen's words are there before the run.
    EXPECT_NE(document->styleAt(shownStart), 0u);
    lexNow(*document);
    EXPECT_EQ(document->styledEnd(), document->length());
    EXPECT_TRUE(wordsOf(*document) == wordsOf(*texts.fresh));
}

} // namespace test_FileTextLexingTest
