#include "text/document/Document.h"
#include "text/document/UndoGroupGuard.h"

#include "testing/TestSupport.h"
#include "text/storage/LineEndScanner.h"
#include "text/storage/UndoHistory.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace test_ReorderTests {

namespace {

std::string joined(const std::vector<std::string>& lines, bool finalLineEnd)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalLineEnd)
            text += "\n";
    }
    return text;
}

} // namespace

TEST(DocumentReorder, PermutationsGiveTheLinesInTheirNewOrder)
{
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        const int n = 2 + static_cast<int>(random() % 40);
        const bool finalLineEnd = round % 2 == 0;
        const int before = round % 3;
        std::vector<std::string> lines;
        for (int i = 0; i < before + n; ++i)
            lines.push_back("line" + std::to_string(i));
        std::vector<int32_t> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        if (round % 5 == 0)
            std::reverse(order.begin(), order.end());
        else if (round % 5 != 1)
            std::shuffle(order.begin(), order.end(), random);
        auto document = std::make_shared<Document>();
        document->insertString(0, joined(lines, finalLineEnd));
        // With a final line end the block stops before the empty last line.
        {
            UndoGroupGuard group(document.get(), "Sort Lines", UndoGroupGuard::MayMerge);
            document->reorderLines(before, &order);
        }
        std::vector<std::string> expected(lines.begin(), lines.begin() + before);
        for (int32_t v : order)
            expected.push_back(lines[static_cast<size_t>(before + v)]);
        EXPECT_EQ(document->textRange(0, -1), joined(expected, finalLineEnd)) << "round " << round;
    }
}

// The empty last line after a final lone CR, moved within its block: the line
// end it borrows for the time must not join that CR into one line end.
TEST(DocumentReorder, AnEmptyLastLineAfterALoneCrKeepsEveryLineEnd)
{
    struct Case {
        const char* text;
        std::vector<int32_t> order;
        const char* expected;
    };
    const Case cases[] = {
        {"b\ra\r", {1, 0, 2}, "a\rb\r"},
        {"b\na\r", {1, 0, 2}, "a\rb\n"},
        {"c\rb\ra\r", {2, 1, 0, 3}, "a\rb\rc\r"},
        {"b\ra", {1, 0}, "a\rb"},
    };
    for (const Case& c : cases) {
        auto document = std::make_shared<Document>();
        document->insertString(0, c.text);
        const int64_t lines = document->lineCount();
        {
            UndoGroupGuard group(document.get(), "Sort Lines", UndoGroupGuard::MayMerge);
            document->reorderLines(0, &c.order);
        }
        EXPECT_EQ(document->textRange(0, -1), c.expected) << c.text;
        EXPECT_EQ(document->lineCount(), lines) << c.text;
        ASSERT_TRUE(document->performUndoStep(false, nullptr, false));
        EXPECT_EQ(document->textRange(0, -1), c.text) << c.text;
    }
}

TEST(DocumentReorder, IdentityChangesNothingAndLinesInOrderKeepTheirMarkers)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "a\nb\nc\nd\ne");
    std::vector<int32_t> identity = {0, 1, 2, 3, 4};
    document->deleteUndoHistory();
    document->reorderLines(0, &identity);
    EXPECT_FALSE(document->canUndo());
    EXPECT_EQ(document->textRange(0, -1), "a\nb\nc\nd\ne");
    const int32_t onB = document->addMarker(1, 2);
    const int32_t onD = document->addMarker(3, 2);
    // Move e to the front: b and d keep their relative order and their lines' markers.
    std::vector<int32_t> order = {4, 0, 1, 2, 3};
    {
        UndoGroupGuard group(document.get(), "Move", UndoGroupGuard::MayMerge);
        document->reorderLines(0, &order);
    }
    EXPECT_EQ(document->textRange(0, -1), "e\na\nb\nc\nd");
    EXPECT_EQ(document->lineFromMarkerHandle(onB), 2);
    EXPECT_EQ(document->lineFromMarkerHandle(onD), 4);
    // The whole reordering is one undo action.
    ASSERT_EQ(document->undoHistory()->entryCount(), 1);
    EXPECT_EQ(UndoHistory::nameOf(document->undoHistory()->entry(0).nameId()), QByteArray("Move"));
}

TEST(DocumentReorder, ReversesAHundredThousandLines)
{
    const int n = 100000;
    std::string text;
    for (int i = 0; i < n; ++i)
        text += std::to_string(i) + (i + 1 < n ? "\n" : "");
    auto document = std::make_shared<Document>();
    document->insertString(0, text);
    std::vector<int32_t> order(n);
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = n - 1 - i;
    document->reorderLines(0, &order);
    EXPECT_EQ(document->lineText(0), QByteArray("99999"));
    EXPECT_EQ(document->lineText(n - 1), QByteArray("0"));
    EXPECT_EQ(document->lineCount(), n);
    EXPECT_NE(document->charAt(document->length() - 1), '\n');
}

