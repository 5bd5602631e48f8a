// How views take the text settings: the kit scope at construction, a view
// placed in a kit window later, and changes announced by the application.
#include "text/widgets/tests/TextViewFixture.h"

#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "testing/TestProfile.h"
#include "text/widgets/TextEdit.h"
#include "text/widgets/TextSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_TextSettingsTest {

namespace {

// Numbers of the messages a view sends to its editor. The recorder is asked for them by number
// alone, so a test sees the value that reached the editor, not the one stored in the settings.
constexpr int kTabSize = 30128;
constexpr int kCaretBlink = 30037;
constexpr int kCharSpace = 30043;
constexpr int kColumnMarkers = 30044;
constexpr int kNewLine = 2329;

// The terminal's own key wins with 8. The editor kit has no key of its own and falls back to the
// global 2, as does the view without a window. The built-in value stays out of play here, because
// the user file sets the global key.
TEST(TextSettings, KitKeyOverGlobalKeyOverBuiltInDefault)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    profile.writeUser("user.config", R"({"terminal.text.tabSize": 8, "text.tabSize": 2})");
    // The reload has to come before the views are built, since they take their settings at
    // construction.
    profile.reload();
    struct Case {
        const char* kind;
        int tabSize;
    };
    const Case cases[] = {{"Terminal", 8}, {"Editor", 2}, {"", 2}};
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> window;
        if (*c.kind)
            window.reset(new TestKitWindow(c.kind));
        TextView* view = recordingView(1, window.get());
        // A view with a parent is deleted by its window, so the pointer takes ownership just for
        // the case without one.
        std::unique_ptr<TextView> owned(window ? nullptr : view);
        EXPECT_EQ(recorder(view)->last(kTabSize).toInt(), c.tabSize) << c.kind;
    }
}

TEST(TextSettings, BuiltInDefaultsShowNormalSpacing)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    std::unique_ptr<TextView> view(recordingView());
    EXPECT_EQ(recorder(view.get())->last(kCharSpace).toDouble(), 0.0);
    // With no user file the built-in 4 applies. An unsent message would read back as 0 here and as
    // false for the blink, so these two checks also prove that the values were sent.
    EXPECT_EQ(recorder(view.get())->last(kTabSize).toInt(), 4);
    EXPECT_TRUE(recorder(view.get())->last(kCaretBlink).toBool());
}

TEST(TextSettings, ViewBuiltBeforeItsKitWindowFollowsTheKitOncePlaced)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    profile.writeUser("user.config", R"({"editor.text.tabSize": 3, "text.tabSize": 6})");
    profile.reload();
    TestKitWindow window("Editor");
    TextView* view = recordingView();
    EXPECT_EQ(recorder(view)->last(kTabSize).toInt(), 6); // no window yet: the user's global key
    // Placing the view makes it look up its scope again and send the tab size anew, so the last
    // value goes from the global 6 to the kit's 3. From here on the window owns the view.
    view->setParent(&window);
    EXPECT_EQ(view->configScope(), QByteArray("Editor"));
    EXPECT_EQ(recorder(view)->last(kTabSize).toInt(), 3);

    // From then on the kit's own changes reach it.
    superApp()->setOption("editor.text.tabSize", 5);
    EXPECT_EQ(recorder(view)->last(kTabSize).toInt(), 5);
}

