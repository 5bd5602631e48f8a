#pragma once

#include "text/storage/TextChange.h"

#include <QByteArray>
#include <QSharedPointer>

class Document;
class QEvent;

using ChangeRecord = TextChange;

// A view that follows a document: the document tells each watcher, in the
// order they were added, of edit groups, modifications, changes, undo
// selections and per-position updates. rangeEvent also comes from the
// document's worker threads and must be safe to call from any thread; it is
// called with the document's watcher list locked, so it hands the event on
// rather than wait for the GUI thread or the document's tasks. Every other
// operation is called on the GUI thread.
class DocWatcher {
public:
    virtual ~DocWatcher();

    virtual bool isActive() const = 0;
    virtual void editGroupStarted() = 0;
    virtual void documentDestroyed(Document* document) = 0;
    virtual void documentEvent(const QSharedPointer<QEvent>& event) = 0;
    virtual void rangeEvent(const QSharedPointer<QEvent>& event) = 0;
    virtual void modified(const ChangeRecord& change) = 0;
    virtual void changed(const ChangeRecord& change) = 0;
    virtual void restoreSelectionAfter(const QByteArray& selection) = 0;
    virtual void restoreSelectionBefore(const QByteArray& selection) = 0;
    virtual void restoreSelectionResetX(const QByteArray& selection) = 0;

    // The watcher's selection in its serialised form, stored with each undo
    // action; false when it has none to give. storeEmpty: keep it as empty.
    virtual bool serializedSelection(QByteArray* selection, bool* storeEmpty) const;
};