// A huge text keeps its lines in its file: a run of megabytes is written into
// memory that the storage takes over. Undo and redo give either text back, and
// the moved lines take edits like any others.
TEST(DocumentReorder, MovesMegabytesOfAFileBackedText)
{
    const int n = 200000;
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back("line number " + std::to_string(i));
    const std::string original = joined(lines, true);
    std::vector<int32_t> reversed(n);
    std::vector<int32_t> rotated(n);
    for (int i = 0; i < n; ++i) {
        reversed[static_cast<size_t>(i)] = n - 1 - i;
        rotated[static_cast<size_t>(i)] = (i + n / 3) % n;
    }
    for (const std::vector<int32_t>* order : {&reversed, &rotated}) {
        SCOPED_TRACE(order == &reversed ? "reversed" : "rotated");
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.txt");
        const QByteArray bytes = QByteArray::fromStdString(original);
        ASSERT_TRUE(TestSupport::writeFile(path, bytes));
        auto document = std::make_shared<Document>();
        document->setStorageKind(true);
        document->attachFile(path);
        LineEndScanner scanner(true);
        for (int offset = 0; offset < bytes.size(); offset += 1 << 20) {
            const QByteArray piece = bytes.mid(offset, 1 << 20);
            ASSERT_TRUE(document->appendLoadedChunk(offset, true, true, piece,
                                                    scanner.scan(0, piece.constData(), piece.size())));
        }
        document->deleteUndoHistory();
        {
            UndoGroupGuard group(document.get(), "Reverse Lines", UndoGroupGuard::MayMerge);
            document->reorderLines(0, order);
        }
        std::vector<std::string> expected;
        for (int32_t v : *order)
            expected.push_back(lines[static_cast<size_t>(v)]);
        const std::string reordered = joined(expected, true);
        ASSERT_EQ(document->textRange(0, -1), reordered);
        EXPECT_EQ(document->lineCount(), n + 1);
        ASSERT_TRUE(document->performUndoStep(false, nullptr, false));
        EXPECT_EQ(document->textRange(0, -1), original);
        ASSERT_TRUE(document->performUndoStep(true, nullptr, false));
        EXPECT_EQ(document->textRange(0, -1), reordered);
        const int64_t middle = document->positionFromLine(n / 2);
        document->insertString(middle, "typed\n");
        document->deleteChars(document->positionFromLine(n / 4), 5);
        std::string edited = reordered;
        edited.insert(static_cast<size_t>(middle), "typed\n");
        edited.erase(static_cast<size_t>(document->positionFromLine(n / 4)), 5);
        EXPECT_EQ(document->textRange(0, -1), edited);
        EXPECT_EQ(document->lineCount(), n + 2);
    }
}

