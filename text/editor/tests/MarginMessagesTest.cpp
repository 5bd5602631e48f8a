/*
 * Drives the editor's margins through numbered messages and checks both the replies and the margin
 * records in the view style. A margin is addressed by its name: a map sent with an unknown name
 * creates it, and one with a known name changes it. Sizes left out of such a map keep their
 * values, so the tests build on the state left by earlier messages. The order of the records
 * decides where margins lie on screen and which bit a hit test answers with.
 */
#include "text/editor/tests/TestEditor.h"

#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"

#include <QPoint>
#include <QStringList>

#include <gtest/gtest.h>

namespace test_MarginMessagesTest {

namespace {

struct MarginFixture : ::testing::Test {
    QVariant send(int32_t message, const QVariant& w = QVariant(), const QVariant& l = QVariant())
    {
        return editor.sendMessage(message, w, l);
    }
    void setMargin(const QVariantMap& map) { send(30086, QVariant(map)); }
    QVariantMap margin(const char* name) { return send(30081, QVariant(QByteArray(name))).toMap(); }
    QStringList names() { return send(30082).toStringList(); }
    const ViewMargin& record(size_t index) { return editor.viewStyle().margins.at(index); }
    // Asks which margin lies at x, with a fixed height. The answer is a bit and not an index: 1, 2
    // and 4 for the first three margins, and 0 where there is none.
    int marginAt(double x) { return send(30080, QVariant(QPoint(int(x), 5))).toInt(); }
    TestEditor editor;
};

} // namespace

TEST_F(MarginFixture, ANewMarginTakesTheDefaultsAndReadsBackByName)
{
    // Only the name and width are given, so the other values read back below are defaults. The
    // editor starts without margins, which makes this one index 0.
    setMargin({{"name", "marks"}, {"width", 16}});
    const QVariantMap m = margin("marks");
    EXPECT_EQ(m.value("name"), QVariant(QString("marks")));
    EXPECT_EQ(m.value("index"), QVariant(0));
    EXPECT_EQ(m.value("type"), QVariant(QString("symbol")));
    EXPECT_EQ(m.value("cursor"), QVariant(QString("reverseArrow")));
    EXPECT_EQ(m.value("alignment"), QVariant(QString("right")));
    EXPECT_EQ(m.value("visible"), QVariant(true));
    EXPECT_EQ(m.value("width"), QVariant(16u));
    EXPECT_EQ(m.value("mask"), QVariant(0xFFFFFFFFu));
    // A margin without a border leaves the key out of its description instead of naming it "none".
    EXPECT_FALSE(m.contains("border"));
    EXPECT_TRUE(margin("missing").isEmpty());

    setMargin({{"name", "numbers"}, {"type", "number"}, {"width", 40}});
    EXPECT_EQ(margin("numbers").value("type"), QVariant(QString("number")));
    EXPECT_EQ(names(), (QStringList{"marks", "numbers"}));
}

// Sizes past their packed field stop at the field's largest value and never
// spill into the neighbouring fields.
TEST_F(MarginFixture, WidthsAndPaddingsAreClampedIntoTheirOwnFields)
{
    setMargin({{"name", "m"}, {"width", 30}, {"leftPadding", 3}, {"rightPadding", 7}});
    struct Case {
        const char* key;
        QVariant value;
        int width;
        int left;
        int right;
    };
    // The cases run in order on one margin, so each row also shows what earlier rows left behind.
    // The limits are the largest values of 12 and 10 bits. Cutting off high bits would give other
    // results: 5000 would become 904, and 1 shifted by 40 would become 0, so the value has to be
    // limited before it is narrowed.
    const Case cases[] = {
        {"width", 5000, 4095, 3, 7},
        {"width", qlonglong(1) << 40, 4095, 3, 7},
        {"width", -12, 0, 3, 7},
        {"width", "wide", 0, 3, 7},
        {"leftPadding", 2000, 0, 1023, 7},
        {"rightPadding", 1 << 20, 0, 1023, 1023},
        {"leftPadding", -1, 0, 0, 1023},
        {"rightPadding", 4, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.value.toString().toStdString());
        setMargin({{"name", "m"}, {c.key, c.value}});
        EXPECT_EQ(record(0).width(), c.width);
        EXPECT_EQ(record(0).leftPadding(), c.left);
        EXPECT_EQ(record(0).rightPadding(), c.right);
        EXPECT_EQ(record(0).type(), 4); // the flags word is untouched
    }
}

TEST_F(MarginFixture, KeywordsFallBackAndTheMaskFollowsTheType)
{
    struct Case {
        const char* key;
        const char* value;
        const char* readKey;
        QVariant read;
    };
    // Keywords are matched without regard to case, and an unknown one sets the default instead of
    // keeping the old value: "weird" follows "TEXT" and gives "symbol", and "hand" follows "arrow"
    // and gives "reverseArrow".
    const Case cases[] = {
        {"type", "TEXT", "type", QString("text")},       {"type", "weird", "type", QString("symbol")},
        {"type", "Timestamp", "type", QString("timestamp")}, {"alignment", "left", "alignment", QString("left")},
        {"alignment", "middle", "alignment", QString("center")}, {"border", "dots", "border", QString("dots")},
        {"border", "line", "border", QString("line")},   {"cursor", "arrow", "cursor", QString("arrow")},
        {"cursor", "hand", "cursor", QString("reverseArrow")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setMargin({{"name", "k"}, {c.key, c.value}});
        EXPECT_EQ(margin("k").value(c.readKey), c.read);
    }
    setMargin({{"name", "k"}, {"border", "none"}});
    EXPECT_FALSE(margin("k").contains("border"));

    // The type is set back to "symbol" because the table left the margin as "timestamp", and a
    // mask is taken only by symbol margins.
    setMargin({{"name", "k"}, {"type", "symbol"}, {"mask", 5u}});
    EXPECT_EQ(record(0).mask, 5u);
    setMargin({{"name", "k"}, {"width", 8}}); // a symbol margin without "mask" shows every marker
    EXPECT_EQ(record(0).mask, 0xFFFFFFFFu);
    setMargin({{"name", "k"}, {"type", "fold"}, {"mask", 3u}});
    EXPECT_EQ(record(0).mask, 0xFFFFFFFFu); // only symbol margins take a mask
}

TEST_F(MarginFixture, IndexMovesAMarginWithItsFields)
{
    setMargin({{"name", "a"}, {"width", 10}});
    setMargin({{"name", "b"}, {"width", 11}});
    setMargin({{"name", "c"}, {"width", 12}, {"border", "line"}});
    // The index is the place the margin has after the move; the others close up and keep their
    // order.
    setMargin({{"name", "c"}, {"index", 0}});
    EXPECT_EQ(names(), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(record(0).width(), 12);
    EXPECT_EQ(record(0).border(), 2);
    // An index past the end means the last place.
    setMargin({{"name", "a"}, {"index", 99}});
    EXPECT_EQ(names(), (QStringList{"c", "b", "a"}));
    // A new margin can be given its place at once, pushing those from index 1 onwards back.
    setMargin({{"name", "d"}, {"index", 1}});
    EXPECT_EQ(names(), (QStringList{"c", "d", "b", "a"}));
    setMargin({{"name", "b"}, {"index", -1}}); // not a position: stays where it is
    EXPECT_EQ(names(), (QStringList{"c", "d", "b", "a"}));
}

TEST_F(MarginFixture, HiddenMarginsTakeNoSpaceButStillDescribeThemselves)
{
    // The margins span 0 to 20, 20 to 30 and 30 to 42; the left padding adds to the third one's
    // width of 10. Position 42 is thus the first one outside.
    setMargin({{"name", "numbers"}, {"type", "blank"}, {"width", 20}});
    setMargin({{"name", "folds"}, {"type", "fold"}, {"width", 10}});
    setMargin({{"name", "marks"}, {"width", 10}, {"leftPadding", 2}});
    EXPECT_EQ(marginAt(5), 1);
    EXPECT_EQ(marginAt(25), 2);
    EXPECT_EQ(marginAt(31), 4);
    EXPECT_EQ(marginAt(42), 0);

    // The list names all the margins to hide and replaces the previous list. That is why sending
    // "Folds" below, which matches nothing, shows "folds" again.
    send(30083, QVariant(QStringList{"folds"}));
    EXPECT_FALSE(record(1).visible());
    EXPECT_TRUE(record(0).visible());
    // The third margin now starts at 20 but still answers 4, since a hidden margin keeps its index
    // and its bit.
    EXPECT_EQ(marginAt(25), 4); // the next shown margin moved into the hidden one's span
    EXPECT_EQ(margin("folds").value("visible"), QVariant(true));

    send(30083, QVariant(QStringList{"Folds"})); // names compare case-sensitively
    EXPECT_TRUE(record(1).visible());
}

TEST_F(MarginFixture, RemovingAndClearing)
{
    setMargin({{"name", "a"}, {"width", 10}});
    setMargin({{"name", "b"}, {"width", 10}});
    // A name that matches no margin removes nothing.
    send(30084, QVariant(QByteArray("zz")));
    EXPECT_EQ(names().size(), 2);
    send(30084, QVariant(QByteArray("a")));
    EXPECT_EQ(names(), QStringList{"b"});
    send(30085);
    EXPECT_TRUE(names().isEmpty());

    EXPECT_TRUE(editor.marginTracksChange());
    send(30087, QVariant(false));
    EXPECT_FALSE(editor.marginTracksChange());
}

TEST_F(MarginFixture, WronglyTypedParametersChangeNothing)
{
    setMargin({{"name", "a"}, {"width", 10}});
    // Tries a string in place of a map, then a map without a name. Either one could leave a second
    // margin or a width of 30 if it were accepted.
    send(30086, QVariant(QString("name=b")));
    send(30086, QVariant(QVariantMap{{"width", 30}}));
    send(30086, QVariant(QVariantMap{{"name", ""}, {"width", 30}}));
    // A number is not taken as an empty list or as a name, so nothing is hidden and nothing
    // removed.
    send(30083, QVariant(7));
    send(30084, QVariant(42));
    EXPECT_EQ(names(), QStringList{"a"});
    EXPECT_TRUE(record(0).visible());
    EXPECT_EQ(record(0).width(), 10);
    EXPECT_TRUE(send(30081, QVariant(7)).toMap().isEmpty());
    // A hit test without a point gives an invalid reply, which differs from the 0 that means no
    // margin was hit.
    EXPECT_FALSE(send(30080, QVariant(5)).isValid());
}

} // namespace test_MarginMessagesTest
