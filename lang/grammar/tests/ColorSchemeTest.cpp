/*
 * Writes small scheme files, loads them into a ColorScheme and checks the styles, scope entries,
 * fonts, measurements and colours that come out. The fixture gives each test its own settings and
 * folder, and the settings a test varies are stored before the load they should affect. Several
 * tests keep style pointers across zoom or spacing changes, which alter styles in place, but look
 * styles up again after a second load, which replaces them. The last tests cover the factory, a
 * widget that dies before its scheme, and the use of a scheme by a ViewStyle.
 */
#include "app/CGlobalConfig.h"
#include "lang/grammar/ColorScheme.h"
#include "lang/grammar/ColorSchemeFactory.h"
#include "lang/grammar/ScopeSelector.h"
#include "text/layout/CharMetrics.h"
#include "text/layout/TextStyle.h"
#include "text/layout/ViewStyle.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace test_ColorSchemeTest {

namespace {

const QString mono = QStringLiteral("DejaVu Sans Mono");

// A settings profile of its own and a folder for scheme files, with the
// user's font pinned so that measurements do not depend on the machine.
class ColorSchemeTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the setting lands in the profile that profile_
    // set up.
    ColorSchemeTest()
    {
        globalConfig()->setValue("text.fontFamily1", mono);
    }

    // Each call makes a new file, scheme1.theme, scheme2.theme and so on, so a path returned
    // earlier stays usable after later writes.
    QString write(const QByteArray& text)
    {
        const QString path = folder_.filePath(QStringLiteral("scheme%1.theme").arg(++files_));
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(TestSupport::writeFile(path, text));
        return path;
    }

    // Declared first and so destroyed last: the settings outlive the folder.
    TestProfile profile_;
    QTemporaryDir folder_;
    int files_ = 0;
};

} // namespace

// `read` says whether load accepts the file, which is not whether it held anything useful:
// well-formed JSON of the wrong shape loads and gives nothing. In both cases the scheme must end
// up with a working default style.
TEST_F(ColorSchemeTest, BrokenOrMissingFileGivesTheDefaultStyleOnly)
{
    // Deep enough to exhaust the stack of a parser that recurses without a limit; the load has to
    // return false instead. The second text puts the nesting inside a member, so that the root is
    // an ordinary object.
    const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
    const QByteArray deepObject = "{\"styles\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    struct Case {
        const char* name;
        QByteArray text; // null: no file at all
        bool read;
    };
    const Case cases[] = {
        {"missing", QByteArray(), false},
        {"empty", "", false},
        {"not json", "{\"styles\": [", false},
        {"deeply nested array", deep, false},
        {"deeply nested member", deepObject, false},
        {"array root", "[{\"name\": \"text.default\"}]", true},
        {"wrong shapes", R"({"styles": {"name": "a"}, "scopes": "string"})", true},
        {"wrong items", R"({"styles": [1, "a", null, [], {"name": ["x"]}], "scopes": [2, {"scope": 1}]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorScheme scheme;
        // A null QByteArray differs from an empty one: the "missing" row writes no file, while the
        // "empty" row writes one of zero bytes.
        const QString path = c.text.isNull() ? folder_.filePath(QStringLiteral("absent.theme")) : write(c.text);
        EXPECT_EQ(scheme.load(path), c.read);
        // Fatal, because the lines below dereference the style.
        ASSERT_NE(scheme.defaultStyle(), nullptr);
        EXPECT_EQ(scheme.findStyle("text.default"), scheme.defaultStyle());
        EXPECT_EQ(scheme.defaultStyle()->font().family(), mono);
        EXPECT_EQ(scheme.defaultStyle()->font().pointSize(), 10);
        EXPECT_EQ(scheme.defaultStyle()->font().weight(), 50);
        EXPECT_EQ(scheme.defaultStyle()->inheritMaskValue(), 0xFFFF);
        // No entries were kept, so the scope lookup answers null and does not fall back to the
        // default style.
        EXPECT_EQ(scheme.styleForScopeNames("source.c string"), nullptr);
        EXPECT_NE(scheme.attributeBaseStyle(), nullptr);
        EXPECT_GE(scheme.maxAscent(), 1.0);
    }
}

