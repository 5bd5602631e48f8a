/*
 * Checks that undo and redo bring back text, selections, the saved state and the lines' change
 * marks. Each test starts from a document whose initial text is saved and not undoable, edits it
 * inside an undo group, then steps through the history with performUndoStep, where false undoes
 * and true redoes. A watcher attached to the document supplies a selection label and logs what the
 * replay hands back. Its save reports pile up between calls, so the tests empty them before the
 * step they want to observe.
 */
#include "text/document/tests/RecordingWatcher.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"
#include "text/document/UndoGroupGuard.h"
#include "text/storage/LineStateFlags.h"
#include "text/storage/UndoHistory.h"

#include <gtest/gtest.h>

namespace test_UndoReplayTest {

namespace {

// A view whose selection is a label the test sets, and which writes down the
// selections handed back to it, in order ("before:label").
class SelectionWatcher : public RecordingWatcher {
public:
    using RecordingWatcher::RecordingWatcher;
    // The replay knows a selection only as these bytes, so a plain label is enough to tell which
    // selection was stored at which moment.
    bool serializedSelection(QByteArray* bytes, bool* storeEmpty) const override
    {
        *bytes = label;
        *storeEmpty = false;
        return true;
    }
    void restoreSelectionAfter(const QByteArray& bytes) override { restored << "after:" + bytes; }
    void restoreSelectionBefore(const QByteArray& bytes) override { restored << "before:" + bytes; }
    void restoreSelectionResetX(const QByteArray& bytes) override { restored << "resetx:" + bytes; }

    // The modified flags of the save-state reports since the last call.
    std::vector<bool> takeSaveReports()
    {
        std::vector<bool> reports;
        for (const auto& event : documentEvents)
            if (int(event->type()) == SciEventType::SaveStateChange)
                reports.push_back(static_cast<SciSaveStateChangeEvent*>(event.data())->dirty);
        documentEvents.clear();
        return reports;
    }

