#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/EditorMarginPaintHost.h"
#include "text/editor/FoldCommands.h"
#include "text/editor/Selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace test_FoldCommandsTest {

namespace {

// Lines:            0 "f {"  1 "  g {"  2 "    x"  3 "  }"  4 "}"  5 "h {"  6 "  y"  7 "}"
constexpr char kText[] = "f {\n  g {\n    x\n  }\n}\nh {\n  y\n}";
constexpr uint32_t kRuleF = 1u << 5;
constexpr uint32_t kRuleG = 2u << 5;

// A block from its header line to its closing line; folding hides from the
// end of the header line to the end of the line before the closing one, or
// to the end of the closing line itself for a block without a closing
// delimiter (open).
struct Block {
    int64_t header;
    int64_t closing;
    uint32_t kind;
    bool open = false;
};

// The fold engine of a test language: answers from a list of blocks that a
// test may change (as a real engine's pass would after an edit).
class BlockFoldEngine : public LanguageEngine {
public:
    BlockFoldEngine(Document& document, std::shared_ptr<std::vector<Block>> blocks)
        : document_(document), blocks_(std::move(blocks))
    {
    }
    void pass(int64_t end, const std::atomic<uint8_t>&) override { setProgress(end); }
    void applyLengthChange(int64_t, int64_t) override {}
    void foldRangeAt(int64_t position, FoldRange* out, int) override
    {
        *out = FoldRange();
        for (const Block& block : *blocks_) {
            const int64_t start = document_.positionFromLine(block.header);
            const int64_t end = document_.lineEnd(block.closing);
            // The innermost block wins: it starts last.
            if (start <= position && position <= end && start > out->start) {
                out->start = start;
                out->end = end;
                out->headerEnd = document_.lineEnd(block.header);
                out->kind = block.kind;
            }
        }
    }
    void foldRegionsInRange(int64_t from, int64_t to, int flag, std::vector<FoldRange>* out) override
    {
        out->clear();
        for (const Block& block : *blocks_) {
            FoldRange region;
            region.start = document_.lineEnd(block.header);
            region.end = document_.lineEnd(block.open ? block.closing : block.closing - 1);
            region.kind = block.kind;
            if (region.start >= from && region.start <= to && (flag == 0 || (block.kind & 0x3FFF) == uint32_t(flag)))
                out->push_back(region);
        }
    }

private:
    Document& document_;
    std::shared_ptr<std::vector<Block>> blocks_;
};

class FoldLanguage : public DocumentLanguage {
public:
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document& document, DocumentTokenClasses*) override
    {
        return kind == FoldEngine ? std::make_unique<BlockFoldEngine>(document, blocks) : nullptr;
    }
    std::shared_ptr<std::vector<Block>> blocks = std::make_shared<std::vector<Block>>(
        std::vector<Block>{{0, 4, kRuleF}, {1, 3, kRuleG}, {5, 7, kRuleF}});
};

// Makes the real display-line model for the editors it builds.
class RealLinesFactory final : public LayoutFactory {
public:
    std::unique_ptr<DisplayLineModel> createDisplayLineModel(Document* document) override
    {
        return std::make_unique<DisplayLineModel>(document);
    }
    std::unique_ptr<LinePainter> createLinePainter(Document*, DisplayLineModel*) override
    {
        return std::make_unique<NullLinePainter>();
    }
};

std::unique_ptr<TestEditor> editorWithRealLines()
{
    static RealLinesFactory factory;
    LayoutFactory* previous = LayoutFactory::installed();
    LayoutFactory::install(&factory);
    auto editor = std::make_unique<TestEditor>();
    LayoutFactory::install(previous);
    return editor;
}

struct FoldFixture : ::testing::Test {
    void SetUp() override
    {
        editor = editorWithRealLines();
        editor->setText(kText);
        editor->document()->setLanguage(&language);
    }
    void TearDown() override
    {
        editor->document()->dropLanguage();
        editor.reset();
    }
    Document& doc() { return *editor->document(); }
    DisplayLineModel& lines() { return *editor->displayLineModel(); }
    FoldCommands& folds() { return editor->foldCommands(); }
    int64_t lineEnd(int64_t line) { return doc().lineEnd(line); }
    // Strictly inside the text a block hides.
    bool hidden(int64_t header) { return lines().isPositionHidden(lineEnd(header) + 1); }
    int32_t headerState(int64_t row) { return editor->lineFoldFlags(row, true) & 0x0C; }

