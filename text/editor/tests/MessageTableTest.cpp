/*
 * Runs the editor's numbered messages against a small fixed text and compares answers and side
 * effects with the expected values. Most tests list Row entries that TableFixture::check sends in
 * order to one editor, so a row sees the state left by the rows before it. Handle tests then cover
 * values passed as typed pointers, such as languages, codecs and snapshots, and show that plain
 * integers are refused in their place. The last part supplies a small language engine for outline
 * and completion messages. Tests that set a language install the standard layout factory first.
 */
#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/SearchRequest.h"
#include "text/editor/MessageHandles.h"
#include "text/editor/Selection.h"
#include "text/layout/ScrollState.h"
#include "text/layout/StandardLayoutFactory.h"
#include "text/layout/ViewStyle.h"
#include "text/regex/CodecDescriptor.h"
#include "text/storage/Snapshot.h"

#include <QByteArrayList>
#include <QColor>
#include <QFile>
#include <QPair>
#include <QPoint>
#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace test_MessageTableTest {

// The handle types the view and the core exchange.
namespace {

// Lines: "ab\tc" (0..4), "  x" (5..8), "\xE4z" (9..11), "" (12); length 12.
constexpr char kText[] = "ab\tc\n  x\n\xE4z\n";
// 2 to the power 40 has 32 zero low bits, so a handler that cut it to 32 bits would see 0, a valid
// line and position. Rows using it therefore show the cut as well as a missing range check.
constexpr qlonglong kHuge = qlonglong(1) << 40;

// One message with its two parameters and the expected answer. Omitted values are invalid
// QVariants, so an empty expected value means that the message answers nothing.
struct Row {
    int32_t message;
    QVariant w;
    QVariant l;
    QVariant expected;
};

// Wraps as a 64-bit QVariant. Positions, lines and lengths are sent in this type so that kHuge
// keeps its value.
QVariant i64(qlonglong value)
{
    return QVariant(value);
}

// Installs the standard layout factory for one test and puts the previous one back.
class StandardFactoryScope {
public:
    // The previous factory is read in the initializer list, before install in the body replaces
    // it; the other way round would save this scope's own factory.
    StandardFactoryScope() : previous_(LayoutFactory::installed()) { LayoutFactory::install(&factory_); }
    // Restores the factory while factory_ still exists, since members are destroyed after this
    // body. Nested scopes must therefore end in reverse order, as locals do.
    ~StandardFactoryScope() { LayoutFactory::install(previous_); }

private:
    StandardLayoutFactory factory_;
    LayoutFactory* previous_;
};

struct TableFixture : ::testing::Test {
    void SetUp() override
    {
        editor.setText(kText);
        editor.moveCaretTo(SelectionPosition(6), 0);
        editor.events.clear();
    }
    QVariant send(int32_t message, const QVariant& w = QVariant(), const QVariant& l = QVariant())
    {
        return editor.sendMessage(message, w, l);
    }
    // Sends the rows in order without resetting the editor in between, so a setter row can be
    // followed by the getter row that reads it back.
    void check(const Row* rows, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const Row& row = rows[i];
            SCOPED_TRACE(testing::Message() << "message " << row.message << " w " << row.w.toString().toStdString()
                                            << " l " << row.l.toString().toStdString());
            const QVariant result = send(row.message, row.w, row.l);
            QByteArray resultBytes;
            // Text answers may come as the editor's own byte-string type, which bytesOf unpacks
            // before comparing with a QByteArray. If the row expects another type, or the answer
            // holds no bytes, the QVariants are compared as they are.
            if (Editor::bytesOf(result, &resultBytes) && row.expected.userType() == QMetaType::QByteArray)
                EXPECT_EQ(resultBytes, row.expected.toByteArray());
            else
                EXPECT_EQ(result, row.expected);
        }
    }
    std::string text() { return editor.document()->textRange(0, -1); }
    TestEditor editor;
};

} // namespace

