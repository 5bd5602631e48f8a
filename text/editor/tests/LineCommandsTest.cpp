// Line commands against their peers: reverse against tac, sort and unique
// against ICU collation keys computed by Python's ICU binding, shuffle against
// the multiset of lines; then markers, runs, join and duplicate.
#include "text/editor/tests/PeerProcess.h"
#include "text/editor/tests/TestEditor.h"

#include "text/document/DocWatcher.h"
#include "text/document/Document.h"
#include "text/editor/Selection.h"
#include "text/storage/UndoHistory.h"

#include <QCollator>
#include <QLocale>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace test_LineCommandsTest {

namespace {

// One message serves all the reorderings; the "type" entry of its map picks sort, unique, reverse
// or shuffle.
constexpr int32_t kSortLines = 30076;

// The expected text of "sort" or "unique" over all lines but the final empty
// one, with the collator configured as the editor configures its own.
const char* const kCollationScript = R"PY(
import sys, icu
mode, case, numeric, punctuation, locale = sys.argv[1:6]
c = icu.Collator.createInstance(icu.Locale(locale))
c.setAttribute(icu.UCollAttribute.NORMALIZATION_MODE, icu.UCollAttributeValue.ON)
c.setStrength(icu.Collator.TERTIARY if case == '1' else icu.Collator.SECONDARY)
c.setAttribute(icu.UCollAttribute.NUMERIC_COLLATION,
               icu.UCollAttributeValue.ON if numeric == '1' else icu.UCollAttributeValue.OFF)
c.setAttribute(icu.UCollAttribute.ALTERNATE_HANDLING,
               icu.UCollAttributeValue.NON_IGNORABLE if punctuation == '1' else icu.UCollAttributeValue.SHIFTED)
lines = sys.stdin.buffer.read().decode('utf-8').split('\n')
body, tail = lines[:-1], lines[-1:]
if mode == 'sort':
    body.sort(key=c.getSortKey)
else:
    seen, kept = set(), []
    for line in body:
        ident = (c.getSortKey(line), line if case == '1' else line.lower())
        if ident not in seen:
            seen.add(ident)
            kept.append(line)
    body = kept
sys.stdout.buffer.write('\n'.join(body + tail).encode('utf-8'))
)PY";

// Lines of words in mixed case with accents, digit runs, punctuation and
// repeats, so that case, numeric and punctuation options all matter.
std::string generatedLines(int count, uint32_t seed)
{
    // The UTF-8 letters are spelled as bytes so that the text doesn't depend on the encoding of
    // the source. The empty word yields empty lines, and leading or trailing spaces when it is
    // joined with others.
    static const std::vector<std::string> words = {
        "apple", "Apple", "APPLE", "\xC3\xA9t\xC3\xA9", "ete", "\xC3\x89t\xC3\xA9", "z\xC3\xBCrich", "Zurich",
        "file2", "file10", "file1", "re-do", "redo", "r.e.d.o", "", "b", "B", "\xC3\xB6l", "ol", "a b", "a  b"};
    // The standard fixes the output of mt19937 for a given seed, so a failing text comes back
    // unchanged on the next run.
    std::mt19937 random(seed);
    std::string text;
    std::vector<std::string> made;
    for (int i = 0; i < count; ++i) {
        std::string line;
        // About one line in five repeats an earlier one word for word, which gives "unique"
        // something to remove. The emptiness test comes first because the modulo below would
        // otherwise divide by zero.
        if (!made.empty() && random() % 5 == 0) {
            line = made[random() % made.size()];
        } else {
            const int n = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < n; ++k)
                line += (k ? " " : "") + words[random() % words.size()];
        }
        made.push_back(line);
        // Every line gets a line feed, so the text always ends in an empty last line. The
        // collation script and selectAllButLastLine both set that line apart.
        text += line + "\n";
    }
    return text;
}