// One file mixes usable items with duplicates, nameless ones and odd scopes, to pin down which are
// kept, under which name, and which entry wins for given scopes.
TEST_F(ColorSchemeTest, StylesAndScopeEntries)
{
    const QString path = write(R"({
        // comments are allowed
        "styles": [
            {"name": "text.default", "style": {"fontFamily": "DejaVu Sans Mono", "fontSize": 12,
                                               "foreground": "#101010", "background": "#f0f0f0"}},
            {"name": "line.caret.local", "style": {"foreground": "red"}},
            {"name": "line.caret.local", "style": {"foreground": "blue"}},
            {"name": "", "style": {"foreground": "blue"}},
            {"style": {"foreground": "blue"}},
            {"name": "text.selection"},
            {"name": "grep.match", "style": {"fontWeight": "bold", "fontStyle": "underline"}}
        ],
        "scopes": [
            {"scope": [], "style": {"foreground": "green"}},
            {"scope": "comment", "style": {}},
            {"scope": "", "style": {"foreground": "green"}},
            {"scope": ["keyword", "storage"], "style": {"foreground": "#0000ff"}},
            {"name": "strings", "scope": "string", "style": {"foreground": "#00ff00"}},
            {"name": "strings2", "scope": "string", "style": {"foreground": "#ff00ff"}},
            {"name": "line.caret.local", "scope": "constant", "style": {"background": "#abcdef"}},
            {"scope": 5, "style": {"foreground": "#111111"}}
        ]
    })");
    ColorScheme scheme;
    ASSERT_TRUE(scheme.load(path));
    const TextStyle* base = scheme.defaultStyle();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->font().pointSize(), 12);

    // The first style of a name keeps it; nameless items are dropped.
    ASSERT_NE(scheme.findStyle("line.caret.local"), nullptr);
    // Red is the first definition; blue would mean that the later duplicate had replaced it.
    EXPECT_EQ(scheme.findStyle("line.caret.local")->foreground(0), QColor(Qt::red));
    EXPECT_EQ(scheme.findStyle(""), nullptr);
    EXPECT_EQ(scheme.findStyleOrDefault("no.such.style"), base);
    EXPECT_EQ(scheme.styleName(scheme.findStyle("grep.match")), QByteArray("grep.match"));
    // Null is named as the default style, so a caller can pass on a failed lookup.
    EXPECT_EQ(scheme.styleName(nullptr), QByteArray("text.default"));

    // A style without members equals the default in every attribute.
    const TextStyle* selection = scheme.findStyle("text.selection");
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->font(), base->font());
    // These are pointers: the style shares the default's CharMetrics object and does not hold an
    // equal one of its own.
    EXPECT_EQ(selection->metrics(), base->metrics());
    EXPECT_EQ(selection->foregroundList(), base->foregroundList());
    EXPECT_EQ(selection->backgroundList(), base->backgroundList());
    EXPECT_EQ(selection->inheritMaskValue(), 0xFFFF);

    // Only weight and underline are set in the file; the family, the size 12 and the background
    // come from text.default.
    const TextStyle* match = scheme.findStyle("grep.match");
    EXPECT_EQ(match->font().weight(), 75);
    EXPECT_TRUE(match->font().underline());
    EXPECT_EQ(match->font().family(), mono);
    EXPECT_EQ(match->font().pointSize(), 12);
    EXPECT_EQ(match->background(0), QColor(0xf0f0f0));

    // Kept: the array, the two "string" entries, the clashing name and the
    // number scope; empty scopes and empty styles are dropped.
    const std::vector<ColorSchemeEntry>& entries = scheme.entries();
    // Eight items less three dropped. Positions 1 and 2 are the "string" entries, 3 is the one
    // with the clashing name and 4 the one whose scope is a number.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[0].name.startsWith('^'));
    EXPECT_TRUE(entries[4].name.startsWith('^'));
    // Generated names are '^' and a running number. The three entries in between have names of
    // their own and use none up, so the two numbers are adjacent.
    EXPECT_EQ(entries[4].name.mid(1).toULongLong(), entries[0].name.mid(1).toULongLong() + 1);
    // Generated names are found by the same lookup as written ones.
    EXPECT_EQ(scheme.findStyle(entries[0].name), entries[0].style);
    EXPECT_EQ(entries[0].selector->text(), QByteArray("keyword,storage"));
    EXPECT_EQ(entries[1].name, QByteArray("strings"));
    // A scope that is not text leaves the entry without a selector. Such an entry applies to any
    // scopes, but yields to one whose selector matches.
    EXPECT_EQ(entries[4].selector, nullptr);

    struct Lookup {
        const char* scopes;
        QColor foreground;
        QColor background;
    };
    // Comment text gets 0x111111 because the "comment" entry had an empty style and was dropped,
    // leaving the entry without selector. For "constant.numeric" the clashing entry wins and sets
    // only a background, so the foreground is the default's 0x101010 and not 0x111111: attributes
    // are filled in from the default style, not from the next matching entry.
    const Lookup lookups[] = {
        {"source.c storage.type", QColor(0x0000ff), QColor(0xf0f0f0)},
        {"source.c keyword.control", QColor(0x0000ff), QColor(0xf0f0f0)},
        {"source.c string.quoted", QColor(0x00ff00), QColor(0xf0f0f0)}, // the earlier of a tie
        {"source.c comment.line", QColor(0x111111), QColor(0xf0f0f0)},
        {"source.c constant.numeric", QColor(0x101010), QColor(0xabcdef)},
        {"source.c", QColor(0x111111), QColor(0xf0f0f0)}, // only the scope without selector
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.scopes);
        const TextStyle* style = scheme.styleForScopeNames(l.scopes);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->foreground(0), l.foreground);
        EXPECT_EQ(style->background(0), l.background);
    }
    // The clashing entry colours text but is not found by its name.
    EXPECT_NE(scheme.styleForScopeNames("constant"), scheme.findStyle("line.caret.local"));

    // Loading again replaces everything; nameless entries get new numbers.
    const QByteArray firstName = entries[0].name;
    ASSERT_TRUE(scheme.load(path));
    // The numbering goes on across loads, so a generated name kept from the first load cannot be
    // mistaken for a new entry's. The first name was copied out beforehand because `entries`
    // refers into the scheme.
    EXPECT_GT(scheme.entries()[0].name.mid(1).toULongLong(), firstName.mid(1).toULongLong());
}