TEST_F(TableFixture, QueriesAnswerTheirRowsAndRefuseWhatLiesOutside)
{
    const Row rows[] = {
        {2006, {}, {}, i64(12)},
        {2183, {}, {}, i64(12)},
        {2010, i64(-1), {}, QVariant(0u)},
        {2010, i64(13), {}, QVariant(0u)},
        {2140, {}, {}, QVariant(false)},
        {2153, i64(1), {}, QVariant(QByteArray("  x\n"))},
        {2153, i64(-1), {}, QVariant(QByteArray("  x\n"))}, // the caret's line
        {2153, i64(4), {}, QVariant(QByteArray())},
        {2153, i64(kHuge), {}, QVariant(QByteArray())},
        {2154, {}, {}, i64(4)},
        {2166, i64(10), {}, i64(2)},
        {2166, i64(14), {}, QVariant()},
        {2166, i64(-3), {}, QVariant()},
        {2167, i64(2), {}, i64(9)},
        {2167, i64(4), {}, QVariant()},
        {2127, i64(1), {}, QVariant(2)},
        {2127, i64(-1), {}, QVariant(0)},
        {2128, i64(1), {}, i64(7)},
        {2129, i64(4), {}, i64(5)}, // the tab runs to column 4
        {2129, i64(kHuge), {}, QVariant()},
        {2136, i64(0), {}, i64(4)},
        {2136, i64(9), {}, QVariant()},
        {2350, i64(0), {}, i64(5)},
        {2350, i64(3), {}, i64(0)},
        {2350, i64(4), {}, QVariant(0)},
        {2417, i64(0), {}, i64(0)},
        {2418, i64(12), {}, i64(12)},
        {2418, i64(13), {}, QVariant()},
        {2417, i64(-1), {}, QVariant()},
        {2456, i64(0), i64(9), i64(4)},
        {2456, i64(0), i64(-1), QVariant()},
        {2633, i64(0), i64(4), i64(4)},
        {2633, i64(4), i64(0), i64(0)},
        {2633, i64(0), i64(kHuge), i64(0)},
        {2046, i64(kHuge), {}, QVariant(0)},
        {2047, i64(-1), QVariant(1), QVariant(-1)},
        {2048, i64(-1), QVariant(1), QVariant(-1)},
        {2048, i64(kHuge), QVariant(1), QVariant(-1)},
        {2531, i64(-1), {}, QVariant(QByteArray())},
        {2533, i64(1), {}, QVariant(QByteArray("text.default"))},
        {30001, {}, {}, QVariant(1)},
        {30023, i64(5), i64(8), QVariant(QByteArray("  x"))},
        {30023, i64(5), i64(99), QVariant(QByteArray("  x\n\xE4z\n"))}, // the end is cut to the text
        {30023, i64(8), i64(5), QVariant(QByteArray("  x"))},             // reversed ends swap
        {30023, i64(9), i64(-1), QVariant(QByteArray("\xE4z\n"))},        // -1: to the end
        {30023, i64(-7), i64(2), QVariant(QByteArray("ab"))},
        {30023, i64(kHuge), i64(-1), QVariant(QByteArray())},
        {30023, QVariant(QString("x")), i64(2), QVariant(QByteArray())},
        {30023, i64(5), {}, QVariant(QByteArray())},
        {30024, i64(0), i64(2), QVariant(QString("ab"))},
        {30024, i64(10), i64(-1), QVariant(QString("z\n"))},
        {30024, i64(4), i64(0), QVariant(QString("ab\tc"))},
        {30024, {}, i64(2), QVariant(QString())},
        {2102, {}, {}, QVariant(false)},
        {2101, {}, {}, QVariant(0)},
        {2103, {}, {}, QVariant(0)},
        {30041, i64(9), {}, QVariant(-28)},
        {30041, i64(13), {}, QVariant(0)},
        {30057, i64(0), {}, QVariant(QByteArray("\n"))},
        {30057, i64(7), {}, QVariant(QByteArray())},
        {30034, {}, {}, i64(6)},
        {30074, i64(2), {}, i64(2)},
        {30074, i64(-2), {}, QVariant()},
        {30088, {}, {}, QVariant(false)},
        {30103, i64(-1), QVariant(true), QVariant()},
        {30125, {}, {}, QVariant(4)},
        {30131, {}, {}, i64(4)},
        {30132, i64(1), {}, i64(8)},
        {30133, i64(5), {}, QVariant()},
        {30135, i64(9), {}, i64(2)},
        {30136, i64(2), {}, i64(9)},
        {30136, i64(kHuge), {}, QVariant()},
        {30134, QVariant(qlonglong(5)), {}, QVariant()}, // a point must be a point
        {2570, {}, {}, QVariant(1u)},
        {2577, {}, {}, i64(6)},  // no index: the main range
        {2577, QVariant(5), {}, QVariant()},
        {2650, {}, {}, QVariant(true)},
    };
    check(rows, sizeof rows / sizeof rows[0]);
    // None of the rows above may edit, so the text must be the one SetUp loaded.
    EXPECT_EQ(text(), kText);
}

TEST_F(TableFixture, SettingsStoreWhatTheRowsAllowAndNothingElse)
{
    // Order matters here. A setter is followed by its getter, and 30128 with 6 answers true the
    // first time but false when repeated, because nothing changes any more. 30059 with 9 is
    // refused, so its getter still gives the earlier 3.
    const Row rows[] = {
        {2035, QVariant(false), {}, {}}, {2034, {}, {}, QVariant(false)},
        {2146, QVariant(3), {}, {}},     {2147, {}, {}, QVariant(3)},
        {2264, QVariant(400), {}, {}},   {2265, {}, {}, QVariant(400)},
        {2382, QVariant(7), {}, {}},     {2383, {}, {}, QVariant(7)},
        {2386, QVariant(4), {}, {}},     {2387, {}, {}, QVariant(4)},
        {2467, QVariant(false), {}, {}}, {2468, {}, {}, QVariant(false)},
        {2516, QVariant(true), {}, {}},  {2517, {}, {}, QVariant(true)},
        {2622, QVariant(12), {}, {}},    {2623, {}, {}, QVariant(12)},
        {20165, QVariant(true), {}, {}}, {20166, {}, {}, QVariant(true)},
        {20171, QVariant(true), {}, {}}, {20170, {}, {}, QVariant(true)},
        {30048, QVariant(false), {}, {}}, {30047, {}, {}, QVariant(false)},
        {30062, QVariant(false), {}, {}}, {30061, {}, {}, QVariant(false)},
        {30101, QVariant(true), {}, {}}, {30100, {}, {}, QVariant(true)},
        {30128, QVariant(0), {}, QVariant(false)},
        {30128, QVariant(6), {}, QVariant(true)},
        {30128, QVariant(6), {}, QVariant(false)},
        {30125, {}, {}, QVariant(6)},
        {30129, QVariant(2), {}, QVariant(true)},
        {30129, QVariant(2), {}, QVariant(false)},
        {30071, QVariant(-1), {}, QVariant(false)},
        {30071, QVariant(3), {}, QVariant(true)},
        {30070, {}, {}, QVariant(3)},
        {30138, QVariant(QString("-.")), {}, {}},
        {30137, {}, {}, QVariant(QString("-."))},
        {30138, QVariant(42), {}, {}}, // not text: ignored
        {30137, {}, {}, QVariant(QString("-."))},
        {30160, i64(100), {}, {}},       {30158, {}, {}, i64(100)},
        {30059, QVariant(3), {}, {}},    {30058, {}, {}, QVariant(3)},
        {30059, QVariant(9), {}, {}},    {30058, {}, {}, QVariant(3)},
        {30003, QVariant(true), {}, {}},
    };
    check(rows, sizeof rows / sizeof rows[0]);
}

