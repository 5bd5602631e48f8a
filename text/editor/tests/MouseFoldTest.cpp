// Presses on folds and pairs: the fold margin folds and unfolds, the marker
// of folded text reveals or selects what it hides, and a double click on a
// region edge selects the pair.
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LanguageEngine.h"
#include "text/document/SciEvents.h"
#include "text/editor/FoldCommands.h"
#include "text/editor/Selection.h"
#include "text/editor/ViMotionEngine.h"
#include "text/layout/StandardLayoutFactory.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <memory>

namespace test_MouseFoldTest {

namespace {

// Drives an editor with synthetic presses at computed points and times, then checks fold state,
// selection, selection unit and posted events. A fake language with hard-wired fold blocks and
// pair edges stands behind the document, so the expected positions can be worked out by hand from
// the text. Each test calls load first, which sets the text, attaches the language and clears the
// events, and then turns rows or positions into points with the fixture's helpers. The time passed
// to buttonDown matters as much as the point: close presses at one point make a double click,
// distant ones make separate clicks.
constexpr int32_t kControl = 0x04000000;
constexpr uint64_t kMarginClickBit = uint64_t(1) << 21;
constexpr uint64_t kDoubleClickBit = uint64_t(1) << 26;

// Lines: 0 "f {"  1 "  x"  2 "}"  3 "g {"  4 "  y"  5 "}"  6 "z"
constexpr char kText[] = "f {\n  x\n}\ng {\n  y\n}\nz";

// Two blocks of one kind; folding one hides its header's end to the end of
// the line before its closing brace.
class TwoBlocks final : public LanguageEngine {
public:
    explicit TwoBlocks(Document& document) : document_(document) {}
    // There is nothing to parse, so a pass reports the requested end as reached at once. The
    // ranges are computed from the document at each query, which is also why an edit needs no
    // adjustment below.
    void pass(int64_t end, const std::atomic<uint8_t>&) override { setProgress(end); }
    void applyLengthChange(int64_t, int64_t) override {}
    // Both ends are inclusive, yet the blocks cannot clash: in kText they span 0 to 9 and 10 to
    // 19. Position 20, the "z" line, matches neither and leaves the default FoldRange, which makes
    // that line a non-header for the margin test.
    void foldRangeAt(int64_t position, FoldRange* out, int) override
    {
        *out = FoldRange();
        for (const int64_t header : {0, 3}) {
            const int64_t start = document_.positionFromLine(header);
            const int64_t end = document_.lineEnd(header + 2);
            if (start <= position && position <= end) {
                out->start = start;
                out->end = end;
                out->headerEnd = document_.lineEnd(header);
                out->kind = 1u << 5;
            }
        }
    }
    // Gives the text to hide rather than the whole block: 3 to 7 for the first one, so the brace
    // line stays visible. A region is chosen by its start alone; one that begins before from is
    // left out even if it reaches into the range.
    void foldRegionsInRange(int64_t from, int64_t to, int, std::vector<FoldRange>* out) override
    {
        out->clear();
        for (const int64_t header : {0, 3}) {
            FoldRange region;
            region.start = document_.lineEnd(header);
            region.end = document_.lineEnd(header + 1);
            region.kind = 1u << 5;
            if (region.start >= from && region.start <= to)
                out->push_back(region);
        }
    }
    // '(' and ')' of "f(ab) c" are the edges of a pair.
    void regionsAt(int64_t, RegionsAt* out) override
    {
        // The answer is the same for any position; isRegionAt is what tells an edge from ordinary
        // text. The records are half-open, so {1, 2} covers just the '('.
        out->kind = 2;
        out->regions = {RegionRecord{1, 2, 0}, RegionRecord{4, 5, 0}};
    }
    bool isRegionAt(int64_t position) override { return position == 1 || position == 4; }

private:
    Document& document_;
};

class BlockLanguage final : public DocumentLanguage {
public:
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document& document, DocumentTokenClasses*) override
    {
        // Folds and regions get separate TwoBlocks instances, which is harmless because neither
        // holds state beyond the document reference.
        if (kind == FoldEngine || kind == RegionEngine)
            return std::make_unique<TwoBlocks>(document);
        return nullptr;
    }
};

// An editor on the real display-line model and line layout, with a fold margin.
struct FoldClickFixture : ::testing::Test {
    void SetUp() override
    {
        LayoutFactory* previous = LayoutFactory::installed();
        // The factory is installed just while the editor is constructed, then the previous one is
        // put back so that other tests keep theirs.
        LayoutFactory::install(&factory);
        editor = std::make_unique<TestEditor>();
        LayoutFactory::install(previous);
        editor->setMainWindow(&window);
        editor->setMargin(QVariantMap{{"name", "fold"}, {"type", "fold"}, {"width", 16}, {"visible", true}});
        editor->refreshViewStyle();
    }
    void TearDown() override
    {
        // The language and the window are fixture members that the editor was given by address, so
        // both are detached before the editor goes.
        editor->document()->dropLanguage();
        editor->setMainWindow(nullptr);
        editor.reset();
    }
    void load(const char* text)
    {
        editor->setText(text);
        ASSERT_TRUE(editor->document()->setLanguage(&language));
        editor->moveCaretTo(SelectionPosition(0), 0);
        // Last on purpose: setting the text and moving the caret may post events, and the tests
        // compare the complete event list.
        editor->events.clear();
    }
    Document& doc() { return *editor->document(); }
    DisplayLineModel& lines() { return *editor->displayLineModel(); }
    // Tests the first position of the line after the header, 3 + 1 = 4 for header 0. The + 1 steps
    // over a one-byte line end.
    bool folded(int64_t header) { return lines().isPositionHidden(doc().lineEnd(header) + 1); }
    double rowMiddle(int64_t row) { return (static_cast<double>(row) + 0.5) * editor->lineHeight(); }
    // Takes a display row, not a document line; the two agree here as long as no fold above the
    // row is closed. An x of 3 lies well inside the 16 wide margin.
    Editor::Point inMargin(int64_t row) { return Editor::Point{3.0, rowMiddle(row)}; }
    Editor::Point at(int64_t position)
    {
        // One pixel right and half a line down moves the point off the cell's corner, so that it
        // hits the character after the position.
        const Editor::Point p = editor->pointFromPosition(SelectionPosition(position));
        return Editor::Point{p.x + 1.0, p.y + editor->lineHeight() / 2.0};
    }
    // Anchor first, caret second, so comparisons also check the direction of the selection.
    std::pair<int64_t, int64_t> main()
    {
        const SelectionRange r = editor->selection().mainRange();
        return {r.anchor().position(), r.caret().position()};
    }