// Sets up an editor under a known collation locale. The default QLocale belongs to the whole
// process, so it is saved before each test and put back afterwards; tests may then change it
// freely without affecting others.
struct LineCommandsFixture : ::testing::Test {
    void SetUp() override
    {
        savedLocale_ = QLocale();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override { QLocale::setDefault(savedLocale_); }

    void load(const std::string& text)
    {
        // The save point and the cleared event list come after the text is loaded, so that loading
        // itself doesn't show up as a modification or as a recorded event.
        editor.loadText(text);
        doc().setSavePoint();
        editor.events.clear();
    }
    // Every line but the final empty one: a range that ends at a line start
    // does not take that line.
    void selectAllButLastLine() { editor.setSelection(SelectionPosition(0), SelectionPosition(doc().length()), 1); }
    // Builds the option map and sends it for the current selection. A case rule of 1 tells case
    // apart and 0 ignores it, matching tertiary and secondary strength in the collation script.
    // The defaults compare case, treat digits as plain characters and let punctuation count.
    void reorder(const char* type, int caseRule = 1, bool numeric = false, bool punctuation = true)
    {
        QVariantMap request;
        request.insert(QStringLiteral("type"), QByteArray(type));
        request.insert(QStringLiteral("case"), caseRule);
        request.insert(QStringLiteral("numeric"), numeric);
        request.insert(QStringLiteral("punctuation"), punctuation);
        editor.sendMessage(kSortLines, request, QVariant());
    }
    Document& doc() { return *editor.document(); }
    std::string text() { return doc().textRange(0, -1); }
    // Looks up the display name of the newest undo entry. At least one entry must exist, since the
    // index is the count minus one.
    std::string lastActionName()
    {
        UndoHistory* history = doc().undoHistory();
        return UndoHistory::nameOf(static_cast<int>(history->entry(history->entryCount() - 1).nameId())).toStdString();
    }

    TestEditor editor;
    QLocale savedLocale_;
};

// Splits at line feeds and sorts the pieces by bytes, so two texts give equal results exactly when
// they hold the same lines equally often. The loop runs one step past the last character to pick
// up the piece after the final line feed: "b\na\n" gives "", "a" and "b".
std::vector<std::string> sortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Counts what a view hears of the edits: each modification, and each edit
// group that starts.
class EditCounter final : public DocWatcher {
public:
    // Registers itself with the document and leaves again in the destructor, so the document has
    // to outlive the counter. Tests create it after loading, which keeps the loading out of the
    // counts.
    explicit EditCounter(Document& document) : document_(document) { document_.addWatcher(this); }
    ~EditCounter() override { document_.removeWatcher(this); }

    bool isActive() const override { return false; }
    void editGroupStarted() override { ++groups; }
    void documentDestroyed(Document*) override {}
    void documentEvent(const QSharedPointer<QEvent>&) override {}
    void rangeEvent(const QSharedPointer<QEvent>&) override {}
    void modified(const ChangeRecord&) override { ++modifications; }
    void changed(const ChangeRecord&) override {}
    void restoreSelectionAfter(const QByteArray&) override {}
    void restoreSelectionBefore(const QByteArray&) override {}
    void restoreSelectionResetX(const QByteArray&) override {}

    int groups = 0;
    int modifications = 0;

private:
    Document& document_;
};

} // namespace

TEST_F(LineCommandsFixture, ReverseEqualsTacAndUndoesInOneStep)
{
    // The generated text ends in a line feed, which tac needs to give whole lines back: for "a\nb"
    // it would print "ba\n".
    const std::string original = generatedLines(400, 7);
    load(original);
    QByteArray expected;
    QString error;
    ASSERT_TRUE(PeerProcess::run(QStringLiteral("tac"), {}, QByteArray::fromStdString(original), &expected, &error))
        << error.toStdString();
    selectAllButLastLine();
    reorder("reverse");
    EXPECT_EQ(text(), expected.toStdString());
    // The count is taken over the whole history, so neither loading the text nor selecting it may
    // leave an entry of its own.
    EXPECT_EQ(doc().undoHistory()->entryCount(), 1);
    EXPECT_EQ(lastActionName(), "Reverse Lines");
    editor.undo();
    EXPECT_EQ(text(), original);
}