// Checks which side supplies family, weight and size. The user's weight 63 differs from the
// theme's bold 75 and from normal 50, so the number shows where it came from.
TEST_F(ColorSchemeTest, ThemeFontsAgainstTheUserSettings)
{
    const QString themed = write(R"({"styles": [{"name": "text.default",
        "style": {"fontFamily": "DejaVu Sans", "fontSize": 14, "fontWeight": "bold"}}]})");
    // Has no text.default, so even with theme fonts preferred there is nothing to prefer and the
    // user's font is used.
    const QString bare = write(R"({"styles": [{"name": "other", "style": {"foreground": "red"}}]})");
    // A blank family must be skipped, and the spaces around the third one trimmed: the expected
    // list is "DejaVu Sans Mono,DejaVu Sans", with no empty part.
    globalConfig()->setValue("text.fontFamily1", QStringLiteral("   "));
    globalConfig()->setValue("text.fontFamily2", mono);
    globalConfig()->setValue("text.fontFamily3", QStringLiteral(" DejaVu Sans "));
    globalConfig()->setValue("text.fontWeight", 63);

    struct Case {
        const char* name;
        bool preferThemeFonts;
        QString path;
        int fontSize;
        QString family;
        int weight;
        int size;
    };
    const QString userFamilies = mono + QStringLiteral(",DejaVu Sans");
    // The last two rows go past both ends of the allowed sizes: 0 becomes 1 and 100 becomes 72.
    const Case cases[] = {
        {"theme font kept", true, themed, 11, QStringLiteral("DejaVu Sans"), 75, 14},
        {"user font wins", false, themed, 11, userFamilies, 63, 11},
        {"no default in the file", true, bare, 0, userFamilies, 63, 1},
        {"size clamped", true, bare, 100, userFamilies, 63, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are stored before the scheme is made and loaded, since the load works out
        // the default font.
        globalConfig()->setValue("text.preferThemeFonts", c.preferThemeFonts);
        globalConfig()->setValue("text.fontSize", c.fontSize);
        ColorScheme scheme;
        ASSERT_TRUE(scheme.load(c.path));
        const QFont& font = scheme.defaultStyle()->font();
        EXPECT_EQ(font.family(), c.family);
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(font.pointSize(), c.size);
        EXPECT_EQ(scheme.defaultStyle()->basePointSize(), c.size);
        // Present only in the bare file. It sets just a colour, so its whole font must equal the
        // default's.
        if (const TextStyle* other = scheme.findStyle("other")) {
            EXPECT_EQ(other->font(), font);
        }
    }
}

