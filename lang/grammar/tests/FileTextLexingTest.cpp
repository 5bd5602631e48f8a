// A huge file's text stays in the file and is read through read buffers of
// the reading thread. The passes that follow the lexer (folds, the outline)
// run on the lexer's thread between two of its writes and read the text far
// behind it: the lexer must not read on through a buffer they filled with
// other bytes.
#include "GrammarFixture.h"

#include "lang/grammar/Language.h"
#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingSteps.h"
#include "text/storage/LineEndScanner.h"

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

} // namespace

TEST(FileTextLexing, PassesOnTheLexerThreadReadingElsewhereLeaveTheWordsOfAFreshLex)
{
    GrammarFixture fixture;
    fixture.write("sc", "sc.lexer", stringsAndComments);
    Lang::Language* language = fixture.language("sc", "source.sc");
    fixture.load(language);
    const QByteArray text = mixedText();
    const auto fresh = lexedDocument(language, text);

    FarReadingPass* pass = nullptr;
    PassesEveryStep hooks(&pass);
    const QString path = fixture.dir.filePath("huge.sc");
    ASSERT_TRUE(TestSupport::writeFile(path, text));
    auto document = std::make_shared<Document>();
    document->setStorageKind(true);
    document->attachFile(path);
    LineEndScanner scanner(true);
    ASSERT_TRUE(document->appendLoadedChunk(0, true, true, text, scanner.scan(0, text.constData(), text.size())));
    document->setLanguage(language);
    ASSERT_NE(pass, nullptr);
    lexNow(*document);

    EXPECT_GT(pass->passes, 8);
    EXPECT_EQ(document->styledEnd(), document->length());
    EXPECT_TRUE(wordsOf(*document) == wordsOf(*fresh));
}

} // namespace test_FileTextLexingTest
