// Backgrounds that the line painter lays under the text: whole lines coloured
// by a lexer token or a decoration, visible white space, and token colours
// that cycle through a list by the token's text.
#include "SelectionPaintTestHost.h"

#include "text/document/DocumentLanguage.h"
#include "text/document/LexingDriver.h"
#include "text/layout/DecorationStyle.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/LinePainter.h"
#include "text/layout/ScopeTextSource.h"
#include "text/layout/TextStyle.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace test_LineBackgroundTest {

namespace {

// Style words the lexer gives: scope 1 "source token", scope 2 "source marked".
constexpr uint32_t kToken = (1u << 3) | 0x2;
constexpr uint32_t kMarked = (2u << 3) | 0x2;

class FixedLexer : public LexingDriver {
public:
    FixedLexer(int64_t length, const std::vector<uint32_t>& words) : LexingDriver(length)
    {
        for (size_t i = 0; i < words.size() && int64_t(i) < length; ++i)
            styles().fillRange(int64_t(i), words[i], 1);
        setStyledPosition(length);
    }
    void run(int64_t end, const std::atomic<uint8_t>&) override { setStyledPosition(end); }
};

class FixedLanguage : public DocumentLanguage, public ScopeTextSource {
public:
    explicit FixedLanguage(std::vector<uint32_t> words) : words_(std::move(words)) {}
    std::unique_ptr<LexingDriver> createLexer(Document& document) override
    {
        return std::make_unique<FixedLexer>(document.length(), words_);
    }
    QByteArray scopeText(uint32_t word) const override
    {
        switch (word >> 3) {
        case 1:
            return "source token";
        case 2:
            return "source marked";
        default:
            return QByteArray();
        }
    }

private:
    std::vector<uint32_t> words_;
};

// Text laid out in the lexer's styles, ten pixels a character.
class BackgroundHost : public SelectionPaintTestHost {
public:
    BackgroundHost(const std::string& text, const std::vector<uint32_t>& words)
        : SelectionPaintTestHost(text), language(words), layoutHost(*this)
    {
        lines.setLayoutHost(&layoutHost);
        doc.setLanguage(&language);
        TextStyle* base = scheme.defaultStyle();
        base->setForeground(QStringLiteral("#000000"));
        base->setBackground(QStringLiteral("#ffffff"));
        token = scheme.addEntry("token");
        marked = scheme.addEntry("marked");
    }
    ~BackgroundHost() override { doc.dropLanguage(); }

    class Layout : public LineLayoutHost {
    public:
        explicit Layout(BackgroundHost& owner) : owner_(owner) {}
        Document* document() const override { return &owner_.doc; }
        double spaceWidth() const override { return cell; }
        TextStyle* schemeStyle(const QString& name) const override { return owner_.schemeStyle(name.toUtf8()); }
        TextStyle* styleAt(int64_t position) const override { return owner_.viewStyle.styleAt(position); }

    private:
        BackgroundHost& owner_;
    };

    FixedLanguage language;
    Layout layoutHost;
    TextStyle* token = nullptr;
    TextStyle* marked = nullptr;
};

class FillRecordingSurface : public NullTestSurface {
public:
    struct Fill {
        Rectangle rect;
        QColor colour;
    };
    void fillRectangle(Rectangle r, const QColor& colour) override { fills.push_back({r, colour}); }
    // Fills of the colour that span the whole line rectangle.
    int wholeLines(const QColor& colour, const Rectangle& line) const
    {
        int n = 0;
        for (const Fill& f : fills)
            n += f.colour == colour && f.rect.left == line.left && f.rect.right == line.right ? 1 : 0;
        return n;
    }
    // The colour last filled over x in the line (what shows there).
    QColor at(double x) const
    {
        QColor shown;
        for (const Fill& f : fills) {
            if (f.rect.left <= x && x < f.rect.right)
                shown = f.colour;
        }
        return shown;
    }
    std::vector<Fill> fills;
};

FillRecordingSurface paintRow(BackgroundHost& host, int64_t row)
{
    LinePainter painter;
    painter.setPaintHost(&host);
    FillRecordingSurface surface;
    painter.paintLine(surface, host.viewStyle, row, BackgroundHost::rowRect(row));
    return surface;
}

// The middle of the character at position on the first row.
double middleOf(BackgroundHost& host, int64_t position)
{
    NullTestSurface surface;
    const LinePaintContext row(&host, &surface, &host.viewStyle, 0, BackgroundHost::rowRect(0));
    return (row.xOfPosition(BackgroundHost::at(position)) + row.xOfPosition(BackgroundHost::at(position + 1))) / 2;
}

} // namespace