// Zoom is a number of points added to each style's own base size, with the result held to 1..72.
// Sizes are worked out from the base each time, so a clamped style loses nothing for the next
// zoom.
TEST_F(ColorSchemeTest, ZoomStaysWithinLimits)
{
    const QString path = write(R"({"styles": [
        {"name": "text.default", "style": {"fontFamily": "DejaVu Sans Mono", "fontSize": 10}},
        {"name": "big", "style": {"fontSize": 70}},
        {"name": "plain", "style": {"foreground": "red"}}]})");
    ColorScheme scheme;
    ASSERT_TRUE(scheme.load(path));
    TextStyle* big = scheme.findStyle("big");
    TextStyle* plain = scheme.findStyle("plain");

    EXPECT_TRUE(scheme.setZoom(3, false));
    // 70 + 3 is 73, clamped to 72, while 10 + 3 gives 13 for the others.
    EXPECT_EQ(big->font().pointSize(), 72);
    EXPECT_EQ(plain->font().pointSize(), 13);
    EXPECT_EQ(scheme.defaultStyle()->font().pointSize(), 13);
    EXPECT_EQ(scheme.attributeBaseStyle()->font().pointSize(), 13);
    // The base is not touched by the zoom.
    EXPECT_EQ(big->basePointSize(), 70);
    EXPECT_FALSE(scheme.setZoom(3, false));
    // The second argument forces the change through although the zoom is already 3.
    EXPECT_TRUE(scheme.setZoom(3, true));

    // Every style would leave 1..72: refused, the previous zoom stays.
    EXPECT_FALSE(scheme.setZoom(-80, false));
    // This would give 170 and 110, and the -80 above -10 and -70: no size within the limits either
    // time.
    EXPECT_FALSE(scheme.setZoom(100, false));
    EXPECT_EQ(scheme.zoom(), 3);
    EXPECT_EQ(plain->font().pointSize(), 13);
    // Only the base-70 style fits; the others clamp.
    EXPECT_TRUE(scheme.setZoom(-65, false));
    // 70 - 65 is 5, which is enough for the zoom to be accepted; 10 - 65 is -55, so the plain
    // style stops at 1.
    EXPECT_EQ(big->font().pointSize(), 5);
    EXPECT_EQ(plain->font().pointSize(), 1);

    // A new load keeps the zoom and applies it to the new styles.
    ASSERT_TRUE(scheme.setZoom(2, false));
    ASSERT_TRUE(scheme.load(path));
    EXPECT_EQ(scheme.zoom(), 2);
    // Looked up anew, because the load replaced the styles that `plain` and `big` point to. The
    // sizes are 10 + 2 and 70 + 2, the latter just at the limit.
    EXPECT_EQ(scheme.findStyle("plain")->font().pointSize(), 12);
    EXPECT_EQ(scheme.findStyle("big")->font().pointSize(), 72);
}