TEST_F(TableFixture, EditingRowsChangeTheTextOnlyForValidRanges)
{
    // The parameters are a start and a length. The three refused calls begin before the text, run
    // to 12 + 2 = 14 in a text of 12 bytes, and use a length beyond 32 bits.
    send(2645, i64(-1), i64(2));
    send(2645, i64(12), i64(2));
    send(2645, i64(0), i64(kHuge));
    EXPECT_EQ(text(), kText);
    // Removes bytes 0 to 2, "ab" and the tab, so "c" becomes the first byte. The steps below count
    // their positions in this shortened text.
    EXPECT_EQ(send(2645, i64(0), i64(3)), QVariant(0));
    EXPECT_EQ(text(), "c\n  x\n\xE4z\n");

    send(30025, QVariant(QByteArray("Q")), i64(-1));
    send(30025, QVariant(QByteArray("Q")), i64(kHuge));
    // 81 is the character code of "Q", yet a number is not taken as text. Had it been, a "Q" would
    // stand at position 0.
    send(30025, QVariant(qlonglong(81)), i64(0));
    send(30025, QVariant(QByteArray("Q")), i64(1));
    EXPECT_EQ(text(), "cQ\n  x\n\xE4z\n");

    // The list must hold two numbers that lie inside the text. {0, 2} covers "cQ", which "R"
    // replaces; a single number or a huge one changes nothing.
    send(30027, QVariant(QByteArray("R")), QVariant(QVariantList{i64(0), i64(2)}));
    send(30027, QVariant(QByteArray("S")), QVariant(QVariantList{i64(0)}));
    send(30027, QVariant(QByteArray("S")), QVariant(QVariantList{i64(0), i64(kHuge)}));
    EXPECT_EQ(text(), "R\n  x\n\xE4z\n");

    EXPECT_EQ(send(2004), QVariant(0));
    EXPECT_EQ(text(), "");
    EXPECT_EQ(send(2174), QVariant(true));
    // One undo takes back the clearing alone: the text returns to its state after the replacement,
    // not to the original.
    send(2176, QVariant(1));
    EXPECT_EQ(text(), "R\n  x\n\xE4z\n");
    send(2171, QVariant(true));
    // Just the last edit was undone, yet after 2171 with true the undo query answers false.
    EXPECT_EQ(send(2174), QVariant(false));
    EXPECT_EQ(send(2173), QVariant(false));
}

TEST_F(TableFixture, SelectionRowsKeepAnchorAndCaretInTheirOrder)
{
    // The first parameter of 2572 is the anchor and the second the caret, so 2577 reads 9 and 2579
    // reads 5.
    send(2572, i64(5), i64(9));
    EXPECT_EQ(send(2577), i64(9));
    EXPECT_EQ(send(2579), i64(5));
    // An end of -1 stands for the end of the text, which gives the range 5 to 12. With -1 for
    // both, anchor and caret meet at 12 and the selection is empty.
    send(2160, i64(5), i64(-1));
    EXPECT_EQ(send(2585, QVariant(0)), i64(5));
    EXPECT_EQ(send(2587, QVariant(0)), i64(12));
    send(2160, i64(-1), i64(-1));
    EXPECT_EQ(send(2579), i64(12));
    EXPECT_EQ(send(2650), QVariant(true));

    // Hostile positions, spaces and indexes leave the selection as it is.
    send(2572, i64(-4), i64(2));
    send(2573, i64(0), i64(kHuge));
    send(2576, QVariant(0), i64(kHuge));
    send(2580, QVariant(0), QVariant(-3));
    send(2582, QVariant(0), i64(kHuge));
    // There is one range at this point, so index 9 cannot become the main one, and index 3 in the
    // next call does not exist either.
    send(2574, QVariant(9));
    send(2592, QVariant(3), QVariant(2));
    EXPECT_EQ(send(2570), QVariant(1u));
    EXPECT_EQ(send(2577), i64(12));
    EXPECT_EQ(send(2581), QVariant(0));

    // Adds a second range with its caret at 2 and makes it the main one: the count becomes 2 and
    // the main index 1.
    send(2573, i64(0), i64(2));
    EXPECT_EQ(send(2570), QVariant(2u));
    EXPECT_EQ(send(2575), QVariant(1));
    send(2580, QVariant(1), QVariant(3));
    EXPECT_EQ(send(2581, QVariant(1)), QVariant(3));
    EXPECT_EQ(send(2577, QVariant(1)), i64(2));
    send(2592, QVariant(1), QVariant(2));
    EXPECT_EQ(send(2593, QVariant(1)), QVariant(2u));
    // Goes back to one range. The one that stays is the main range with its caret at 2, as the
    // restored state further down confirms.
    send(20228);
    EXPECT_EQ(send(2570), QVariant(1u));

    // The state is an opaque value that is handed back unchanged to 20201. Moving the caret to 3
    // in between makes the restoration visible, since it has to return to 2.
    const QVariant state = send(20200);
    send(2556, i64(3));
    EXPECT_EQ(send(2577), i64(3));
    send(20201, QVariant(qlonglong(1))); // not a byte form
    EXPECT_EQ(send(2577), i64(3));
    send(20201, state);
    EXPECT_EQ(send(2577), i64(2));
}

