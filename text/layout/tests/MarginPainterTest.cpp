/*
 * Checks the texts, change bars, borders and highlights that MarginPainter draws beside display
 * rows. Fixture builds a document, its display lines, a scheme and a host that refers to all
 * three; tests then set line states, margins and the current rows, and call the painter. Some
 * checks ask numberText and changeKey directly, while the painting test reads positions, colours
 * and order from a recording surface.
 */
#include "text/document/Document.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/MarginPaintHost.h"
#include "text/layout/MarginPainter.h"
#include "text/layout/MonospaceWrapMeasurer.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"

#include "NullTestSurface.h"
#include "ViewStyleTestScheme.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace test_MarginPainterTest {

namespace {

class MarginRecordingSurface : public NullTestSurface {
public:
    struct Text {
        QString text;
        double left;
        QColor colour;
    };
    struct Fill {
        Rectangle r;
        QColor colour;
    };
    std::vector<Text> texts;
    std::vector<Fill> fills;
    int lines = 0;

    void drawTextTransparent(Rectangle r, const QFont&, double, const QString& text, const QColor& fore) override
    {
        texts.push_back({text, r.left, fore});
    }
    void fillRectangle(Rectangle r, const QColor& colour) override { fills.push_back({r, colour}); }
    void lineTo(double x, double y) override
    {
        // Moves the pen as well as counting, so a following segment starts where this one ended.
        ++lines;
        moveTo(x, y);
    }
};

class TestMarginHost : public MarginPaintHost {
public:
    // Keeps references only, so the document, lines and scheme have to outlive the host.
    TestMarginHost(Document& document, DisplayLineModel& lines, ViewStyleTestScheme& scheme)
        : document_(document), lines_(lines), scheme_(scheme)
    {
    }
    Document* document() const override { return &document_; }
    DisplayLineModel* displayLines() const override { return &lines_; }
    TextStyle* schemeStyle(const QByteArray& key) const override
    {
        TextStyle* style = scheme_.findStyle(key);
        return style ? style : scheme_.defaultStyle();
    }
    bool isCurrentLine(int64_t displayLine) const override { return current.count(displayLine) != 0; }
    bool showsChangeHistory() const override { return true; }
    bool highlightsCaretLine() const override { return true; }

    // Display rows, not document lines, that count as the caret's.
    std::set<int64_t> current;

private:
    Document& document_;
    DisplayLineModel& lines_;
    ViewStyleTestScheme& scheme_;
};

// Packs a margin into its two words. The width takes the low 12 bits, the right padding starts at
// bit 12 and the left padding at bit 22, so width 15 with paddings 2 and 3 gives 0x80300F. A width
// of 4096 or more, or a right padding of 1024 or more, would spill into the next field. Bit 15
// makes the margin take part in painting.
ViewMargin margin(int32_t type, int32_t width, uint32_t extraFlags = 0, int32_t leftPadding = 0,
                  int32_t rightPadding = 0)
{
    ViewMargin m;
    m.flags = static_cast<uint32_t>(type) | (1u << 15) | extraFlags;
    m.widths = static_cast<uint32_t>(width) | (static_cast<uint32_t>(rightPadding) << 12) |
               (static_cast<uint32_t>(leftPadding) << 22);
    return m;
}

struct Fixture {
    Document document;
    std::unique_ptr<DisplayLineModel> lines;
    ViewStyleTestScheme scheme;
    ViewStyle viewStyle;
    // Declared last, so it is destroyed before the objects it refers to.
    std::unique_ptr<TestMarginHost> host;

    explicit Fixture(const std::string& text)
    {
        document.insertString(0, text);
        // Built after the text is inserted, so the model starts from the full document and needs
        // no report of a change.
        lines = std::make_unique<DisplayLineModel>(&document, std::make_unique<MonospaceWrapMeasurer>(10.0, 4));
        viewStyle.setColorScheme(&scheme);
        host = std::make_unique<TestMarginHost>(document, *lines, scheme);
    }
    // Takes pixels at ten a character. Call it before asking for rows, as it renumbers them.
    void wrap(int32_t width)
    {
        lines->setWrapMode(DisplayLineModel::CharWrap);
        lines->setWrapWidth(width);
        lines->applyWrapSettings();
        int64_t first = 0;
        int64_t count = 0;
        lines->wrapLines(first, count);
    }
};

} // namespace

