// Comment and uncomment over a small C-like language whose lexer marks
// comments, so that "already a comment" is decided as in the real program.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LexingDriver.h"
#include "text/editor/Selection.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace test_CommentTest {

namespace {

// Has to differ from 0, the style given to code.
constexpr uint32_t kCommentStyle = 2;

// Styles "//" to the line end and "/*" to "*/" as comments, the rest as code.
class CommentLexer : public LexingDriver {
public:
    explicit CommentLexer(Document& document) : LexingDriver(document.length()), document_(document) {}
    // Styles the whole text on each run, whatever end was asked for, so no state has to be carried
    // from one run to the next.
    void run(int64_t end, const std::atomic<uint8_t>&) override
    {
        // The text is copied before the lock is taken, which keeps the spin lock to the styling
        // itself.
        const std::string text = document_.textRange(0, -1);
        const int64_t length = static_cast<int64_t>(text.size());
        SpinLockGuard guard(lock());
        // Clears the styles of an earlier run; without this, text would stay a comment after its
        // markers were removed.
        styles().fillRange(0, 0, length);
        for (int64_t p = 0; p + 1 < length; ++p) {
            if (text[size_t(p)] != '/' || (text[size_t(p + 1)] != '/' && text[size_t(p + 1)] != '*'))
                continue;
            const bool line = text[size_t(p + 1)] == '/';
            size_t stop = line ? text.find('\n', size_t(p)) : text.find("*/", size_t(p + 2));
            stop = stop == std::string::npos ? size_t(length) : stop + (line ? 0 : 2);
            styles().fillRange(p, kCommentStyle, int64_t(stop) - p);
            p = int64_t(stop);
        }
        setStyledPosition(std::max(end, length));
    }
    bool isCommentStyle(uint32_t style) override { return style == kCommentStyle; }

private:
    Document& document_;
};

class CommentLanguage : public DocumentLanguage {
public:
    std::unique_ptr<LexingDriver> createLexer(Document& document) override
    {
        return std::make_unique<CommentLexer>(document);
    }
};

struct CommentFixture : ::testing::Test {
    CommentFixture()
    {
        full.lineComment = "// ";
        full.blockCommentStart = "/*";
        full.blockCommentMiddle = " * ";
        full.blockCommentEnd = "*/";
        lineOnly.lineComment = "# ";
    }
    // The language is dropped while the language objects still exist; they are declared before the
    // editor and so are destroyed after it.
    ~CommentFixture() override { doc().dropLanguage(); }
    // The old language goes before the text is replaced, and the new one is set on the finished
    // text. Waiting for the styling matters because the commands ask the lexer what is a comment.
    void load(const std::string& text, DocumentLanguage* language)
    {
        doc().dropLanguage();
        doc().replaceRange(0, static_cast<int64_t>(text.size()), text.data(), doc().length());
        doc().setLanguage(language);
        styled();
    }
    void styled() { doc().waitForStyling(doc().length(), 30000); }
    void select(int64_t anchor, int64_t caret) { editor.setSelection(SelectionPosition(anchor), SelectionPosition(caret), anchor == caret ? 0 : 1); }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }
    std::string selected()
    {
        const SelectionRange range = editor.selection().rangeAt(0);
        return doc().textRange(range.startPosition(), range.endPosition());
    }

    CommentLanguage full;
    CommentLanguage lineOnly;
    TestEditor editor;
};

} // namespace

TEST_F(CommentFixture, CommentChoosesLineOrBlockMarkers)
{
    struct Case {
        const char* name;
        int32_t message;
        bool lineOnlyLanguage;
        const char* text;
        int64_t anchor;
        int64_t caret;
        const char* expected;
    };
    const Case cases[] = {
        {"whole lines get line comments at their smallest indentation", 20043, false, "  a\n\n    b\nc", 0, 10,
         "  // a\n\n  //   b\nc"},
        {"part of a line is wrapped in block markers", 20043, false, "int x = 1;", 4, 9, "int /*x = 1*/;"},
        {"block mode on text holding a comment falls back to lines", 20042, false, "a /* b */ c", 0, 5,
         "// a /* b */ c"},
        {"block mode without block markers comments the lines", 20042, true, "x = 1\ny", 2, 3, "# x = 1\ny"},
        {"line mode", 20041, false, "a\nb\nc", 0, 3, "// a\n// b\nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text, c.lineOnlyLanguage ? static_cast<DocumentLanguage*>(&lineOnly) : &full);
        select(c.anchor, c.caret);
        editor.sendMessage(c.message, QVariant(), QVariant());
        EXPECT_EQ(text(), c.expected);
        editor.undo();
        EXPECT_EQ(text(), c.text) << "one undo step";
    }
}

TEST_F(CommentFixture, BlockCommentKeepsTheSelectionOnTheText)
{
    load("int x = 1;", &full);
    select(4, 9);
    editor.sendMessage(20043, QVariant(), QVariant());
    EXPECT_EQ(selected(), "x = 1");
}

TEST_F(CommentFixture, TwoCaretsOnOneLineCommentItOnce)
{
    load("abc\ndef", &full);
    select(1, 1);
    // Both carets stand on the first line, which must get one prefix, not two.
    editor.addCaret(SelectionPosition(2), 0);
    editor.sendMessage(20041, QVariant(), QVariant());
    EXPECT_EQ(text(), "// abc\ndef");
}

TEST_F(CommentFixture, UncommentRemovesExactlyTheMarkersWritten)
{
    load("a\nb\nc\n", &full);
    // The selection ends at the start of the empty last line, and that line gets no marker.
    select(0, 6);
    editor.sendMessage(20041, QVariant(), QVariant());
    ASSERT_EQ(text(), "// a\n// b\n// c\n");
    // The user edits one prefix away; that line is left as it is.
    doc().replaceRange(10, 0, nullptr, 3);
    ASSERT_EQ(text(), "// a\n// b\nc\n");
    // The edit went straight to the document, so the styles must catch up before uncommenting
    // relies on them.
    styled();
    select(0, static_cast<int64_t>(text().size()));
    editor.sendMessage(20044, QVariant(), QVariant());
    EXPECT_EQ(text(), "a\nb\nc\n");

    load("x /*one\n * two*/ y", &full);
    // The selection lies inside the comment without its markers; they are found around it, and the
    // " * " of the second line goes as well.
    select(4, 14);
    editor.sendMessage(20044, QVariant(), QVariant());
    EXPECT_EQ(text(), "x one\ntwo y");
}

} // namespace test_CommentTest