TEST(LineBackground, TokensAndDecorationsWithALineBackgroundColourTheirWholeLines)
{
    // Line 1 holds a marked token; a decoration marks part of line 2 and
    // only touches line 3 at its start.
    const std::string text = "plain\nab cd\nxyz\nend\n";
    std::vector<uint32_t> words(text.size(), 0);
    words[9] = words[10] = kMarked;
    BackgroundHost host(text, words);
    host.marked->setDecorationStyle(DecorationLineBackground);
    host.marked->setDecorationBackground(QStringLiteral("#ffe080"));
    TextStyle* inserted = host.scheme.add("text.inserted");
    inserted->setDecorationBackground(QStringLiteral("#b0f0b0"));
    host.doc.decorate(host.doc.decorationLayer("Changes", true), 13, 3, DecorationLineBackground, "text.inserted",
                      QByteArray(), false);

    const QColor token("#ffe080");
    const QColor change("#b0f0b0");
    struct Row {
        int64_t row;
        int tokenFills;
        int changeFills;
    } rows[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 0}};
    for (const Row& r : rows) {
        const FillRecordingSurface surface = paintRow(host, r.row);
        const Window::Rectangle line = BackgroundHost::rowRect(r.row);
        EXPECT_EQ(surface.wholeLines(token, line), r.tokenFills) << "row " << r.row;
        EXPECT_EQ(surface.wholeLines(change, line), r.changeFills) << "row " << r.row;
    }
}

// A minified line holds millions of tokens: where no style colours a whole
// line, painting it asks for no more styles than the visible part shows.
TEST(LineBackground, ALineOfManyTokensIsNotWalkedWhereNoStyleColoursALine)
{
    std::string text(4000, 'x');
    text += "\nend\n";
    std::vector<uint32_t> words(text.size());
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint32_t>((i + 3) << 3 | 0x2);
    BackgroundHost host(text, words);
    host.scheme.scopeQueries = 0;
    paintRow(host, 0);
    EXPECT_LT(host.scheme.scopeQueries, 400);
}

TEST(LineBackground, VisibleWhiteSpaceShowsItsOwnBackground)
{
    BackgroundHost host("a b\tc\n", std::vector<uint32_t>(6, 0));
    host.scheme.add("text.whiteSpace")->setBackground(QStringLiteral("#e0e0ff"));
    const QColor white("#e0e0ff");
    const QColor text("#ffffff");
    host.viewStyle.whiteSpaceVisibility = Tovik::Anywhere;
    FillRecordingSurface shown = paintRow(host, 0);
    EXPECT_EQ(shown.at(middleOf(host, 0)), text);  // "a"
    EXPECT_EQ(shown.at(middleOf(host, 1)), white); // the space
    EXPECT_EQ(shown.at(middleOf(host, 2)), text);  // "b"
    EXPECT_EQ(shown.at(middleOf(host, 3)), white); // the tab

    host.viewStyle.whiteSpaceVisibility = Tovik::Nowhere;
    FillRecordingSurface hidden = paintRow(host, 0);
    EXPECT_EQ(hidden.at(middleOf(host, 1)), text);
}

TEST(LineBackground, ATokensColourComesFromItsWholeTextSoEqualTokensMatch)
{
    // Two tokens "abcdef" and one "xyz": every character of a token shares
    // the colour its whole text picks from the list.
    const std::string text = "abcdef abcdef xyz\n";
    std::vector<uint32_t> words(text.size(), kToken);
    words[6] = words[13] = words[17] = 0;
    BackgroundHost host(text, words);
    const QString colours = QStringLiteral("#100000,#200000,#300000,#400000,#500000,#600000,#700000");
    host.token->setBackground(colours);
    host.token->setForeground(colours);
    const QColor expected = host.token->background(LinePainter::tokenHash("abcdef"));
    ASSERT_NE(host.token->background(LinePainter::tokenHash("a")), expected) << "a per-character hash would differ";

    FillRecordingSurface surface = paintRow(host, 0);
    for (int column : {0, 1, 2, 3, 4, 5, 7, 8, 12})
        EXPECT_EQ(surface.at(middleOf(host, column)), expected) << "column " << column;
    EXPECT_EQ(surface.at(middleOf(host, 15)), host.token->background(LinePainter::tokenHash("xyz")));
}

TEST(LineBackground, TheCaretLineOfATerminalLeavesTheHostsColoursShowing)
{
    // A status line: the host gave "cd" a green background (RGB, background
    // field of the high word) and "ef" inverse video with a red foreground;
    // the caret stands on that line.
    class CaretOnFirstLine : public BackgroundHost {
    public:
        using BackgroundHost::BackgroundHost;
        int64_t caretDisplayLine() const override { return 0; }
    };
    CaretOnFirstLine host("ab cd ef\n", std::vector<uint32_t>(9, 0));
    host.content = 2;
    host.viewStyle.highlightCaretLine = true;
    const QColor highlight("#f0f0c0");
    host.scheme.add("line.highlight")->setBackground(highlight.name());
    const uint64_t green = uint64_t((0x00c000u << 7) | 0x80000000u) << 32;
    const uint32_t red = 0xff0000u; // foreground: bits 14-31 of the low word, then 0-5 of the high word
    const uint64_t inverseRed = (uint64_t((red >> 18) | 0x40u) << 32) | ((red & 0x3FFFFu) << 14) | 0x80u;
    host.doc.setAttributeRange(3, 2, green);
    host.doc.setAttributeRange(6, 2, inverseRed);
    const FillRecordingSurface surface = paintRow(host, 0);
    EXPECT_EQ(surface.at(middleOf(host, 0)), highlight);
    EXPECT_EQ(surface.at(middleOf(host, 3)), QColor("#00c000"));
    EXPECT_EQ(surface.at(middleOf(host, 7)), QColor("#ff0000"));
}

} // namespace test_LineBackgroundTest
