// The view's operations for the settings and the other views: one editor
// message each (forceAppendText a few), with values and typed handles only.
#include "text/widgets/tests/TextViewScriptFixture.h"

#include <QSignalSpy>

#include <functional>

namespace test_TextViewOperationsTest {

namespace {

const QByteArray kText = "  alpha beta\ngamma\n";

// One call on the view and the message it must cause. The arguments are compared even when
// invalid, so an invalid one demands that the view passes nothing there.
struct OperationRow {
    const char* name;
    std::function<QVariant(TextView*)> call;
    int message;
    QVariant wParam;
    QVariant lParam;
    // Left invalid, the answer is not compared; the row then checks just the message.
    QVariant result = QVariant();
};

// Runs the rows in order on one view, so a row sees what earlier rows changed. Moving a row can
// alter the results of those after it.
void runOperations(ScriptViewFixture& f, const std::vector<OperationRow>& rows)
{
    for (const OperationRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so that a message left over from an earlier row cannot satisfy
        // this one.
        f.edit()->sent.clear();
        const QVariant result = row.call(f.view.get());
        // Looks the message up by number, so other messages sent during the same call do not fail
        // the row.
        const FullRecordingEdit::Sent* sent = f.last(row.message);
        // A missing message ends the whole run, since the pointer is read next; the rows after it
        // are then not tried.
        ASSERT_NE(sent, nullptr) << "message " << row.message;
        EXPECT_TRUE(sameValue(sent->wParam, row.wParam)) << "w " << sent->wParam.toString().toStdString();
        EXPECT_TRUE(sameValue(sent->lParam, row.lParam)) << "l " << sent->lParam.toString().toStdString();
        if (row.result.isValid())
            EXPECT_TRUE(sameValue(result, row.result)) << "result " << result.toString().toStdString();
    }
}

// Wraps a typed query so that its answer fits the table. Callers must name the type, as in
// answer<bool>, because it cannot be deduced from a lambda.
template <typename Result>
std::function<QVariant(TextView*)> answer(std::function<Result(TextView*)> call)
{
    // The call is captured by value, because the returned function outlives this one.
    return [call](TextView* view) { return QVariant::fromValue(call(view)); };
}

// Wraps an operation without an answer. The invalid value it returns only fills the slot, and rows
// built with it leave their expected result unset.
std::function<QVariant(TextView*)> run(std::function<void(TextView*)> call)
{
    return [call](TextView* view) {
        call(view);
        return QVariant();
    };
}

TEST(TextViewOperations, SettingQueriesAndDocumentOperationsSendTheirMessage)
{
    ScriptViewFixture f(kText);
    const QVariant none;
    // Order matters in this table. setCaretWidth must pass on 7.5 unchanged, yet the caretWidth
    // row after it expects 5.0 back, so the limit is applied below the view. subDataBytes takes a
    // start and an end: 2 and 7 give the five bytes of "alpha". The rows that replace the text
    // stand last, because the earlier ones read positions in kText.
    runOperations(f, {
        {"isCaretBlink", answer<bool>([](TextView* v) { return v->isCaretBlink(); }), 30032, none, none},
        {"caretShape", answer<int>([](TextView* v) { return v->caretShape(); }), 30033, none, none},
        {"caretPeriod", answer<int>([](TextView* v) { return v->caretPeriod(); }), 30035, none, none},
        {"setCaretWidth", run([](TextView* v) { v->setCaretWidth(7.5); }), 30040, 7.5, none},
        {"caretWidth", answer<double>([](TextView* v) { return v->caretWidth(); }), 30036, none, none, 5.0},
        {"isHideCursorOnTyping", answer<bool>([](TextView* v) { return v->isHideCursorOnTyping(); }), 30047, none,
         none},
        {"isMultipleCaretEnabled", answer<bool>([](TextView* v) { return v->isMultipleCaretEnabled(); }), 20170, none,
         none},
        {"isVirtualSpaceEnabled", answer<bool>([](TextView* v) { return v->isVirtualSpaceEnabled(); }), 2597, none,
         none},
        {"setReadOnly", run([](TextView* v) { v->setReadOnly(true); }), 2171, true, none},
        {"isModified", answer<bool>([](TextView* v) { return v->isModified(); }), 2159, none, none},
        {"documentPointer", [](TextView* v) { return v->documentPointer(); }, 2357, none, none},
        {"viewState", answer<QByteArray>([](TextView* v) { return v->viewState(); }), 20200, none, none},
        {"setViewState", run([](TextView* v) { v->setViewState("state"); }), 20201, QByteArray("state"), none},
        {"setScrollMode", run([](TextView* v) { v->setScrollMode(2); }), 30112, 2, none},
        {"hidePreview", run([](TextView* v) { v->hidePreview(); }), 30011, none, none},
        {"showPreview", run([](TextView* v) { v->showPreview(1); }), 30012, 1, none},
        {"isHugeFile", answer<bool>([](TextView* v) { return v->isHugeFile(); }), 30026, none, none, false},
        {"revealPosition", answer<bool>([](TextView* v) { return v->revealPosition(3); }), 30056, 3, none},
        {"selectionLength", answer<qlonglong>([](TextView* v) { return v->selectionLength(); }), 30114, none, none},
        {"selectionData", answer<QByteArray>([](TextView* v) { return v->selectionData("\n", true); }), 30115,
         QByteArray("\n"), true},
        {"columnOfPosition", answer<qlonglong>([](TextView* v) { return v->columnOfPosition(4); }), 2129, 4, none, 4},
        {"lineIndentation", answer<int>([](TextView* v) { return v->lineIndentation(0); }), 2127, 0, none, 2},
        {"lineIndentPosition", answer<qlonglong>([](TextView* v) { return v->lineIndentPosition(0); }), 2128, 0, none,
         2},
        {"lineFromVisibleLine", answer<qlonglong>([](TextView* v) { return v->lineFromVisibleLine(1); }), 30074, 1,
         none, 1},
        {"scrollMaximum", answer<qlonglong>([](TextView* v) { return v->scrollMaximum(2); }), 30108, 2, none},
        {"scrollPageStep", answer<qlonglong>([](TextView* v) { return v->scrollPageStep(1); }), 30110, 1, none},
        {"subDataBytes", answer<QByteArray>([](TextView* v) { return v->subDataBytes(2, 7); }), 30023, 2, 7,
         QByteArray("alpha")},
        {"removeAllMargins", run([](TextView* v) { v->removeAllMargins(); }), 30085, none, none},
        // These replace the text or its storage.
        {"setHugeStorage", run([](TextView* v) { v->setHugeStorage(false); }), 30031, false, none},
        // Taken into the new storage although the view was made read-only
        // above: loading is no edit.
        {"insertLoadedChunk",
         answer<bool>([](TextView* v) { return v->insertLoadedChunk(0, 1, 0, "xy", QByteArray()); }), 30022,
         QVariantList{0, 1, 0, QByteArray("xy"), QByteArray()}, none, true},
        {"the chunk is the text", answer<QByteArray>([](TextView* v) { return v->subDataBytes(0, v->length()); }),
         30023, 0, 2, QByteArray("xy")},
        {"clearAll", run([](TextView* v) { v->clearAll(); }), 2004, none, none},
    });
}

// The first argument names the selection and the second carries the value, the reverse of the
// order in which the view's setters take them: setSelectionAnchorP(2, 0) must send 0 and then 2.
// Calls that leave the selection out send -1.
TEST(TextViewOperations, PerSelectionOperationsAddressTheirSelection)
{
    ScriptViewFixture f(kText);
    const QVariant none;
    runOperations(f, {
        {"setSelectionCaretP", run([](TextView* v) { v->setSelectionCaretP(5); }), 2576, -1, 5},
        {"setSelectionAnchorP", run([](TextView* v) { v->setSelectionAnchorP(2, 0); }), 2578, 0, 2},
        {"setSelectionStartP", run([](TextView* v) { v->setSelectionStartP(3); }), 2584, -1, 3},
        {"setSelectionEndP", run([](TextView* v) { v->setSelectionEndP(6); }), 2586, -1, 6},
        {"selectionCaretVirtualSpace", answer<int>([](TextView* v) { return v->selectionCaretVirtualSpace(); }), 2581,
         -1, none},
        {"selectionAnchorVirtualSpace", answer<int>([](TextView* v) { return v->selectionAnchorVirtualSpace(0); }),
         2583, 0, none},
        {"selectionStartVirtualSpace", answer<int>([](TextView* v) { return v->selectionStartVirtualSpace(); }), 2589,
         -1, none},
        {"selectionEndVirtualSpace", answer<int>([](TextView* v) { return v->selectionEndVirtualSpace(); }), 2591, -1,
         none},
        {"setSelectionCaretVirtualSpace", run([](TextView* v) { v->setSelectionCaretVirtualSpace(2); }), 2580, -1, 2},
        {"setSelectionAnchorVirtualSpace", run([](TextView* v) { v->setSelectionAnchorVirtualSpace(1, 0); }), 2582, 0,
         1},
        {"setSelectionStartVirtualSpace", run([](TextView* v) { v->setSelectionStartVirtualSpace(3); }), 2588, -1, 3},
        {"setSelectionEndVirtualSpace", run([](TextView* v) { v->setSelectionEndVirtualSpace(4); }), 2590, -1, 4},
        {"selectionType", answer<int>([](TextView* v) { return v->selectionType(); }), 2593, -1, none},
    });
}

// A range given by its ends reaches the core as a position and a length, and
// reads back as the same range.
TEST(TextViewOperations, DecorationLayersRoundTripARange)
{
    ScriptViewFixture f(kText);
    // The view is given the ends 2 and 7 and the value 5. The message must carry position 2,
    // length 7 - 2 = 5 and then the value, so the two fives in the expected list mean different
    // things.
    f.view->decorate("Test", 2, 7, 5, "name", "text");
    const FullRecordingEdit::Sent* sent = f.last(20202);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->wParam.toByteArray(), QByteArray("Test"));
    EXPECT_TRUE(sameValue(sent->lParam, QVariantList{2, 5, 5, QByteArray("name"), QByteArray("text")}));

