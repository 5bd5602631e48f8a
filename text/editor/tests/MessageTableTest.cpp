#include "text/editor/tests/TestEditor.h"

#include "text/document/Document.h"
#include "text/editor/Selection.h"

#include <QPair>
#include <QPoint>

#include <gtest/gtest.h>

#include <string>

namespace {

// Lines: "ab\tc" (0..4), "  x" (5..8), "\xE4z" (9..11), "" (12); length 12.
constexpr char kText[] = "ab\tc\n  x\n\xE4z\n";
constexpr qlonglong kHuge = qlonglong(1) << 40;

struct Row {
    int32_t message;
    QVariant w;
    QVariant l;
    QVariant expected;
};

QVariant i64(qlonglong value)
{
    return QVariant(value);
}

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
    void check(const Row* rows, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const Row& row = rows[i];
            SCOPED_TRACE(testing::Message() << "message " << row.message << " w " << row.w.toString().toStdString()
                                            << " l " << row.l.toString().toStdString());
            const QVariant result = send(row.message, row.w, row.l);
            QByteArray resultBytes;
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
        {30023, i64(5), i64(99), QVariant(QByteArray())},
        {30023, i64(8), i64(5), QVariant(QByteArray())},
        {30024, i64(0), i64(2), QVariant(QString("ab"))},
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
    EXPECT_EQ(text(), kText);
}

TEST_F(TableFixture, SettingsStoreWhatTheRowsAllowAndNothingElse)
{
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
    send(2645, i64(-1), i64(2));
    send(2645, i64(12), i64(2));
    send(2645, i64(0), i64(kHuge));
    EXPECT_EQ(text(), kText);
    EXPECT_EQ(send(2645, i64(0), i64(3)), QVariant(0));
    EXPECT_EQ(text(), "c\n  x\n\xE4z\n");

    send(30025, QVariant(QByteArray("Q")), i64(-1));
    send(30025, QVariant(QByteArray("Q")), i64(kHuge));
    send(30025, QVariant(qlonglong(81)), i64(0));
    send(30025, QVariant(QByteArray("Q")), i64(1));
    EXPECT_EQ(text(), "cQ\n  x\n\xE4z\n");

    send(30027, QVariant(QByteArray("R")), QVariant(QVariantList{i64(0), i64(2)}));
    send(30027, QVariant(QByteArray("S")), QVariant(QVariantList{i64(0)}));
    send(30027, QVariant(QByteArray("S")), QVariant(QVariantList{i64(0), i64(kHuge)}));
    EXPECT_EQ(text(), "R\n  x\n\xE4z\n");

    EXPECT_EQ(send(2004), QVariant(0));
    EXPECT_EQ(text(), "");
    EXPECT_EQ(send(2174), QVariant(true));
    send(2176, QVariant(1));
    EXPECT_EQ(text(), "R\n  x\n\xE4z\n");
    send(2171, QVariant(true));
    EXPECT_EQ(send(2174), QVariant(false));
    EXPECT_EQ(send(2173), QVariant(false));
}

TEST_F(TableFixture, SelectionRowsKeepAnchorAndCaretInTheirOrder)
{
    send(2572, i64(5), i64(9));
    EXPECT_EQ(send(2577), i64(9));
    EXPECT_EQ(send(2579), i64(5));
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
    send(2574, QVariant(9));
    send(2592, QVariant(3), QVariant(2));
    EXPECT_EQ(send(2570), QVariant(1u));
    EXPECT_EQ(send(2577), i64(12));
    EXPECT_EQ(send(2581), QVariant(0));

    send(2573, i64(0), i64(2));
    EXPECT_EQ(send(2570), QVariant(2u));
    EXPECT_EQ(send(2575), QVariant(1));
    send(2580, QVariant(1), QVariant(3));
    EXPECT_EQ(send(2581, QVariant(1)), QVariant(3));
    EXPECT_EQ(send(2577, QVariant(1)), i64(2));
    send(2592, QVariant(1), QVariant(2));
    EXPECT_EQ(send(2593, QVariant(1)), QVariant(2u));
    send(20228);
    EXPECT_EQ(send(2570), QVariant(1u));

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
    EXPECT_EQ(send(2043, QVariant(1), QVariant(32)), QVariant(-1));
    EXPECT_EQ(send(2043, QVariant(-1), QVariant(3)), QVariant(-1));
    const QVariant handle = send(2043, QVariant(1), QVariant(3));
    EXPECT_GE(handle.toInt(), 0);
    EXPECT_EQ(send(2046, i64(1)), QVariant(8));
    EXPECT_EQ(send(2017, handle), QVariant(1));
    EXPECT_EQ(send(2047, i64(0), QVariant(8)), QVariant(1));
    EXPECT_EQ(send(2048, i64(3), QVariant(8)), i64(1));
    EXPECT_EQ(send(2048, i64(0), QVariant(8)), QVariant(-1)); // line 0 alone
    send(2044, i64(1), QVariant(3));
    EXPECT_EQ(send(2046, i64(1)), QVariant(0));

    send(2530, i64(2), Editor::byteString(QByteArray("note")));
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
    send(20202, layer, QVariant(QVariantList{i64(0), i64(2)}));
    send(20202, layer, QVariant(qulonglong(0x1000)));
    send(20202, layer, QVariant(QVariantList{i64(0), i64(kHuge), QVariant(1)}));
    EXPECT_LE(send(20204, layer).toInt(), 1);
    send(20202, layer, QVariant(QVariantList{i64(2), i64(3), QVariant(0x1C1)}));
    const int run = send(20205, layer, i64(3)).toInt();
    EXPECT_EQ(send(20206, layer, QVariant(run)), i64(2));
    EXPECT_EQ(send(20207, layer, QVariant(run)), i64(5));
    EXPECT_EQ(send(20208, layer, QVariant(run)), QVariant(0x1));
    EXPECT_EQ(send(20208, layer, QVariant(999)), QVariant(0));
    EXPECT_FALSE(send(20206, layer, QVariant(-1)).isValid());
}

TEST_F(TableFixture, FindInFilesLineInformation)
{
    editor.setText("file.txt\n  12: found\n  x\n");
    EXPECT_EQ(send(30063, i64(1)), QVariant::fromValue(QPair<qlonglong, qlonglong>(0, 11)));
    EXPECT_EQ(send(30063, i64(0)), QVariant::fromValue(QPair<qlonglong, qlonglong>(0, -1)));
    EXPECT_EQ(send(30063, i64(2)), QVariant::fromValue(QPair<qlonglong, qlonglong>(0, -1)));
    EXPECT_FALSE(send(30063, i64(-1)).isValid());
}

TEST_F(TableFixture, KeyCommandsGoToTheKeyCommandOperation)
{
    for (int32_t number : {2324, 2325, 2329, 2330, 2333, 2344, 2469, 20001, 20182, 20194})
        EXPECT_FALSE(send(number).isValid()) << number;
    EXPECT_EQ(text(), kText);
}