TEST_F(TableFixture, MarkersAndMarginTextsByLine)
{
    // Marker 32 and line -1 are both outside their ranges and give no handle; -1 is the failure
    // answer, since valid handles are 0 or more.
    EXPECT_EQ(send(2043, QVariant(1), QVariant(32)), QVariant(-1));
    EXPECT_EQ(send(2043, QVariant(-1), QVariant(3)), QVariant(-1));
    const QVariant handle = send(2043, QVariant(1), QVariant(3));
    EXPECT_GE(handle.toInt(), 0);
    // The answer is a bit mask of the markers on the line: marker 3 gives 1 << 3 = 8. The searches
    // 2047 and 2048 take the same kind of mask.
    EXPECT_EQ(send(2046, i64(1)), QVariant(8));
    EXPECT_EQ(send(2017, handle), QVariant(1));
    EXPECT_EQ(send(2047, i64(0), QVariant(8)), QVariant(1));
    EXPECT_EQ(send(2048, i64(3), QVariant(8)), i64(1));
    EXPECT_EQ(send(2048, i64(0), QVariant(8)), QVariant(-1)); // line 0 alone
    send(2044, i64(1), QVariant(3));
    EXPECT_EQ(send(2046, i64(1)), QVariant(0));

    send(2530, i64(2), Editor::byteString(QByteArray("note")));
    // An integer is not text, so this call must leave "note" in place instead of replacing or
    // clearing it.
    send(2530, i64(2), QVariant(qulonglong(0x1000)));
    send(2530, i64(kHuge), Editor::byteString(QByteArray("lost")));
    QByteArray margin;
    ASSERT_TRUE(Editor::bytesOf(send(2531, i64(2)), &margin));
    EXPECT_EQ(margin, "note");
    send(2532, i64(2), QVariant(5));
    ASSERT_TRUE(Editor::bytesOf(send(2533, i64(2)), &margin));
    EXPECT_EQ(margin, "text.default");
}

TEST_F(TableFixture, DecorationsTakeTheirListByValue)
{
    const QVariant layer = Editor::byteString(QByteArray("marks"));
    // The list holds start, length and an optional value. Without the third item the range is
    // still accepted, while an integer in place of the list is refused.
    send(20202, layer, QVariant(QVariantList{i64(0), i64(2)}));
    send(20202, layer, QVariant(qulonglong(0x1000)));
    send(20202, layer, QVariant(QVariantList{i64(0), i64(kHuge), QVariant(1)}));
    // At most one run may exist here, because neither the integer nor the list with the huge
    // length may add another.
    EXPECT_LE(send(20204, layer).toInt(), 1);
    // Start 2 and length 3 cover positions 2 to 5. The run is looked up at position 3, inside that
    // span, and reports 2 as its start and 5 as its end.
    send(20202, layer, QVariant(QVariantList{i64(2), i64(3), QVariant(0x1C1)}));
    const int run = send(20205, layer, i64(3)).toInt();
    EXPECT_EQ(send(20206, layer, QVariant(run)), i64(2));
    EXPECT_EQ(send(20207, layer, QVariant(run)), i64(5));
    // Of the value 0x1C1 just 0x1 comes back, so bits 6 to 8 are not part of the answer. An
    // unknown run number gives 0, which cannot be told from a stored zero.
    EXPECT_EQ(send(20208, layer, QVariant(run)), QVariant(0x1));
    EXPECT_EQ(send(20208, layer, QVariant(999)), QVariant(0));
    EXPECT_FALSE(send(20206, layer, QVariant(-1)).isValid());
}

TEST_F(TableFixture, FindInFilesLineInformation)
{
    editor.setText("file.txt\n  12: found\n  x\n");
    EXPECT_EQ(send(30063, i64(1)), QVariant::fromValue(QPair<qlonglong, qlonglong>(0, 11)));
    // Lines without a number and a colon, the file name included, still answer a pair with -1 as
    // its second part. A negative line gives no answer at all.
    EXPECT_EQ(send(30063, i64(0)), QVariant::fromValue(QPair<qlonglong, qlonglong>(0, -1)));
    EXPECT_EQ(send(30063, i64(2)), QVariant::fromValue(QPair<qlonglong, qlonglong>(0, -1)));
    EXPECT_FALSE(send(30063, i64(-1)).isValid());
}

TEST_F(TableFixture, KeyCommandsGoToTheKeyCommandOperation)
{
    // Key commands answer nothing; several of them edit, which their own tests check.
    for (int32_t number : {2324, 2325, 2329, 2330, 2333, 2344, 2469, 20001, 20182, 20194})
        EXPECT_FALSE(send(number).isValid()) << number;
}

