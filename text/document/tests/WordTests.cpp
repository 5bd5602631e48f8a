/*
 * Checks how a document finds its way through text: word, sentence and paragraph stops, columns
 * and indentation, tab and line end conversion, and runs of blanks. Most tests load a short string
 * and compare offsets that can be counted by hand; offsets are bytes, so a character outside ASCII
 * takes several. One test instead keeps its own model of a long line and compares columns with it
 * through a series of edits, which have to be made in the document and in the model alike.
 */
#include "text/document/Document.h"

#include <gtest/gtest.h>

namespace test_WordTests {

namespace {

std::shared_ptr<Document> documentWith(const std::string& text)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, text);
    return document;
}

// Collects the stops reached by applying the step again and again; the starting offset is not
// among them. A step that fails to advance ends the walk, and the limit of 20 stops bounds it. The
// last stop may equal the end, since the end is tested only before a step.
std::vector<int64_t> walk(const std::function<int64_t(int64_t)>& step, int64_t from, int64_t end)
{
    std::vector<int64_t> stops;
    for (int64_t p = from; p < end && stops.size() < 20;) {
        const int64_t next = step(p);
        if (next <= p)
            break;
        stops.push_back(next);
        p = next;
    }
    return stops;
}

} // namespace

TEST(DocumentWords, BoundariesWithAndWithoutSeparators)
{
    auto d = documentWith("foo.bar");
    auto boundaries = [&] { return walk([&](int64_t p) { return d->nextWordBoundary(p, 1, false); }, 0, 7); };
    // The stops lie before the dot, after it and at the end of the text. With the dot set as a
    // separator, the stop after it disappears.
    EXPECT_EQ(boundaries(), (std::vector<int64_t>{3, 4, 7}));
    d->setWordSeparators(".");
    EXPECT_EQ(boundaries(), (std::vector<int64_t>{3, 7}));
    // Two different brackets side by side have a boundary between them, while a run of the same
    // punctuation does not.
    EXPECT_TRUE(documentWith("a)(b")->isWordBoundary(2));
    EXPECT_FALSE(documentWith("a--b")->isWordBoundary(2));
    EXPECT_TRUE(documentWith("a\xCE\xB1")->isWordBoundary(1));     // Latin, then Greek
    EXPECT_FALSE(documentWith("a\xC3\xA9")->isWordBoundary(1));     // both below U+0100
}

TEST(DocumentWords, WordPartsAndWordStarts)
{
    auto parse = documentWith("parseHTMLText");
    // The parts are "parse", "HTML" and "Text": a run of capitals ends before the capital that
    // starts the next part. In the next sample each underscore is a part of its own.
    EXPECT_EQ(walk([&](int64_t p) { return parse->nextWordPartPosition(p, 1); }, 0, 13),
              (std::vector<int64_t>{5, 9, 13}));
    auto read = documentWith("read_file_2");
    EXPECT_EQ(walk([&](int64_t p) { return read->nextWordPartPosition(p, 1); }, 0, 11),
              (std::vector<int64_t>{4, 5, 9, 10, 11}));
    auto lines = documentWith("foo\n  bar");
    // From inside "foo" the stops are the line end at 3, the start of the next line at 4, "bar" at
    // 6 after the indentation, and the end of the text.
    EXPECT_EQ(walk([&](int64_t p) { return lines->nextWordStart(p, 1); }, 1, 9), (std::vector<int64_t>{3, 4, 6, 9}));
    EXPECT_TRUE(lines->isWordStartAt(0, true));
    EXPECT_TRUE(lines->isWordEndAt(9, true));
}

TEST(DocumentWords, SentencesParagraphsAndIndentation)
{
    auto text = documentWith("One. Two!\n\nThree");
    EXPECT_EQ(text->nextSentenceStart(0, 1), 5);
    EXPECT_EQ(text->nextSentenceStart(5, 1), 11);
    // The first stop is the empty line at offset 10, and only the next is "Three" at 11.
    EXPECT_EQ(text->nextParagraphPosition(0, 1), 10);
    EXPECT_EQ(text->nextParagraphPosition(10, 1), 11);
    EXPECT_TRUE(text->isParagraphBoundary(0, 1));
    EXPECT_FALSE(documentWith("a\nb")->isParagraphBoundary(0, 1));
    auto code = documentWith("a\n  b\n  c\n\nd");
    EXPECT_EQ(code->nextIndentationChange(0, 1), code->positionFromLine(1));
    EXPECT_EQ(code->nextIndentationChange(code->positionFromLine(1), 1), code->positionFromLine(4));
    EXPECT_TRUE(code->isTokenBoundary(3));
    EXPECT_EQ(code->nextBigWordStart(0, 1), 4);
}