// Spacing is a fraction added to the normal width, so 0.5 gives a width factor of 1.5. A changed
// CharMetrics pointer is the sign of a new measurement.
TEST_F(ColorSchemeTest, CharSpacingRemeasuresOnlyOnChange)
{
    ColorScheme scheme;
    scheme.load(write(R"({"styles": [{"name": "a", "style": {"fontWeight": "bold"}}]})"));
    TextStyle* a = scheme.findStyle("a");
    // Measured before any spacing is set, as the base for the comparison below.
    const double narrow = scheme.spaceWidth(false);

    scheme.setCharSpacing(0.5);
    CharMetrics* measured = a->metrics();
    EXPECT_DOUBLE_EQ(measured->widthFactor(), 1.5);
    EXPECT_DOUBLE_EQ(scheme.attributeBaseStyle()->metrics()->widthFactor(), 1.5);
    EXPECT_DOUBLE_EQ(scheme.spaceWidth(false), narrow * 1.5);
    scheme.setCharSpacing(0.5);
    // The same value again must keep the same metrics object.
    EXPECT_EQ(a->metrics(), measured);

    // Styles made later, and a reload, take the current spacing.
    EXPECT_DOUBLE_EQ(scheme.styleForAttributes(1 << 4)->metrics()->widthFactor(), 1.5);
    // An empty object defines no styles, yet the default style made for it still has the spacing
    // set before the load.
    scheme.load(write("{}"));
    EXPECT_DOUBLE_EQ(scheme.defaultStyle()->metrics()->widthFactor(), 1.5);
}

// The low two bits of the attributes choose a variant, "text.default.2" for 2; of the others, 1 <<
// 2 asks for bold, 1 << 4 for italic and 1 << 11 for double width.
TEST_F(ColorSchemeTest, TerminalAttributeStyles)
{
    struct Case {
        const char* name;
        const char* family;
        uint64_t attributes;
        int weight;
        QFont::Style style;
        int stretch;
        QColor foreground;
    };
    const QColor plain(0x101010);
    const QColor dim(0x808080);
    // Bold is taken only where it leaves the character width alone, which holds for the monospaced
    // family but not for the proportional one. Variant 3 has no style in the file and falls back
    // to the plain look. In the last row, bits without a meaning here must change nothing.
    const Case cases[] = {
        {"plain", "DejaVu Sans Mono", 0, 50, QFont::StyleNormal, 100, plain},
        {"bold keeps the cell width", "DejaVu Sans Mono", 1 << 2, 75, QFont::StyleNormal, 100, plain},
        {"wider bold is refused", "DejaVu Sans", 1 << 2, 50, QFont::StyleNormal, 100, plain},
        {"italic", "DejaVu Sans Mono", 1 << 4, 50, QFont::StyleItalic, 100, plain},
        {"double width", "DejaVu Sans Mono", 1 << 11, 50, QFont::StyleNormal, 200, plain},
        {"variant with a style", "DejaVu Sans Mono", 2 | 1 << 4, 50, QFont::StyleItalic, 100, dim},
        {"variant without one", "DejaVu Sans Mono", 3, 50, QFont::StyleNormal, 100, plain},
        {"other bits ignored", "DejaVu Sans Mono", 0xFFFF0000ull | 1 << 3, 50, QFont::StyleNormal, 100, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scheme for each row, so that no style made for an earlier row can answer.
        ColorScheme scheme;
        // A QByteArray, because the + below could not join plain character pointers.
        const QByteArray family = c.family;
        scheme.load(write("{\"styles\": [{\"name\": \"text.default\", \"style\": {\"fontFamily\": \"" + family +
                          "\", \"foreground\": \"#101010\"}}, {\"name\": \"text.default.2\", \"style\": "
                          "{\"foreground\": \"#808080\"}}]}"));
        TextStyle* style = scheme.styleForAttributes(c.attributes);
        EXPECT_EQ(style->font().weight(), c.weight);
        EXPECT_EQ(style->font().style(), c.style);
        EXPECT_EQ(style->font().stretch(), c.stretch);
        EXPECT_EQ(style->foreground(0), c.foreground);
        // Asking again gives the same object: a style is made once for its attributes and then
        // reused.
        EXPECT_EQ(scheme.styleForAttributes(c.attributes), style);
        EXPECT_GT(scheme.maxCharWidth(true), 0.0);
    }
}

// Each kind of content can be given the name of the style its background comes from; without one,
// the default style's background is used.
TEST_F(ColorSchemeTest, BackgroundByContentKind)
{
    ColorScheme scheme;
    scheme.load(write(R"({"styles": [
        {"name": "text.default", "style": {"foreground": "#111111", "background": "#eeeeee"}},
        {"name": "terminal.back", "style": {"foreground": "#222222", "background": "#000000"}},
        {"name": "hex.back", "style": {"foreground": "#333333"}}]})"));
    EXPECT_EQ(scheme.backgroundColor(1), QColor(0xeeeeee));
    EXPECT_EQ(scheme.backgroundColor(2), QColor(0xeeeeee));
    scheme.setBackgroundStyleName(2, "terminal.back");
    EXPECT_EQ(scheme.backgroundColor(2), QColor(Qt::black));
    scheme.setReverseVideo(true);
    // Reverse video shows the foreground of terminal.back as the background, while kind 0 keeps
    // the default's background.
    EXPECT_EQ(scheme.backgroundColor(2), QColor(0x222222));
    EXPECT_EQ(scheme.backgroundColor(0), QColor(0xeeeeee));
    // A style that inherited its background takes the default's.
    scheme.setBackgroundStyleName(0, "hex.back");
    EXPECT_EQ(scheme.backgroundColor(1), QColor(0xeeeeee));
    scheme.setBackgroundStyleName(1, "no.such.style");
    EXPECT_EQ(scheme.backgroundColor(0), QColor(0xeeeeee));
}

