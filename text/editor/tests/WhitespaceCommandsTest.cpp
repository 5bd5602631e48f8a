// Whitespace commands against their peers: tabify and untabify of leading
// blanks against unexpand --first-only and expand -i, line-end conversion
// against unix2dos and dos2unix, trailing trim against sed; then the
// indentation commands and the range conversion.
#include "text/editor/tests/PeerProcess.h"
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace test_WhitespaceCommandsTest {

namespace {

// Lines whose leading, inner and trailing blanks mix spaces and tabs, with
// blank and empty lines among them; some leading blanks hold a no-break or an
// ideographic space, which is text to the peers.
std::string blankyLines(int count, uint32_t seed, const char* lineEnd)
{
    // This generator gives the same number sequence for the same seed, so a failing case can be
    // run again.
    std::mt19937 random(seed);
    const auto blanks = [&random](int most, bool leading) {
        std::string run;
        // The length runs from 0 to most, both included, so a run may be empty.
        const int n = static_cast<int>(random() % static_cast<uint32_t>(most + 1));
        for (int k = 0; k < n; ++k) {
            // Of the leading characters, about one in twenty is one of the two wide spaces.
            // Elsewhere the fixed 2 rules both out, which leaves a tab one time in three and a
            // space otherwise.
            const uint32_t pick = leading ? random() % 40 : 2;
            run += pick == 0 ? "\xC2\xA0" : pick == 1 ? "\xE3\x80\x80" : random() % 3 == 0 ? "\t" : " ";
        }
        return run;
    };
    std::string text;
    for (int i = 0; i < count; ++i) {
        // One line in eight is empty, one holds at most blanks, and the other six carry text.
        switch (random() % 8) {
        case 0:
            break;
        case 1:
            text += blanks(6, false);
            break;
        default:
            text += blanks(14, true) + "word" + blanks(3, false) + "x=1;" + blanks(4, false);
            break;
        }
        // The last line gets its end too, so the text never stops in the middle of a line.
        text += lineEnd;
    }
    return text;
}

struct WhitespaceFixture : ::testing::Test {
    void load(const std::string& text)
    {
        editor.loadText(text);
        editor.events.clear();
    }
    void selectAll() { editor.setSelection(SelectionPosition(0), SelectionPosition(doc().length()), 1); }
    // Runs an outside program on the input and returns what it printed. The tests that use it need
    // that program installed. A failed run is recorded without stopping the test, since gtest's
    // fatal checks cannot be used in a function that returns a value; the caller then compares
    // with whatever output there was.
    std::string peer(const char* program, const QStringList& arguments, const std::string& input)
    {
        QByteArray output;
        QString error;
        if (!PeerProcess::run(QString::fromUtf8(program), arguments, QByteArray::fromStdString(input), &output,
                              &error))
            ADD_FAILURE() << error.toStdString();
        return output.toStdString();
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }
    int32_t undoEntries() { return doc().undoHistory()->entryCount(); }

    TestEditor editor;
};

} // namespace

TEST_F(WhitespaceFixture, TabifyAndUntabifyOfLeadingBlanksEqualUnexpandAndExpand)
{
    struct Case {
        int tabSize;
        bool toTabs;
        uint32_t seed;
    };
    // Sizes 3 and 5 are there because they are no powers of two, so stop arithmetic that only
    // works for 4 and 8 would fail.
    const Case cases[] = {{4, true, 1}, {8, true, 2}, {3, true, 3}, {4, false, 4}, {8, false, 5}, {5, false, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE("tab size " + std::to_string(c.tabSize) + (c.toTabs ? " tabify" : " untabify"));
        const std::string original = blankyLines(300, c.seed, "\n");
        load(original);
        doc().setTabSize(c.tabSize);
        const QString width = QString::number(c.tabSize);
        const std::string expected =
            c.toTabs ? peer("unexpand", {QStringLiteral("--first-only"), QStringLiteral("-t"), width}, original)
                     : peer("expand", {QStringLiteral("-i"), QStringLiteral("-t"), width}, original);
        selectAll();
        // 20195 turns leading blanks into tabs and 20196 turns them into spaces.
        editor.sendMessage(c.toTabs ? 20195 : 20196, QVariant(), QVariant());
        EXPECT_EQ(text(), expected);
        // One undo has to bring back all 300 lines, so the command must form a single step.
        editor.undo();
        EXPECT_EQ(text(), original);
    }
}

TEST_F(WhitespaceFixture, TabifyAnswersWhetherTheTabSettingChanged)
{
    load("        a\n");
    doc().setTabSize(8);
    // The setting is already on, so tabify answers false although eight spaces become a tab.
    // Untabify then switches it from 1 to 0 and answers true.
    doc().setUseTabPosition(1);
    editor.setSelection(SelectionPosition(0), SelectionPosition(0), 0);
    EXPECT_FALSE(editor.sendMessage(20195, QVariant(), QVariant()).toBool());
    EXPECT_EQ(text(), "\ta\n") << "text changes although the setting did not";
    EXPECT_TRUE(editor.sendMessage(20196, QVariant(), QVariant()).toBool());
    EXPECT_EQ(doc().useTabPosition(), 0);
}

TEST_F(WhitespaceFixture, LineEndConversionEqualsUnix2dosAndDos2unix)
{
    // Both line ends are mixed at random and the last line has none, so a conversion must leave
    // correct ends alone and add nothing at the end of the text.
    std::string mixed;
    std::mt19937 random(9);
    for (int i = 0; i < 500; ++i)
        mixed += "line " + std::to_string(i) + (random() % 2 ? "\r\n" : "\n");
    mixed += "no end";
    struct Case {
        int32_t mode;
        const char* peer;
    };
    // Mode 3 gives CR LF ends and mode 2 gives LF ends. The -q keeps the peers from printing
    // messages.
    for (const Case& c : {Case{3, "unix2dos"}, Case{2, "dos2unix"}}) {
        SCOPED_TRACE(c.peer);
        load(mixed);
        const std::string expected = peer(c.peer, {QStringLiteral("-q")}, mixed);
        editor.sendMessage(30060, QVariant(c.mode), QVariant());
        EXPECT_EQ(text(), expected);
        editor.undo();
        EXPECT_EQ(text(), mixed);
    }
}

TEST_F(WhitespaceFixture, TrailingTrimEqualsSed)
{
    const std::string original = blankyLines(400, 21, "\n");
    load(original);
    const std::string expected = peer("sed", {QStringLiteral("s/[ \t]*$//")}, original);
    // The count is compared with the one before the trim, so entries left by the load do not
    // matter.
    const int32_t entries = undoEntries();
    editor.sendMessage(20024, QVariant(qlonglong(0)), QVariant(qlonglong(-1)));
    EXPECT_EQ(text(), expected);
    EXPECT_EQ(undoEntries(), entries + 1);
    editor.undo();
    EXPECT_EQ(text(), original);
}

TEST_F(WhitespaceFixture, TrimTakesTheGivenLinesOrThoseOfTheSelection)
{
    struct Case {
        const char* name;
        bool trailing;
        int64_t first;
        int64_t last;
        const char* expected;
    };
    const char* const text0 = "0 \n 1 \n \t\r\n 3 \n 4 \n 5 \n 6 ";
    const Case cases[] = {
        {"lines 5 back to 2", true, 5, 2, "0 \n 1 \n\r\n 3\n 4\n 5\n 6 "},
        {"leading from line 4 on", false, 4, -1, "0 \n 1 \n \t\r\n 3 \n4 \n5 \n6 "},
        {"caret line only", true, -1, -1, "0 \n 1 \n \t\r\n 3 \n 4\n 5 \n 6 "},
        {"leading up to line 2", false, -1, 2, "0 \n1 \n\r\n 3 \n 4 \n 5 \n 6 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(text0);
        editor.setSelection(SelectionPosition(17), SelectionPosition(17), 0); // on line 4
        editor.sendMessage(c.trailing ? 20024 : 20023, QVariant(qlonglong(c.first)), QVariant(qlonglong(c.last)));
        EXPECT_EQ(text(), c.expected);
    }
}

TEST_F(WhitespaceFixture, IndentationCommandsReworkLeadingBlanks)
{
    struct Case {
        const char* name;
        int32_t message;
        const char* text;
        int useTabs;
        const char* expected;
    };
    // Stops are 4 columns apart while a tab is 8 wide. Three blanks grow to column 4; four grow to
    // 8, which is one tab when tabs are on. A tab shrinks from 8 columns to 4, written as spaces.
    const Case cases[] = {
        {"increase to the next stop", 20014, "   a", 0, "    a"},
        {"increase with tabs", 20014, "    a", 1, "\ta"},
        {"increase skips a blank line", 20014, "   ", 0, "   "},
        {"decrease a tab to four spaces", 20015, "\ta", 0, "    a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        doc().setTabSize(8);
        doc().setIndentSize(4);
        doc().setUseTabPosition(c.useTabs);
        editor.sendMessage(c.message, QVariant(qlonglong(0)), QVariant());
        EXPECT_EQ(text(), c.expected);
    }
}

TEST_F(WhitespaceFixture, RangeConversionKeepsTheRangeStart)
{
    load("ab      cd\tef");
    doc().setTabSize(4);
    editor.setSelection(SelectionPosition(3), SelectionPosition(13), 1);
    editor.sendMessage(20197, QVariant(), QVariant());
    // Columns count from the line start, not from the range start. The five blanks from column 3
    // to 8 become one tab to 4 and one to 8; counted from the range they would make a tab and a
    // space. The blank at position 2 lies outside the range and stays.
    EXPECT_EQ(text(), "ab \t\tcd\tef");
    EXPECT_EQ(editor.selection().anchorPositionAt(0), 3);
}

} // namespace test_WhitespaceCommandsTest