    StandardLayoutFactory factory;
    RecordingWindow window{Window::Rectangle{0, 0, 600, 400}};
    BlockLanguage language;
    std::unique_ptr<TestEditor> editor;
};

} // namespace

TEST_F(FoldClickFixture, FoldMarginClickTogglesTheFoldAndEndsThePress)
{
    load(kText);
    editor->addNotificationBits(kMarginClickBit);
    ASSERT_EQ(editor->marginAtPoint(inMargin(0)), 0);

    // No buttonUp follows these presses, since a press that folds takes no capture.
    editor->buttonDown(inMargin(0), 1000, 0);
    EXPECT_TRUE(folded(0));
    EXPECT_FALSE(folded(3));
    EXPECT_FALSE(editor->capture) << "a press that folded takes no capture";
    EXPECT_EQ(main(), std::make_pair(int64_t(0), int64_t(0))) << "nor changes the selection";
    EXPECT_EQ(editor->eventTypes(), std::vector<int>{SciEventType::MarginClick});

    // Later than a double click: the toggle unfolds again.
    editor->buttonDown(inMargin(0), 5000, 0);
    EXPECT_FALSE(folded(0));

    // With Control every fold of the document goes at once.
    editor->buttonDown(inMargin(0), 9000, kControl);
    // Both folds were open before this press, so header 3 closing shows that the toggle reached
    // beyond the clicked row.
    EXPECT_TRUE(folded(0));
    EXPECT_TRUE(folded(3));
}