    // Position 3 lies inside the decorated range, so the run found there must read back with the
    // original ends 2 and 7, the end again being a position and not a length.
    const int run = f.view->decorationRunAt("Test", 3);
    EXPECT_EQ(f.view->decorationRunStart("Test", run), 2);
    EXPECT_EQ(f.view->decorationRunEnd("Test", run), 7);
    EXPECT_EQ(f.view->decorationRunValue("Test", run), 5);
    // Both ways of reading the run's text must agree; the text itself is not compared.
    EXPECT_EQ(f.view->decorationRunText("Test", run), f.view->decorationRunTextAlt("Test", run));
    EXPECT_GE(f.view->decorationRunCount("Test"), 1);
    f.view->removeDecorationLayer("Test");
    EXPECT_EQ(f.last(20203)->wParam.toByteArray(), QByteArray("Test"));
    // The run is looked up afresh after the removal, as the earlier number belonged to the layer
    // that is gone. Without the layer the value reads 0 instead of 5.
    EXPECT_EQ(f.view->decorationRunValue("Test", f.view->decorationRunAt("Test", 3)), 0);
}

TEST(TextViewOperations, ForceAppendTouchesTheReadOnlyFlagOnlyWhenSet)
{
    const struct {
        bool readOnly;
        // A writable view needs no flag message. A read-only one needs two, one to lift the flag
        // and one to set it again.
        int flagMessages;
    } rows[] = {{false, 0}, {true, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.readOnly);
        ScriptViewFixture f(kText);
        f.view->setReadOnly(row.readOnly);
        // The setReadOnly call above sends the same message that is counted below, so it has to
        // leave the log first.
        f.edit()->sent.clear();
        f.view->forceAppendText(0, "new ");
        EXPECT_EQ(f.count(2171), row.flagMessages);
        // The flag must end as it began, whether or not it was lifted for the append.
        EXPECT_EQ(f.view->isReadOnly(), row.readOnly);
        EXPECT_EQ(f.view->subString(0, 4), QString("new "));
        const FullRecordingEdit::Sent* append = f.last(30021);
        ASSERT_NE(append, nullptr);
        // The position, the bytes and a flag travel together in one list as the first argument.
        // Position 0 puts the text in front of kText, which is why the first four characters were
        // checked above.
        EXPECT_TRUE(sameValue(append->wParam, QVariantList{0, QByteArray("new "), true}));
    }
}

// Another view shows the same document through the handle, never an address.
TEST(TextViewOperations, DocumentHandleSharesTheDocument)
{
    ScriptViewFixture a(kText);
    ScriptViewFixture b;
    // The second view starts without text of its own, so what it shows afterwards comes from the
    // first view's document.
    b.view->setDocumentPointer(a.view->documentPointer());
    EXPECT_EQ(b.view->subString(0), a.view->subString(0));
    // Equal text could also come from a copy; comparing the documents behind the two handles
    // proves that there is just one.
    EXPECT_EQ(Editor::documentOf(b.view->documentPointer()), Editor::documentOf(a.view->documentPointer()));
}

TEST(TextViewOperations, ApplyingTheCurrentSchemeSendsAndEmitsNothing)
{
    ScriptViewFixture f(kText);
    // Attached once the view exists, so signals emitted while it was being built are not counted.
    QSignalSpy changed(f.view.get(), &TextView::schemeChanged);
    f.edit()->sent.clear();
    // Passing back the scheme already in use must end early, with neither a message to the editor
    // nor a signal to listeners.
    f.view->applyScheme(f.view->currentScheme());
    EXPECT_EQ(f.count(20088), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST(TextViewOperations, SetMarginsWithNoneRemovesAllAndReappliesHiddenOnes)
{
    ScriptViewFixture f(kText);
    f.view->setMargins({});
    // The log is not cleared beforehand, so the exact size relies on the fixture handing over an
    // empty one. The check is fatal because the entries are indexed below.
    ASSERT_EQ(f.edit()->sent.size(), 2u);
    EXPECT_EQ(f.edit()->sent[0].message, 30085);
    // The removal has to come first, or it would also undo what this second message sets.
    EXPECT_EQ(f.edit()->sent[1].message, 30083);
    // Only the type is checked: with no names to pass, the argument must still be a string list
    // and not an invalid value.
    EXPECT_EQ(f.edit()->sent[1].wParam.userType(), int(QMetaType::QStringList));
}

} // namespace

} // namespace test_TextViewOperationsTest