TEST(MarginPainterTest, NumbersAreLineNumbersDashesOrHexOffsets)
{
    Fixture wrapped("abcdefghijkl\nxy\n");
    wrapped.wrap(50);
    MarginPainter painter(*wrapped.host);
    ASSERT_GE(wrapped.lines->displayLineCount(), 4);
    std::vector<QString> texts;
    for (int64_t row = 0; row < wrapped.lines->displayLineCount(); ++row)
        texts.push_back(painter.numberText(row, wrapped.lines->startsDocLine(row)));
    EXPECT_EQ(texts.front(), QStringLiteral("1"));
    EXPECT_EQ(texts[1], QStringLiteral("-"));
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("2")), texts.end());

    // With 16 bytes a row the offset is the row times 16, so row 0xFFF gives FFF0. The number of
    // digits follows the document's length, not the offset: lengths 0 and 100 give four digits,
    // 65536 and 70000 give six, even for the small offset of row 1.
    const struct {
        int64_t length;
        int64_t row;
        const char* text;
    } cases[] = {{100, 1, "0010"}, {70000, 0xFFF, "00FFF0"}, {0, 0, "0000"}, {65536, 1, "000010"}};
    for (const auto& c : cases) {
        Fixture fixed(std::string(static_cast<size_t>(c.length), 'x'));
        fixed.lines->setFixedWidthColumns(16);
        EXPECT_EQ(MarginPainter(*fixed.host).numberText(c.row, true), QString::fromLatin1(c.text)) << c.length;
    }
}

TEST(MarginPainterTest, ChangeBarsPickTheStrongestStateOfTheRow)
{
    // Line states: bit 0 saved, bit 1 changed since the save.
    const struct {
        std::vector<uint8_t> states;
        // An empty key means no bar. Where a row covers several lines, state 2 (unsaved) wins over
        // 0 (modified), 0 over 3 (saved), and 3 over 1, which has no bar; the order of the lines
        // does not matter.
        const char* key;
    } cases[] = {
        {{3}, "line.saved"},
        {{2}, "line.unsaved"},
        {{0}, "line.modified"},
        {{1}, ""},
        {{3, 0, 1}, "line.modified"},
        {{3, 0, 2}, "line.unsaved"},
        {{1, 3}, "line.saved"},
    };
    for (const auto& c : cases) {
        // Lines of four bytes, so one 16-byte row covers every line.
        std::string text;
        for (size_t i = 0; i < c.states.size(); ++i)
            text += "abc\n";
        Fixture fixture(text);
        // The second argument sets bits and the third clears the rest of the two: state 2 sets bit
        // 1 and clears bit 0. This way the result does not depend on the state that inserting the
        // text left behind.
        for (size_t i = 0; i < c.states.size(); ++i)
            fixture.document.setLineStateBits(int64_t(i), c.states[i], uint8_t(~c.states[i] & 3u), 1);
        fixture.lines->setFixedWidthColumns(16);
        EXPECT_EQ(MarginPainter(*fixture.host).changeKey(0), QByteArray(c.key)) << c.key;
        if (c.states.size() == 1) {
            // Outside the fixed-width layout the display line's own line decides.
            Fixture plain(text);
            plain.document.setLineStateBits(0, c.states[0], uint8_t(~c.states[0] & 3u), 1);
            EXPECT_EQ(MarginPainter(*plain.host).changeKey(0), QByteArray(c.key)) << c.key;
        }
    }
}

