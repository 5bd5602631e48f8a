// Case change against ICU's own per-code-point mapping (through Python's ICU
// binding), over the characters whose case rules are special: dotless and
// dotted i, sharp s, sigma, combining sequences and emoji clusters.
#include "text/editor/tests/PeerProcess.h"
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

#include <string>

namespace test_CaseChangeTest {

namespace {

const char* const kMappingScript = R"PY(
import sys, icu
mode = sys.argv[1]
text = sys.stdin.buffer.read().decode('utf-8')
step = icu.Char.toupper if mode == 'upper' else icu.Char.tolower
sys.stdout.buffer.write(''.join(chr(step(ord(ch))) for ch in text).encode('utf-8'))
)PY";

// ı ß Σ ΟΔΟΣ, e + combining acute, i + combining dot above, family and flag
// and skin-tone emoji, fullwidth letters, Cyrillic and Armenian.
const char* const kSpecialText =
    "\xC4\xB1stanbul \xC3\x9F Stra\xC3\x9F" "e \xCE\xA3 \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 izmir "
    "cafe\xCC\x81 CAFE\xCC\x81 i\xCC\x87 "
    "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 "
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok \xEF\xBC\xA1\xEF\xBD\x82 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
    "\xD5\x80\xD5\xA1\xD5\xB5 \xC7\x85 \xE1\xBA\x9E end";

struct CaseFixture : ::testing::Test {
    void load(const std::string& text)
    {
        editor.loadText(text);
    }
    std::string expected(const char* mode, const std::string& input)
    {
        QByteArray output;
        QString error;
        if (!PeerProcess::run(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QString::fromUtf8(kMappingScript), QString::fromUtf8(mode)},
                              QByteArray::fromStdString(input), &output, &error))
            ADD_FAILURE() << error.toStdString();
        return output.toStdString();
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }
    std::string selectedText()
    {
        const SelectionRange range = editor.selection().rangeAt(0);
        return doc().textRange(range.startPosition(), range.endPosition());
    }

    TestEditor editor;
};

} // namespace

TEST_F(CaseFixture, UpperAndLowerMatchIcuPerCodePointAndTheSelectionCoversTheResult)
{
    struct Case {
        const char* mode;
        int32_t keyCommand;
    };
    for (const Case& c : {Case{"upper", 2341}, Case{"lower", 2340}}) {
        SCOPED_TRACE(c.mode);
        const std::string original = std::string("keep ") + kSpecialText + " keep";
        load(original);
        const int64_t start = 5;
        const int64_t end = static_cast<int64_t>(original.size()) - 5;
        editor.setSelection(SelectionPosition(start), SelectionPosition(end), 1);
        editor.sendMessage(c.keyCommand, QVariant(), QVariant());
        const std::string mapped = expected(c.mode, kSpecialText);
        EXPECT_EQ(text(), "keep " + mapped + " keep");
        EXPECT_EQ(selectedText(), mapped) << "the selection follows the changed byte length";
        editor.undo();
        EXPECT_EQ(text(), original);
    }
}

// Text of the same length: the selection still covers all of it, so a second
// change right after the first converts the same text (the first word was
// left out when the selection began at a changed letter).
TEST_F(CaseFixture, ASelectionKeepsAllItsTextWhenTheLengthStaysTheSame)
{
    struct Case {
        const char* text;
        int64_t anchor;
        int64_t caret;
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"BETA alpha\nDelta Gamma\n", 0, 23, "beta alpha\ndelta gamma\n", "BETA ALPHA\nDELTA GAMMA\n"},
        {"BETA alpha\nDelta Gamma\n", 23, 0, "beta alpha\ndelta gamma\n", "BETA ALPHA\nDELTA GAMMA\n"},
        {"keep ABC keep", 5, 8, "keep abc keep", "keep ABC keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        load(c.text);
        editor.setSelection(SelectionPosition(c.anchor), SelectionPosition(c.caret), 1);
        const std::string selected = selectedText();
        editor.sendMessage(2340, QVariant(), QVariant());
        EXPECT_EQ(text(), c.lower);
        EXPECT_EQ(selectedText().size(), selected.size());
        editor.sendMessage(2341, QVariant(), QVariant());
        EXPECT_EQ(text(), c.upper);
        EXPECT_EQ(editor.selection().caretPositionAt(0), c.caret);
    }
}

TEST_F(CaseFixture, ShorterTextKeepsTheSelectionOnItInEitherDirection)
{
    // Upper-case ı is one byte shorter; with the caret at the start the
    // selection still ends after the converted text.
    load("x \xC4\xB1\xC4\xB1 y");
    editor.setSelection(SelectionPosition(6), SelectionPosition(2), 1);
    editor.sendMessage(2341, QVariant(), QVariant());
    EXPECT_EQ(text(), "x II y");
    EXPECT_EQ(selectedText(), "II");
    EXPECT_EQ(editor.selection().caretPositionAt(0), 2);
}

TEST_F(CaseFixture, EmptyRangesConvertTheirWordAndStayPut)
{
    struct Case {
        const char* text;
        int64_t caret;
        int64_t virtualSpace;
        int32_t keyCommand;
        const char* expected;
        int64_t caretAfter = -1; // -1: where it was
    };
    // Where the word's byte length changes the caret stays before the same
    // character, never inside one.
    const Case cases[] = {
        {"one two three", 5, 0, 2341, "one TWO three"},
        {"one Two three", 5, 0, 20002, "one tWO three"},
        {"one two", 7, 3, 2341, "one two"},
        {"hello wORLD", 8, 0, 20001, "hello World"},
        {"\xc4\xb1\xc3\xa9 zz", 2, 0, 2341, "I\xc3\x89 zz", 1},
        {"a\xc4\xb0" "b", 3, 0, 2340, "aib", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        load(c.text);
        const SelectionPosition caret(c.caret, c.virtualSpace);
        editor.setSelection(caret, caret, 0);
        editor.sendMessage(c.keyCommand, QVariant(), QVariant());
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(editor.selection().caretPositionAt(0), c.caretAfter < 0 ? c.caret : c.caretAfter);
    }
}

} // namespace test_CaseChangeTest