// New views take this platform's line end, so Enter puts LF into a new file;
// a file loaded before its view is placed keeps the line ends it came with.
TEST(TextSettings, NewViewsTakeThePlatformsLineEndAndALoadedFileKeepsItsOwn)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    {
        // The scope ends this view before the user file sets another line end, so it sees the
        // platform's choice alone.
        TextEdit edit;
        EXPECT_EQ(edit.eol(), Tovik::LF);
        edit.send(kNewLine);
        EXPECT_EQ(edit.subData(0, edit.length()), QByteArray("\n"));
    }
    profile.writeUser("user.config", R"({"editor.text.eol": 3})");
    profile.reload();
    struct Case {
        const char* name;
        QByteArray loaded;
        Tovik::Eol eol;
    };
    // Both views are placed in a kit whose setting asks for CRLF. The empty one has no line ends
    // to protect and takes it; the other already holds LF text and must stay at LF.
    const Case cases[] = {{"an empty view takes the kit's", "", Tovik::CRLF},
                          {"a loaded file keeps its own", "one\ntwo\n", Tovik::LF}};
    for (const Case& c : cases) {
        TestKitWindow window("Editor");
        TextView* view = recordingView();
        // Text and line end are both in place before setParent, because the case is about content
        // that is already there when the kit's setting arrives.
        if (!c.loaded.isEmpty()) {
            ASSERT_TRUE(view->insertLoadedChunk(0, 1, 1, c.loaded, QByteArray())) << c.name;
            view->setEol(Tovik::LF);
        }
        view->setParent(&window);
        EXPECT_EQ(view->eol(), c.eol) << c.name;
    }
}

TEST(TextSettings, ChangesAreScopedByKitAndRemovalsIgnored)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    TestKitWindow terminal("Terminal");
    TestKitWindow editor("Editor");
    TextView* inTerminal = recordingView(1, &terminal);
    TextView* inEditor = recordingView(1, &editor);
    // The views have already been sent their settings while being built, so later checks compare
    // against this count instead of against zero.
    const int before = recorder(inTerminal)->count(kCaretBlink);

    superApp()->setOption("editor.text.caretBlink", false);
    EXPECT_EQ(recorder(inTerminal)->count(kCaretBlink), before);
    EXPECT_FALSE(recorder(inEditor)->last(kCaretBlink).toBool());

    // The terminal has no blink key of its own, so the global change reaches it as exactly one
    // more message.
    superApp()->setOption("text.caretBlink", false);
    EXPECT_EQ(recorder(inTerminal)->count(kCaretBlink), before + 1);

    const int blinks = recorder(inTerminal)->count(kCaretBlink);
    // An invalid value stands for a removed key. The view is called directly here, and it must
    // keep its current blink instead of sending false.
    inTerminal->onOptionChanged("text.caretBlink", QVariant());
    EXPECT_EQ(recorder(inTerminal)->count(kCaretBlink), blinks);
}

TEST(TextSettings, ColumnMarkerListSkipsEmptyParts)
{
    // The parts stay strings, and empty text yields an empty list, not a list with one empty
    // entry.
    EXPECT_EQ(TextSettings::columnList("80,,120"), (QVariantList{"80", "120"}));
    EXPECT_TRUE(TextSettings::columnList("").isEmpty());
    StandardLayoutInstalled layout;
    TestProfile profile;
    std::unique_ptr<TextView> view(recordingView());
    view->onOptionChanged("text.columnMarkerColumns", "80,,120");
    EXPECT_EQ(recorder(view.get())->last(kColumnMarkers).toList(), (QVariantList{"80", "120"}));
}

TEST(TextSettings, ZoomWritesTheGlobalKeyAndEveryViewFollows)
{
    StandardLayoutInstalled layout;
    TestProfile profile;
    TestKitWindow window("Terminal");
    TextView* first = recordingView(1, &window);
    TextView* second = recordingView(1, &window);
    // Only the first view is zoomed. The second can learn of the 3 only through the changed
    // setting, which is what the check on it proves.
    first->onZoomed(3);
    EXPECT_EQ(globalConfig()->value("text.zoomFactor").toInt(), 3);
    // The kit's key may have no value or read as 3; a differing value would mean that the zoom had
    // been split by kit.
    EXPECT_FALSE(globalConfig()->value("terminal.text.zoomFactor").isValid() &&
                 globalConfig()->value("terminal.text.zoomFactor") != QVariant(3));
    EXPECT_EQ(recorder(second)->last(2373).toInt(), 3);
    EXPECT_EQ(recorder(first)->last(2373).toInt(), 3);
}

} // namespace

} // namespace test_TextSettingsTest
