/*
 * Feeds small JSON style entries to readStyleEntry and checks the TextStyle that comes back in two
 * ways: which flag bits the entry cleared from the inherit mask, and what value the property ended
 * up with. Most inputs sit in one table, where each row is parsed, read and compared in turn. The
 * rows cover spelling of keys and values, clamping, and input of the wrong kind, which has to
 * leave the style as a new one would be.
 */
#include "app/JsonFile.h"
#include "lang/grammar/StyleEntryReader.h"
#include "text/layout/TextStyle.h"

#include <gtest/gtest.h>

#include <functional>

namespace test_StyleEntryReaderTest {

namespace {

// The entry is wrapped in an object under "style", so that a bare null or an array can be tried as
// an entry as well. A parse error is recorded but does not stop the read, and the caller owns the
// returned style.
std::unique_ptr<TextStyle> read(const char* json)
{
    QString error;
    const Json::Value object = parseJson(QByteArray("{\"style\":") + json + "}", &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return readStyleEntry(object["style"], nullptr, 0.0);
}

uint16_t definedBits(const TextStyle& style)
{
    // A set bit in the mask means inherited, so the complement gives the defined ones. The
    // operator works on at least an int, and the cast drops the upper bits: a mask of 0xFFDF comes
    // out as 0x20.
    return uint16_t(~style.inheritMaskValue());
}

} // namespace

TEST(StyleEntryReader, KeysValuesAndFlagBits)
{
    struct Case {
        const char* json;
        uint16_t defined; // the flag bits the entry clears
        // May be empty, in which case a row compares only the bits.
        std::function<void(const TextStyle&)> check;
    };
    // The size a new style starts with. The size rows expect bit 0x8, so they rely on this being
    // none of 1, 20 and 72.
    const int appSize = TextStyle().font().pointSize();
    // Bits of several properties add up: a slant is 0x40 and an underline 0x400, hence 0x440 for
    // both. Decoration names are matched with their case, so "WavyLine" gives 0 where "wavyLine"
    // gives 11, yet both count as defined.
    const Case cases[] = {
        {R"({"FONTWEIGHT": "Bold"})", 0x20, [](const TextStyle& s) { EXPECT_EQ(s.font().weight(), 75); }},
        {R"({"fontWeight": "demiBold"})", 0x20, [](const TextStyle& s) { EXPECT_EQ(s.font().weight(), 63); }},
        {R"({"fontWeight": "light"})", 0x20, [](const TextStyle& s) { EXPECT_EQ(s.font().weight(), 25); }},
        {R"({"fontWeight": "black"})", 0x20, [](const TextStyle& s) { EXPECT_EQ(s.font().weight(), 87); }},
        // The plain value equals a new style's: nothing is defined.
        {R"({"fontWeight": "heavy"})", 0, [](const TextStyle& s) { EXPECT_EQ(s.font().weight(), 50); }},
        {R"({"fontWeight": "normal"})", 0, nullptr},
        {R"({"fontCapitalize": "UPPERCASE"})", 0x10,
         [](const TextStyle& s) { EXPECT_EQ(s.font().capitalization(), QFont::AllUppercase); }},
        {R"({"fontCapitalize": "lowerCase"})", 0x10,
         [](const TextStyle& s) { EXPECT_EQ(s.font().capitalization(), QFont::AllLowercase); }},
        {R"({"fontCapitalize": "smallCaps"})", 0, nullptr},
        {R"({"fontStretch": "Condensed"})", 0x80, [](const TextStyle& s) { EXPECT_EQ(s.font().stretch(), 75); }},
        {R"({"fontStretch": "ultraExpanded"})", 0x80, [](const TextStyle& s) { EXPECT_EQ(s.font().stretch(), 200); }},
        {R"({"decorationStyle": "WavyLine"})", 0x800, [](const TextStyle& s) { EXPECT_EQ(s.decorationStyle(), 0); }},
        {R"({"decorationStyle": "wavyLine"})", 0x800, [](const TextStyle& s) { EXPECT_EQ(s.decorationStyle(), 11); }},
        {R"({"decorationStyle": "dottedBox"})", 0x800, [](const TextStyle& s) { EXPECT_TRUE(s.hasBoxDecoration()); }},
        {R"({"decorationStyle": null})", 0x800, [](const TextStyle& s) { EXPECT_EQ(s.decorationStyle(), 0); }},
        {R"({"foreground": "#ff0000, nonsense, #00ff00"})", 0x1,
         [](const TextStyle& s) {
             // Leaves only this lambda when the list is null, before the next line would
             // dereference it.
             ASSERT_NE(s.foregroundList(), nullptr);
             // The word that names no colour is dropped and the others close up, so three parts
             // give two colours.
             EXPECT_EQ(*s.foregroundList(), (std::vector<QColor>{QColor(255, 0, 0), QColor(0, 255, 0)}));
         }},
        {R"({"foreground": "nonsense"})", 0, nullptr},
        {R"({"Background": "#123456"})", 0x2, [](const TextStyle& s) { EXPECT_EQ(s.background(0), QColor(0x123456)); }},
        {R"({"decorationForeground": "red", "decorationBackground": "blue"})", 0x3000, nullptr},
        {R"({"fontSize": 0})", 0x8, [](const TextStyle& s) { EXPECT_EQ(s.font().pointSize(), 1); }},
        {R"({"fontSize": 300})", 0x8, [](const TextStyle& s) { EXPECT_EQ(s.font().pointSize(), 72); }},
        {R"({"fontSize": null})", 0x8, [](const TextStyle& s) { EXPECT_EQ(s.font().pointSize(), 1); }},
        {R"({"fontSize": 20.9})", 0x8,
         [](const TextStyle& s) {
             // The fraction is cut off, not rounded: 20.9 gives 20.
             EXPECT_EQ(s.font().pointSize(), 20);
             EXPECT_EQ(s.basePointSize(), 20);
         }},
        {R"({"fontSize": -1e300})", 0x8, [](const TextStyle& s) { EXPECT_EQ(s.font().pointSize(), 1); }},
        {R"({"fontStyle": "italic underline"})", 0x440,
         [](const TextStyle& s) {
             EXPECT_EQ(s.font().style(), QFont::StyleItalic);
             EXPECT_TRUE(s.font().underline());
         }},
        {R"({"fontStyle": "italic  oblique"})", 0x40,
         [](const TextStyle& s) { EXPECT_EQ(s.font().style(), QFont::StyleOblique); }},
        {R"({"fontStyle": "StrikeOut OVERLINE"})", 0x300, nullptr},
        {R"({"fontStyle": "bold"})", 0, nullptr},
        {R"({"fontStyle": ""})", 0, nullptr},
        {R"({"fontFamily": "DejaVu Sans Mono"})", 0x4,
         [](const TextStyle& s) {
             EXPECT_EQ(s.font().family(), QStringLiteral("DejaVu Sans Mono"));
             EXPECT_NE(s.metrics(), nullptr);
         }},
        // Values without a text form, and the wrong kind for a size, are ignored.
        {R"({"foreground": ["red"], "fontSize": "12", "fontWeight": {"a": 1}, "fontStyle": [1]})", 0, nullptr},
        {R"({"unknown": "red", "fore ground": "red"})", 0, nullptr},
        {R"({})", 0, nullptr},
        {R"(null)", 0, nullptr},
        {R"(["foreground", "red"])", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::unique_ptr<TextStyle> style = read(c.json);
        // Even a null or an array entry must give a style; the lines below dereference it.
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(definedBits(*style), c.defined);
        // Calling an empty std::function would throw.
        if (c.check)
            c.check(*style);
    }
    // A size equal to the application font's leaves the size to the default style.
    const QByteArray same = "{\"fontSize\": " + QByteArray::number(appSize) + "}";
    EXPECT_EQ(definedBits(*read(same.constData())), 0);
}

TEST(StyleEntryReader, NumbersAndBooleansReadAsText)
{
    // "1" names no colour; "true" names no decoration, which still turns
    // decoration off explicitly.
    const std::unique_ptr<TextStyle> style = read(R"({"foreground": 1, "decorationStyle": true})");
    // The number is read as the text "1", which fails as a colour, so bit 0x1 stays out of the
    // expected 0x800.
    EXPECT_EQ(style->foregroundList(), nullptr);
    EXPECT_EQ(definedBits(*style), 0x800);
    EXPECT_EQ(decorationStyleFromName("lineEndingBackground"), 14);
    EXPECT_EQ(decorationStyleFromName(""), 0);
}

} // namespace test_StyleEntryReaderTest
