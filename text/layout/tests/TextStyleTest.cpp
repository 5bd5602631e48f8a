/*
 * Checks how a TextStyle keeps track of the attributes it defines itself and how it takes the
 * others from a parent. Setters clear bits in a 16-bit mask, where a set bit means that the
 * attribute is still open; mergeFrom fills the open ones and leaves the mask alone, so a style can
 * be merged again. Metrics start as null and come into being when a font attribute that affects
 * widths changes. The tests build their styles locally and share only the family name.
 */
#include "text/layout/CharMetrics.h"
#include "text/layout/TextStyle.h"

#include <gtest/gtest.h>

namespace test_TextStyleTest {

namespace {

const QString monoFamily = QStringLiteral("DejaVu Sans Mono");

} // namespace

TEST(TextStyle, NewStyleDefinesNothing)
{
    TextStyle style;
    EXPECT_EQ(style.inheritMaskValue(), 0xFFFF);
    EXPECT_EQ(style.metrics(), nullptr);
    EXPECT_EQ(style.font().family(), QStringLiteral("Consolas"));
    EXPECT_EQ(style.font().weight(), QFont::Normal);
    EXPECT_FALSE(style.font().kerning());
    EXPECT_EQ(int(style.font().styleStrategy()), 192);
    EXPECT_EQ(style.basePointSize(), style.font().pointSize());
    EXPECT_EQ(style.foreground(3), QColor(Qt::black));
    EXPECT_EQ(style.background(3), QColor(Qt::white));
    EXPECT_FALSE(style.hasDecoration());
}

TEST(TextStyle, ColourListsCycleAndFallBack)
{
    struct Case {
        const char* text;
        std::vector<QColor> colours; // empty: null list, attribute left undefined
    };
    // Entries are split at commas, trimmed, and dropped when they name no colour: the first row
    // keeps two of three. A text that leaves no entry gives a null list, not an empty one.
    const Case cases[] = {
        {"#ff0000, nonsense, #00ff00", {QColor(255, 0, 0), QColor(0, 255, 0)}},
        {" red ,,blue", {QColor(Qt::red), QColor(Qt::blue)}},
        {"transparent", {QColor(Qt::transparent)}},
        {"nonsense", {}},
        {"", {}},
        {",,", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextStyle style;
        style.setForeground(QString::fromLatin1(c.text));
        style.setBackground(QString::fromLatin1(c.text));
        if (c.colours.empty()) {
            EXPECT_EQ(style.foregroundList(), nullptr);
            EXPECT_FALSE(style.definesForeground());
            EXPECT_FALSE(style.definesBackground());
            EXPECT_EQ(style.foreground(5), QColor(Qt::black));
            EXPECT_EQ(style.background(5), QColor(Qt::white));
            // Nothing to fall back on: the decoration is not drawn.
            EXPECT_EQ(style.decorationForeground(0), QColor(Qt::transparent));
            EXPECT_EQ(style.decorationBackground(0), QColor(Qt::transparent));
            // The checks below dereference the list, which is null here.
            continue;
        }
        ASSERT_NE(style.foregroundList(), nullptr);
        EXPECT_EQ(*style.foregroundList(), c.colours);
        EXPECT_TRUE(style.definesForeground());
        // Five indices run past the longest list here: with two colours, index 3 gives 3 % 2 = 1,
        // the second one.
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(style.foreground(i), c.colours[i % c.colours.size()]);
        EXPECT_EQ(style.hasForegroundCycle(), c.colours.size() > 1);
        // Without lists of its own the decoration takes the plain colours.
        EXPECT_EQ(style.decorationForeground(1), style.foreground(1));
        EXPECT_EQ(style.decorationBackground(1), style.background(1));
        EXPECT_EQ(style.hasDecorationForegroundCycle(), c.colours.size() > 1);
    }
}

TEST(TextStyle, DecorationListsOwnTheirCycle)
{
    TextStyle style;
    style.setForeground(QStringLiteral("red,blue"));
    // The one-entry list wraps by its own size: index 1 gives 1 % 1 = 0 and so green, where the
    // plain foreground would give blue.
    style.setDecorationForeground(QStringLiteral("green"));
    EXPECT_TRUE(style.definesDecorationForeground());
    EXPECT_EQ(style.decorationForeground(1), QColor(QStringLiteral("green")));
    EXPECT_FALSE(style.hasDecorationForegroundCycle());
    EXPECT_TRUE(style.hasForegroundCycle());

    // Style 0 counts as a definition too: the bit is cleared.
    style.setDecorationStyle(0);
    EXPECT_EQ(style.inheritMaskValue() & TextStyle::InheritDecorationStyle, 0);
    // 15 is a box style, while 14 below is a decoration without being a box.
    style.setDecorationStyle(15);
    EXPECT_TRUE(style.hasBoxDecoration());
    style.setDecorationStyle(14);
    EXPECT_TRUE(style.hasDecoration());
    EXPECT_FALSE(style.hasBoxDecoration());
}

// Each font setter marks its attribute only when the value really changes.
TEST(TextStyle, FontSettersClearTheirBitOnlyOnChange)
{
    // One row per setter: same passes the value a new style already has, changed passes another,
    // and remeasures says whether the change must produce metrics. Overline, strike-out and
    // underline leave character widths alone, so their rows expect none.
    struct Case {
        const char* name;
        std::function<void(TextStyle&)> same;
        std::function<void(TextStyle&)> changed;
        uint16_t bit;
        bool remeasures;
    };
    const Case cases[] = {
        {"family", [](TextStyle& s) { s.setFontFamily(QStringLiteral("Consolas")); },
         [](TextStyle& s) { s.setFontFamily(monoFamily); }, TextStyle::InheritFamily, true},
        {"size", [](TextStyle& s) { s.setPointSize(s.font().pointSize()); },
         [](TextStyle& s) { s.setPointSize(s.font().pointSize() + 3); }, TextStyle::InheritPointSize, true},
        {"capitalization", [](TextStyle& s) { s.setCapitalization(QFont::MixedCase); },
         [](TextStyle& s) { s.setCapitalization(QFont::AllUppercase); }, TextStyle::InheritCapitalization, true},
        {"weight", [](TextStyle& s) { s.setWeight(50); }, [](TextStyle& s) { s.setWeight(75); },
         TextStyle::InheritWeight, true},
        {"style", [](TextStyle& s) { s.setFontStyle(QFont::StyleNormal); },
         [](TextStyle& s) { s.setFontStyle(QFont::StyleItalic); }, TextStyle::InheritFontStyle, true},
        {"stretch", [](TextStyle& s) { s.setStretch(s.font().stretch()); },
         [](TextStyle& s) { s.setStretch(125); }, TextStyle::InheritStretch, true},
        {"overline", [](TextStyle& s) { s.setOverline(false); }, [](TextStyle& s) { s.setOverline(true); },
         TextStyle::InheritOverline, false},
        {"strike-out", [](TextStyle& s) { s.setStrikeOut(false); }, [](TextStyle& s) { s.setStrikeOut(true); },
         TextStyle::InheritStrikeOut, false},
        {"underline", [](TextStyle& s) { s.setUnderline(false); }, [](TextStyle& s) { s.setUnderline(true); },
         TextStyle::InheritUnderline, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextStyle style;
        // Runs first on the untouched style, so a bit cleared or metrics built for an equal value
        // would show before changed runs on the same object.
        c.same(style);
        EXPECT_EQ(style.inheritMaskValue(), 0xFFFF);
        EXPECT_EQ(style.metrics(), nullptr);
        c.changed(style);
        EXPECT_EQ(style.inheritMaskValue(), uint16_t(0xFFFF & ~c.bit));
        EXPECT_EQ(style.metrics() != nullptr, c.remeasures);
    }
}

TEST(TextStyle, PointSizeAndZoomStayWithinLimits)
{
    struct Case {
        int size;
        int expected;
    };
    // Sizes are limited to 1 through 72 points, and the base size takes the limited value, not the
    // requested one.
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{100, 72}, Case{12, 12}}) {
        TextStyle style;
        style.setPointSize(c.size);
        EXPECT_EQ(style.font().pointSize(), c.expected) << c.size;
        EXPECT_EQ(style.basePointSize(), c.expected) << c.size;
    }

    TextStyle style;
    style.setPointSize(70);
    const uint16_t mask = style.inheritMaskValue();
    // The step counts from the base size of 70, not from the current size: 75 is held at 72, and
    // -3 below gives 67 rather than 69.
    style.zoom(5);
    EXPECT_EQ(style.font().pointSize(), 72);
    style.zoom(-200);
    EXPECT_EQ(style.font().pointSize(), 1);
    // Adding this step to 70 in plain int would overflow, so the limit has to be applied without
    // such a sum.
    style.zoom(std::numeric_limits<int>::max());
    EXPECT_EQ(style.font().pointSize(), 72);
    style.zoom(-3);
    EXPECT_EQ(style.font().pointSize(), 67);
    EXPECT_EQ(style.basePointSize(), 70);
    // Zooming is no definition, so what the style inherits stays the same.
    EXPECT_EQ(style.inheritMaskValue(), mask);
}

TEST(TextStyle, MergeTakesOnlyWhatTheStyleLeavesOpen)
{
    TextStyle parent;
    parent.setFontFamily(monoFamily);
    parent.setPointSize(14);
    parent.setWeight(75);
    parent.setUnderline(true);
    parent.setForeground(QStringLiteral("red"));
    parent.setBackground(QStringLiteral("navy"));
    parent.setDecorationStyle(11);
    parent.setCharSpacing(0.25);

    // Defines only its foreground: everything of the font comes from the parent,
    // measurements included, while its own colour and flag word stay.
    TextStyle colourOnly;
    colourOnly.setForeground(QStringLiteral("green"));
    const uint16_t colourMask = colourOnly.inheritMaskValue();
    colourOnly.mergeFrom(&parent);
    EXPECT_EQ(colourOnly.foreground(0), QColor(QStringLiteral("green")));
    EXPECT_EQ(colourOnly.background(0), QColor(QStringLiteral("navy")));
    EXPECT_EQ(colourOnly.font(), parent.font());
    EXPECT_EQ(colourOnly.metrics(), parent.metrics());
    // Character spacing has no bit in the mask; a style left at 0 takes the parent's value.
    EXPECT_EQ(colourOnly.charSpacing(), 0.25);
    EXPECT_EQ(colourOnly.basePointSize(), 14);
    EXPECT_EQ(colourOnly.decorationStyle(), 11);
    EXPECT_EQ(colourOnly.inheritMaskValue(), colourMask);

    // Defines its style and keeps its own underline off... it cannot: "off" is
    // the value a new style has, so the parent's underline comes through.
    TextStyle italic;
    italic.setFontStyle(QFont::StyleItalic);
    italic.setStrikeOut(true);
    italic.mergeFrom(&parent);
    EXPECT_EQ(italic.font().family(), monoFamily);
    EXPECT_EQ(italic.font().pointSize(), 14);
    EXPECT_EQ(italic.basePointSize(), 14);
    EXPECT_EQ(italic.font().weight(), 75);
    EXPECT_EQ(italic.font().style(), QFont::StyleItalic);
    EXPECT_TRUE(italic.font().underline());
    EXPECT_TRUE(italic.font().strikeOut());
    EXPECT_EQ(italic.charSpacing(), 0.25);
    // Italic differs from the parent's font, so the style needs measurements of its own; their
    // width factor is 1 + 0.25 = 1.25.
    ASSERT_NE(italic.metrics(), nullptr);
    EXPECT_NE(italic.metrics(), parent.metrics());
    EXPECT_DOUBLE_EQ(italic.metrics()->widthFactor(), 1.25);

    // Merging again from another parent still works: nothing became "own".
    TextStyle other;
    other.setForeground(QStringLiteral("blue"));
    colourOnly.mergeFrom(&other);
    // The navy from the first merge must go: the new parent has no background list, so the white
    // fallback returns.
    EXPECT_EQ(colourOnly.background(0), QColor(Qt::white));
    EXPECT_EQ(colourOnly.foreground(0), QColor(QStringLiteral("green")));
}

TEST(TextStyle, NormalWeightCannotBeForcedOverABoldParent)
{
    TextStyle bold;
    bold.setWeight(75);
    TextStyle child;
    // 50 is the weight a new style has, so the setter changes nothing, the bit stays set and the
    // merge takes 75.
    child.setWeight(50);
    EXPECT_EQ(child.inheritMaskValue() & TextStyle::InheritWeight, TextStyle::InheritWeight);
    child.mergeFrom(&bold);
    EXPECT_EQ(child.font().weight(), 75);
}

TEST(TextStyle, MergeFromNullAndAssign)
{
    TextStyle style;
    style.setForeground(QStringLiteral("red"));
    style.mergeFrom(nullptr);
    // Just the foreground bit is cleared, so merging from null adds no definition.
    EXPECT_EQ(style.inheritMaskValue(), 0xFFFE);
    EXPECT_EQ(style.metrics(), nullptr);
    EXPECT_EQ(style.background(0), QColor(Qt::white));

    TextStyle copy;
    copy.setBackground(QStringLiteral("black"));
    // Replaces lists and mask alike: the background set above is gone afterwards, whereas
    // mergeFrom would keep it.
    copy.assignFrom(style);
    EXPECT_EQ(copy.inheritMaskValue(), style.inheritMaskValue());
    EXPECT_EQ(copy.foreground(0), QColor(Qt::red));
    EXPECT_EQ(copy.backgroundList(), nullptr);
}

TEST(TextStyle, SpacingRebuildsOnlyOnChange)
{
    TextStyle style;
    style.setFontFamily(monoFamily);
    // The family change has built metrics, which gives a pointer to compare with.
    CharMetrics* before = style.metrics();
    style.setCharSpacing(0.0);
    EXPECT_EQ(style.metrics(), before);
    style.setCharSpacing(0.5);
    EXPECT_NE(style.metrics(), before);
    EXPECT_DOUBLE_EQ(style.metrics()->widthFactor(), 1.5);
    // Spacing clears no bit: the missing one comes from the family.
    EXPECT_EQ(style.inheritMaskValue(), uint16_t(0xFFFF & ~TextStyle::InheritFamily));
}

} // namespace test_TextStyleTest