TEST_F(LineCommandsFixture, SortAndUniqueFollowIcuCollation)
{
    struct Case {
        const char* type;
        int caseRule;
        bool numeric;
        bool punctuation;
        const char* actionName;
    };
    // The peer sorts stably, so lines with equal keys must keep their order in the editor too. For
    // "unique" an equal key isn't enough: with punctuation ignored "re-do" and "redo" share a key,
    // yet their texts differ, so both stay. With case ignored the texts are compared in lower
    // case.
    const Case cases[] = {
        {"sort", 1, false, true, "Sort Lines"},   {"sort", 0, false, true, "Sort Lines"},
        {"sort", 1, true, true, "Sort Lines"},    {"sort", 0, true, false, "Sort Lines"},
        {"unique", 1, false, true, "Remove Duplicate Lines"},
        {"unique", 0, false, true, "Remove Duplicate Lines"},
        {"unique", 0, true, false, "Remove Duplicate Lines"},
    };
    const std::string original = generatedLines(600, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " case " + std::to_string(c.caseRule) + " numeric " +
                     std::to_string(c.numeric) + " punctuation " + std::to_string(c.punctuation));
        // Each case loads the text afresh, so the action name checked below belongs to this case
        // and not to an earlier one.
        load(original);
        QByteArray expected;
        QString error;
        // The order after the script must match its unpacking of sys.argv[1:6]: mode, case,
        // numeric, punctuation, locale. With "-c" Python puts the option itself in argv[0], so the
        // mode is argv[1].
        const QStringList arguments = {QStringLiteral("-c"),
                                       QString::fromUtf8(kCollationScript),
                                       QString::fromUtf8(c.type),
                                       QString::number(c.caseRule),
                                       QString::number(c.numeric ? 1 : 0),
                                       QString::number(c.punctuation ? 1 : 0),
                                       QStringLiteral("en_US")};
        ASSERT_TRUE(PeerProcess::run(QStringLiteral("/usr/bin/python3"), arguments,
                                     QByteArray::fromStdString(original), &expected, &error))
            << error.toStdString();
        // Leaves out the same final empty line that the script splits off as its tail; otherwise
        // the two sides would work on different sets of lines.
        selectAllButLastLine();
        reorder(c.type, c.caseRule, c.numeric, c.punctuation);
        EXPECT_EQ(text(), expected.toStdString());
        EXPECT_EQ(lastActionName(), c.actionName);
        editor.undo();
        EXPECT_EQ(text(), original);
    }
}

TEST_F(LineCommandsFixture, TheCLocaleStillCollatesWithCaseRules)
{
    // A collator for the C locale compares raw bytes and ignores its case
    // option; the line commands collate as the root locale instead.
    QLocale::setDefault(QLocale::c());
    const std::string original = generatedLines(300, 5);
    for (const char* type : {"sort", "unique"}) {
        for (int caseRule : {0, 1}) {
            SCOPED_TRACE(std::string(type) + " case " + std::to_string(caseRule));
            load(original);
            QByteArray expected;
            QString error;
            // ICU is asked for "root", the locale the editor is expected to fall back to, with
            // digits as plain characters and punctuation counted.
            const QStringList arguments = {QStringLiteral("-c"), QString::fromUtf8(kCollationScript),
                                           QString::fromUtf8(type), QString::number(caseRule),
                                           QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("root")};
            ASSERT_TRUE(PeerProcess::run(QStringLiteral("/usr/bin/python3"), arguments,
                                         QByteArray::fromStdString(original), &expected, &error))
                << error.toStdString();
            selectAllButLastLine();
            reorder(type, caseRule);
            EXPECT_EQ(text(), expected.toStdString());
        }
    }
    // "Apple" equals the earlier "apple" once case is ignored, so the first one stays and the
    // later one goes. In the sort "Item10" comes before "item9" because digits are compared one by
    // one; a byte comparison would instead put "Item10" ahead of "apple".
    load("item9\nAlpha\napple\nItem10\nApple\nbeta\n");
    selectAllButLastLine();
    reorder("unique", 0);
    EXPECT_EQ(text(), "item9\nAlpha\napple\nItem10\nbeta\n");
    reorder("sort", 0);
    EXPECT_EQ(text(), "Alpha\napple\nbeta\nItem10\nitem9\n");
}