    QByteArray label;
    QList<QByteArray> restored;
};

// Undo collection is off during the insert, so the initial text is no undo step and the first undo
// reaches the test's own edit. The save point comes last, so that it covers the inserted text.
std::shared_ptr<Document> savedDocument(const std::string& text)
{
    auto document = std::make_shared<Document>();
    document->setUndoCollection(false);
    document->insertString(0, text);
    document->setUndoCollection(true);
    document->setSavePoint();
    return document;
}

// The guard closes its group when this function returns, so one call makes one undo step.
void edit(Document& document, const char* name, int64_t position, const char* text, int64_t deleted)
{
    UndoGroupGuard group(&document, name, 0);
    document.replaceRange(position, -1, text, deleted);
}

} // namespace

TEST(DocumentUndo, UndoAndRedoRestoreTextSelectionsAndSaveState)
{
    auto document = savedDocument("one\ntwo\nthree\n");
    SelectionWatcher view(document);
    view.takeSaveReports();
    view.label = "s0";
    {
        // The label is s0 when the group opens and s1 when the guard closes it. Undo must
        // therefore hand back s0, and redo must end with s1. The replacement takes out the three
        // bytes of "two" at offset 4 and adds a line.
        UndoGroupGuard group(document.get(), "Replace Text", 0);
        document->replaceRange(4, -1, "TWO\n2", 3);
        view.label = "s1";
    }
    EXPECT_EQ(document->textRange(0, -1), "one\nTWO\n2\nthree\n");
    EXPECT_EQ(view.takeSaveReports(), std::vector<bool>{true});
    EXPECT_FALSE(document->canRedo());

    ASSERT_TRUE(document->performUndoStep(false, &view, true));
    EXPECT_EQ(document->textRange(0, -1), "one\ntwo\nthree\n");
    EXPECT_EQ(view.restored, QList<QByteArray>{"before:s0"});
    EXPECT_EQ(view.takeSaveReports(), std::vector<bool>{false});
    EXPECT_EQ(document->savePointRelation(true), 0);
    EXPECT_TRUE(document->canRedo());
    EXPECT_FALSE(document->canUndo());
    EXPECT_FALSE(document->performUndoStep(false, &view, true)) << "nothing left to undo";

    view.restored.clear();
    ASSERT_TRUE(document->performUndoStep(true, &view, true));
    EXPECT_EQ(document->textRange(0, -1), "one\nTWO\n2\nthree\n");
    // Redo hands over two selections in a fixed order: first the one from before the edit, then
    // the one from after it.
    EXPECT_EQ(view.restored, (QList<QByteArray>{"resetx:s0", "after:s1"}));
    EXPECT_EQ(view.takeSaveReports(), std::vector<bool>{true});
    EXPECT_FALSE(document->performUndoStep(true, &view, true)) << "nothing left to redo";
    EXPECT_EQ(document->undoHistory()->entryCount(), 1) << "replays add no actions";
}

TEST(DocumentUndo, LeavingTheSavePointByUndoIsReported)
{
    // Saved after the edit: undoing it leaves the saved text, redoing returns.
    auto document = savedDocument("abc");
    SelectionWatcher view(document);
    edit(*document, "Insert Text", 3, "d", 0);
    document->setSavePoint();
    // Discards the reports caused by the edit and by saving, so that the next call shows only what
    // the undo reported.
    view.takeSaveReports();
    ASSERT_TRUE(document->performUndoStep(false, &view, false));
    EXPECT_EQ(view.takeSaveReports(), std::vector<bool>{true});
    EXPECT_NE(document->savePointRelation(true), 0);
    ASSERT_TRUE(document->performUndoStep(true, &view, false));
    EXPECT_EQ(view.takeSaveReports(), std::vector<bool>{false});
}

TEST(DocumentUndo, UndoGivesLinesBackTheirChangeMarks)
{
    auto document = savedDocument("a\nb\nc\nd\n");
    edit(*document, "Insert Text", 2, "x\ny", 0); // marks line 1, adds a line
    // The low two bits of the line state carry the mark: 2 for a changed line, 1 for a line as
    // saved, 0 for neither.
    EXPECT_EQ(document->lineState(1) & 3, 2);
    ASSERT_TRUE(document->performUndoStep(false, nullptr, false));
    for (int64_t line = 0; line < document->lineCount(); ++line)
        EXPECT_EQ(document->lineState(line) & 3, 1) << "line " << line << " is as saved again";

    // An edit before the save, undone after it: the line was never saved that way.
    edit(*document, "Insert Text", 4, "z", 0);
    document->setSavePoint();
    edit(*document, "Insert Text", 6, "w", 0); // line 3, first marked after the save
    ASSERT_TRUE(document->performUndoStep(false, nullptr, false));
    EXPECT_EQ(document->lineState(3) & 3, 1);
    ASSERT_TRUE(document->performUndoStep(false, nullptr, false));
    EXPECT_EQ(document->lineState(2) & 3, 0) << "undone past the save: neither saved nor changed";
    EXPECT_EQ(document->textRange(0, -1), "a\nb\nc\nd\n");
}

TEST(DocumentUndo, RefusedInsideAnOpenGroupAndOnReadOnlyText)
{
    auto document = savedDocument("abc");
    edit(*document, "Insert Text", 0, "x", 0);
    {
        // The braces close this group before the checks below. It holds no edit and leaves no step
        // behind: the single undo at the end goes straight to the insertion of "x".
        UndoGroupGuard group(document.get(), "Outer", 0);
        EXPECT_FALSE(document->performUndoStep(false, nullptr, false));
    }
    EXPECT_EQ(document->textRange(0, -1), "xabc");
    document->setReadOnly(true);
    EXPECT_FALSE(document->performUndoStep(false, nullptr, false));
    EXPECT_EQ(document->textRange(0, -1), "xabc");
    // The refused undo must not use up the step, which works once the text is writable again.
    EXPECT_TRUE(document->canUndo());
    document->setReadOnly(false);
    EXPECT_TRUE(document->performUndoStep(false, nullptr, false));
    EXPECT_EQ(document->textRange(0, -1), "abc");
}

TEST(DocumentUndo, DeletingTheHistoryKeepsAModifiedDocumentModified)
{
    struct Case {
        const char* name;
        bool editAfterSave;
    };
    for (const Case c : {Case{"modified", true}, Case{"unmodified", false}}) {
        auto document = savedDocument("abc");
        SelectionWatcher view(document);
        if (c.editAfterSave)
            edit(*document, "Insert Text", 0, "x", 0);
        view.takeSaveReports();
        document->deleteUndoHistory();
        EXPECT_FALSE(document->canUndo()) << c.name;
        // The relation to the save point must stay nonzero exactly when there was an edit after
        // the save, although the history that led back to it is gone.
        EXPECT_EQ(document->savePointRelation(true) != 0, c.editAfterSave) << c.name;
        // Only the unmodified case is constrained here: it must not be reported as modified. For
        // the modified case the condition holds whatever was reported.
        for (bool dirty : view.takeSaveReports())
            EXPECT_FALSE(dirty && !c.editAfterSave) << c.name;
        if (c.editAfterSave) {
            // Neither a new edit undone nor a replay brings back "saved".
            edit(*document, "Insert Text", 0, "y", 0);
            // Undoing "y" returns to "xabc", the text at the moment the history was deleted, which
            // is still not the saved "abc".
            ASSERT_TRUE(document->performUndoStep(false, nullptr, false));
            EXPECT_NE(document->savePointRelation(true), 0) << "the text still differs from the file";
            for (bool dirty : view.takeSaveReports())
                EXPECT_TRUE(dirty);
            // Only a new save point makes the document count as saved again.
            document->setSavePoint();
            EXPECT_EQ(document->savePointRelation(true), 0);
        }
    }
}

} // namespace test_UndoReplayTest
