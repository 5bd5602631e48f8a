// Pair and fold highlighting: the pair record follows what the document's
// region builder answers, repaints only when it changed, highlights the guide
// between a matched pair at an indentation column and marks an unmatched one.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/Selection.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <string>

namespace test_PairHighlightTest {

namespace {

// Answers the same regions and the same fold block wherever it is asked.
class FixedRegions final : public LanguageEngine {
public:
    FixedRegions(RegionsAt* answer, FoldRange* fold) : answer_(answer), fold_(fold) {}
    void pass(int64_t end, const std::atomic<uint8_t>&) override { setProgress(end); }
    void applyLengthChange(int64_t, int64_t) override {}
    void regionsAt(int64_t, RegionsAt* out) override { *out = *answer_; }
    void foldRangeAt(int64_t, FoldRange* out, int) override { *out = *fold_; }

private:
    RegionsAt* answer_;
    FoldRange* fold_;
};

class RegionLanguage final : public DocumentLanguage {
public:
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document&, DocumentTokenClasses*) override
    {
        if (kind == RegionEngine || (kind == FoldEngine && folds))
            return std::make_unique<FixedRegions>(&answer, &fold);
        return nullptr;
    }
    RegionsAt answer;
    FoldRange fold;
    bool folds = false;
};

struct PairFixture : ::testing::Test {
    void SetUp() override
    {
        std::string text;
        for (int line = 0; line < 12; ++line)
            text += "        x = 1;\n"; // 15 bytes a line
        editor.setText(text.c_str());
        ASSERT_TRUE(editor.document()->setLanguage(&language));
        editor.document()->setIndentSize(4);
        editor.setMainWindow(&window);
    }
    void TearDown() override
    {
        editor.setMainWindow(nullptr);
        editor.document()->dropLanguage();
    }
    static int64_t at(int line, int column) { return line * 15 + column; }
    void answer(int kind, std::vector<std::pair<int64_t, int64_t>> regions)
    {
        language.answer.kind = kind;
        language.answer.regions.clear();
        for (const auto& r : regions)
            language.answer.regions.push_back(RegionRecord{r.first, r.second, 0});
    }

    RegionLanguage language;
    TestEditor editor;
    RecordingWindow window{Window::Rectangle{0, 0, 800, 600}};
};

TEST_F(PairFixture, AMatchedPairAtAnIndentationColumnHighlightsItsGuide)
{
    struct Case {
        int column;
        int32_t guide;
    } cases[] = {{4, 4}, {6, -1}};
    for (const Case& c : cases) {
        answer(0, {{at(3, c.column), at(3, c.column) + 1}, {at(9, c.column), at(9, c.column) + 1}});
        editor.updatePairHighlight();
        EXPECT_EQ(editor.pairHighlightKind(), 0);
        EXPECT_EQ(editor.pairStyleKey().toStdString(), "pair.highlight");
        EXPECT_EQ(editor.highlightedGuideColumn(), c.guide) << c.column;
        EXPECT_EQ(editor.pairHighlightRegions().size(), 2u);
    }
}

TEST_F(PairFixture, AnUnchangedPairRepaintsNothingAndAnUnmatchedOneIsAnError)
{
    answer(0, {{at(1, 6), at(1, 7)}, {at(2, 6), at(2, 7)}});
    editor.updatePairHighlight();
    window.invalidated.clear();
    editor.setSelection(SelectionPosition(at(1, 9)), SelectionPosition(at(1, 9)), 0);
    window.invalidated.clear();
    editor.updatePairHighlight();
    EXPECT_TRUE(window.invalidated.empty());

    answer(1, {{at(5, 8), at(5, 9)}});
    editor.updatePairHighlight();
    EXPECT_EQ(editor.pairHighlightKind(), 1);
    EXPECT_EQ(editor.pairStyleKey().toStdString(), "pair.error");
    EXPECT_FALSE(window.invalidated.empty());

    // Switching the highlight off forgets the pair.
    editor.sendMessage(30069, false, QVariant());
    EXPECT_EQ(editor.pairHighlightKind(), 2);
    EXPECT_TRUE(editor.pairHighlightRegions().empty());
}

TEST_F(PairFixture, WithoutAFoldMarginTheFoldHighlightStaysOff)
{
    // A fold engine answers a block everywhere and the highlight is on: only the margin is missing.
    editor.document()->dropLanguage();
    language.folds = true;
    language.fold.start = at(2, 0);
    language.fold.end = at(5, 14);
    ASSERT_TRUE(editor.document()->setLanguage(&language));
    ASSERT_TRUE(editor.document()->hasFoldEngine());
    editor.sendMessage(30068, true, QVariant());
    editor.updateFoldHighlight(at(3, 0), false);
    editor.foldHighlightAtPoint(Editor::Point{5, 5});
    EXPECT_EQ(editor.foldHighlightStart(), -1);

    // With a fold margin shown the same request highlights the block.
    editor.setMargin(QVariantMap{{"name", "fold"}, {"type", "fold"}, {"width", 16}, {"visible", true}});
    editor.refreshViewStyle();
    editor.updateFoldHighlight(at(3, 0), false);
    EXPECT_EQ(editor.foldHighlightStart(), at(2, 0));
}

} // namespace

} // namespace test_PairHighlightTest
