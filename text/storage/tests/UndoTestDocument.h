#pragma once

#include "text/storage/BasicStorageHost.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/UndoHistory.h"

#include <QByteArray>

// A document reduced to what the undo history meets: replaceRange records
// each change before applying it, performUndoRedo replays one entry, both the
// way the document model does it.
class UndoTestDocument : public BasicStorageHost {
public:
    UndoTestDocument();

    CSuperBufferBase* storage() const override { return text.get(); }
    bool activeSelection(QByteArray* serialized, bool* storeEmpty) const override;

    void replaceRange(int64_t position, int64_t deleted, const QByteArray& inserted);
    // Types one character as the editor does: its own action, merge allowed.
    void type(char c, int64_t position);
    bool performUndoRedo(bool redo);
    QByteArray contents() const;

    std::unique_ptr<CSuperBuffer32> text;
    UndoHistory history{this};
    QByteArray selection = "caret";
    QByteArray restoredSelection;
};