TEST_F(TableFixture, ViewSwitchesStoreClampAndRefuseWrongTypes)
{
    const QVariant text("x");
    // Setters meet wrong input in two ways. A wrong type, a huge number or an unknown shape is
    // ignored and the old value stays, while 30040 clamps numbers to 0.0 to 5.0, so 7.5 reads back
    // as 5.0. The value 2.5f compares equal to the double 2.5 because both represent it exactly.
    const Row rows[] = {
        {2021, QVariant(2), {}, {}},        {2020, {}, {}, QVariant(2)},
        {2021, text, {}, {}},               {2020, {}, {}, QVariant(2)},
        {2021, i64(kHuge), {}, {}},         {2020, {}, {}, QVariant(2)},
        {2356, QVariant(true), {}, {}},     {2355, {}, {}, QVariant(true)},
        {2155, QVariant(5), {}, {}},        {2156, {}, {}, QVariant(5)},
        {2157, QVariant(7), {}, {}},        {2158, {}, {}, QVariant(7)},
        {2155, text, {}, {}},               {2156, {}, {}, QVariant(5)},
        {2421, QVariant(false), {}, {}},    {2497, {}, {}, QVariant(false)},
        {2373, QVariant(3), {}, {}},        {2374, {}, {}, QVariant(0)}, // no scheme takes a zoom
        {2631, {}, {}, QVariant(0)},
        {30039, QVariant(2), {}, {}},       {30035, {}, {}, QVariant(2)},
        {30039, QVariant(4096), {}, {}},    {30035, {}, {}, QVariant(2)}, // no such shape
        {30040, QVariant(7.5), {}, {}},     {30036, {}, {}, QVariant(5.0)},
        {30040, QVariant(-1.0), {}, {}},    {30036, {}, {}, QVariant(0.0)},
        {30040, QVariant(2.5f), {}, {}},    {30036, {}, {}, QVariant(2.5)},
        {30040, text, {}, {}},              {30036, {}, {}, QVariant(2.5)},
        {30078, QVariant(3.0), {}, {}},
        {30043, QVariant(1.25), {}, {}},
        {30044, QVariant(QVariantList{80, -1, "x", 120}), {}, {}},
        {30045, QVariant(1), {}, {}},       {30046, QVariant(true), {}, {}},
        {30066, QVariant(true), {}, {}},    {30072, QVariant(2), {}, {}},
        {30073, QVariant(true), {}, {}},    {30077, QVariant(true), {}, {}},
        {30089, QVariant(true), {}, {}},    {30092, QVariant(8), {}, {}},
        {30092, text, {}, {}},
        {30155, QVariant(true), {}, {}},
    };
    check(rows, sizeof rows / sizeof rows[0]);
    const ViewStyle& style = editor.viewStyle();
    // 30078 sent 3.0, but the style holds 2.0, so the factor is limited on the way in.
    EXPECT_EQ(style.lineSpaceFactor, 2.0f);
    EXPECT_EQ(style.charSpaceFactor, 1.25);
    // Of the list {80, -1, "x", 120} the negative number and the text are skipped one by one; the
    // valid columns around them are kept.
    EXPECT_EQ(style.columnMarkerColumns, (std::set<int32_t>{80, 120}));
    EXPECT_EQ(int(style.columnMarkerStyle), 1);
    EXPECT_TRUE(style.columnMarkerVisible);
    EXPECT_TRUE(style.highlightCaretLine);
    EXPECT_EQ(int(style.indentGuideStyle), 2);
    EXPECT_TRUE(style.indentGuideVisible);
    EXPECT_TRUE(style.alternatingLineColors);
    EXPECT_TRUE(style.alternatingHexColumnColors);
    EXPECT_EQ(style.hexDivisionColumns, 8);
    EXPECT_TRUE(editor.screenReversed());

    // A list given as something else leaves the columns alone.
    send(30044, QVariant(5));
    EXPECT_EQ(style.columnMarkerColumns.size(), 2u);
}

TEST_F(TableFixture, ThemeColourPrefersTheTerminalsCaretColourForItsKeyOnly)
{
    const QVariant key(QByteArray("line.caret.remote"));
    // Read before the terminal colour is set, so it holds the plain theme colour that the later
    // calls are compared with.
    const QColor styled = send(30151, key, QVariant(true)).value<QColor>();
    send(30148, QVariant(QColor(Qt::red)));
    EXPECT_EQ(send(30151, key, QVariant(true)).value<QColor>(), QColor(Qt::red));
    // The text.default key has to keep its theme colour, which in this setup equals the one read
    // for the caret, even though the terminal colour is now red.
    EXPECT_EQ(send(30151, QVariant(QByteArray("text.default")), QVariant(true)).value<QColor>(), styled);
    EXPECT_FALSE(send(30151, QVariant(5)).isValid());
}

TEST_F(TableFixture, SelectionTextRowsJoinTheRanges)
{
    EXPECT_EQ(send(30114), i64(0));
    EXPECT_EQ(send(30115, QVariant(QByteArray("|")), QVariant(true)), QVariant(QByteArray()));
    // The ranges are "ab" (0 to 2) and "  x" (5 to 8). 30114 counts 2 + 3 = 5 bytes without a
    // separator, while 30115 puts one between the pieces.
    send(2572, i64(0), i64(2));
    send(2573, i64(5), i64(8));
    EXPECT_EQ(send(30114), i64(5));
    EXPECT_EQ(send(30115, QVariant(QByteArray("|")), QVariant(true)), QVariant(QByteArray("ab|  x")));
    EXPECT_EQ(send(30116, QVariant(QString("|")), QVariant(true)), QVariant(QString("ab|  x")));
    EXPECT_FALSE(send(30115, QVariant(3)).isValid());
    EXPECT_FALSE(send(30116, QVariant(3)).isValid());
}

TEST_F(TableFixture, WriteFileReportsEveryFailureAndWritesTheRange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.txt");
    // The list carries path, a flag, codec, start and end, in that order. The answer is an error
    // text, and an empty one means that the file was written.
    const auto request = [&](const QVariantList& items) { return send(30029, QVariant(items)).toString(); };
    EXPECT_EQ(request({path, false, QVariant(), i64(0), i64(4)}), QString());
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("ab\tc"));
    // The same QFile object is opened again after the failures, which QFile refuses while it is
    // still open.
    written.close();

    const QString missing = dir.filePath("no/such/folder/out.txt");
    // A reversed range is an error here, although the text query 30023 swaps its ends. Apart from
    // the wrong path type and the missing folder, the failures name the existing file, so a file
    // opened too early would be emptied.
    const QVariantList failures[] = {
        {path, false, QVariant(), i64(0)},                       // a list of the wrong length
        {path, false, QVariant(), i64(0), i64(kHuge)},           // a range outside the text
        {path, false, QVariant(), i64(4), i64(0)},
        {path, false, QVariant(QByteArray("no-such-codec")), i64(0), i64(4)},
        {path, false, QVariant(qulonglong(0x1000)), i64(0), i64(4)}, // a codec address
        {QVariant(5), false, QVariant(), i64(0), i64(4)},
        {missing, false, QVariant(), i64(0), i64(4)},
    };
    for (const QVariantList& items : failures)
        EXPECT_FALSE(request(items).isEmpty()) << items.size();
    EXPECT_FALSE(send(30029, QVariant(path)).toString().isEmpty());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("ab\tc")); // the failures left the file alone
}

