#pragma once

#include "app/SpinLock.h"

#include <QList>
#include <QSharedPointer>

class QEvent;

// The notifications posted to one editor view, waiting for their delivery on
// the GUI thread. The editor core and the document's worker threads post; the
// editor widget takes the whole batch at once. Events of the kinds that only
// describe a current state (focus, hover, paint, shown lines, ...) are kept
// only in their newest copy per batch. Owned by the view's EditorPlatform.
// Every operation takes the queue's own spin lock, never while a watcher runs.
class NotificationQueue {
public:
    NotificationQueue() = default;
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    // Any thread. True when the queue was empty before: exactly one delivery
    // must then be woken, and everything posted until it runs joins its batch.
    bool post(const QSharedPointer<QEvent>& event);
    // GUI thread. Takes every queued notification in posting order, the older
    // copies of the coalesced kinds dropped, and leaves the queue empty.
    QList<QSharedPointer<QEvent>> takeBatch();
    int size() const;

    // The kinds of which a batch keeps only the newest.
    static bool isCoalesced(int type);

private:
    mutable SpinLock lock_;
    QList<QSharedPointer<QEvent>> list_;
};