TEST_F(LineCommandsFixture, LongRunsOfAsciiLinesCollateAsTheLibraryDoes)
{
    // Runs of thousands of lines of printable ASCII collate from a table of
    // their own; every kind of character, case mix, prefix and tab must land
    // where the collation library puts it, and one line outside the table
    // (a control character, a letter beyond ASCII) sends the run back to the
    // library.
    std::mt19937 random(23);
    // Tab sits at index 0 and the printable characters follow in ASCII order from the space at
    // index 1, so index i holds the character with code 31 + i. The index arithmetic below relies
    // on this order.
    const std::string alphabet = "\t !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                 "abcdefghijklmnopqrstuvwxyz{|}~";
    std::vector<std::string> made;
    std::string ascii;
    for (int i = 0; i < 6000; ++i) {
        std::string line;
        // About one line in six starts as a copy of an earlier one. If the character picked is a
        // letter its case is flipped, otherwise an exact duplicate remains; both are needed to
        // tell the two case rules apart.
        if (!made.empty() && random() % 6 == 0) {
            line = made[random() % made.size()];
            const size_t at = line.empty() ? 0 : random() % line.size();
            // The cast is needed because isalpha is undefined for negative char values.
            if (!line.empty() && std::isalpha(static_cast<unsigned char>(line[at])))
                line[at] ^= 0x20; // the same text in another case
        } else {
            // Lengths run from 0 to 6. Such short lines are often empty or a prefix of another
            // line, which tests how ties at the end of a line are settled.
            const size_t length = random() % 7;
            // Two characters in three come from indexes 33 to 90, which are "@" to "y" and so
            // mostly letters. The rest are drawn from the whole alphabet, tab and space included.
            for (size_t k = 0; k < length; ++k)
                line += random() % 3 ? alphabet[33 + random() % 58] : alphabet[random() % alphabet.size()];
        }
        made.push_back(line);
        ascii += line + "\n";
    }
    struct Case {
        const char* type;
        int caseRule;
        bool numeric;
        const char* locale;
        const char* extraLine;
    };
    // The first six cases hold nothing but tabs and printable ASCII and compare digits one by one.
    // The others add numeric order, a control character or an accented letter. The literal "a\x01"
    // "b\n" is split because the b would otherwise be read as a further hex digit.
    const Case cases[] = {
        {"sort", 1, false, "en_US", ""},         {"sort", 0, false, "en_US", ""},
        {"unique", 1, false, "en_US", ""},       {"unique", 0, false, "en_US", ""},
        {"sort", 1, false, "C", ""},             {"unique", 0, false, "C", ""},
        {"sort", 1, true, "en_US", ""},          {"sort", 1, false, "en_US", "a\x01" "b\n"},
        {"unique", 0, false, "en_US", "\xC3\xA9t\xC3\xA9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " case " + std::to_string(c.caseRule) + " numeric " +
                     std::to_string(c.numeric) + " " + c.locale + " extra " + c.extraLine);
        // The locale is set for each case, since the table mixes en_US and C and the previous
        // case's default would otherwise still apply.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        // An extra line brings its own line feed, so the text still ends in the empty line that
        // the script and the selection leave out.
        const std::string original = ascii + c.extraLine;
        load(original);
        QByteArray expected;
        QString error;
        // The C locale is passed to ICU as "root", because the line commands collate as root under
        // it.
        const QStringList arguments = {QStringLiteral("-c"),
                                       QString::fromUtf8(kCollationScript),
                                       QString::fromUtf8(c.type),
                                       QString::number(c.caseRule),
                                       QString::number(c.numeric ? 1 : 0),
                                       QStringLiteral("1"),
                                       QString::fromLatin1(std::string(c.locale) == "C" ? "root" : c.locale)};
        ASSERT_TRUE(PeerProcess::run(QStringLiteral("/usr/bin/python3"), arguments,
                                     QByteArray::fromStdString(original), &expected, &error))
            << error.toStdString();
        selectAllButLastLine();
        reorder(c.type, c.caseRule, c.numeric, true);
        EXPECT_EQ(text(), expected.toStdString());
        editor.undo();
        EXPECT_EQ(text(), original);
    }
}

