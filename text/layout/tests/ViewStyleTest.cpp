/*
 * Checks the values a ViewStyle derives from a colour scheme: line height, character widths, text
 * start, palette, markers and indicators. A test fills in a ViewStyleTestScheme or the style's
 * input fields, lets calls such as setColorScheme or refreshMetrics compute the results, and reads
 * them back from the style. ViewMargin is also checked alone, with its limits and its reading of
 * keyword maps. The last tests deal with font substitution, which Qt keeps for the whole process,
 * so one runs in a child process and the other removes its entry again.
 */
#include "text/layout/ViewStyle.h"
#include "text/layout/CharMetrics.h"
#include "text/layout/FixedPitchFamily.h"

#include "ViewStyleTestScheme.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace test_ViewStyleTest {

namespace {

ViewMargin margin(int32_t type, int32_t width, bool visible = true, uint32_t mask = 0xFFFFFFFFu)
{
    ViewMargin m;
    m.setType(type);
    m.setWidth(width);
    m.setVisible(visible);
    m.mask = mask;
    return m;
}

} // namespace

TEST(ViewStyle, LineHeightSpreadsExtraSpaceEvenlyInSinglePrecision)
{
    struct Case {
        float factor;
        double ascent, descent;
        int lineHeight, ascentAfter, descentAfter;
    };
    // The first row rounds 12.2 and 3.1 up to 13 and 4; 17 × 1.5 = 25.5 becomes 26. Of the 9 extra
    // pixels each side gets 4, giving 17 and 8, so ascent and descent add up to one less than the
    // line height.
    const Case cases[] = {
        {0.5f, 12.2, 3.1, 26, 17, 8},
        {2.0f, 13.0, 4.0, 51, 30, 21},
        {0.0f, 13.0, 4.0, 17, 13, 4},
        // 1.1f × 10 is 11 in single precision; a double product would give 12.
        {0.1f, 7.0, 3.0, 11, 7, 3},
        // An odd extra pixel belongs to neither side.
        {0.1f, 13.0, 4.0, 19, 14, 5},
    };
    for (const Case& c : cases) {
        ViewStyleTestScheme scheme;
        scheme.ascentOverride = c.ascent;
        scheme.descentOverride = c.descent;
        ViewStyle style;
        // Has to be set before setColorScheme, which computes the line height; nothing refreshes
        // it afterwards here.
        style.lineSpaceFactor = c.factor;
        ASSERT_TRUE(style.setColorScheme(&scheme));
        EXPECT_EQ(style.lineHeight, c.lineHeight) << c.factor << " " << c.ascent;
        EXPECT_EQ(style.ascent, c.ascentAfter) << c.factor << " " << c.ascent;
        EXPECT_EQ(style.descent, c.descentAfter) << c.factor << " " << c.ascent;
    }
}

