/*
 * Checks how XpmImage parses its text form and its form of separate lines, how pixels are looked
 * up, and what drawing sends to a surface. Most pictures go through parseExact, which gives the
 * parser a heap copy of exactly the text's length. MarkerRecordingSurface turns each fill into a
 * string of left, top, right, bottom and colour, so a drawing is compared as a list of strings.
 * The last two tests feed malformed and random text and expect either a refusal with an error or a
 * picture that agrees with its own header.
 */
#include "text/layout/XpmImage.h"

#include "MarkerRecordingSurface.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace test_XpmImageTest {

namespace {

// The text exactly as bytes on the heap with nothing after them, so a read past
// the given length is one the address sanitizer sees.
XpmImage parseExact(const QByteArray& text)
{
    std::unique_ptr<char[]> copy(new char[static_cast<size_t>(std::max(1, text.size()))]);
    std::copy(text.constData(), text.constData() + text.size(), copy.get());
    // fromRawData does not copy, and the buffer is freed when this function returns. An image that
    // kept a view of the text instead of its own bytes would therefore read freed memory in the
    // checks that follow.
    return XpmImage(QByteArray::fromRawData(copy.get(), text.size()));
}

// The header gives width 5, height 2, three colours and one character per pixel. "." is the
// transparent key, "a" red and "b" blue.
const QByteArray kTwoColours = "/* XPM */\n"
                               "static const char* image[] = {\n"
                               "\"5 2 3 1\",\n"
                               "\". c None\",\n"
                               "\"a c #FF0000\",\n"
                               "\"b c #0000FF\",\n"
                               "\"aabbb\",\n"
                               "\".a..b\"\n"
                               "};\n";

} // namespace

TEST(XpmImageTest, ReadsTheTextFormAndDrawsRunsCentred)
{
    const XpmImage image = parseExact(kTwoColours);
    ASSERT_FALSE(image.isEmpty()) << image.error().toStdString();
    EXPECT_TRUE(image.error().isEmpty());
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.colourCount, 3);
    EXPECT_EQ(image.transparentKey, '.');

    EXPECT_EQ(image.pixelAt(0, 0).colour, QColor(255, 0, 0));
    EXPECT_FALSE(image.pixelAt(0, 0).transparent);
    // Column 4 of the second row ".a..b" is "b", so blue.
    EXPECT_EQ(image.pixelAt(4, 1).colour, QColor(0, 0, 255));
    EXPECT_TRUE(image.pixelAt(0, 1).transparent);
    // Columns outside the width count as transparent, while a row below the picture gives black as
    // its colour.
    EXPECT_TRUE(image.pixelAt(5, 0).transparent);
    EXPECT_TRUE(image.pixelAt(-1, 0).transparent);
    EXPECT_EQ(image.pixelAt(0, 2).colour, QColor(0, 0, 0));

    MarkerRecordingSurface surface;
    // 16 × 16 cell at (10, 20): the 5 × 2 picture starts at (15, 27).
    image.draw(surface, {10, 20, 26, 36});
    // Centring leaves (16 - 5) / 2 = 5 columns and (16 - 2) / 2 = 7 rows before the picture. Row
    // "aabbb" gives two runs, 15 to 17 and 17 to 20; in ".a..b" the transparent pixels split the
    // row into two runs of one pixel. Right and bottom edges are exclusive.
    EXPECT_EQ(surface.calls, QStringList({"fill 15,27,17,28 #ff0000", "fill 17,27,20,28 #0000ff",
                                          "fill 16,28,17,29 #ff0000", "fill 19,28,20,29 #0000ff"}));
}