TEST(DocumentIndentation, ColumnsStopsAndWhitespace)
{
    auto d = documentWith(" \t x\nab\tc\r\n\tz\n        q");
    // With tab stops every 4 columns, the space reaches column 1, the tab 4 and the second space
    // 5.
    EXPECT_EQ(d->lineIndentation(0), 5);
    EXPECT_EQ(d->columnOfPosition(d->positionFromLine(1) + 3), 4);
    // This offset lies between CR and LF and gets the column of the line's end.
    EXPECT_EQ(d->columnOfPosition(d->lineEnd(1) + 1), 5);
    // Column 2 falls inside the tab that covers columns 0 to 4 and gives the tab's start; column 4
    // gives the offset after it.
    EXPECT_EQ(d->positionOfColumn(2, 2), d->positionFromLine(2));
    EXPECT_EQ(d->positionOfColumn(2, 4), d->positionFromLine(2) + 1);
    d->setIndentSize(0);
    d->setTabSize(8);
    // An indent size of 0 means that the tab size is used.
    EXPECT_EQ(d->indentSize(), 8);
    d->setIndentSize(2);
    d->setTabSize(4);
    EXPECT_EQ(d->indentSize(), 2);
    d->setTabSize(8);
    EXPECT_EQ(d->indentationText(d->length(), 2, 2), "\t");
    EXPECT_EQ(d->indentationText(d->positionFromLine(3), 2, 9), "\t   ");
    d->setTabSize(4);
    d->setIndentSize(4);
    const int64_t q = d->positionFromLine(3);
    const Document::TabStopText stop = documentWith("abcdef")->nextTabStopText(6, 0);
    // Column 6 is two columns short of the stop at 8, and no spaces stand before it to be
    // replaced.
    EXPECT_EQ(stop.width, 2);
    EXPECT_EQ(stop.spaceCount, 0);
    // Six spaces before column 6 are replaced together with the step to column 8.
    EXPECT_EQ(d->nextTabStopText(q + 6, 0).width, 8);
    // Goes back to the previous multiple of the indent size 4: from column 8 to 4, and from 2 to
    // 0.
    EXPECT_EQ(d->backspaceToIndentStop(3, q + 8), q + 4);
    EXPECT_EQ(d->backspaceToIndentStop(3, q + 2), q);
}


// A line of characters that each take one column (a letter, a letter with its
// mark, a CJK character, an emoji with a skin tone) and tabs, with the column
// at every character's start, counted here one character at a time.
struct ColumnLine {
    std::vector<std::string> characters;
    std::string text() const
    {
        std::string all;
        for (const std::string& c : characters)
            all += c;
        return all;
    }
    // Pairs of byte offset and column for each character's start, with one more pair for the end
    // of the line. A tab moves to the next multiple of the tab size, so with size 4 it goes from
    // column 5 to 8, and from 4 to 8 as well.
    std::vector<std::pair<int64_t, int64_t>> stops(int64_t tabSize) const
    {
        std::vector<std::pair<int64_t, int64_t>> found;
        int64_t position = 0;
        int64_t column = 0;
        for (const std::string& c : characters) {
            found.emplace_back(position, column);
            column = c == "\t" ? (column / tabSize + 1) * tabSize : column + 1;
            position += int64_t(c.size());
        }
        found.emplace_back(position, column);
        return found;
    }
};

