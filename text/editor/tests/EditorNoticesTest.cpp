// What the editor core tells its widget about the mouse over decorated text,
// the keyboard focus and changes of its container.
#include "text/editor/tests/TestEditor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/layout/tests/NullTestSurface.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test_EditorNoticesTest {

namespace {

using Types = std::vector<int>;

// Drives an editor through mouse, focus, message and paint calls and compares the notices it
// posts, kept in its events list, with the expected types. NoticeFixture supplies a text with one
// decorated word, and bitsOf turns notice types into the mask that addNotificationBits takes.
// Mouse notices are filtered by that mask, while focus and container notices get through with an
// empty one. The events list and the mask outlive a single step, so the tests clear them before
// the calls they judge.
uint64_t bitsOf(std::initializer_list<int> types)
{
    uint64_t bits = 0;
    for (int type : types)
        bits |= uint64_t(1) << notificationBitOfType(type);
    return bits;
}

// Counts the pop-up closings the focus handling asks for.
class FocusEditor : public TestEditor {
public:
    // Still runs the inherited closing, so counting does not change what the focus handling does.
    void cancelPopups() override
    {
        ++cancels;
        TestEditor::cancelPopups();
    }
    int cancels = 0;
};

struct NoticeFixture : ::testing::Test {
    // "alpha beta gamma" with "beta" (4..8) decorated.
    NoticeFixture()
    {
        editor.setText("alpha beta gamma\n");
        Document& doc = *editor.document();
        // 6 and 4 are start and length: in "alpha beta gamma" the word "beta" takes up positions 6
        // to 9, so the tests press at 7 or 9 for decorated text and at 2 for plain text.
        doc.decorate(doc.decorationLayer("found", true), 6, 4, 1, "grep.match", QByteArray(), false);
        // Drops whatever setting the text and decorating it posted, so a test that compares the
        // whole list sees its own notices only.
        editor.events.clear();
    }
    // Moves two pixels right of the character's left edge and half a line down, so the point falls
    // inside the character and not on a border between two positions or lines.
    Editor::Point at(int64_t position)
    {
        const Editor::Point p = editor.pointFromPosition(SelectionPosition(position));
        return Editor::Point{p.x + 2.0, p.y + editor.lineHeight() / 2.0};
    }
    // Leaves out the focus notices, which no mask holds back; a focus change during a press would
    // otherwise upset the comparison.
    Types mouseTypes() const
    {
        Types types;
        for (int type : editor.eventTypes()) {
            if (type != SciEventType::FocusIn && type != SciEventType::FocusOut)
                types.push_back(type);
        }
        return types;
    }

    FocusEditor editor;
};

using namespace SciEventType;

} // namespace

// Each case presses twice at one point. A plain notice comes before its decoration twin, and each
// of the two is posted only if its own bit is in the mask.
TEST_F(NoticeFixture, PressDoubleClickAndReleaseOverADecorationAlsoPostTheirDecorationNotices)
{
    const struct {
        const char* name;
        int64_t position;
        uint64_t bits;
        Types single;       // press and release
        Types doubleClick;  // the second press and its release
    } cases[] = {
        {"decorated, every bit", 7, ~uint64_t(0), {MousePress, DecorationPress, MouseRelease, DecorationRelease},
         {MouseDoubleClick, DecorationDoubleClick, MouseRelease, DecorationRelease}},
        {"plain text, every bit", 2, ~uint64_t(0), {MousePress, MouseRelease}, {MouseDoubleClick, MouseRelease}},
        {"decorated, decoration bits only", 7,
         bitsOf({DecorationPress, DecorationDoubleClick, DecorationRelease}), {DecorationPress, DecorationRelease},
         {DecorationDoubleClick, DecorationRelease}},
        {"decorated, plain bits only", 7, bitsOf({MousePress, MouseDoubleClick, MouseRelease}),
         {MousePress, MouseRelease}, {MouseDoubleClick, MouseRelease}},
    };
    int64_t time = 1000;
    for (const auto& c : cases) {
        // Adding bits keeps those already set, so the mask is emptied first; otherwise a case
        // would inherit the bits of the one before.
        editor.removeNotificationBits(~uint64_t(0));
        editor.addNotificationBits(c.bits);
        editor.events.clear();
        editor.buttonDown(at(c.position), time, 0);
        editor.buttonUp(at(c.position), time + 1, 0);
        EXPECT_EQ(mouseTypes(), c.single) << c.name;

        editor.events.clear();
        // Only two time units after the first press and at the same point, so this one counts as a
        // double click.
        editor.buttonDown(at(c.position), time + 2, 0);
        editor.buttonUp(at(c.position), time + 3, 0);
        EXPECT_EQ(mouseTypes(), c.doubleClick) << c.name;
        // Puts the next case's first press far from this one's last, so that it starts as a single
        // click again.
        time += 100000;
    }
    // The notices carry the position under the pointer.
    editor.addNotificationBits(~uint64_t(0));
    editor.events.clear();
    editor.buttonDown(at(9), time, 0);
    editor.buttonUp(at(9), time + 1, 0);
    for (const auto& event : editor.events)
        EXPECT_EQ(static_cast<const SciMouseEvent*>(event.data())->position, 9) << event->type();
}

