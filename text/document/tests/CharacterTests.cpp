/*
 * Checks how a document steps over, classifies, deletes, counts and case-changes characters that
 * take several bytes or code points. Positions and lengths are in bytes, so the expected numbers
 * follow from the encoded text: e with a combining acute is 1 + 2 = 3 bytes. Only countCharacters
 * answers in characters.
 */
#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"
#include "text/regex/CodecDescriptor.h"

#include <QTextCodec>

#include <gtest/gtest.h>

namespace test_CharacterTests {

namespace {

std::shared_ptr<Document> documentWith(const std::string& text)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, text);
    return document;
}

const std::string eAcute = "e\xCC\x81"; // e + U+0301

} // namespace

TEST(DocumentCharacters, CombiningMarksAndCrLfStayWithTheirCharacter)
{
    auto d = documentWith(eAcute + "x");
    CodecAdapter& adapter = *d->codecAdapter();
    // The e is at 0, its mark at 1 and 2, the x at 3. Position 1 therefore lies inside a
    // character, and moving out of it gives 0 or 3.
    EXPECT_EQ(adapter.characterLength(0, true), 3);
    EXPECT_EQ(d->movePosition(0, 1), 3);
    EXPECT_EQ(d->movePositionOutsideChar(1, -1, true), 0);
    EXPECT_EQ(d->movePositionOutsideChar(1, 1, true), 3);
    // A move by 0 stays put even inside a character, and moves beyond the text stop at its ends:
    // five steps from 3 give 4.
    EXPECT_EQ(d->movePosition(2, 0), 2);
    EXPECT_EQ(d->movePosition(d->length() - 1, 5), d->length());
    EXPECT_EQ(d->movePosition(2, -10), 0);

    auto emoji = documentWith("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up + skin tone
    // Two code points of 4 bytes each count as one character.
    EXPECT_EQ(emoji->characterLength(0, true), 8);

    auto lines = documentWith("a\r\n\xCC\x81" "b");
    // CR is at 1 and LF at 2, so 2 lies between them. With true as the last argument the position
    // moves out to 3 or 1; with false it may stay.
    EXPECT_EQ(lines->characterLength(1, true), 2);
    EXPECT_EQ(lines->movePositionOutsideChar(2, 1, true), 3);
    EXPECT_EQ(lines->movePositionOutsideChar(2, -1, true), 1);
    EXPECT_EQ(lines->movePositionOutsideChar(2, 1, false), 2);
    // A line end never takes a mark along: the mark begins the next line.
    auto lf = documentWith("\n\xCC\x81");
    EXPECT_EQ(lf->characterLength(0, true), 1);
    EXPECT_EQ(lf->characterLength(1, true), 2);
}

TEST(DocumentCharacters, ClassesOfPositions)
{
    auto d = documentWith("a_ (\r\n\t\xC3\xA9.");
    struct Case {
        int64_t position;
        int cls;
    };
    // Positions 7 and 8 are the two bytes of one accented letter and share the class of the plain
    // letter at 0. Position 10 is the end of the text and still has an answer.
    const Case cases[] = {{0, 12}, {1, 12}, {2, 9}, {3, 8}, {4, 0}, {5, 0}, {6, 9}, {7, 12}, {8, 12}, {9, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(d->characterClassAt(c.position), c.cls) << "position " << c.position;
    EXPECT_TRUE(d->isWordCharAt(8));
    EXPECT_TRUE(d->isLatin1At(7));
}

TEST(DocumentCharacters, DeleteAndCount)
{
    struct Case {
        const char* name;
        std::string text;
        int64_t position;
        bool forward;
        int64_t deleted;
    };
    const Case cases[] = {
        {"mark goes alone backwards", eAcute, 3, false, 2},
        {"base takes its mark forwards", eAcute, 0, true, 3},
        {"CR LF backwards", "a\r\n", 3, false, 2},
        {"lone LF backwards", "a\n", 2, false, 1},
        {"at the start", "a", 0, false, 0},
    };
    for (const Case& c : cases) {
        auto d = documentWith(c.text);
        // The result is the number of bytes removed, which the next check compares with the new
        // length: going backwards takes the 2 bytes of the mark and leaves the e.
        EXPECT_EQ(d->deleteCharacter(c.position, c.forward), c.deleted) << c.name;
        EXPECT_EQ(d->length(), static_cast<int64_t>(c.text.size()) - c.deleted) << c.name;
    }
    // CR LF counts once, so these 4 bytes hold 3 characters.
    EXPECT_EQ(documentWith("a\r\nb")->countCharacters(0, 4), 3);
    EXPECT_EQ(documentWith(eAcute + eAcute)->countCharacters(0, 6), 2);
    Document empty;
    // Where there is no character, the document answers 0xFFFF and its adapter 0, so a caller must
    // know which of them it asked.
    EXPECT_EQ(empty.codePointAt(0), 0xFFFFu);
    EXPECT_EQ(empty.codecAdapter()->codePointAt(0), 0u);
    EXPECT_EQ(documentWith("\xE2\x82\xAC")->codePointAt(0), 0x20ACu);
}

TEST(DocumentCharacters, CaseChangesAndCodecs)
{
    auto d = documentWith("aBc");
    // Mode 3 swaps the case of each letter; on the next line, bytes that are not valid UTF-8 come
    // back unchanged.
    EXPECT_EQ(d->codecAdapter()->changeCase("aBc", 3), "AbC");
    EXPECT_EQ(d->codecAdapter()->changeCase("\xFF\xFE", 1), "\xFF\xFE");
    auto dotless = documentWith("x\xC4\xB1y"); // dotless i, upper case I is one byte
    // The result is the change in length: 4 bytes become 3, hence -1.
    EXPECT_EQ(dotless->changeCaseOfRange(0, 4, 1), -1);
    EXPECT_EQ(dotless->textRange(0, -1), "XIY");
    // Refused replacements neither move the walk nor count as changes.
    auto refused = documentWith("\xC4\xB1\xC4\xB1" "a");
    refused->setReadOnly(true);
    EXPECT_EQ(refused->changeCaseOfRange(0, 5, 1), 0);
    EXPECT_EQ(refused->textRange(0, -1), "\xC4\xB1\xC4\xB1" "a");
    auto title = documentWith("hello world");
    title->changeCaseOfRange(0, 11, 2);
    EXPECT_EQ(title->textRange(0, -1), "Hello World");
    auto inside = documentWith("hello");
    // The first letter of the range is raised even in the middle of a word; the text before the
    // range does not count.
    inside->changeCaseOfRange(2, 5, 2);
    EXPECT_EQ(inside->textRange(0, -1), "heLlo");

    // False means that nothing changed, as the document is in UTF-8 already; the switch to another
    // codec returns true.
    EXPECT_FALSE(d->setCodecDescriptor(&CodecUtf8));
    EXPECT_TRUE(d->setCodecDescriptor(&CodecIso8859_1));
    EXPECT_EQ(d->decodeBytes("\x41", 1), QString("A"));
    EXPECT_EQ(d->decodeText("\xE9"), QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(d->toUtf8("\xE9"), "\xC3\xA9");
}

TEST(DocumentCharacters, RangesAndPrefixes)
{
    auto d = documentWith(std::string(40, 'q') + "tail");
    EXPECT_TRUE(d->matchesText(3, 3, ""));
    EXPECT_TRUE(d->matchesText(40, 44, "tail"));
    // The range and the text must be equally long: 4 bytes do not match 3, even though the first 3
    // agree.
    EXPECT_FALSE(d->matchesText(40, 44, "tai"));
    const std::string probe = std::string(40, 'q') + "tall";
    // After the 40 equal letters, tall and tail share two more, which makes 42; the next call ends
    // the range at 20 and so stops there.
    EXPECT_EQ(d->commonPrefixLength(probe.data(), 44, 0, 44), 42);
    EXPECT_EQ(d->commonPrefixLength(probe.data(), 44, 0, 20), 20);
    EXPECT_EQ(d->commonPrefixLength("x", 1, 0, 44), 0);
}

} // namespace test_CharacterTests