TEST(DocumentIndentation, ColumnsAlongALongLineCountOnFromTheLastAnswerAndStayExactAcrossEdits)
{
    const std::vector<std::string> kinds = {"a", "b", "\t", "e\xCC\x81", "\xE4\xB8\xAD", " ",
                                            "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "x", "\x01", "e"};
    ColumnLine line;
    for (int i = 0; i < 3000; ++i) {
        // As 7 and 10 share no factor, every ten rounds use each kind once, in a mixed order. The
        // 231 runs of 37 letters added below bring the line to 11547 characters.
        line.characters.push_back(kinds[size_t(i * 7 % 10)]);
        if (i % 13 == 0)
            line.characters.insert(line.characters.end(), 37, "w");
    }
    auto d = documentWith(line.text() + "\nnext line");
    // The expected stops are computed anew from the model, so the model must already have received
    // the document's edits. A failed ASSERT leaves only this lambda, and the test goes on to its
    // next stage.
    const auto check = [&](const char* stage) {
        const auto stops = line.stops(d->tabSize());
        // Forward along the line, each count going on from the one before,
        // then back to the start and to a stop in the middle.
        for (size_t k = 0; k < stops.size(); k += 7)
            ASSERT_EQ(d->columnOfPosition(stops[k].first), stops[k].second) << stage << " at " << stops[k].first;
        // Steps of 7 can miss the last stop, so the line's end is checked separately.
        EXPECT_EQ(d->columnOfPosition(stops.back().first), stops.back().second) << stage;
        EXPECT_EQ(d->columnOfPosition(stops[5].first), stops[5].second) << stage;
        EXPECT_EQ(d->columnOfPosition(stops[stops.size() / 2].first), stops[stops.size() / 2].second) << stage;
    };
    check("as loaded");
    // An edit before the last answer, and a mark joining the letter there.
    const auto at = [&](size_t k) { return line.stops(d->tabSize())[k].first; };
    d->columnOfPosition(at(2000));
    d->insertString(at(100), "\xC3\xA9\t");
    line.characters.insert(line.characters.begin() + 100, {"\xC3\xA9", "\t"});
    check("after an edit near the start");
    size_t letter = 2002;
    while (line.characters[letter] != "e")
        ++letter;
    // Puts the last answer exactly where the combining mark goes in. The mark adds two bytes but
    // no column, so the model appends it to the letter instead of adding a character.
    d->columnOfPosition(at(letter + 1));
    d->insertString(at(letter + 1), "\xCC\x81");
    line.characters[letter] += "\xCC\x81";
    check("after a mark joined the character before the last answer");
    // A count near the start keeps the farthest count for the next one at the end.
    const int64_t end = d->lineEnd(0);
    d->columnOfPosition(end);
    const int64_t reached = d->columnCountedTo(end);
    // The remembered count may stop a little short of the requested offset, by fewer than 8 bytes.
    EXPECT_GT(reached, end - 8);
    d->columnOfPosition(at(3));
    d->columnOfPosition(at(1));
    EXPECT_EQ(d->columnCountedTo(end), reached);
    d->setTabSize(8);
    EXPECT_EQ(d->columnCountedTo(end), 0) << "counted with another tab size";
    check("with another tab size");
}

TEST(DocumentIndentation, TabifyAndLineEnds)
{
    auto d = documentWith("x   y  z");
    // "y" stands on column 4, so the three blanks before it become a tab. The two blanks before
    // "z" end at column 7, short of a stop, and stay.
    d->tabifyRange(true, 0, d->length());
    EXPECT_EQ(d->textRange(0, -1), "x\ty  z");
    auto mixed = documentWith("a\rb\nc\r\nd");
    // As the results show, 3 gives CR LF, 2 gives LF and 1 gives CR. The first call starts from
    // all three kinds mixed, each later one from the result before it.
    mixed->convertLineEndings(3, mixed->lineCount());
    EXPECT_EQ(mixed->textRange(0, -1), "a\r\nb\r\nc\r\nd");
    mixed->convertLineEndings(2, mixed->lineCount());
    EXPECT_EQ(mixed->textRange(0, -1), "a\nb\nc\nd");
    mixed->convertLineEndings(1, mixed->lineCount());
    EXPECT_EQ(mixed->textRange(0, -1), "a\rb\rc\rd");
    auto indent = documentWith("\t  x");
    indent->setUseTabPosition(0);
    indent->setLineIndentation(0, 4);
    // The old tab and both spaces are replaced as a whole by four spaces.
    EXPECT_EQ(indent->textRange(0, -1), "    x");
}

TEST(DocumentBlanks, SpacesCommentsAndStyles)
{
    auto d = documentWith("  x\n\t\r\n  ");
    EXPECT_EQ(d->skipSpaces(0, -1, true), 2);
    EXPECT_EQ(d->skipSpaces(2, -1, false), 0);
    // Offset 3 follows "x", so there is nothing to skip backwards and the offset comes back
    // unchanged.
    EXPECT_EQ(d->skipSpaces(3, -1, false), 3);
    EXPECT_FALSE(d->isLineBlank(0));
    EXPECT_TRUE(d->isLineBlank(1));
    EXPECT_TRUE(d->isLineBlank(2));
    // Compares the two answers only with each other: the order of the range's ends must not
    // matter.
    EXPECT_EQ(d->isRangeBlank(3, 6), d->isRangeBlank(6, 3));
    auto wide = documentWith("\xC2\xA0x"); // a two-byte space character
    // The skip moves by whole characters, two bytes here, in both directions.
    EXPECT_EQ(wide->skipSpaces(0, -1, true), 2);
    EXPECT_EQ(wide->skipSpaces(2, -1, false), 0);
    // No styles were set, so the whole text is one run and the extension reaches the document's
    // edges.
    EXPECT_EQ(d->extendOverStyle(3, -1, false), 0);
    EXPECT_EQ(d->extendOverStyle(3, 1, false), d->length());
    EXPECT_FALSE(d->rangeTouchesComment(0, 5));
}

} // namespace test_WordTests