TEST_F(TableFixture, PositionAndLineQueriesRefuseWhatTheyCannotRead)
{
    // 2267 finds the end of the word "ab" at 2. Points far outside the view answer -1 from 2023
    // and 2562, and 30108 answers 0 because there is no scroll bar.
    const Row rows[] = {
        {2267, i64(0), QVariant(true), i64(2)},
        {2267, i64(kHuge), QVariant(true), i64(0)},
        {2164, i64(-1), {}, QVariant(0)},
        {2165, i64(kHuge), {}, QVariant(0)},
        {2022, QVariant("x"), QVariant(1.0), QVariant()},
        {2023, QVariant(1.0e7), QVariant(1.0e7), i64(-1)},
        {2562, QVariant(-50.0), QVariant(-50.0), i64(-1)},
        {2228, i64(1), {}, QVariant(true)},
        {2230, i64(1), {}, QVariant(true)},
        {2236, {}, {}, QVariant(true)},
        {30056, i64(kHuge), {}, QVariant(false)},
        {30108, QVariant(2), {}, i64(0)}, // no scroll bar
        {30110, QVariant(1), {}, QVariant(0)},
        {30111, QVariant(9), {}, i64(0)},
    };
    check(rows, sizeof rows / sizeof rows[0]);
    send(2274, i64(300));
    // The exact width depends on the layout, so it is read back and used as the reference: the
    // text and the negative offset sent next must not alter it.
    const qlonglong width = send(2275).toLongLong();
    EXPECT_GE(width, 300); // the scroll width grew so that the offset fits
    send(2274, QVariant("far"));
    send(2274, i64(-5));
    EXPECT_EQ(send(2275).toLongLong(), width);
    EXPECT_GE(send(2022, QVariant(15.0), QVariant(0.0)).toLongLong(), 0);
    EXPECT_EQ(text(), kText);
}

// Applying a language reveals every hidden line, which needs the real line model.
TEST(TypedHandleRows, LanguageRowsTakeOnlyALanguageHandle)
{
    // Locals are destroyed in reverse order, so declaring the scope first keeps the factory
    // installed until editor, window and language are gone. The window likewise outlives the
    // editor that points to it.
    StandardFactoryScope scope;
    DocumentLanguage language; // outlives the document that uses it
    language.tabSize = 3;
    RecordingWindow window(Editor::Rectangle{0, 0, 400, 200});
    TestEditor editor;
    editor.setMainWindow(&window);
    editor.setText(kText);
    // Setting the window and the text may already have invalidated areas. Starting from an empty
    // list ties later entries to the language messages.
    window.invalidated.clear();
    const auto send = [&](int32_t message, const QVariant& w = QVariant()) {
        return editor.sendMessage(message, w, QVariant());
    };
    const QVariant current = send(20087);
    // With no language set, the answer still has the pointer type and holds null, so a caller can
    // always read it as a language handle.
    ASSERT_EQ(current.userType(), qMetaTypeId<DocumentLanguage*>());
    EXPECT_EQ(current.value<DocumentLanguage*>(), nullptr);

    // An address as a number and a handle of another type are not languages.
    send(20088, QVariant(qulonglong(reinterpret_cast<quintptr>(&language))));
    send(20088, QVariant::fromValue(static_cast<const CodecDescriptor*>(&CodecIso8859_1)));
    // An invalid QVariant is refused, so a forgotten parameter does not remove the language.
    // Removing it takes a null pointer of the right type, as at the end of this test.
    send(20088, QVariant());
    EXPECT_EQ(editor.document()->language(), nullptr);
    EXPECT_TRUE(window.invalidated.empty());

    send(20088, QVariant::fromValue(&language));
    EXPECT_EQ(send(20087).value<DocumentLanguage*>(), &language);
    // The document takes over the tab size of the language, 3, which shows that the language was
    // applied and not merely stored.
    EXPECT_EQ(editor.document()->tabSize(), 3);
    EXPECT_FALSE(window.invalidated.empty());

    window.invalidated.clear();
    send(20088, QVariant::fromValue(&language));
    EXPECT_TRUE(window.invalidated.empty()); // the same language changes nothing

    send(20088, QVariant::fromValue<DocumentLanguage*>(nullptr));
    EXPECT_EQ(editor.document()->language(), nullptr);
}

TEST_F(TableFixture, CodecRowsTakeOnlyACodecRecordHandle)
{
    const QVariant before = send(20155);
    ASSERT_EQ(before.userType(), qMetaTypeId<const CodecDescriptor*>());
    // Guards the comparison further down: if the document began with this codec, a wrongly
    // accepted handle would go unnoticed.
    ASSERT_NE(before.value<const CodecDescriptor*>(), &CodecIso8859_1);

    send(20154, QVariant(qulonglong(reinterpret_cast<quintptr>(&CodecIso8859_1))));
    // A null codec is refused even with the right type, unlike a null language, so the document
    // keeps a codec at all times here.
    send(20154, QVariant::fromValue<const CodecDescriptor*>(nullptr));
    send(20154, QVariant(QByteArray("ISO-8859-1")));
    EXPECT_EQ(send(20155).value<const CodecDescriptor*>(), before.value<const CodecDescriptor*>());

    send(20154, QVariant::fromValue(static_cast<const CodecDescriptor*>(&CodecIso8859_1)));
    EXPECT_EQ(send(20155).value<const CodecDescriptor*>(), &CodecIso8859_1);
    const QVariant codec = send(20156);
    ASSERT_EQ(codec.userType(), qMetaTypeId<QTextCodec*>());
    ASSERT_NE(codec.value<QTextCodec*>(), nullptr);
    EXPECT_EQ(codec.value<QTextCodec*>()->mibEnum(), 4); // ISO-8859-1
    // Positions 9 to 11 hold the bytes 0xE4 and "z". In ISO-8859-1 each byte is one character, so
    // the result depends on the codec that was just set.
    EXPECT_EQ(send(30024, i64(9), i64(11)).toString(), QString::fromLatin1("\xE4z"));
}