    FoldLanguage language;
    std::unique_ptr<TestEditor> editor;
};

TEST_F(FoldFixture, ToggleOnTheRowFoldsAndExpandsTheFirstRegion)
{
    EXPECT_EQ(headerState(0), 0x08);
    EXPECT_EQ(headerState(4), 0x04);
    EXPECT_EQ(headerState(2), 0);

    ASSERT_TRUE(folds().foldAt(0, false, FoldCommands::Toggle, FoldCommands::RowScope));
    // Lines 0 to 3 share row 0; the closing brace keeps its own row.
    EXPECT_EQ(lines().displayLineCount(), 5);
    EXPECT_EQ(headerState(0), 0x0C);
    EXPECT_TRUE(hidden(0));
    EXPECT_EQ(lines().docLineFromDisplayLine(1), 4);

    ASSERT_TRUE(folds().foldAt(0, false, FoldCommands::Toggle, FoldCommands::RowScope));
    EXPECT_EQ(lines().displayLineCount(), 8);
    EXPECT_EQ(headerState(0), 0x08);
    EXPECT_FALSE(lines().hasHideLayers());
}

TEST_F(FoldFixture, FlagsTellWhereFoldsReachInAndGoOn)
{
    // 1: a fold from above reaches in; 2: a fold goes on below; 8: a header; 4: the end of a fold from above.
    const int32_t expected[] = {0x0A, 0x0B, 0x03, 0x07, 0x05, 0x0A, 0x03, 0x05};
    for (int64_t line = 0; line < 8; ++line) {
        EXPECT_EQ(editor->lineFoldFlags(line, false), expected[line]) << line;
        EXPECT_EQ(editor->lineFoldFlags(line, true), expected[line]) << "row " << line;
    }
    // A folded header row still leads down to the closing row of its fold.
    ASSERT_TRUE(folds().foldAt(0, false, FoldCommands::Toggle, FoldCommands::RowScope));
    EXPECT_EQ(editor->lineFoldFlags(0, true), 0x0E);
    EXPECT_EQ(editor->lineFoldFlags(1, true), 0x05);
}

// A fold that takes in the blank line after its closing line ends at that
// empty line's start. Folded, it hides its closing line with the line end
// after it; the blank line stays in view and shows no end of a fold, and the
// header row leads down to nothing.
TEST(FoldEndingAtAnEmptyLine, FoldedItLeavesNoEndMarkBelow)
{
    // Lines: 0 "f {"  1 "  x"  2 "}"  3 ""  4 "h"
    FoldLanguage language;
    *language.blocks = {{0, 3, kRuleF, true}};
    auto editor = editorWithRealLines();
    editor->setText("f {\n  x\n}\n\nh\n");
    editor->document()->setLanguage(&language);
    const int32_t open[] = {0x0A, 0x03, 0x03, 0x05, 0x00};
    for (int64_t line = 0; line < 5; ++line)
        EXPECT_EQ(editor->lineFoldFlags(line, true), open[line]) << "row " << line;

    ASSERT_TRUE(editor->foldCommands().foldAt(0, false, FoldCommands::Toggle, FoldCommands::RowScope));
    ASSERT_EQ(editor->displayLineModel()->docLineFromDisplayLine(1), 3);
    EXPECT_EQ(editor->lineFoldFlags(0, true), 0x0C) << "the folded header";
    EXPECT_EQ(editor->lineFoldFlags(1, true), 0x00) << "the blank line after the fold";
    editor->document()->dropLanguage();

    // A one-line header whose fold is no more than the blank line after it
    // hides just its own line end.
    *language.blocks = {{0, 1, kRuleF, true}};
    editor->setText("f /* c */\n\nh\n");
    editor->document()->setLanguage(&language);
    ASSERT_TRUE(editor->foldCommands().foldAt(0, false, FoldCommands::Toggle, FoldCommands::RowScope));
    ASSERT_EQ(editor->displayLineModel()->docLineFromDisplayLine(1), 1);
    EXPECT_EQ(editor->lineFoldFlags(0, true), 0x0C) << "the folded header";
    EXPECT_EQ(editor->lineFoldFlags(1, true), 0x00) << "the blank line after the fold";
    editor->document()->dropLanguage();
}

