/*
 * Applies edits and replays to a real text storage, with the history told of them in the order it
 * needs. An edit is described, recorded and then applied; a replay reads one prepared entry change
 * by change and applies each straight to the storage.
 */
#include "UndoTestDocument.h"

#include "text/storage/UndoAction.h"
#include "text/storage/UndoReplayReader.h"

UndoTestDocument::UndoTestDocument()
    : text(new CSuperBuffer32(this))
{
}

// Answers with the selection the test has set, so a test steers what an action stores.
bool UndoTestDocument::activeSelection(QByteArray* serialized, bool* storeEmpty) const
{
    *serialized = selection;
    *storeEmpty = false;
    return true;
}

void UndoTestDocument::replaceRange(int64_t position, int64_t deleted, const QByteArray& inserted)
{
    // Recording comes before applying, while the deleted bytes are still in the text. The line
    // difference is known only afterwards and is added then.
    TextChange change = text->describeChange(position, inserted.constData(), inserted.size(), deleted, 1);
    history.recordChange(change);
    const int64_t before = text->lineCount();
    text->applyChange(change);
    change.lineDelta = text->lineCount() - before;
    history.addLineDelta(change.lineDelta);
}

void UndoTestDocument::type(char c, int64_t position)
{
    history.beginAction("Typing");
    replaceRange(position, 0, QByteArray(1, c));
    history.endAction(true);
}

bool UndoTestDocument::performUndoRedo(bool redo)
{
    UndoAction* action = history.prepareReplay(redo);
    if (!action)
        return false;
    const QByteArray keep = history.entryBytes(redo);
    history.setSuspended(true);
    UndoReplayReader reader(*text, *action, redo);
    while (reader.nextEntry()) {
        const int64_t position = reader.readPosition();
        // The names are those of an undo, which removes what the action inserted and puts back
        // what it deleted.
        const int64_t deleted = reader.readInsertedLength();
        const int64_t inserted = reader.readDeletedLength();
        const char* bytes = reader.readText();
        // Must run before the change is applied, while these bytes can still be read.
        reader.collectRemovedText(position, deleted);
        const TextChange change = text->describeChange(position, bytes, inserted, deleted, 0);
        text->applyChange(change);
        if (!redo) {
            // The document restores the change markers of these lines.
            for (int64_t n = reader.lineCount(); n > 0; --n)
                reader.readLine();
        }
    }
    reader.finish();
    restoredSelection = redo ? action->selectionAfter : action->selectionBefore;
    history.finishReplay(redo);
    history.setSuspended(false);
    return true;
}

QByteArray UndoTestDocument::contents() const
{
    QByteArray bytes(static_cast<int>(text->length()), '\0');
    text->getCharRange(bytes.data(), 0, text->length());
    return bytes;
}
