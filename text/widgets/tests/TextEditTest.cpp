// The line operations and the few TextEdit methods that do more than forward
// one message. Sort and unique are checked against ICU's own collation keys
// (python3-icu) on a generated corpus full of ties.
#include "text/widgets/tests/TextViewFixture.h"

#include "text/widgets/TextEdit.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QMetaType>
#include <QProcess>
#include <QSignalSpy>

#include <random>

namespace test_TextEditTest {

namespace {

QByteArray textOf(TextEdit& view)
{
    return view.subData(0, view.length());
}

// Meant for a view just made: the text goes in at the front, and the selection is then put at 0,
// so each operation starts without one.
void putText(TextEdit& view, const QByteArray& text)
{
    view.insertData(0, text);
    view.setSelection(0);
}

// Keeps the collation locale fixed for the peer and restores the default.
class EnglishLocale {
public:
    // The old default is copied in the initialiser, before the body replaces it; the other way
    // round, the destructor would restore English.
    EnglishLocale() : previous_(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~EnglishLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

// The ICU peer: reads lines, writes them sorted (stable, by sort key) or
// without duplicates (same key and, when keys tie, the same text under the
// case rule), with the collator set up as the view's is.
const char* const kIcuPeer = R"PY(
import sys, icu
mode, case = sys.argv[1], int(sys.argv[2])
data = sys.stdin.buffer.read().decode('utf-8')
lines = data.split('\n')
c = icu.Collator.createInstance(icu.Locale('en_US'))
c.setAttribute(icu.UCollAttribute.NORMALIZATION_MODE, icu.UCollAttributeValue.ON)
c.setAttribute(icu.UCollAttribute.STRENGTH,
               icu.UCollAttributeValue.TERTIARY if case else icu.UCollAttributeValue.SECONDARY)
c.setAttribute(icu.UCollAttribute.NUMERIC_COLLATION, icu.UCollAttributeValue.OFF)
c.setAttribute(icu.UCollAttribute.ALTERNATE_HANDLING, icu.UCollAttributeValue.NON_IGNORABLE)
if mode == 'sort':
    out = sorted(lines, key=c.getSortKey)
else:
    out, seen = [], set()
    for line in lines:
        same = (c.getSortKey(line), line if case else line.lower())
        if same not in seen:
            seen.add(same)
            out.append(line)
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)PY";

// Returns false with a reason in error when the peer cannot start, crashes or exits with a code
// other than 0; output is then left untouched. The script reads the mode and the case flag as its
// first two arguments.
bool runPeer(const QString& mode, int caseSensitivity, const QByteArray& input, QByteArray* output, QString* error)
{
    QProcess peer;
    peer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kIcuPeer), mode,
                                                    QString::number(caseSensitivity)});
    if (!peer.waitForStarted()) {
        *error = peer.errorString();
        return false;
    }
    peer.write(input);
    // The script reads its input to the end before it starts, so without this it would wait
    // forever, and so would the unlimited wait below.
    peer.closeWriteChannel();
    peer.waitForFinished(-1);
    if (peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0) {
        *error = QString::fromUtf8(peer.readAllStandardError());
        return false;
    }
    *output = peer.readAllStandardOutput();
    return true;
}

// Short lines from a small alphabet: many exact duplicates, case pairs,
// accents, digits, punctuation, and code points a collator ignores (soft
// hyphen, zero-width joiner), which make keys tie between different texts.
QByteArray corpus(uint32_t seed, int lines)
{
    // Every entry is a whole UTF-8 sequence, so any mix of them stays valid for the peer, which
    // decodes strictly.
    static const char* const pieces[] = {"a", "b", "A", "B", "\xC3\xA9", "E", "e", "1", "2", "10", "-", " ",
                                         "\xC2\xAD", "\xE2\x80\x8D"};
    std::mt19937 random(seed);
    // Zero pieces are allowed, so empty lines occur as well, and they repeat often.
    std::uniform_int_distribution<int> length(0, 3);
    // Both bounds are inclusive, hence the -1: the 14 pieces have indexes 0 to 13.
    std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1);
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        // Line ends go between lines only, which matches the peer's split and join on the same
        // character.
        if (i > 0)
            text += '\n';
        for (int n = length(random); n > 0; --n)
            text += pieces[piece(random)];
    }
    return text;
}

} // namespace

