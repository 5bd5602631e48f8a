#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class CSuperBufferBase;
class LineMarkers;
class LineStateFlags;
class MarginTexts;

// What the text storage needs of the document that owns it. The document
// model implements it; BasicStorageHost is a plain implementation for
// documents without a model (tests, tools). Any table may be absent.
class StorageHost {
public:
    virtual ~StorageHost();
    virtual LineMarkers* lineMarkers() = 0;
    virtual MarginTexts* marginTexts() = 0;
    virtual LineStateFlags* lineStates() = 0;
    // Whether the undo history records changes (new lines are marked
    // "changed since save" only then).
    virtual bool recordsUndo() const = 0;
    // While set, the 64-bit storage makes no snapshots.
    virtual bool snapshotsSuppressed() const = 0;
    // Range events of the layers to the document's watchers (type 1035:
    // attributes changed over [start, end)).
    virtual void notifyRange(int type, int64_t start, int64_t end);
    // The document's date format of that number, for timestamp texts.
    virtual QString dateFormat(int index) const;

    // What the undo history reads of the document.
    virtual CSuperBufferBase* storage() const;
    // The active editor's selection, serialised; false when no editor is
    // active. storeEmpty: the selection is empty and the editor wants it kept
    // as an empty selection after the action.
    virtual bool activeSelection(QByteArray* serialized, bool* storeEmpty) const;
    // The character class of the byte at position, as the regex engine numbers
    // it: 0 line end, 9 space, 12 word, 8 punctuation, 3 control, 7 other.
    virtual int characterClassAt(int64_t position) const;
    bool isSpaceAt(int64_t position) const { return characterClassAt(position) == 9; }
};