TEST(ViewStyle, WidthsComeFromTheDefaultOrAttributeStyleUnscaledBySpacing)
{
    ViewStyleTestScheme scheme;
    scheme.add("text.comment", 20);
    scheme.addAttributeStyle(0, 14);
    ViewStyle style;
    EXPECT_EQ(style.charSpaceFactor, 0.0);
    ASSERT_TRUE(style.setColorScheme(&scheme));

    // Nothing left at its defaults may widen a character beyond its advance.
    QFont font(QString::fromLatin1(ViewStyleTestScheme::family));
    font.setPointSize(10);
    font.setKerning(false);
    // Measured independently of the scheme at the same size, so a spacing factor left over in the
    // style would show as a difference.
    EXPECT_DOUBLE_EQ(style.spaceWidth, QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    EXPECT_DOUBLE_EQ(style.averageCharWidth, scheme.defaultStyle()->averageWidth());
    EXPECT_DOUBLE_EQ(style.maxCharWidth, scheme.findStyle("text.comment")->maxWidth());
    EXPECT_EQ(style.numberDigitWidth, -1.0);

    // Switching recomputes the widths at once, without refreshMetrics, and the larger text.comment
    // no longer counts for the maximum.
    style.setAttributeMode(true);
    EXPECT_DOUBLE_EQ(style.averageCharWidth, scheme.attributeBaseStyle()->averageWidth());
    EXPECT_DOUBLE_EQ(style.maxCharWidth, scheme.attributeBaseStyle()->maxWidth());
    EXPECT_GT(style.averageCharWidth, scheme.defaultStyle()->averageWidth());
}

TEST(ViewStyle, HandSizedMarginsFollowZoomFromTheStepTheyWereSizedAt)
{
    ViewStyleTestScheme scheme;
    ViewStyle style;
    style.margins = {margin(Tovik::MarginFold, 16), margin(Tovik::MarginNumber, 30)};
    ASSERT_TRUE(style.setColorScheme(&scheme));
    // Each refresh adds the change in zoom to the current width: 16 + 2 = 18, then 18 - 22 = -4 is
    // held at 1, then 1 + 20 = 21. The limit loses the original width, so returning to step 0
    // doesn't bring back 16. The number margin stays at 30.
    const struct {
        int zoom, fold;
    } steps[] = {{0, 16}, {2, 18}, {-20, 1}, {0, 21}};
    for (const auto& step : steps) {
        scheme.zoomStep = step.zoom;
        style.refreshMetrics();
        EXPECT_EQ(style.margins[0].width(), step.fold) << step.zoom;
        EXPECT_EQ(style.margins[1].width(), 30) << step.zoom;
    }
}

TEST(ViewStyle, ShownMarginsMakeTheTextStartAndClaimTheirMarkers)
{
    ViewStyle style;
    style.leftMarginWidth = 3;
    ViewMargin padded = margin(Tovik::MarginSymbol, 0, true, 0x0F);
    padded.setLeftPadding(2);
    padded.setRightPadding(4);
    style.margins = {
        margin(Tovik::MarginNumber, 40),
        margin(Tovik::MarginSymbol, 16, true, 0x30),
        margin(Tovik::MarginSymbol, 16, false, 0xC0),
        padded,
    };
    style.refreshMetrics();
    // Sums to 65: the left margin, two widths and the padding 2 + 4 of the zero-width margin,
    // which still takes room. The hidden margin adds nothing.
    EXPECT_EQ(style.fixedColumnWidth, 3 + 40 + 16 + 6);
    EXPECT_EQ(style.textStart, style.fixedColumnWidth + style.textPadding);
    // Bits leave maskInLine when a symbol margin with a width above 0 shows them. The hidden
    // margin, the zero-width one and the number margin, whose mask has all bits set, claim none.
    EXPECT_EQ(style.maskInLine, ~0x30u);
    EXPECT_TRUE(style.hasVisibleMargin(Tovik::MarginSymbol));
    EXPECT_FALSE(style.hasVisibleMargin(Tovik::MarginFold));

    style.margins = {margin(Tovik::MarginNumber, 0)};
    // A width of 0 hides the margin here although its visible flag is set, and the answer needs no
    // refresh.
    EXPECT_FALSE(style.hasVisibleMargin(Tovik::MarginNumber));
}

TEST(ViewStyle, PaletteEntriesKeepTheirColourWhenASchemeLacksTheStyle)
{
    ViewStyle style;
    EXPECT_EQ(style.paletteColor(1), QColor(0xCD, 0x00, 0x00));
    // Indices just outside 0 to 15 give an invalid colour rather than wrapping round.
    EXPECT_FALSE(style.paletteColor(16).isValid());
    EXPECT_FALSE(style.paletteColor(-1).isValid());

    ViewStyleTestScheme first;
    first.add("terminal.ansiGreen")->setForeground(QStringLiteral("#010203"));
    first.add("terminal.ansiBlue"); // no colour: black
    ASSERT_TRUE(style.setColorScheme(&first));
    EXPECT_EQ(style.paletteColor(1), QColor(0xCD, 0x00, 0x00));
    EXPECT_EQ(style.paletteColor(2), QColor(1, 2, 3));
    EXPECT_EQ(style.paletteColor(4), QColor(Qt::black));

    ViewStyleTestScheme second;
    second.add("terminal.ansiRed")->setForeground(QStringLiteral("#AA0000,#BB0000"));
    ASSERT_TRUE(style.setColorScheme(&second));
    EXPECT_EQ(style.paletteColor(1), QColor(0xAA, 0, 0));
    // The second scheme has no green style, so the colour from the first one stays.
    EXPECT_EQ(style.paletteColor(2), QColor(1, 2, 3));

    EXPECT_FALSE(style.setColorScheme(nullptr));
    EXPECT_EQ(style.colorScheme(), &second);
}

TEST(ViewStyle, MarkerColoursAndIndicatorsComeFromTheSchemeOrItsDefault)
{
    ViewStyleTestScheme scheme;
    scheme.defaultStyle()->setForeground(QStringLiteral("#111111"));
    scheme.defaultStyle()->setDecorationStyle(7);
    TextStyle* fold = scheme.add("margin.fold");
    fold->setForeground(QStringLiteral("#202020"));
    fold->setBackground(QStringLiteral("#303030"));
    scheme.add("fold.error")->setForeground(QStringLiteral("#400000"));
    TextStyle* bookmark = scheme.add("line.bookmark");
    bookmark->setForeground(QStringLiteral("#000050"));
    bookmark->setBackground(QStringLiteral("#006000"));
    scheme.add("text.removed")->setDecorationStyle(11);

    ViewStyle style;
    ASSERT_TRUE(style.setColorScheme(&scheme));
    for (int i = 0; i < ViewStyle::FoldMarkerCount; ++i) {
        const MarkerDefinition& marker = style.foldMarkers[size_t(i)];
        // Marker i gets the symbol i places after SymbolLineUp, so these enum values must stay
        // consecutive and in this order.
        EXPECT_EQ(marker.symbol, MarkerDefinition::SymbolLineUp + i);
        EXPECT_EQ(marker.fore, QColor(0x20, 0x20, 0x20));
        EXPECT_EQ(marker.back, QColor(0x30, 0x30, 0x30));
        EXPECT_EQ(marker.highlightColour, QColor(0x11, 0x11, 0x11)) << "no fold.highlight: the default style";
        EXPECT_EQ(marker.errorColour, QColor(0x40, 0, 0));
    }
    // The bookmark's colours are swapped: the style's background becomes the marker's fore and its
    // foreground the marker's back.
    EXPECT_EQ(style.markers[16].fore, QColor(0, 0x60, 0));
    EXPECT_EQ(style.markers[16].back, QColor(0, 0, 0x50));
    EXPECT_EQ(style.markers[17].fore, QColor(Qt::black));
    EXPECT_EQ(style.markers[17].back, QColor(Qt::white));
    // The middle entry comes from text.removed; the other two have no style here and fall back to
    // the default style's 7.
    EXPECT_EQ(style.indicatorDecorations, (std::vector<uint8_t>{7, 11, 7}));
}

TEST(ViewStyle, LargestMarkerHeightCountsOnlyPicturesOfPictureSymbols)
{
    ViewStyle style;
    style.markers[3].symbol = MarkerDefinition::SymbolPixmap;
    style.markers[3].pixmap = std::make_unique<XpmImage>();
    style.markers[3].pixmap->height = 20;
    style.markers[5].image = std::make_unique<RGBAImage>(); // shown as a circle
    style.markers[5].image->height = 40;
    style.markers[7].symbol = MarkerDefinition::SymbolRgbaImage;
    style.markers[7].image = std::make_unique<RGBAImage>();
    style.markers[7].image->height = 30;
    style.markers[9].symbol = MarkerDefinition::SymbolPixmap; // no picture
    // Compares 20 from marker 3 with 30 from marker 7. The 40 of marker 5 is left out because its
    // symbol isn't a picture, and marker 9 has a null picture that must not be dereferenced.
    style.calcLargestMarkerHeight();
    EXPECT_EQ(style.largestMarkerHeight, 30);
}

TEST(ViewStyle, ResetLeavesMarginsAndSpacingButRestoresSwitches)
{
    ViewStyle style;
    style.margins = {margin(Tovik::MarginFold, 12)};
    style.charSpaceFactor = 0.25;
    style.caretWidth = 3.0;
    style.eolVisible = true;
    style.ansiPalette[0] = QColor(1, 1, 1);
    style.resetDefaults();
    EXPECT_EQ(style.margins.size(), 1u);
    EXPECT_EQ(style.charSpaceFactor, 0.25);
    EXPECT_EQ(style.caretWidth, 1.5);
    EXPECT_FALSE(style.eolVisible);
    EXPECT_EQ(style.paletteColor(0), QColor(0, 0, 0));
    // After a reset the line height is 1, not a measured value, until metrics are computed again.
    EXPECT_EQ(style.lineHeight, 1);
}

TEST(ViewMargin, MapKeywordsAndTheirFallbacks)
{
    EXPECT_EQ(ViewMargin().flags, 0x8B84);
    struct Case {
        const char* key;
        QVariant value;
        int32_t (ViewMargin::*field)() const;
        int32_t expected;
    };
    const Case cases[] = {
        {"type", "number", &ViewMargin::type, Tovik::MarginNumber},
        {"type", "timestamp", &ViewMargin::type, Tovik::MarginTimestamp},
        {"type", "gutter", &ViewMargin::type, Tovik::MarginSymbol},
        {"border", "dots", &ViewMargin::border, ViewMargin::DotsBorder},
        {"border", "line", &ViewMargin::border, ViewMargin::LineBorder},
        {"border", "zigzag", &ViewMargin::border, ViewMargin::NoBorder},
        {"cursor", "arrow", &ViewMargin::cursor, 2},
        {"cursor", "hand", &ViewMargin::cursor, 7},
        {"alignment", "left", &ViewMargin::alignment, 0},
        {"alignment", "right", &ViewMargin::alignment, 1},
        {"alignment", "middle", &ViewMargin::alignment, 2},
        {"width", 5000, &ViewMargin::width, ViewMargin::MaxWidth},
        {"width", -4, &ViewMargin::width, 0},
        {"leftPadding", 7, &ViewMargin::leftPadding, 7},
        {"rightPadding", 2000, &ViewMargin::rightPadding, ViewMargin::MaxPadding},
    };
    for (const Case& c : cases) {
        ViewMargin m;
        // Starting from Fold shows that other keys leave the type alone, and that the unknown
        // "gutter" sets Symbol rather than keeping what was there.
        m.setType(Tovik::MarginFold);
        m.apply(QVariantMap{{QString::fromLatin1(c.key), c.value}});
        EXPECT_EQ((m.*c.field)(), c.expected) << c.key << " " << c.value.toString().toStdString();
        if (qstrcmp(c.key, "type") != 0) {
            EXPECT_EQ(m.type(), Tovik::MarginFold) << "untouched by " << c.key;
        }
    }

    ViewMargin m;
    m.apply(QVariantMap{{"name", "marks"}, {"visible", false}, {"trackChange", true}, {"mask", 0x1FF}, {"width", 16},
                        {"leftPadding", 1}, {"rightPadding", 2}});
    EXPECT_EQ(m.name, QByteArray("marks"));
    EXPECT_FALSE(m.visible());
    EXPECT_FALSE(m.isShown());
    EXPECT_TRUE(m.trackChange());
    EXPECT_FALSE(m.trackSelection());
    EXPECT_EQ(m.mask, 0x1FFu);
    // 16 + 1 + 2, although the margin is hidden: totalWidth doesn't look at visibility.
    EXPECT_EQ(m.totalWidth(), 19);
    EXPECT_EQ(m.themeKey(), QByteArray("margin.symbol"));
}

// The first text style a process makes is the one that decides, so the checks
// run in a fresh process: in this one, earlier tests have made styles already.
bool defaultStylesAreFixedPitch()
{
    TextStyle style;
    // The hint is what the style asks for; QFontInfo tells which font was really found, so both
    // are needed.
    if (style.font().styleHint() != QFont::Monospace || !QFontInfo(style.font()).fixedPitch()) {
        std::fprintf(stderr, "default style: %s\n", qPrintable(QFontInfo(style.font()).family()));
        return false;
    }
    // A new style has null metrics, so they must be built before the width checks dereference
    // them.
    style.rebuildMetrics();
    if (style.fixedWidth() <= 0.0 || style.metrics()->widthFactor() != 1.0)
        return false;
    ViewStyle view;
    TextStyle* fallback = view.fallbackStyle();
    if (!fallback || !QFontInfo(fallback->font()).fixedPitch()) {
        std::fprintf(stderr, "fallback style: %s\n", fallback ? qPrintable(QFontInfo(fallback->font()).family()) : "none");
        return false;
    }
    return fallback->fixedWidth() > 0.0;
}

TEST(ViewStyle, DefaultFontIsMonospaceEvenWhereItsFamilyIsMissing)
{
    // A scheme without fonts of its own measures everything in this font; a
    // proportional substitute would break every column computation.
    // What fontconfig puts in for the missing family differs from machine to
    // machine (its first monospace font may have glyphs of several widths);
    // the program's default comes out fixed pitch on every one. So does the
    // view's fallback style.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for this statement, so no earlier test has
    // made a style there. _Exit ends the child without running static destructors or exit
    // handlers, and the exit code carries the result.
    EXPECT_EXIT(std::_Exit(defaultStylesAreFixedPitch() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(ViewStyle, AMissingFamilyThatComesOutProportionalGetsAFixedPitchSubstitute)
{
    // A family no machine has, with a hint that makes fontconfig put in its
    // proportional sans font: the same request is fixed pitch afterwards, and
    // keeps its family name.
    QFont font(QStringLiteral("Ardvane Test Missing Family"));
    font.setStyleHint(QFont::SansSerif);
    // If the family already came out fixed pitch, the rest would prove nothing.
    ASSERT_FALSE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
    ASSERT_FALSE(fixedPitchFamily().isEmpty());
    substituteFixedPitchFamily(font);
    // Substitutions are kept by family name, not in the font object, so a new font with the same
    // name must see the change.
    QFont again(QStringLiteral("Ardvane Test Missing Family"));
    again.setStyleHint(QFont::SansSerif);
    EXPECT_TRUE(QFontInfo(again).fixedPitch()) << QFontInfo(again).family().toStdString();
    EXPECT_EQ(again.family(), QStringLiteral("Ardvane Test Missing Family"));
    // Qt's substitution table outlives the test, so the entry is removed for later ones.
    QFont::removeSubstitutions(font.family());
}

} // namespace test_ViewStyleTest
