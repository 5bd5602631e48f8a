#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingDriver.h"
#include "text/storage/LineEndScanner.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace test_SavePointTests {

namespace {

// Reads the text the way the grammar lexer does: it keeps the piece the
// storage lends it and reads on from it until it is cancelled.
class HoldingLexer : public LexingDriver {
public:
    HoldingLexer(const Document& document, int64_t at)
        : LexingDriver(document.length()), document_(document), at_(at)
    {
    }
    void run(int64_t end, const std::atomic<uint8_t>& cancel) override
    {
        if (released.load()) {
            setStyledPosition(end);
            return;
        }
        int64_t start = 0;
        int64_t stop = 0;
        const char* piece = document_.rangePointer(at_, &start, &stop);
        holding.store(true);
        while (!cancel.load() && !released.load()) {
            sum.fetch_add(piece[at_ - start]);
            reads.fetch_add(1);
            QThread::usleep(100);
        }
        holding.store(false);
        if (released.load())
            setStyledPosition(end);
        else
            cancelled.fetch_add(1);
    }
    std::atomic<bool> holding{false};
    std::atomic<int> cancelled{0};
    std::atomic<bool> released{false};
    std::atomic<int> reads{0};
    std::atomic<int> sum{0};

private:
    const Document& document_;
    const int64_t at_;
};

class HoldingLanguage : public DocumentLanguage {
public:
    explicit HoldingLanguage(int64_t at)
        : at_(at)
    {
    }
    std::unique_ptr<LexingDriver> createLexer(Document& document) override
    {
        auto made = std::make_unique<HoldingLexer>(document, at_);
        lexer = made.get();
        return made;
    }
    std::unique_ptr<LanguageEngine> createEngine(EngineKind, Document&, DocumentTokenClasses*) override
    {
        return nullptr;
    }
    HoldingLexer* lexer = nullptr;

private:
    const int64_t at_;
};

} // namespace

// Saving an edited huge text over its own file re-points the text at the new
// file and drops the read buffers; a lexer still reading from one of them
// read freed memory (the program died on the save after typing during a load).
TEST(DocumentSavePoint, SaveOverTheOwnFileStopsTheLexerBeforeTheTextIsRepointed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.c");
    const QByteArray bytes = QByteArray("int value = 1;\n").repeated(200000);
    ASSERT_TRUE(TestSupport::writeFile(path, bytes));
    auto document = std::make_shared<Document>();
    document->setStorageKind(true);
    document->attachFile(path);
    LineEndScanner scanner(true);
    constexpr int kChunk = 1 << 20;
    for (int offset = 0; offset < bytes.size(); offset += kChunk) {
        const QByteArray piece = bytes.mid(offset, kChunk);
        ASSERT_TRUE(document->appendLoadedChunk(offset, offset == 0, offset + kChunk >= bytes.size(), piece,
                                                scanner.scan(0, piece.constData(), piece.size())));
        // Typed while the file loads.
        if (offset == 0)
            document->insertString(10, "zq");
    }
    ASSERT_TRUE(document->writeFile(path, false, document->textCodec(), 0, document->length(), false).isEmpty());

    // Far from the edit, so the lexer reads a piece of the file, not of memory.
    HoldingLanguage language(bytes.size() - 100);
    document->setLanguage(&language);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return language.lexer->holding.load(); }));
    document->setSavePoint();
    const int cancelled = language.lexer->cancelled.load();
    const int reads = language.lexer->reads.load();
    // Before the mend the lexer reads on from the freed buffer here.
    TestSupport::waitUntil([&] { return language.lexer->reads.load() > reads + 2; }, 500);
    language.lexer->released.store(true);
    EXPECT_EQ(cancelled, 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return document->styledEnd() == document->length(); }));
    document->setLanguage(nullptr);
    EXPECT_EQ(document->textBytes(0, 16), QByteArray("int value zq= 1;"));
    EXPECT_EQ(document->textBytes(document->length() - 15, 15), QByteArray("int value = 1;\n"));
}

} // namespace test_SavePointTests