TEST_F(TableFixture, SnapshotRowHandsOverASnapshotTheCallerOwns)
{
    std::shared_ptr<Snapshot> snapshot = send(30117).value<std::shared_ptr<Snapshot>>();
    ASSERT_TRUE(snapshot);
    // Inserting two bytes makes the document 14 bytes long, while the snapshot must keep the 12
    // bytes it was taken with.
    send(30025, QVariant(QByteArray("QQ")), i64(0));
    ASSERT_EQ(snapshot->length(), 12);
    std::string bytes;
    for (int64_t p = 0; p < snapshot->length(); ++p)
        bytes += snapshot->charAt(p);
    EXPECT_EQ(bytes, kText);
    // The first snapshot is still held, so its address cannot be reused and different pointers
    // really mean different objects.
    EXPECT_NE(send(30117).value<std::shared_ptr<Snapshot>>(), snapshot); // a new one each time
}

TEST_F(TableFixture, ScrollModeTakesTheThreeEndModesOnly)
{
    // The row order matters: mode 2 comes first, so a refused value shows as an unchanged 2.
    // QVariant's toInt gives 0 for "x" and for an invalid value, so converting without a type
    // check would show as 0.
    const struct {
        QVariant mode;
        int32_t expected;
    } rows[] = {
        {QVariant(2), 2}, {QVariant(7), 2}, {QVariant(-1), 2}, {QVariant(QString("x")), 2},
        {QVariant(), 2},  {QVariant(1), 1}, {QVariant(0), 0},
    };
    for (const auto& row : rows) {
        send(30112, row.mode);
        EXPECT_EQ(editor.scrollState().endMode(), row.expected) << row.mode.toString().toStdString();
    }
}

TEST_F(TableFixture, SetScrollTakesTheTwoAxesOnly)
{
    // Axis 1 is the horizontal one and axis 2 the vertical one. Axis 3, a text value and a
    // negative offset are refused, so 300 must survive the next three calls.
    send(30113, QVariant(1), i64(300));
    EXPECT_EQ(editor.scrollState().horizontalValue(), 300);
    send(30113, QVariant(3), i64(40));
    send(30113, QVariant(1), QVariant(QString("far")));
    send(30113, QVariant(1), i64(-5));
    EXPECT_EQ(editor.scrollState().horizontalValue(), 300);
    send(30113, QVariant(2), i64(kHuge)); // four lines fit: the top stays at the first
    EXPECT_EQ(editor.scrollState().topLine(), 0);
}

TEST_F(TableFixture, ReplaceAllReadsItsRequestFromTheFirstParameter)
{
    const QSharedPointer<SearchRequest> request(
        new SearchRequest(QStringLiteral("x"), SearchRequest::CaseSensitive, SearchRequest::ReplaceAll));
    request->replacement = QStringLiteral("yy");
    const QVariant handle = QVariant::fromValue(request);
    // The right handle in the second parameter is not looked at; the answer 0 counts no
    // replacements.
    EXPECT_EQ(send(20223, QVariant(), handle), QVariant(0));
    // The address of the very same request, given as a number, is refused too.
    EXPECT_EQ(send(20223, QVariant(qulonglong(reinterpret_cast<quintptr>(request.data())))), QVariant(0));
    EXPECT_EQ(text(), kText);
    // The request is a case-sensitive search for "x", which occurs once in the text, at position
    // 7. The answer is the number of replacements.
    EXPECT_EQ(send(20223, handle), QVariant(1));
    EXPECT_EQ(text(), "ab\tc\n  yy\n\xE4z\n");
}

// Every number of every table, sent with nothing, with wrongly typed values and
// with lists of the wrong length, must come back without an escaped failure.
TEST_F(TableFixture, EveryNumberSurvivesHostileParameters)
{
    // The pairs cover missing values, text, an address with a negative number, containers of the
    // wrong shape, and numbers beyond 32 bits of either sign.
    const QVariant hostile[][2] = {
        {QVariant(), QVariant()},
        {QVariant(QString("x")), QVariant(QString("y"))},
        {QVariant(qulonglong(0x1000)), QVariant(qlonglong(-1))},
        {QVariant(QVariantList{QVariant(), 1}), QVariant(QVariantMap{{"name", 5}})},
        {i64(kHuge), i64(-kHuge)},
    };
    // Both ends are included. One editor serves the whole run, so a message also meets the state
    // that earlier messages left behind.
    const std::pair<int32_t, int32_t> ranges[] = {{1999, 2652}, {2999, 3003}, {20000, 20229}, {30000, 30170}};
    for (const auto& range : ranges) {
        for (int32_t number = range.first; number <= range.second; ++number) {
            if (number == 3001 || number == 2382)
                continue; // recording would only post events; 2382 sets the status itself
            for (const auto& parameters : hostile) {
                send(number, parameters[0], parameters[1]);
                // sendMessage turns an exception into a non-zero status, so 0 means that none was
                // caught. Stopping at the first failure names the number that caused it.
                ASSERT_EQ(editor.status(), 0) << number << " " << parameters[0].typeName();
            }
        }
    }
}