TEST_F(FoldFixture, TheFoldUnderThePointerIsHighlighted)
{
    RecordingWindow window(Window::Rectangle{0, 0, 600, 400});
    editor->setMainWindow(&window);
    editor->setMargin(QVariantMap{{"name", "fold"}, {"type", "fold"}, {"width", 16}, {"visible", true}});
    editor->refreshViewStyle();
    editor->setHighlightFold(true);
    const EditorMarginPaintHost host(editor.get());
    auto hover = [&](int64_t row) {
        return editor->foldHighlightAtPoint(Editor::Point{3.0, (static_cast<double>(row) + 0.5) * editor->lineHeight()});
    };
    struct Case {
        const char* name;
        int64_t row;
        int32_t flags;
        int64_t first; // highlighted rows
        int64_t last;
    };
    const Case cases[] = {
        {"inside g: the block around it", 2, 0x03, 1, 3},
        {"f's header: f", 0, 0x0A, 0, 4},
        {"g's closing line: g", 3, 0x07, 1, 3},
        {"inside h", 6, 0x03, 5, 7},
        {"h's closing line, the last", 7, 0x05, 5, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hover(c.row), c.flags) << c.name;
        const MarginPaintHost::FoldBlock block = host.foldBlock();
        EXPECT_EQ(block.first, c.first) << c.name;
        EXPECT_EQ(block.last, c.last) << c.name;
        EXPECT_EQ(block.kind, 0) << c.name;
    }

    // Outside every fold the pointer leaves the highlight where it was.
    *language.blocks = {{0, 3, kRuleF, true}, {5, 7, kRuleF}};
    EXPECT_EQ(hover(4), 0);
    EXPECT_EQ(host.foldBlock().first, 5);
    // A folded header whose fold ends on its own row: just that row, at the lesser level.
    ASSERT_TRUE(folds().foldAt(0, false, FoldCommands::Fold, FoldCommands::RowScope));
    EXPECT_EQ(hover(0), 0x0C);
    EXPECT_EQ(host.foldBlock().first, 0);
    EXPECT_EQ(host.foldBlock().last, 0);
    EXPECT_EQ(host.foldBlock().kind, 1);
    editor->setMainWindow(nullptr);
}