TEST(XpmImageTest, RowsAndKeysAsTheHeaderSays)
{
    // Only transparent pixels: nothing drawn.
    XpmImage clear = parseExact("/* XPM */ {\"3 1 1 1\", \". c None\", \"...\"};");
    // A picture without one visible pixel is still a parsed picture; isEmpty tells about the
    // parse, not about what shows.
    ASSERT_FALSE(clear.isEmpty());
    MarkerRecordingSurface surface;
    clear.draw(surface, {0, 0, 3, 1});
    EXPECT_TRUE(surface.calls.isEmpty());

    // A short row leaves key 0 (opaque black); a long one is cut at the width.
    XpmImage rows = parseExact("/* XPM */ {\"4 2 1 1\", \"x c #00FF00\", \"xx\", \"xxxxxxx\"};");
    ASSERT_FALSE(rows.isEmpty());
    // The length is passed because the expected bytes hold zeros, at which a plain literal would
    // end. It is 4 × 2 = 8.
    EXPECT_EQ(rows.pixels, QByteArray("xx\0\0xxxx", 8));
    EXPECT_EQ(rows.pixelAt(3, 0).colour, QColor(0, 0, 0));
    EXPECT_FALSE(rows.pixelAt(3, 0).transparent);
    // The surface keeps adding to its list, so the earlier calls have to go before the next
    // comparison.
    surface.calls.clear();
    rows.draw(surface, {0, 0, 4, 2});
    EXPECT_EQ(surface.calls, QStringList({"fill 0,0,2,1 #00ff00", "fill 2,0,4,1 #000000", "fill 0,1,4,2 #00ff00"}));

    // Key bytes above 127 index the colour table as unsigned.
    XpmImage high = parseExact("/* XPM */ {\"1 1 1 1\", \"\xE9 c #123456\", \"\xE9\"};");
    ASSERT_FALSE(high.isEmpty());
    // 0xE9 is 233 unsigned but negative in a signed char, where it would index before the table.
    EXPECT_EQ(high.pixelAt(0, 0).colour, QColor(0x12, 0x34, 0x56));

    // More characters per pixel than one: the header's size, all black.
    XpmImage wide = parseExact("/* XPM */ {\"2 1 1 2\", \"aa c #FFFFFF\", \"aaaa\"};");
    ASSERT_FALSE(wide.isEmpty());
    // "aaaa" is two pixels of two characters each; the white of the colour table is not used.
    EXPECT_EQ(wide.pixels, QByteArray(2, '\0'));
    EXPECT_EQ(wide.pixelAt(1, 0).colour, QColor(0, 0, 0));

    // A colour that is no colour stays invalid and hurts nothing.
    XpmImage odd = parseExact("/* XPM */ {\"1 1 1 1\", \"q c #zz\\\\\", \"q\"};");
    ASSERT_FALSE(odd.isEmpty());
    EXPECT_FALSE(odd.pixelAt(0, 0).colour.isValid());
}

TEST(XpmImageTest, TheLinesFormNeedsEveryLine)
{
    // Header, one colour and one row: three lines for one colour and a height of 1. The next image
    // announces two rows but brings one, so it is refused.
    const XpmImage image(std::vector<QByteArray>{"2 1 1 1", "a c #FF0000", "aa"});
    ASSERT_FALSE(image.isEmpty());
    EXPECT_EQ(image.pixelAt(1, 0).colour, QColor(255, 0, 0));

    const XpmImage missing(std::vector<QByteArray>{"2 2 1 1", "a c #FF0000", "aa"});
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_FALSE(missing.error().isEmpty());
    EXPECT_TRUE(XpmImage(std::vector<QByteArray>{}).isEmpty());
}

