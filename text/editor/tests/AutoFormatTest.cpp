// "Auto Format" with an indentation engine that indents every line by four
// columns and asks for eight on an empty one.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/Selection.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include <string>

namespace test_AutoFormatTest {

namespace {

// The ends a stalled engine was asked to reach: one wait asks for one end.
struct AskedEnds {
    size_t countOtherThan(int64_t end)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ends.size() - ends.count(end);
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ends.clear();
    }
    std::mutex mutex;
    std::set<int64_t> ends;
};

class FourColumnEngine : public LanguageEngine {
public:
    FourColumnEngine(Document& document, AskedEnds* stalled) : document_(document), stalled_(stalled) {}
    void pass(int64_t end, const std::atomic<uint8_t>&) override
    {
        if (!stalled_) {
            setProgress(end);
            return;
        }
        std::lock_guard<std::mutex> lock(stalled_->mutex);
        stalled_->ends.insert(end);
    }
    void applyLengthChange(int64_t, int64_t) override {}
    bool needsFormatting(int64_t, int64_t) override { return true; }
    void formatLines(int64_t firstLine, int64_t lastLine) override
    {
        for (int64_t line = firstLine; line <= lastLine; ++line)
            document_.setLineIndentation(line, 4);
    }
    bool triggersFormatting(int64_t) override { return true; }
    int indentationOfLine(int64_t, int, int, int) override { return 8; }

private:
    Document& document_;
    AskedEnds* const stalled_;
};

class IndentingLanguage : public DocumentLanguage {
public:
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document& document, DocumentTokenClasses*) override
    {
        if (kind != IndentEngine)
            return nullptr;
        return std::make_unique<FourColumnEngine>(document, stalled ? &asked : nullptr);
    }
    // An engine whose pass never gets anywhere, as behind a lexer that is far behind.
    bool stalled = false;
    AskedEnds asked;
};

struct AutoFormatFixture : ::testing::Test {
    ~AutoFormatFixture() override { doc().dropLanguage(); }
    void load(const std::string& text, bool withRules)
    {
        doc().dropLanguage();
        editor.loadText(text);
        if (withRules)
            doc().setLanguage(&language);
        doc().setUseTabPosition(0);
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }

    IndentingLanguage language;
    TestEditor editor;
};

} // namespace

TEST_F(AutoFormatFixture, WithoutRulesNothingChangesAndNoActionOpens)
{
    load("a\n b", false);
    const int32_t entries = doc().undoHistory()->entryCount();
    editor.sendMessage(20005, QVariant(qlonglong(0)), QVariant(qlonglong(1)));
    editor.sendMessage(20006, QVariant(), QVariant());
    EXPECT_EQ(text(), "a\n b");
    EXPECT_EQ(doc().undoHistory()->entryCount(), entries);
}

TEST_F(AutoFormatFixture, FormatLinesReindentsAndUndoesInOneStep)
{
    load("a\n b\nc", true);
    editor.sendMessage(20005, QVariant(qlonglong(1)), QVariant(qlonglong(0)));
    EXPECT_EQ(text(), "    a\n    b\nc");
    editor.undo();
    EXPECT_EQ(text(), "a\n b\nc");
}

TEST_F(AutoFormatFixture, EmptyLineGetsItsIndentationAsVirtualSpace)
{
    load("a\n\nb", true);
    editor.setSelection(SelectionPosition(2), SelectionPosition(2), 0);
    editor.sendMessage(20006, QVariant(), QVariant());
    EXPECT_EQ(text(), "a\n\nb") << "no blanks are written";
    EXPECT_EQ(editor.selection().caretPositionAt(0), 2);
    EXPECT_EQ(editor.selection().caretVirtualSpaceAt(0), 8);
}

TEST_F(AutoFormatFixture, CaretBeforeTheIndentationMovesToTheText)
{
    load("a\nb", true);
    editor.setSelection(SelectionPosition(2), SelectionPosition(2), 0);
    editor.sendMessage(20006, QVariant(), QVariant());
    EXPECT_EQ(text(), "a\n    b");
    EXPECT_EQ(editor.selection().caretPositionAt(0), 6);
}

TEST_F(AutoFormatFixture, APasteIntoSeveralCaretsIsFormattedOrLeftWithinOneWait)
{
    auto pasteIntoSixCarets = [&] {
        editor.moveCaretTo(SelectionPosition(0), 0);
        for (int64_t line = 1; line < 6; ++line)
            editor.addCaret(SelectionPosition(doc().positionFromLine(line)), 0);
        editor.insertPastedText("x", 1, false, false, false);
    };
    load("a\nb\nc\nd\ne\nf\n", true);
    pasteIntoSixCarets();
    EXPECT_EQ(text(), "    xa\n    xb\n    xc\n    xd\n    xe\n    xf\n") << "every pasted range is formatted";

    language.stalled = true;
    load("a\nb\nc\nd\ne\nf\n", true);
    language.asked.clear();
    // The pool's own pass over the text as loaded may come at any time on a
    // busy machine: only the ends the paste asks for count.
    const int64_t loadedEnd = doc().length();
    pasteIntoSixCarets();
    // One wait for the whole paste, for its end: six, one per range, held
    // the window for over ten seconds.
    EXPECT_EQ(language.asked.countOtherThan(loadedEnd), 1u);
    EXPECT_EQ(text(), "xa\nxb\nxc\nxd\nxe\nxf\n") << "styling never came: the paste stays as pasted";
}

} // namespace test_AutoFormatTest