TEST_F(LineCommandsFixture, ShuffleKeepsTheMultisetOfLines)
{
    const std::string original = generatedLines(300, 3);
    load(original);
    selectAllButLastLine();
    reorder("shuffle");
    const std::string first = text();
    // Shuffling has no peer to compare with, so the check is that no line was lost, added or
    // changed, whatever the order.
    EXPECT_EQ(sortedLines(first), sortedLines(original));
    EXPECT_NE(first, original) << "300 lines shuffled into their own order";
    // Shuffles the result of the first shuffle. Comparing with that result, not with the original,
    // shows that a new order was drawn.
    reorder("shuffle");
    EXPECT_EQ(sortedLines(text()), sortedLines(original));
    EXPECT_NE(text(), first) << "each shuffle draws its own order";
}

TEST_F(LineCommandsFixture, MarkersOnUnmovedLinesStay)
{
    // Sorted but for two lines: everything else keeps its place and its markers.
    load("a\nb\nc\ne\nd\nf\ng\n");
    // Line n gets marker n, so a marker that ended up on another line would set the wrong bit
    // there.
    for (int64_t line = 0; line < 7; ++line)
        doc().addMarker(line, static_cast<int32_t>(line));
    selectAllButLastLine();
    reorder("sort");
    EXPECT_EQ(text(), "a\nb\nc\nd\ne\nf\ng\n");
    for (int64_t line : {0, 1, 2, 5, 6})
        EXPECT_EQ(doc().markerMask(line) & (1u << line), 1u << line) << "line " << line;
}

TEST_F(LineCommandsFixture, SortMovingThousandsOfLinesKeepsTheOthersWithTheirMarkers)
{
    // The first 6,000 lines stand in swapped pairs: enough moved lines that
    // each stretch between kept lines is rewritten in one change.
    std::string original;
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "line%05d\n", i < 6000 ? (i ^ 1) : i);
        original += line;
        std::snprintf(line, sizeof line, "line%05d\n", i);
        expected += line;
    }
    load(original);
    // Markers go only on the 4,000 lines that are in order from the start; nothing is claimed
    // about the swapped ones.
    for (int64_t line = 6000; line < 10000; ++line)
        doc().addMarker(line, 3);
    selectAllButLastLine();
    reorder("sort");
    EXPECT_EQ(text(), expected);
    // Losses are added up and checked once, so a failure prints one number instead of up to 4,000
    // messages.
    int64_t lost = 0;
    for (int64_t line = 6000; line < 10000; ++line)
        lost += (doc().markerMask(line) & (1u << 3)) == 0 ? 1 : 0;
    EXPECT_EQ(lost, 0) << "lines that kept their order keep their markers";
    editor.undo();
    EXPECT_EQ(text(), original);
}

