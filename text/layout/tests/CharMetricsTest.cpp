/*
 * Compares measured character widths with what Qt's own font metrics report for the same font, so
 * the expectations adapt to the installed font's real advances. Letter spacing is a fraction of
 * the width, and a spacing of 0.25 multiplies an advance by 1.25. The tests also watch the size of
 * the width table and the cluster cache, which change as a side effect of measuring, so the order
 * of calls matters there.
 */
#include "text/layout/CharMetrics.h"
#include "text/layout/ControlCharName.h"
#include "text/layout/TextStyle.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>

namespace test_CharMetricsTest {

namespace {

// Kerning is off so that a character's advance does not depend on its neighbour. Qt substitutes
// another family when the named one is not installed, and the fixed-pitch checks then depend on
// that substitute.
QFont pinnedFont(const char* family)
{
    QFont font(QString::fromLatin1(family), 11);
    font.setKerning(false);
    return font;
}

} // namespace

// Codes 0 to 31 and 127 to 159 have abbreviations. The neighbours 32 and 160 fall outside and come
// out as upper-case hexadecimal without prefix or padding, so 4096 gives "1000".
TEST(ControlCharName, AbbreviationsAndHexadecimal)
{
    struct Case {
        uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {0, "NUL"}, {9, "HT"}, {25, "EOM"}, {27, "ESC"}, {31, "US"}, {127, "DEL"}, {128, "PAD"},
        {155, "CSI"}, {159, "APC"}, {32, "20"}, {160, "A0"}, {4096, "1000"}, {0x10FFFF, "10FFFF"}, {5, "ENQ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlCharName(c.code), QString::fromLatin1(c.name)) << c.code;
}

TEST(CharMetrics, FixedPitchIsDetectedAtAnySpacing)
{
    for (const double spacing : {0.0, 0.5}) {
        const QFont mono = pinnedFont("DejaVu Sans Mono");
        CharMetrics metrics(mono, nullptr, spacing);
        const QFontMetricsF reference(mono);
        EXPECT_DOUBLE_EQ(metrics.fixedWidth(), reference.horizontalAdvance(QLatin1Char(' ')) * (1 + spacing));
        EXPECT_DOUBLE_EQ(metrics.averageWidth(), reference.averageCharWidth() * (1 + spacing));

        CharMetrics proportional(pinnedFont("DejaVu Sans"), nullptr, spacing);
        // The value -1 marks a proportional font and is not scaled by the spacing.
        EXPECT_EQ(proportional.fixedWidth(), -1.0);
    }
}

TEST(CharMetrics, ControlCodesMeasureAsTheirAbbreviation)
{
    const QFont font = pinnedFont("DejaVu Sans");
    CharMetrics metrics(font, nullptr, 0.25);
    const QFontMetricsF reference(font);

    // The rebuild measures the C0 controls, so the table already holds 32 entries.
    EXPECT_EQ(metrics.tableSize(), 32u);
    // The 3 extra pixels are added to the abbreviation's advance before scaling, so they are
    // widened too.
    EXPECT_DOUBLE_EQ(metrics.charWidth(0), (reference.horizontalAdvance(QStringLiteral("NUL")) + 3) * 1.25);
    EXPECT_DOUBLE_EQ(metrics.charWidth(0x9B), (reference.horizontalAdvance(QStringLiteral("CSI")) + 3) * 1.25);
    EXPECT_DOUBLE_EQ(metrics.charWidth('W'), reference.horizontalAdvance(QLatin1Char('W')) * 1.25);
    EXPECT_GE(metrics.maxWidth(), metrics.charWidth(0));
    EXPECT_GE(metrics.maxWidth(), reference.maxWidth() * 1.25);
}

TEST(CharMetrics, WidthTableGrowsByPowersOfTwo)
{
    CharMetrics metrics(pinnedFont("DejaVu Sans Mono"), nullptr, 0.0);
    struct Case {
        uint16_t unit;
        uint32_t size;
    };
    // The table grows to the smallest power of two above the unit: 40 fits in 64, but 64 itself
    // needs 128. The units ascend because all cases share one table. The last two both give 65536,
    // which covers every 16-bit unit.
    for (const Case c : {Case{40, 64}, Case{64, 128}, Case{16384, 32768}, Case{32768, 65536}, Case{65535, 65536}}) {
        metrics.charWidth(c.unit);
        EXPECT_EQ(metrics.tableSize(), c.size) << c.unit;
    }
    // A smaller unit never shrinks the table.
    metrics.charWidth(1);
    EXPECT_EQ(metrics.tableSize(), 65536u);

    metrics.rebuild();
    EXPECT_EQ(metrics.tableSize(), 32u);
    EXPECT_EQ(metrics.clusterCacheSize(), 0u);
}

TEST(CharMetrics, ClustersOfTwoAreScaledAndCachedLongerOnesAreNot)
{
    const QFont font = pinnedFont("DejaVu Sans");
    CharMetrics metrics(font, nullptr, 0.5);
    const QFontMetricsF reference(font);

    const QString pair = QStringLiteral("e\u0301");
    EXPECT_DOUBLE_EQ(metrics.clusterWidth(pair.constData(), 2), reference.horizontalAdvance(pair) * 1.5);
    EXPECT_EQ(metrics.clusterCacheSize(), 1u);

    const QString three = QStringLiteral("abc");
    // Three units are measured directly: the spacing of 0.5 is not applied and the cache stays at
    // one entry.
    EXPECT_DOUBLE_EQ(metrics.clusterWidth(three.constData(), 3), reference.horizontalAdvance(three));
    EXPECT_EQ(metrics.clusterCacheSize(), 1u);

    // This code point takes two UTF-16 units, so it is scaled and cached like the pair above.
    const char32_t smile = 0x1F600;
    EXPECT_DOUBLE_EQ(metrics.codePointWidth(smile), reference.horizontalAdvance(QString::fromUcs4(&smile, 1)) * 1.5);
    EXPECT_EQ(metrics.clusterCacheSize(), 2u);
}

TEST(CharMetrics, StyleMeasuresThroughItsMetrics)
{
    TextStyle style;
    style.setFontFamily(QStringLiteral("DejaVu Sans Mono"));
    // Setting the family is enough to have metrics in place, before anything is measured.
    ASSERT_NE(style.metrics(), nullptr);
    EXPECT_GT(style.ascent(), 0.0);
    EXPECT_GT(style.descent(), 0.0);
    EXPECT_GT(style.fixedWidth(), 0.0);
    EXPECT_DOUBLE_EQ(style.charWidth('x'), style.fixedWidth());

    // A style measured before anyone made metrics makes them itself.
    TextStyle fresh;
    EXPECT_GT(fresh.averageWidth(), 0.0);
    EXPECT_NE(fresh.metrics(), nullptr);
}

} // namespace test_CharMetricsTest