TEST(MarginPainterTest, PaintsNumbersBordersAndTheCaretLine)
{
    Fixture fixture("one\ntwo\n");
    fixture.scheme.add("margin.number")->setForeground(QStringLiteral("#101010"));
    TextStyle* saved = fixture.scheme.add("line.saved");
    saved->setBackground(QStringLiteral("#00ff00"));
    // Marks both lines as saved, so the row painted first and the caret's row each have a change
    // bar.
    fixture.document.setLineStateBits(0, 3, 0, 2);
    fixture.viewStyle.margins = {
        margin(1, 7),
        // Right-aligned, 15 wide: "1" at 10 pixels fits, the dotted border at 19.
        margin(3, 15, (1u << 11) | (1u << 4) | (1u << 13) | (1u << 14), 2, 3),
        margin(4, 16, 0, 0, 0),
    };
    // Without bit 15 the first margin takes no room, so the number margin starts at 0 and not at
    // 7.
    fixture.viewStyle.margins[0].flags &= ~(1u << 15);
    fixture.host->current = {1};
    MarginPainter painter(*fixture.host);

    MarginRecordingSurface surface;
    painter.paintMarginLine(surface, fixture.viewStyle, 0, 0.0, Window::Rectangle{0.0, 20.0, 36.0, 30.0});
    ASSERT_EQ(surface.texts.size(), 1u);
    EXPECT_EQ(surface.texts[0].text, QStringLiteral("1"));
    // The content runs from 2 to 17, between the paddings; a right-aligned text of ten pixels
    // starts at 17 - 10 = 7.
    EXPECT_DOUBLE_EQ(surface.texts[0].left, 7.0);
    EXPECT_EQ(surface.texts[0].colour, QColor("#101010"));
    // The change bar fills the margin less its paddings; then five border dots.
    ASSERT_EQ(surface.fills.size(), 6u);
    EXPECT_EQ(surface.fills[0].colour, QColor("#00ff00"));
    EXPECT_DOUBLE_EQ(surface.fills[0].r.left, 2.0);
    EXPECT_DOUBLE_EQ(surface.fills[0].r.right, 17.0);
    // The margin is 2 + 15 + 3 = 20 wide and the border takes its last pixel column. The dots run
    // down from the row's top at 20, two apart, so the fifth is at 28.
    EXPECT_DOUBLE_EQ(surface.fills[1].r.left, 19.0);
    EXPECT_DOUBLE_EQ(surface.fills[5].r.top, 28.0);

    // "line.highlight" without a foreground keeps the number colour ...
    fixture.scheme.add("line.highlight")->setBackground(QStringLiteral("#ffff00"));
    MarginRecordingSurface caretLine;
    painter.paintMarginLine(caretLine, fixture.viewStyle, 1, 0.0, Window::Rectangle{0.0, 30.0, 36.0, 40.0});
    ASSERT_EQ(caretLine.texts.size(), 1u);
    EXPECT_EQ(caretLine.texts[0].colour, QColor("#101010"));
    ASSERT_GE(caretLine.fills.size(), 2u);
    EXPECT_EQ(caretLine.fills[1].colour, QColor("#ffff00"));
    // The highlight reaches the margin's outer edge, paddings included, while the change bar stops
    // at 17.
    EXPECT_DOUBLE_EQ(caretLine.fills[1].r.right, 20.0);
    // ... and with one, the caret line's number takes it.
    fixture.scheme.findStyle("line.highlight")->setForeground(QStringLiteral("#ff0000"));
    MarginRecordingSurface coloured;
    painter.paintMarginLine(coloured, fixture.viewStyle, 1, 0.0, Window::Rectangle{0.0, 30.0, 36.0, 40.0});
    EXPECT_EQ(coloured.texts[0].colour, QColor("#ff0000"));

    // A number wider than its margin starts at the content's left edge.
    fixture.viewStyle.margins[1] = margin(3, 5, (1u << 11) | (2u << 4), 2, 3);
    MarginRecordingSurface narrow;
    painter.paintMarginLine(narrow, fixture.viewStyle, 1, 0.0, Window::Rectangle{0.0, 30.0, 26.0, 40.0});
    ASSERT_EQ(narrow.texts.size(), 1u);
    EXPECT_DOUBLE_EQ(narrow.texts[0].left, 2.0);
    // Border value 2 is drawn as one stroke with lineTo, where value 1 above gave separate dots.
    EXPECT_EQ(narrow.lines, 1);
}

} // namespace test_MarginPainterTest