TEST_F(FoldFixture, ScopesChooseTheRegions)
{
    struct Case {
        const char* name;
        int64_t row;
        int32_t action;
        int32_t scope;
        bool f, g, h; // hidden afterwards
    };
    const Case cases[] = {
        {"row: the row's own region", 1, FoldCommands::Fold, FoldCommands::RowScope, false, true, false},
        {"region: it and all inside", 0, FoldCommands::Fold, FoldCommands::RegionScope, true, true, false},
        {"kind of g: only rule 2", 1, FoldCommands::Fold, FoldCommands::KindScope, false, true, false},
        {"kind of h: every rule 1", 5, FoldCommands::Toggle, FoldCommands::KindScope, true, false, true},
        {"document from a plain line", 2, FoldCommands::Toggle, FoldCommands::DocumentScope, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folds().unfoldRange(0, doc().length(), 0, false);
        ASSERT_FALSE(lines().hasHideLayers());
        EXPECT_TRUE(folds().foldAt(c.row, false, c.action, c.scope));
        EXPECT_EQ(hidden(0), c.f);
        // g's text lies inside f: look at g's run through the layers only when f is open.
        if (!c.f)
            EXPECT_EQ(hidden(1), c.g);
        EXPECT_EQ(hidden(5), c.h);
    }
    // With f folded in the first layer and g nested in another, opening f
    // exactly leaves g folded.
    folds().unfoldRange(0, doc().length(), 0, false);
    folds().foldAt(0, false, FoldCommands::Fold, FoldCommands::RegionScope);
    EXPECT_TRUE(folds().unfoldExactRegion(lineEnd(0), lineEnd(3)));
    EXPECT_FALSE(hidden(0));
    EXPECT_TRUE(hidden(1));
    EXPECT_EQ(lines().displayLineCount(), 7);
}

TEST_F(FoldFixture, DocumentScopeFollowsTheFirstHeader)
{
    // From a plain line the first header's state decides: expanded, so all fold.
    ASSERT_TRUE(folds().foldAt(2, false, FoldCommands::Toggle, FoldCommands::DocumentScope));
    EXPECT_TRUE(hidden(0));
    EXPECT_TRUE(hidden(5));
    // Row 1 now holds line 4 ("}"), no header: the first header is folded, so all open.
    ASSERT_TRUE(folds().foldAt(1, false, FoldCommands::Toggle, FoldCommands::DocumentScope));
    EXPECT_FALSE(lines().hasHideLayers());
    EXPECT_EQ(lines().displayLineCount(), 8);
    // A line that is no header without scope 3 is ignored.
    EXPECT_FALSE(folds().foldAt(2, false, FoldCommands::Toggle, FoldCommands::RowScope));
}

TEST_F(FoldFixture, FoldingMovesCaretAndAnchorOutOfHiddenText)
{
    // Anchor near the end of f's text, caret near its start.
    editor->setSelection(SelectionPosition(doc().positionFromLine(3) + 1), SelectionPosition(doc().positionFromLine(1) + 1), 0);
    ASSERT_TRUE(folds().foldAt(0, false, FoldCommands::Fold, FoldCommands::RegionScope));
    const SelectionRange range = editor->selection().mainRange();
    for (const SelectionPosition& p : {range.caret(), range.anchor()}) {
        EXPECT_FALSE(lines().isPositionHidden(p.position())) << p.position();
        EXPECT_EQ(p.x(), -1.0);
    }
    EXPECT_EQ(range.caret().position(), lineEnd(0));
    EXPECT_EQ(range.anchor().position(), lineEnd(3));
    EXPECT_TRUE(editor->isDisplayLineVisible(editor->displayLineFromPosition(range.caret())));
}

TEST_F(FoldFixture, MovePositionOutsideHiddenGoesToTheNearerEdge)
{
    folds().foldAt(5, false, FoldCommands::Fold, FoldCommands::RowScope);
    const int64_t start = lineEnd(5);
    const int64_t end = lineEnd(6);
    struct Case {
        int64_t position;
        int direction;
        int64_t expected;
    };
    const Case cases[] = {
        {start + 1, 0, start}, {end - 1, 0, end}, {start + 1, 1, end}, {end - 1, -1, start},
        {start, 0, start},     {end, 0, end},     {-5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editor->movePositionOutsideHidden(SelectionPosition(c.position), c.direction).position(), c.expected)
            << c.position << " " << c.direction;
}

TEST_F(FoldFixture, ToggleRowLeavesAFoldedRowAloneUnlessAll)
{
    folds().foldAt(1, false, FoldCommands::Fold, FoldCommands::RowScope);
    folds().foldAt(0, false, FoldCommands::Fold, FoldCommands::RowScope);
    const int64_t rows = lines().displayLineCount();
    EXPECT_FALSE(folds().toggleRow(0, false));
    EXPECT_EQ(lines().displayLineCount(), rows);
    // All opens what touches row 0 only: g's text now lies on row 1.
    EXPECT_TRUE(folds().toggleRow(0, true));
    EXPECT_FALSE(hidden(0));
    EXPECT_TRUE(hidden(1));
    EXPECT_EQ(lines().displayLineCount(), 7);
    EXPECT_TRUE(folds().toggleRow(1, true));
    EXPECT_FALSE(lines().hasHideLayers());
    // A row without hidden text folds its regions.
    EXPECT_TRUE(folds().toggleRow(5, false));
    EXPECT_TRUE(hidden(5));
}

TEST_F(FoldFixture, UnfoldExactRegionNeedsAnExactRun)
{
    folds().foldAt(5, false, FoldCommands::Fold, FoldCommands::RowScope);
    EXPECT_FALSE(folds().unfoldExactRegion(lineEnd(5), lineEnd(6) - 1));
    EXPECT_FALSE(folds().unfoldExactRegion(lineEnd(5) + 1, lineEnd(6)));
    EXPECT_TRUE(hidden(5));
    EXPECT_TRUE(folds().unfoldExactRegion(lineEnd(6), lineEnd(5)));
    EXPECT_FALSE(hidden(5));
}

TEST_F(FoldFixture, StaleFoldsAreDroppedAndCurrentOnesKept)
{
    folds().foldRange(0, doc().length(), 0, false);
    ASSERT_TRUE(hidden(0));
    ASSERT_TRUE(hidden(5));
    // The engine now ends h's block a line earlier (as after an edit), and forgets g.
    *language.blocks = {{0, 4, kRuleF}, {5, 6, kRuleF}};
    EXPECT_TRUE(editor->sendMessage(20108, QVariant(), QVariant()).toBool());
    EXPECT_TRUE(hidden(0));
    EXPECT_FALSE(hidden(5));
    // g's run, hidden inside f, went too: opening f shows everything.
    folds().unfoldExactRegion(lineEnd(0), lineEnd(3));
    EXPECT_FALSE(lines().hasHideLayers());
    EXPECT_EQ(lines().displayLineCount(), 8);
    EXPECT_FALSE(editor->sendMessage(20108, QVariant(), QVariant()).toBool());
}

TEST_F(FoldFixture, MessagesReachTheCommands)
{
    const QVariant length = QVariant(qlonglong(doc().length()));
    EXPECT_TRUE(editor->sendMessage(30049, QVariant(qlonglong(0)), length).toBool());
    EXPECT_TRUE(hidden(0) && hidden(5));
    EXPECT_TRUE(editor->sendMessage(30053, QVariant(qlonglong(0)), length).toBool());
    EXPECT_FALSE(lines().hasHideLayers());
    EXPECT_FALSE(editor->sendMessage(30049, QVariant(qlonglong(-1)), length).toBool());

    // 30052 on a line inside g toggles g (the enclosing block's header).
    EXPECT_TRUE(editor->sendMessage(30052, QVariant(qlonglong(2)), QVariant()).toBool());
    EXPECT_TRUE(hidden(1));
    EXPECT_FALSE(hidden(0));
    // 30051 with recursion from inside h folds h.
    EXPECT_TRUE(editor->sendMessage(30051, QVariant(qlonglong(6)), QVariant(true)).toBool());
    EXPECT_TRUE(hidden(5));
    // 2229 toggles row 1 (g's folded header) open.
    EXPECT_TRUE(editor->sendMessage(2229, QVariant(qlonglong(1)), QVariant(true)).toBool());
    EXPECT_FALSE(hidden(1));
    // 2231 with -1 works on the main caret's line.
    editor->moveCaretTo(SelectionPosition(0), 0);
    EXPECT_TRUE(editor->sendMessage(2231, QVariant(qlonglong(-1)), QVariant(0)).toBool());
    EXPECT_TRUE(hidden(0));
}

TEST(FoldWithoutEngine, CommandsFindNothing)
{
    auto editor = editorWithRealLines();
    editor->setText(kText);
    EXPECT_EQ(editor->lineFoldFlags(0, true), 0);
    EXPECT_EQ(editor->foldRangeAt(2).headerLine, -1);
    EXPECT_FALSE(editor->foldCommands().foldAt(0, true, FoldCommands::Toggle, FoldCommands::DocumentScope));
    EXPECT_FALSE(editor->sendMessage(30049, QVariant(qlonglong(0)), QVariant(qlonglong(editor->document()->length()))).toBool());
    EXPECT_FALSE(editor->sendMessage(20108, QVariant(), QVariant()).toBool());
    EXPECT_FALSE(editor->displayLineModel()->hasHideLayers());
}

} // namespace

} // namespace test_FoldCommandsTest