TEST(TextEditLines, SmallCasesOfSortUniqueAndReverse)
{
    // The layout and the locale are set up before any view is made, and they outlive all of them.
    StandardLayoutInstalled layout;
    EnglishLocale locale;
    // In the sort case "Item10" comes before "item9" because the digits are compared one by one
    // and 1 sorts before 9; numeric collation would turn the two round.
    struct Case {
        const char* name;
        QByteArray text;
        void (*run)(TextEdit&);
        QByteArray expected;
    } cases[] = {
        {"sort is case-insensitive and not numeric", "item9\nItem10\nbeta\nAlpha",
         [](TextEdit& v) { v.sortLines(0); }, "Alpha\nbeta\nItem10\nitem9"},
        {"unique folds case when asked", "Apple\napple\nApple", [](TextEdit& v) { v.removeDuplicateLines(0); },
         "Apple"},
        {"unique keeps case pairs when case counts", "Apple\napple\nApple",
         [](TextEdit& v) { v.removeDuplicateLines(1); }, "Apple\napple"},
        // A soft hyphen weighs nothing in the key; the texts still differ.
        {"unique keeps texts whose keys tie", "ab\na\xC2\xAD" "b\nab", [](TextEdit& v) { v.removeDuplicateLines(1); },
         "ab\na\xC2\xAD" "b"},
        {"unique drops a duplicate last line with the line end before it", "x\ny\nx",
         [](TextEdit& v) { v.removeDuplicateLines(1); }, "x\ny"},
        {"reverse", "1\n2\n3", [](TextEdit& v) { v.reverseLines(); }, "3\n2\n1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case, so no text, selection or undo step carries over.
        TextEdit view;
        putText(view, c.text);
        c.run(view);
        EXPECT_EQ(textOf(view), c.expected);
    }
}

TEST(TextEditLines, ReverseWorksOnEachSelectedBlockAlone)
{
    StandardLayoutInstalled layout;
    TextEdit view;
    putText(view, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11");
    view.setSelection(view.lineStart(3), view.lineStart(5) + 1);
    view.send(2573, QVariant(qlonglong(view.lineStart(10) + 1)), QVariant(qlonglong(view.lineStart(9))));
    ASSERT_EQ(view.selectionCount(), 2);
    view.reverseLines();
    EXPECT_EQ(textOf(view), QByteArray("0\n1\n2\n5\n4\n3\n6\n7\n8\n10\n9\n11"));
}

TEST(TextEditLines, SortAndUniqueAgreeWithIcuCollationKeys)
{
    StandardLayoutInstalled layout;
    EnglishLocale locale;
    for (uint32_t seed : {1u, 2u, 3u}) {
        const QByteArray text = corpus(seed, 400);
        for (const char* mode : {"sort", "unique"}) {
            for (int caseSensitivity : {0, 1}) {
                SCOPED_TRACE(testing::Message() << mode << " case " << caseSensitivity << " seed " << seed);
                QByteArray expected;
                QString error;
                ASSERT_TRUE(runPeer(QString::fromLatin1(mode), caseSensitivity, text, &expected, &error))
                    << error.toStdString();
                TextEdit view;
                putText(view, text);
                if (QByteArray(mode) == "sort")
                    view.sortLines(caseSensitivity);
                else
                    view.removeDuplicateLines(caseSensitivity);
                // Equality to the byte also checks the order of ties: Python's sort is stable, so
                // lines with equal keys have to keep their input order in the view too.
                EXPECT_EQ(textOf(view).toStdString(), expected.toStdString());
            }
        }
    }
}

TEST(TextEdit, LineOperationsAreOneUndoStepEach)
{
    StandardLayoutInstalled layout;
    TextEdit view;
    putText(view, "c\nb\na");
    view.send(2175); // forget the set-up insertion
    view.sortLines(0);
    view.reverseLines();
    // Sorting and then reversing ends at the same text as the start, so the text alone would not
    // show that anything was undone. That nothing is left to undo, and that one redo gives just
    // the sorted lines, shows one step for each operation.
    view.undo(2);
    EXPECT_EQ(textOf(view), QByteArray("c\nb\na"));
    EXPECT_FALSE(view.canUndo());
    view.redo();
    EXPECT_EQ(textOf(view), QByteArray("a\nb\nc"));
}

TEST(TextEdit, TrimLeavesTwoUndoStepsAndTakesLineBounds)
{
    StandardLayoutInstalled layout;
    TextEdit view;
    putText(view, "  a  \n  b  \n  c  ");
    view.send(2175);
    view.trim(1, 1);
    EXPECT_EQ(textOf(view), QByteArray("  a  \nb\n  c  "));
    // The first undo brings back only the blanks after "b", so the leading ones were removed
    // first, in a step of their own.
    view.undo();
    EXPECT_EQ(textOf(view), QByteArray("  a  \nb  \n  c  "));
    view.undo();
    // With only a start given, trimming runs through the last line, and leading blanks are left
    // alone.
    view.trimTrailing(0);
    EXPECT_EQ(textOf(view), QByteArray("  a\n  b\n  c"));
}

TEST(TextEdit, InsertEncodesWithTheDocumentCodec)
{
    StandardLayoutInstalled layout;
    TextEdit view;
    view.insert(0, QStringLiteral("\u00e9t\u00e9"));
    EXPECT_EQ(textOf(view), QByteArray("\xC3\xA9t\xC3\xA9"));
    // Positions count bytes, not characters: the first two bytes are the whole first accented
    // letter, so the replacement leaves valid text behind.
    view.replace(0, 2, QStringLiteral("E"));
    EXPECT_EQ(textOf(view), QByteArray("Et\xC3\xA9"));
}

TEST(TextEdit, TabifyAnnouncesTheIndentOnlyWhenTheSettingChanges)
{
    StandardLayoutInstalled layout;
    TextEdit view;
    putText(view, "        a\n");
    view.selectAll();
    QSignalSpy spy(&view, &TextView::indentChanged);
    view.untabify(); // already blanks: the setting stays
    // Later counts are compared with this one, so the test does not depend on whether the first
    // call announced anything.
    const int afterUntabify = spy.count();
    // The eight leading blanks become a tab, and the setting changes with them, which gives
    // exactly one signal; the repeat below finds tabs in use already and stays silent.
    view.tabify();
    EXPECT_EQ(spy.count(), afterUntabify + 1);
    view.tabify(); // already tabs
    EXPECT_EQ(spy.count(), afterUntabify + 1);
    EXPECT_EQ(textOf(view).left(1), QByteArray("\t"));
}

} // namespace test_TextEditTest