namespace {

// Lines: 0 "f {"  1 "  x"  2 "}"  3 "g {"  4 "  y"  5 "}"  6 "z"  7 "w".
constexpr char kOutlined[] = "f {\n  x\n}\ng {\n  y\n}\nz\nw";

// Outline items 1 to 4 on the names f, g, z and w; the blocks of f and g
// fold, z and w do not; the completion words are the same everywhere.
class OutlineEngine final : public LanguageEngine {
public:
    // Keeps a reference, so the document must outlive the engine.
    explicit OutlineEngine(Document& document) : document_(document) {}
    // Reports the requested range as finished at once, since there is nothing to scan.
    void pass(int64_t end, const std::atomic<uint8_t>&) override { setProgress(end); }
    // No positions are stored: the ranges are worked out from the document's lines on each call,
    // so edits need no adjustment.
    void applyLengthChange(int64_t, int64_t) override {}
    void foldRangeAt(int64_t position, FoldRange* out, int) override
    {
        *out = FoldRange();
        for (const int64_t header : {0, 3}) {
            const int64_t start = document_.positionFromLine(header);
            const int64_t end = document_.lineEnd(header + 2);
            if (start <= position && position <= end) {
                out->start = start;
                out->end = end;
                out->headerEnd = document_.lineEnd(header);
                out->footerStart = document_.positionFromLine(header + 2);
                out->kind = 1u << 5;
            }
        }
    }
    void outlineItemRange(int id, int64_t* start, int64_t* end) override
    {
        static const int64_t lines[] = {0, 3, 6, 7};
        *start = 0;
        *end = 0;
        if (id >= 1 && id <= 4) {
            *start = document_.positionFromLine(lines[id - 1]);
            *end = *start + 1;
        }
    }
    // Returns a pointer to the engine's own list, which lives no longer than the engine. The
    // message therefore has to hand out a copy.
    const std::vector<QByteArray>* completionWordsAt(int64_t) override { return &words_; }

private:
    Document& document_;
    std::vector<QByteArray> words_{"alpha", "beta"};
};

class OutlineLanguage final : public DocumentLanguage {
public:
    std::unique_ptr<LanguageEngine> createEngine(EngineKind kind, Document& document, DocumentTokenClasses*) override
    {
        // Inside this class OutlineEngine names the inherited engine kind, so creating the engine
        // class of that name needs the namespace in front. The kinds not listed get no engine.
        if (kind == FoldEngine || kind == OutlineEngine || kind == CompleteEngine)
            return std::make_unique<test_MessageTableTest::OutlineEngine>(document);
        return nullptr;
    }
};

} // namespace

TEST(LanguageRows, OutlineItemTextIsItsFoldElseTheSpanToTheNextItem)
{
    StandardFactoryScope scope;
    OutlineLanguage language; // outlives the document that uses it
    TestEditor editor;
    editor.setText(kOutlined);
    const auto text = [&](QVariant item, QVariant next) { return editor.sendMessage(30099, item, next).toString(); };
    // Sent before the language is set: without an engine there are no items, and the answer is an
    // empty string.
    EXPECT_EQ(text(1u, 0u), QString()) << "no outline, no text";

    ASSERT_TRUE(editor.document()->setLanguage(&language));
    // Item 3 starts at 20 and item 4 at 22, so the span between them is "z" and its newline.
    // Unknown items start at 0, so as the next item they never lie after the current one and the
    // text is empty.
    const struct {
        uint item;
        uint next;
        const char* expected;
    } rows[] = {
        {1, 2, "f {\n  x\n}"}, // the fold wins over the next item
        {2, 0, "g {\n  y\n}"}, // a fold needs no next item
        {3, 4, "z\n"},          // no fold: up to the next item's start
        {3, 2, ""},             // a next item before it gives nothing
        {3, 3, ""},
        {3, 9, ""},             // an unknown next item starts nowhere after it
        {4, 0, ""},
        {9, 10, ""},            // an unknown item has no range
    };
    for (const auto& row : rows)
        EXPECT_EQ(text(row.item, row.next), QString::fromUtf8(row.expected)) << row.item << " " << row.next;
    editor.document()->dropLanguage();
}

TEST(LanguageRows, CompletionWordsAreHandedOverAsACopy)
{
    StandardFactoryScope scope;
    OutlineLanguage language;
    TestEditor editor;
    editor.setText(kOutlined);
    // Without a language the answer is already an empty list, so a caller needs no separate case
    // for it.
    EXPECT_EQ(editor.sendMessage(20163, i64(2), QVariant()).value<QByteArrayList>(), QByteArrayList());

    ASSERT_TRUE(editor.document()->setLanguage(&language));
    const QVariant words = editor.sendMessage(20163, i64(2), QVariant());
    EXPECT_EQ(words.userType(), QMetaType::QByteArrayList) << "a list, never an address";
    EXPECT_EQ(words.value<QByteArrayList>(), (QByteArrayList{"alpha", "beta"}));
    // Neither position lies in the text, and the engine offers its words for whatever position it
    // is asked about. The empty answer must therefore come from a range check before the engine's
    // words are used.
    for (const qlonglong outside : {qlonglong(-1), kHuge})
        EXPECT_TRUE(editor.sendMessage(20163, i64(outside), QVariant()).value<QByteArrayList>().isEmpty()) << outside;
    // Detaches the language while the document, the language and the factory all still exist.
    editor.document()->dropLanguage();
}

} // namespace test_MessageTableTest