// Thousands of moved lines go as whole runs: deleted first and written back
// from the undo history's copy, their line ends handed to the storage where
// every line ends with a line feed; a few go line by line. The text and its
// line index must then match a text typed fresh, also where a line ending in
// a lone CR comes to stand before an empty line and the two line ends join
// (among the moved lines, or between kept lines once the moved lines between
// them are gone: evens first keeps the odd lines), and with the history off.
TEST(DocumentReorder, HeavyReorderingsKeepTheLineIndexAndUndoGivesTheTextBack)
{
    const auto lineStarts = [](Document& document) {
        std::vector<int64_t> starts;
        for (int64_t line = 0; line <= document.lineCount(); ++line)
            starts.push_back(document.positionFromLine(line));
        return starts;
    };
    const auto freshStarts = [&](const std::string& text) {
        Document fresh;
        fresh.insertString(0, text);
        return lineStarts(fresh);
    };
    struct Case {
        const char* name;
        std::vector<std::string> endings;
        bool undo;
    };
    const std::vector<Case> cases = {
        {"line feeds", {"\n"}, true},
        {"CR LF", {"\r\n"}, true},
        {"mixed, lone CRs before empty lines", {"\n", "\r", "\r\n", "\n", "\r"}, true},
        {"line feeds, no history", {"\n"}, false},
        {"mixed, no history", {"\n", "\r", "\r\n"}, false},
    };
    std::mt19937 random(11);
    enum Order { Reversed, Shuffled, EvensFirst };
    for (const Case& c : cases) {
        for (const auto& [n, kind] : std::vector<std::pair<int, Order>>{
                 {9000, Reversed}, {9000, Shuffled}, {9000, EvensFirst}, {40, Shuffled}, {40, EvensFirst}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " lines, order " + std::to_string(kind));
            std::vector<std::string> lines;
            for (int i = 0; i < n; ++i) {
                // Some lines are empty, but not after a lone CR: moved there,
                // their line end joins that CR.
                const bool afterLoneCr = !lines.empty() && lines.back().back() == '\r';
                const bool empty = kind == EvensFirst ? i % 4 == 3 : i % 7 == 3;
                const std::string body = empty && !afterLoneCr ? std::string() : "line " + std::to_string(i);
                const size_t ending = kind == EvensFirst ? (i % 4 == 1 ? 1 : 0) : static_cast<size_t>(i);
                lines.push_back(body + c.endings[ending % c.endings.size()]);
            }
            std::string original = "first\n";
            for (const std::string& line : lines)
                original += line;
            std::vector<int32_t> order(static_cast<size_t>(n));
            std::iota(order.begin(), order.end(), 0);
            if (kind == Reversed)
                std::reverse(order.begin(), order.end());
            else if (kind == Shuffled)
                std::shuffle(order.begin(), order.end(), random);
            else
                std::stable_partition(order.begin(), order.end(), [](int32_t v) { return v % 2 == 0; });
            std::string expected = "first\n";
            for (int32_t v : order)
                expected += lines[static_cast<size_t>(v)];
            expected += "last";
            original += "last";
            auto document = std::make_shared<Document>();
            document->insertString(0, original);
            document->deleteUndoHistory();
            document->setUndoCollection(c.undo);
            const std::vector<int64_t> before = lineStarts(*document);
            ASSERT_EQ(before, freshStarts(original));
            ASSERT_EQ(document->lineCount(), n + 2);
            {
                UndoGroupGuard group(document.get(), "Reorder", UndoGroupGuard::MayMerge);
                document->reorderLines(1, &order);
            }
            ASSERT_EQ(document->textRange(0, -1), expected);
            EXPECT_EQ(lineStarts(*document), freshStarts(expected));
            if (!c.undo)
                continue;
            ASSERT_TRUE(document->performUndoStep(false, nullptr, false));
            ASSERT_EQ(document->textRange(0, -1), original);
            EXPECT_EQ(lineStarts(*document), before);
            ASSERT_TRUE(document->performUndoStep(true, nullptr, false));
            ASSERT_EQ(document->textRange(0, -1), expected);
            EXPECT_EQ(lineStarts(*document), freshStarts(expected));
        }
    }
}

// Past a million lines the line index packs its lines and gives no starts in
// one pass: the moved lines' starts come from the undo history's copy of them,
// and the storage finds their line ends in the text.
TEST(DocumentReorder, ReversesLinesThatTheLineIndexKeepsPacked)
{
    const int n = 1100000;
    std::string original;
    for (int i = 0; i < n; ++i)
        original += std::to_string(i) + (i % 1000 == 7 ? "\r\n" : "\n");
    std::string expected;
    for (int i = n - 1; i >= 0; --i)
        expected += std::to_string(i) + (i % 1000 == 7 ? "\r\n" : "\n");
    auto document = std::make_shared<Document>();
    document->insertString(0, original);
    document->deleteUndoHistory();
    std::vector<int32_t> order(n);
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = n - 1 - i;
    {
        UndoGroupGuard group(document.get(), "Reverse Lines", UndoGroupGuard::MayMerge);
        document->reorderLines(0, &order);
    }
    ASSERT_EQ(document->textRange(0, -1), expected);
    EXPECT_EQ(document->lineCount(), n + 1);
    EXPECT_EQ(document->positionFromLine(n - 8 + 1) - document->positionFromLine(n - 8), 3) << "\"7\\r\\n\"";
    ASSERT_TRUE(document->performUndoStep(false, nullptr, false));
    EXPECT_EQ(document->textRange(0, -1), original);
}

TEST(DocumentReorder, RefusesWhatIsNoPermutationOfTheBlock)
{
    auto document = std::make_shared<Document>();
    document->insertString(0, "a\nb\nc");
    std::vector<int32_t> duplicate = {0, 0, 1};
    std::vector<int32_t> outside = {0, 1, 5};
    std::vector<int32_t> tooLong = {0, 1, 2, 3};
    document->reorderLines(0, &duplicate);
    document->reorderLines(0, &outside);
    document->reorderLines(0, &tooLong);
    document->reorderLines(0, nullptr);
    EXPECT_EQ(document->textRange(0, -1), "a\nb\nc");
}

} // namespace test_ReorderTests