TEST_F(FoldClickFixture, MarginPressOffAHeaderSelectsTheLineAsBefore)
{
    load(kText);
    editor->buttonDown(inMargin(6), 1000, 0);
    EXPECT_TRUE(editor->capture);
    EXPECT_EQ(editor->selectionUnit(), Editor::DisplayLineUnit);
    // The last line has no line end, so the selection runs from 20 to the document's length, 21.
    EXPECT_EQ(main(), std::make_pair(doc().positionFromLine(6), doc().length()));
}

TEST_F(FoldClickFixture, MarkerOfFoldedTextIsFoundRevealedAndSelected)
{
    load(kText);
    ASSERT_TRUE(editor->foldCommands().foldAt(0, false, FoldCommands::Toggle, FoldCommands::RowScope));
    const int64_t start = doc().lineEnd(0);
    const int64_t end = doc().lineEnd(1);
    // Must be computed after folding, because the marker's place exists only in the folded layout.
    const Editor::Point marker = at(start);

    SelectionRange range;
    ASSERT_TRUE(editor->overHiddenMarker(marker, &range));
    // The range found is the hidden text itself, 3 to 7.
    EXPECT_EQ(range.anchor().position(), start);
    EXPECT_EQ(range.caret().position(), end);
    EXPECT_FALSE(editor->overHiddenMarker(at(1), nullptr)) << "plain text before the marker";
    EXPECT_FALSE(editor->overHiddenMarker(at(doc().positionFromLine(6)), nullptr));

    // A click on the marker selects what it hides.
    editor->buttonDown(marker, 1000, 0);
    editor->buttonUp(marker, 1001, 0);
    EXPECT_EQ(main(), std::make_pair(start, end));

    // A double click on it shows the text again and leaves a caret.
    editor->buttonDown(marker, 1010, 0);
    // Checked before the release: the second press, 10 after the first, already unfolds. The
    // special unit lasts until buttonUp puts back CharacterUnit.
    EXPECT_FALSE(folded(0));
    EXPECT_EQ(editor->selectionUnit(), Editor::FoldedTextUnit);
    editor->buttonUp(marker, 1011, 0);
    EXPECT_EQ(editor->selectionUnit(), Editor::CharacterUnit);
    EXPECT_TRUE(editor->selection().mainRange().isEmpty(true));
}

TEST_F(FoldClickFixture, DoubleClickOnARegionEdgeSelectsThePair)
{
    load("f(ab) c\n");
    editor->addNotificationBits(kDoubleClickBit);
    // The pair is the motion engine's pair object around the edge; a word is a word.
    auto pairAround = [this](int64_t position) {
        const SelectionRange pair = editor->motionEngine().objectRange(
            ViMotionEngine::PairObject,
            SelectionRange(SelectionPosition(position), SelectionPosition(position), SelectionRange::StreamSelection));
        return std::make_pair(pair.start().position(), pair.end().position());
    };
    struct Case {
        int64_t position;
        int32_t unit;
        std::pair<int64_t, int64_t> selected;
    };
    const Case cases[] = {
        {1, Editor::PairUnit, pairAround(1)},
        {4, Editor::PairUnit, pairAround(4)},
        {2, Editor::WordUnit, {2, 4}},
    };
    // Guards against an empty expectation, which a double click that selected nothing could also
    // meet.
    ASSERT_LT(cases[0].selected.first, cases[0].selected.second);
    int64_t time = 1000;
    for (const Case& c : cases) {
        editor->events.clear();
        editor->buttonDown(at(c.position), time, 0);
        editor->buttonUp(at(c.position), time + 1, 0);
        editor->buttonDown(at(c.position), time + 2, 0);
        editor->buttonUp(at(c.position), time + 3, 0);
        // Keeps the cases apart: the first presses at 1000 and 1002, the next at 6000 and 6002, so
        // a case's first press does not pair with the previous one.
        time += 5000;
        EXPECT_EQ(editor->selectionUnit(), c.unit) << c.position;
        EXPECT_EQ(main(), c.selected) << c.position;
        EXPECT_EQ(editor->eventTypes(), std::vector<int>{SciEventType::MouseDoubleClick}) << c.position;
    }
}

} // namespace test_MouseFoldTest