TEST_F(LineCommandsFixture, RunsOfSeveralSelectionsAreReorderedSeparately)
{
    // The first block loses a line; the second is still found at its own lines.
    load("z\ny\nz\nkeep\nq\np\nq\nend");
    // Position 6 is the start of "keep" and 17 the start of "end", so neither of those lines
    // belongs to a range.
    editor.setSelection(SelectionPosition(0), SelectionPosition(6), 1);    // lines 0 to 2
    editor.addSelection(SelectionPosition(11), SelectionPosition(17), 1);  // lines 4 to 6
    reorder("unique");
    EXPECT_EQ(text(), "z\ny\nkeep\nq\np\nend");
    // Removing "z\n" from the first block moved everything behind it two bytes forward, so the
    // second block now starts at 9 instead of 11. Were both blocks handled as one run, "keep"
    // would be sorted among the letters.
    editor.setSelection(SelectionPosition(0), SelectionPosition(4), 1);    // lines 0 and 1
    editor.addSelection(SelectionPosition(9), SelectionPosition(13), 1);   // lines 3 and 4
    reorder("sort");
    EXPECT_EQ(text(), "y\nz\nkeep\np\nq\nend");
}

TEST_F(LineCommandsFixture, CaretAloneSortsTheWholeDocumentAndUniqueKeepsTheEndWithoutLineEnd)
{
    load("x\ny\nx");
    // No range is selected, so the command takes the whole text. The dropped "x" is the last line
    // and has no line end, so the one in front of it has to go as well, or an empty line would
    // remain.
    reorder("unique");
    EXPECT_EQ(text(), "x\ny");
    load("b\na\nc");
    reorder("sort");
    EXPECT_EQ(text(), "a\nb\nc");
    load("b\na");
    // The count is taken after loading and compared later, so the check doesn't depend on whether
    // loading leaves entries.
    const int32_t entries = doc().undoHistory()->entryCount();
    reorder("bogus");
    EXPECT_EQ(text(), "b\na");
    EXPECT_EQ(doc().undoHistory()->entryCount(), entries) << "an unknown type opens no action";
}