TEST(XpmImageTest, RefusesHostileText)
{
    // Half the cap plus one, times the two rows of that case, is just over MaxPixels whether the
    // cap is even or odd.
    const QByteArray over = QByteArray::number(qlonglong(XpmImage::MaxPixels / 2 + 1));
    const char withZero[] = "/* XPM */ {\"1 1 1 1\", \"a c #FF0000\"\0, \"a\"};";
    // The colour count 4294967297 is 2^32 + 1, which cut to 32 bits would read as 1 and fit the
    // one colour given. The case with a zero byte needs its explicit size, or the text would end
    // at that byte.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"empty", ""},
        {"no mark", "static char* x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};"},
        {"mark only", "/* XPM */"},
        {"ends on its last quote", "/* XPM */ {\"1 1 1 1\", \"a c #FF0000\", \"a\""},
        {"truncated in a row", "/* XPM */ {\"2 2 1 1\", \"a c #FF0000\", \"aa\", \"a"},
        {"more rows announced", "/* XPM */ {\"1 9 1 1\", \"a c #FF0000\", \"a\", \"a\"};"},
        {"more colours announced", "/* XPM */ {\"1 1 200 1\", \"a c #FF0000\", \"a\"};"},
        {"zero width", "/* XPM */ {\"0 1 1 1\", \"a c #FF0000\", \"a\"};"},
        {"negative width", "/* XPM */ {\"-4 1 1 1\", \"a c #FF0000\", \"a\"};"},
        {"zero height", "/* XPM */ {\"1 0 1 1\", \"a c #FF0000\"};"},
        {"negative height", "/* XPM */ {\"1 -1 1 1\", \"a c #FF0000\", \"a\"};"},
        {"zero colours", "/* XPM */ {\"1 1 0 1\", \"a\"};"},
        {"negative colours", "/* XPM */ {\"1 1 -2 1\", \"a c #FF0000\", \"a\"};"},
        {"huge width", "/* XPM */ {\"99999999999999999999 1 1 1\", \"a c #FF0000\", \"a\"};"},
        {"huge height", "/* XPM */ {\"1 99999999999999999999 1 1\", \"a c #FF0000\", \"a\"};"},
        {"huge colours", "/* XPM */ {\"1 1 4294967297 1\", \"a c #FF0000\", \"a\"};"},
        {"width times height over the cap", "/* XPM */ {\"" + over + " 2 1 1\", \"a c #FF0000\", \"a\", \"a\"};"},
        {"zero byte inside", QByteArray(withZero, sizeof(withZero) - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XpmImage image = parseExact(c.text);
        EXPECT_TRUE(image.isEmpty());
        EXPECT_FALSE(image.error().isEmpty());
        // A refused image reports 1 × 1 rather than zero, yet draws nothing.
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.height, 1);
        MarkerRecordingSurface surface;
        image.draw(surface, {0, 0, 16, 16});
        EXPECT_TRUE(surface.calls.isEmpty());
    }
    // The closing declaration is what makes the same strings whole.
    EXPECT_FALSE(parseExact("/* XPM */ {\"1 1 1 1\", \"a c #FF0000\", \"a\"};").isEmpty());
    // The semicolon is not needed: a brace after the last quote is enough.
    EXPECT_FALSE(parseExact("/* XPM */ {\"1 1 1 1\", \"a c #FF0000\", \"a\"}").isEmpty());
}

TEST(XpmImageTest, EveryPrefixAndRandomBytesStayInBounds)
{
    // Every cut of a good image, and seeded random damage to it and to bare
    // bytes after the mark: the parse reads only what it was given and any
    // picture it keeps matches its header.
    for (int length = 0; length <= kTwoColours.size(); ++length)
        parseExact(kTwoColours.left(length));

    // A fixed seed gives the same damage in every run with the same standard library, so a failing
    // round can be repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    const QByteArray alphabet = "\"0123456789 ,.#abcdefABCDEF-\n";
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        // A third of the rounds overwrite one to five bytes of the good image. The others put up
        // to 79 bytes after the mark, taken in turn from characters a header would use and from
        // all byte values.
        if (round % 3 == 0) {
            text = kTwoColours;
            const int flips = 1 + round % 5;
            for (int i = 0; i < flips; ++i)
                text[int(random() % text.size())] = static_cast<char>(byte(random));
        } else {
            text = "/* XPM */";
            const int length = int(random() % 80);
            for (int i = 0; i < length; ++i)
                text += round % 3 == 1 ? alphabet[int(random() % alphabet.size())] : static_cast<char>(byte(random));
        }
        const XpmImage image = parseExact(text);
        if (!image.isEmpty()) {
            // Widened before the multiplication, so that a large width and height cannot overflow
            // int in the check itself.
            EXPECT_EQ(image.pixels.size(), int64_t(image.width) * image.height);
            EXPECT_LE(int64_t(image.width) * image.height, XpmImage::MaxPixels);
        }
        MarkerRecordingSurface surface;
        image.draw(surface, {0, 0, 16, 16});
    }
}

} // namespace test_XpmImageTest