// Gaining the focus shows the caret in all three kinds; losing it clears CaretActive for text
// content, while binary and terminal content keep it.
TEST_F(NoticeFixture, LosingTheFocusHidesTheCaretOnlyInATextView)
{
    const struct {
        int32_t kind;
        bool caretKept;
    } cases[] = {{Editor::BinaryContent, true}, {Editor::TextContent, false}, {Editor::TerminalContent, true}};
    for (const auto& c : cases) {
        editor.setContentKind(c.kind);
        // Cleared after the kind is set, so nothing that the switch posts or closes is counted
        // below.
        editor.events.clear();
        editor.cancels = 0;

        editor.setFocused(true);
        EXPECT_TRUE(editor.hasFocus());
        EXPECT_EQ(editor.caretState() & (Editor::CaretActive | Editor::CaretPhaseOn),
                  Editor::CaretActive | Editor::CaretPhaseOn)
            << "shown at once, kind " << c.kind;

        editor.setFocused(false);
        EXPECT_FALSE(editor.hasFocus());
        EXPECT_EQ((editor.caretState() & Editor::CaretActive) != 0, c.caretKept) << "kind " << c.kind;
        // The count covers both calls since the reset, so one means that gaining the focus closed
        // nothing.
        EXPECT_EQ(editor.cancels, 1) << "pop-ups close on focus loss, kind " << c.kind;
        // Focus notices have no mask bit: posted with an empty mask.
        EXPECT_EQ(editor.eventTypes(), (Types{FocusIn, FocusOut})) << "kind " << c.kind;
    }
}

// The message's first argument is the new focus state. Caret, pop-ups and notices must all follow,
// as they do for a direct setFocused call. No content kind is set here, and the caret goes
// inactive as in a text view.
TEST_F(NoticeFixture, TheFocusMessageRunsTheWholeFocusHandling)
{
    editor.sendMessage(2380, QVariant(true), QVariant());
    EXPECT_TRUE(editor.caretState() & Editor::CaretActive);
    editor.sendMessage(2380, QVariant(false), QVariant());
    EXPECT_FALSE(editor.caretState() & Editor::CaretActive);
    EXPECT_EQ(editor.cancels, 1);
    EXPECT_EQ(editor.eventTypes(), (Types{FocusIn, FocusOut}));
}

TEST_F(NoticeFixture, ContainerChangesArePostedWhatTheMaskHolds)
{
    // An empty and a full mask must give the same result, as the mask has no say over this notice.
    for (uint64_t mask : {uint64_t(0), ~uint64_t(0)}) {
        editor.removeNotificationBits(~uint64_t(0));
        editor.addNotificationBits(mask);
        editor.events.clear();
        editor.addChangeReasons(Tovik::WindowMoved);
        NullTestSurface surface;
        // The reason is recorded first and the editor painted afterwards; the notice is looked for
        // only once both are done.
        editor.paint(surface, Editor::Rectangle{0.0, 0.0, 200.0, 100.0});
        const auto change = std::find_if(editor.events.begin(), editor.events.end(),
                                         [](const auto& e) { return e->type() == QEvent::Type(ContainerChange); });
        // Ends the test if there is no such notice, since the lines below dereference the
        // iterator.
        ASSERT_NE(change, editor.events.end()) << "mask " << mask;
        // Tests the one bit, so other reasons may travel in the same notice.
        EXPECT_TRUE(static_cast<const SciContainerChangeEvent*>(change->data())->reasons & Tovik::WindowMoved);
        EXPECT_EQ(editor.changeReasons(), 0) << "the reasons go with the notice";
    }
}

TEST_F(NoticeFixture, TheCommandModeCaretComesBackWithTheFocus)
{
    // Text content is the kind whose caret goes inactive on focus loss, which the first check
    // below relies on.
    editor.setContentKind(Editor::TextContent);
    editor.applyKeyMode(Tovik::CommandMode);
    ASSERT_TRUE(editor.hasCommandCaretWord());
    const int32_t shown = Editor::CaretActive | Editor::CaretPhaseOn;
    editor.setFocused(false);
    EXPECT_EQ(editor.commandCaretWord() & Editor::CaretActive, 0);
    editor.setFocused(true);
    // Compares with the full pair of bits, because a caret that is active but in its dark phase
    // would not be visible.
    EXPECT_EQ(editor.commandCaretWord() & shown, shown);
}

} // namespace test_EditorNoticesTest