TEST_F(LineCommandsFixture, TheEmptyLineAfterAFinalLineEndTakesNoPart)
{
    // It has no line end of its own: moving or removing it would take the
    // text's final line end away.
    struct Case {
        const char* type;
        const char* text;
        std::vector<std::pair<int64_t, int64_t>> ranges; // none: one caret at 0
        const char* expected;
    };
    // In "x\n\ny\n\n" the second empty line has a line end and counts as a duplicate of the first,
    // so it goes; the empty line after the final line end is not compared at all. That also
    // explains the unique case with carets: the empty line at 5 has only the one at 6 to match, so
    // both stay.
    const Case cases[] = {
        {"sort", "banana\napple\n", {}, "apple\nbanana\n"},
        {"sort", "b\r\nc\r\na\r\n", {}, "a\r\nb\r\nc\r\n"},
        {"reverse", "a\nb\nc\n", {}, "c\nb\na\n"},
        {"unique", "x\n\ny\n\n", {}, "x\n\ny\n"},
        {"unique", "x\n\ny\n", {}, "x\n\ny\n"},
        // Carets on the last text line and on the empty line after it.
        {"sort", "b\na\nc\n", {{4, 4}, {6, 6}}, "b\na\nc\n"},
        {"reverse", "b\na\nc\n", {{0, 0}, {2, 2}, {4, 4}, {6, 6}}, "c\na\nb\n"},
        {"unique", "x\n\ny\n\n", {{3, 3}, {5, 5}, {6, 6}}, "x\n\ny\n\n"},
        // Ranges that end where a line starts leave that line out.
        {"sort", "c\nb\na\n", {{1, 4}}, "b\nc\na\n"},
        {"reverse", "a\nb\nc\n", {{2, 6}}, "a\nc\nb\n"},
        {"unique", "a\nb\nb\n\n\n", {{0, 8}}, "a\nb\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text + " ranges " + std::to_string(c.ranges.size()));
        load(c.text);
        // The first range replaces the selection left by loading and later ones are added to it.
        // Carets on neighbouring lines act as one run: those at 0, 2, 4 and 6 reverse all three
        // text lines together.
        for (size_t k = 0; k < c.ranges.size(); ++k) {
            const SelectionPosition anchor(c.ranges[k].first);
            const SelectionPosition caret(c.ranges[k].second);
            if (k == 0)
                editor.setSelection(anchor, caret, 1);
            else
                editor.addSelection(anchor, caret, 1);
        }
        reorder(c.type);
        EXPECT_EQ(text(), c.expected);
    }

    // Fifty lines: the empty one would stay last by chance once in fifty-one.
    std::string original;
    // Each line starts with "l" and all differ. The first and last characters checked below
    // therefore show that no empty line moved to the front and that the text still ends in its
    // line feed.
    for (int i = 0; i < 50; ++i)
        original += "line" + std::to_string(i) + "\n";
    load(original);
    reorder("shuffle");
    const std::string shuffled = text();
    EXPECT_EQ(sortedLines(shuffled), sortedLines(original));
    EXPECT_NE(shuffled, original);
    EXPECT_EQ(shuffled.front(), 'l');
    EXPECT_EQ(shuffled.back(), '\n');
}

TEST_F(LineCommandsFixture, LineEndsOtherThanLineFeedAreNotPartOfTheLine)
{
    // The last line has no line end: it must still equal the lines that have
    // one, and whichever line ends up last must be left without one.
    struct Case {
        const char* type;
        const char* text;
        const char* expected;
    };
    // Line ends travel with their lines until the last place is filled. Reversing "a\r\nb\nc" puts
    // "a" last, so its "\r\n" goes to "c", which had none, while "b" keeps its "\n". Comparison
    // leaves the line end out, which is how the final "x" equals "x\r\n".
    const Case cases[] = {
        {"unique", "x\r\ny\r\nx", "x\r\ny"},
        {"unique", "x\ry\rx", "x\ry"},
        {"unique", "x\ny\nx", "x\ny"},
        {"sort", "b\r\na\r\nc", "a\r\nb\r\nc"},
        {"sort", "b\ra\rc", "a\rb\rc"},
        // The line that comes last gives up its line end, whatever its kind.
        {"reverse", "a\r\nb\nc", "c\r\nb\na"},
        {"sort", "b\na\r\nc\r\nz", "a\r\nb\nc\r\nz"},
        {"sort", "c\r\nb\na", "a\r\nb\nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        load(c.text);
        reorder(c.type);
        EXPECT_EQ(text(), c.expected);
    }
}

TEST_F(LineCommandsFixture, JoinLinesPutsOneSpaceWhereNoneWas)
{
    struct Case {
        const char* text;
        int64_t first;
        int64_t last;
        const char* expected;
    };
    // The two numbers are the first and last line to join, counted from 0, and the last line keeps
    // its own line end. A line end of any kind becomes one space unless the line already ends in
    // one. The first line is an exception: "ab \ncd" gives two spaces. A tab doesn't count as a
    // space, and an empty line adds one of its own.
    const Case cases[] = {
        {"ab\r\ncd\r\nef", 0, 1, "ab cd\r\nef"},
        {"ab \ncd", 0, 1, "ab  cd"},
        {"ab\ncd \nef", 0, 2, "ab cd ef"},
        {"ab\n\ncd", 0, 2, "ab  cd"},
        {"ab\r\ncd\ref\ngh\r\nij", 0, 3, "ab cd ef gh\r\nij"},
        {"ab\ncd\nef\ngh", 1, 2, "ab\ncd ef\ngh"},
        {"ab\ncd\t\nef", 0, 2, "ab cd\t ef"},
        {"ab\n\n\ncd \nef", 0, 4, "ab   cd ef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        load(c.text);
        editor.sendMessage(2288, QVariant(static_cast<qlonglong>(c.first)), QVariant(static_cast<qlonglong>(c.last)));
        EXPECT_EQ(text(), c.expected);
        // Undo has to bring back the original mix of line ends, which the joined text no longer
        // shows.
        editor.undo();
        EXPECT_EQ(text(), c.text);
    }
    load("ab\ncd");
    editor.sendMessage(2289, QVariantList{0, 1, 10}, QVariant());
    EXPECT_EQ(text(), "ab\ncd");
}

TEST_F(LineCommandsFixture, JoiningThousandsOfLinesIsOneEditAndOneUndoStep)
{
    std::string original;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string word = "w" + std::to_string(i);
        // Cycles through three endings: a space before the line feed, a carriage return with line
        // feed, and a bare line feed. One join thus meets every rule thousands of times.
        original += word + (i % 3 == 0 ? " \n" : i % 3 == 1 ? "\r\n" : "\n");
        // A line that ends in a space gets no other, but for the first.
        expected += word + (i == 0 ? "  " : " ");
    }
    original += "after\n";
    // The last joined line, 19999, leaves a remainder of 1 and so ends in "\r\n", which the join
    // keeps. The space the loop added after it is replaced by the carriage return, and the line
    // feed follows with the untouched line.
    expected.back() = '\r';
    expected += "\nafter\n";
    load(original);
    // Attached after loading and before the join, so that it hears the join alone.
    EditCounter counter(doc());
    editor.sendMessage(2288, QVariant(static_cast<qlonglong>(0)), QVariant(static_cast<qlonglong>(19999)));
    EXPECT_EQ(text(), expected);
    EXPECT_EQ(counter.groups, 1);
    // The limit of two leaves room for one removal and one insertion; an edit per line end would
    // give about 20,000.
    EXPECT_LE(counter.modifications, 2) << "one replacement, not one per line end";
    EXPECT_EQ(doc().undoHistory()->entryCount(), 1);
    editor.undo();
    EXPECT_EQ(text(), original);
    editor.redo();
    EXPECT_EQ(text(), expected);
}

TEST_F(LineCommandsFixture, ACaseChangeOfThousandsOfLinesIsOneEdit)
{
    std::string original;
    for (int i = 0; i < 20000; ++i)
        original += "Word" + std::to_string(i) + " ok\n";
    load(original + "END");
    // The expected text is raised byte by byte, which is enough because the input is plain ASCII;
    // digits, spaces and line feeds stay as they are.
    std::string upper = original;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Up to the first letter of the last line: unchanged text around it stays out.
    editor.setSelection(SelectionPosition(1), SelectionPosition(static_cast<int64_t>(original.size()) + 1), 0);
    EditCounter counter(doc());
    editor.sendMessage(2341, QVariant(), QVariant());
    EXPECT_EQ(text(), "W" + upper.substr(1) + "END");
    EXPECT_LE(counter.modifications, 2) << "one replacement, not one per letter";
    editor.undo();
    EXPECT_EQ(text(), original + "END");
}

TEST_F(LineCommandsFixture, DuplicateCopiesLinesOrSelectedText)
{
    load("one\ntwo");
    // Mode 3 writes "\r\n". The copied line gets its line end from this mode and not from the "\n"
    // already in the text, as the expected text shows.
    doc().setEolMode(3);
    editor.setSelection(SelectionPosition(5), SelectionPosition(5), 0);
    editor.sendMessage(2469, QVariant(), QVariant());
    EXPECT_EQ(text(), "one\ntwo\r\ntwo");
    // The copy "two\r\n" goes in before the caret's line and is 5 bytes long, so the caret moves
    // from 5 to 10 and is still between "t" and "w".
    EXPECT_EQ(editor.selection().caretPositionAt(0), 10) << "the caret stays on the line after its copy";
    EXPECT_EQ(lastActionName(), "Duplicate Text");

    load("abc def");
    // With a range selected only its text is copied, with no line end. The copy goes in at 7 and
    // becomes the new selection, 7 to 10, so repeating the command would copy it again.
    editor.setSelection(SelectionPosition(4), SelectionPosition(7), 1);
    editor.sendMessage(2469, QVariant(), QVariant());
    EXPECT_EQ(text(), "abc defdef");
    EXPECT_EQ(editor.selection().anchorPositionAt(0), 7);
    EXPECT_EQ(editor.selection().caretPositionAt(0), 10);
}

} // namespace test_LineCommandsTest
