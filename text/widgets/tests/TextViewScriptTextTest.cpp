// The script interface for text, lines and positions over a real document.
#include "text/widgets/tests/TextViewScriptFixture.h"

#include <QPoint>

namespace test_TextViewScriptTextTest {

namespace {

// Lines start at 0, 11, 23 and 31 (the empty last line).
const QByteArray kText = "alpha beta\ngamma delta\nepsilon\n";

TEST(TextViewScriptText, EachMethodSendsItsMessageAndAnswers)
{
    // The fixture lifts the read-only state only while it inserts the text and then restores it,
    // which is why the isReadOnly row expects true.
    ScriptViewFixture f(kText);
    const QVariant none;
    f.runTable({
        {"charAt", {0}, 30041, 0, none, 97u},
        {"charCodeAt", {1}, 30042, 1, none, 108u},
        {"subString", {6}, 30024, 6, -1},
        {"subString", {0, 5}, 30024, 0, 5, QString("alpha")},
        {"subData", {11, 16}, 30023, 11, 16, QByteArray("gamma")},
        {"lineText", {1}, 30024, 11, 22, QString("gamma delta")},
        {"lineStart", {1}, 2167, 1, none, 11},
        {"lineEnd", {1}, 2136, 1, none, 22},
        {"lineHome", {2}, 30075, 2, none, 23},
        {"lineFromPosition", {12}, 2166, 12, none, 1},
        {"positionFromLine", {1, 3}, 2456, 1, 3, 14},
        {"positionFromPoint", {QPoint(5, 7)}, 2562, 5, 7},
        {"visibleLineFromPoint", {QPoint(5, 7)}, 30134, QPoint(5, 7), none},
        {"visibleLineFromPosition", {12}, 30135, 12, none, 1},
        {"visibleLineFromLine", {2}, 30133, 2, none, 2},
        {"visibleLineStart", {1}, 30136, 1, none, 11},
        {"visibleLineEnd", {1}, 30132, 1, none, 22},
        {"wordStart", {8}, 2266, 8, true, 6},
        {"wordStart", {8, false}, 2266, 8, false},
        {"wordEnd", {8}, 2267, 8, true, 10},
        {"movePosition", {0, QString("w")}, 30102, 0, QString("w")},
        {"movePositionOutsideChar", {3, true}, 30103, 3, true, 3},
        {"promptPosition", {}, 30146, none, none},
        {"eolString", {}, 30057, -1, none},
        {"eolString", {0}, 30057, 0, none, QString("\n")},
        {"indexOf", {QString("gamma"), 0, 31, 1}, 30064, QVariantList{QString("gamma"), 0, 31, 1, 1}, none},
        {"indexOf", {QString("a"), 0, 31, 0, 3}, 30064, QVariantList{QString("a"), 0, 31, 0, 3}, none},
        {"appendText", {0, QByteArray("zeta"), true}, 30021, QVariantList{0, QByteArray("zeta"), true}, none},
        {"canUndo", {}, 2174, none, none, false},
        {"canRedo", {}, 2016, none, none, false},
        {"isReadOnly", {}, 2140, none, none, true},
        {"isBinary", {}, 30001, none, none, false},
    });
}

// The document line under a point goes through the visible line there.
TEST(TextViewScriptText, LineFromPointAsksForTheVisibleLineFirst)
{
    ScriptViewFixture f(kText);
    scriptCall(f.view.get(), "lineFromPoint", {QPoint(5, 7)});
    // The exact count shows that nothing else is sent; it has to come before the direct
    // visibleLineFromPoint call below, which adds a message of its own to the record.
    ASSERT_EQ(f.edit()->sent.size(), 2u);
    EXPECT_EQ(f.edit()->sent[0].message, 30134);
    EXPECT_EQ(f.edit()->sent[1].message, 30074);
    EXPECT_EQ(f.edit()->sent[1].wParam.toLongLong(), f.view->visibleLineFromPoint(QPoint(5, 7)));
}

// An end of -1 reads to the document's end; reversed ends are swapped.
TEST(TextViewScriptText, SubStringWithoutEndReadsToTheEnd)
{
    ScriptViewFixture f(kText);
    EXPECT_EQ(scriptCall(f.view.get(), "subString", {6}).toString(), QString("beta\ngamma delta\nepsilon\n"));
    // The ends 5 and 0 are read as 0 to 5, which gives the first word.
    EXPECT_EQ(scriptCall(f.view.get(), "subData", {5, 0}).toByteArray(), QByteArray("alpha"));
}

TEST(TextViewScriptText, PropertiesReadTheDocument)
{
    ScriptViewFixture f(kText);
    // The length is 11 + 12 + 8 = 31 bytes with the line ends counted. Three line ends make four
    // lines, because the empty one after the last line end counts too.
    const struct {
        const char* property;
        int message;
        qlonglong value;
    } rows[] = {{"length", 2006, 31}, {"lineCount", 2154, 4}, {"visibleLineCount", 30131, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.property);
        f.edit()->sent.clear();
        EXPECT_EQ(f.view->property(row.property).toLongLong(), row.value);
        // Exactly one message for a read: none would mean the value did not come from the core,
        // and more would mean it was asked for repeatedly.
        EXPECT_EQ(f.count(row.message), 1);
    }
}

TEST(TextViewScriptText, EdgesOfTheDocument)
{
    {
        // A byte above 127 is a byte, not a negative char.
        ScriptViewFixture f(QByteArray("x\xE4y"));
        // 0xE4 is 228, but would be -28 if widened through a signed char. The escape in the
        // literal ends before the y only because y is not a hex digit.
        EXPECT_EQ(scriptCall(f.view.get(), "charAt", {1}).toUInt(), 228u);
    }
    {
        ScriptViewFixture f(QByteArray("one\ntwo"));
        // This last line has no line end, so its text runs from 4 to the end of the document at 7.
        EXPECT_EQ(scriptCall(f.view.get(), "lineText", {1}).toString(), QString("two"));
    }
    {
        // With no text given the fixture skips the insertion, so this is an untouched document,
        // which still counts one line.
        ScriptViewFixture f;
        EXPECT_EQ(f.view->property("lineCount").toLongLong(), 1);
        EXPECT_EQ(scriptCall(f.view.get(), "scheme", {}).toString(), QString("Plain Text"));
    }
}

TEST(TextViewScriptText, RegistersIgnoreAnEmptyKey)
{
    ScriptViewFixture f;
    scriptCall(f.view.get(), "setRegister", {QString(), QString("lost")});
    scriptCall(f.view.get(), "setRegister", {QString("a"), QString("kept")});
    // scriptCall wraps a returned variant in another variant, and the outer one is valid even when
    // the method returned nothing. The inner one has to be taken out before testing it, here and
    // in the reads below.
    EXPECT_FALSE(scriptCall(f.view.get(), "getRegister", {QString()}).value<QVariant>().isValid());
    EXPECT_FALSE(scriptCall(f.view.get(), "getRegister", {QString("missing")}).value<QVariant>().isValid());
    EXPECT_EQ(scriptCall(f.view.get(), "getRegister", {QString("a")}).value<QVariant>().toString(), QString("kept"));
    // The answer is the number of registers removed, so a second removal of the same key gives 0
    // and does no harm.
    EXPECT_EQ(scriptCall(f.view.get(), "removeRegister", {QString("a")}).toInt(), 1);
    EXPECT_EQ(scriptCall(f.view.get(), "removeRegister", {QString("a")}).toInt(), 0);
}

} // namespace

} // namespace test_TextViewScriptTextTest
