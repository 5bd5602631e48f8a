// The script interface for folding, margins, scroll-bar marks, scrolling and zoom.
#include "text/widgets/tests/TextViewScriptFixture.h"

#include <QPoint>
#include <QVariantMap>

namespace test_TextViewScriptViewTest {

namespace {

const QByteArray kText = "if {\n  one\n  two\n}\nlast\n";

TEST(TextViewScriptView, EachMethodSendsItsMessage)
{
    ScriptViewFixture f(kText);
    // An invalid QVariant, put in a row where a message carries nothing in that parameter.
    const QVariant none;
    const QVariantMap margin{{"name", QByteArray("number")}, {"type", QString("number")}, {"width", 30}};
    // A row reads: method, script arguments, message number, then the two parameters expected with
    // it. The argument types pick the overload: fold with a line and a bool gives 30051, with two
    // qlonglong positions 30049, with a string 30050. Left out, the bool arrives as false, as the
    // first row shows.
    f.runTable({
        {"fold", {1}, 30051, 1, false},
        {"fold", {0, true}, 30051, 0, true},
        {"fold", {qlonglong(0), qlonglong(12)}, 30049, 0, 12},
        {"fold", {QString("comments")}, 30050, QString("comments"), none},
        {"unfold", {1}, 30055, 1, false},
        {"unfold", {0, true}, 30055, 0, true},
        {"unfold", {qlonglong(0), qlonglong(12)}, 30053, 0, 12},
        {"toggleFold", {0}, 30052, 0, none},
        {"margins", {}, 30082, none, none},
        {"margin", {QByteArray("number")}, 30081, QByteArray("number"), none},
        {"setMargin", {margin}, 30086, margin, none},
        {"removeMargin", {QByteArray("number")}, 30084, QByteArray("number"), none},
        {"marginFromPoint", {QPoint(1, 2)}, 30080, QPoint(1, 2), none},
        {"marginUnderMouse", {}, 30080, QPoint(f.view->mapFromGlobal(QCursor::pos())), none},
        {"setMarginTrackChange", {true}, 30087, true, none},
        {"addScrollbarMark", {QString("found"), QString("mark.found"), QVariantList{1, 3}}, 30014,
         QVariantList{QString("found"), QString("mark.found")}, QVariantList{1, 3}},
        {"removeScrollbarMark", {QString("found")}, 30018, QString("found"), none},
        {"scrollLineDown", {}, 2342, none, none},
        {"scrollLineUp", {}, 2343, none, none},
        {"zoomIn", {}, 2333, none, none},
        {"zoomOut", {}, 2334, none, none},
        {"setZoomFactor", {3}, 2373, 3, none},
        {"zoomFactor", {}, 2374, none, none},
        {"resetZoom", {}, 2373, 0, none},
    });
}

TEST(TextViewScriptView, ScrollPropertiesAddressTheirAxis)
{
    ScriptViewFixture f(kText);
    const struct {
        const char* property;
        int axis;
    } rows[] = {{"scrollLeft", 1}, {"scrollTop", 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.property);
        // Messages of the round before must go, or last() could find one of those and hide that
        // this property sent nothing.
        f.edit()->sent.clear();
        // The value read is of no interest here; reading it is what makes the view send 30111.
        f.view->property(row.property);
        ASSERT_NE(f.last(30111), nullptr);
        EXPECT_EQ(f.last(30111)->wParam.toInt(), row.axis);
        f.view->setProperty(row.property, qlonglong(2));
        ASSERT_NE(f.last(30113), nullptr);
        EXPECT_EQ(f.last(30113)->wParam.toInt(), row.axis);
        EXPECT_EQ(f.last(30113)->lParam.toLongLong(), 2);
    }
    // Cleared again because the count below has to come from this one read.
    f.edit()->sent.clear();
    f.view->property("screenLineCapacity");
    EXPECT_EQ(f.count(30107), 1);
}

TEST(TextViewScriptView, UnfoldByCategorySendsNothing)
{
    ScriptViewFixture f(kText);
    // The same category makes fold send 30050, while unfold takes the call and stays silent.
    scriptCall(f.view.get(), "unfold", {QString("comments")});
    EXPECT_TRUE(f.edit()->sent.empty());
}

} // namespace

} // namespace test_TextViewScriptViewTest