// Two separate checks: the factory accepts a null widget and makes a real ColorScheme, and a
// scheme built on a widget keeps working once that widget is gone.
TEST_F(ColorSchemeTest, FactoryMakesSchemesThatOutliveTheirWidget)
{
    const ThemeColorSchemeFactory factory = colorSchemeFactory();
    std::unique_ptr<ThemeColorScheme> made = factory(nullptr);
    ASSERT_NE(dynamic_cast<ColorScheme*>(made.get()), nullptr);

    auto widget = std::make_unique<QWidget>();
    ColorScheme scheme(widget.get());
    ASSERT_TRUE(scheme.load(write(R"({"styles": [{"name": "a", "style": {"fontWeight": "bold"}}]})")));
    EXPECT_EQ(scheme.findStyle("a")->paintDevice(), widget.get());
    // Destroys the widget while the scheme and its styles still refer to it.
    widget.reset();
    // Remeasuring after the widget went must not touch it.
    EXPECT_TRUE(scheme.setZoom(4, false));
    scheme.setCharSpacing(0.25);
    // The style reports no device any more, not a dangling pointer.
    EXPECT_EQ(scheme.findStyle("a")->paintDevice(), nullptr);
    // The file sets no size, so this is the usual 10 plus the zoom of 4: the change took effect
    // without a widget.
    EXPECT_EQ(scheme.findStyle("a")->font().pointSize(), 14);
}

// The view style reads a real scheme through the layout layer's interface:
// line metrics come from the scheme's default font.
TEST_F(ColorSchemeTest, AViewStyleTakesItsMetricsFromTheScheme)
{
    const QString path = write(R"({ "styles": [ { "name": "text.default", "style": { "fontSize": 20 } } ] })");
    ColorScheme scheme;
    ASSERT_TRUE(scheme.load(path));
    // Declared after the scheme and so destroyed before it; the view never holds a scheme that is
    // gone.
    ViewStyle view;
    ASSERT_TRUE(view.setColorScheme(&scheme));
    // Returns the scheme's own default style, the same object and not a copy.
    EXPECT_EQ(view.refreshMetrics(), scheme.defaultStyle());
    // Only a lower bound, since the exact height depends on the font and the screen resolution.
    EXPECT_GE(view.lineHeight, 20);
}

} // namespace test_ColorSchemeTest
