/*
 * Collects events under a spin lock and hands them over as one batch, thinned only when it is
 * taken, so posting stays a plain append.
 */
#include "text/widgets/NotificationQueue.h"

#include "text/document/SciEvents.h"

#include <QEvent>

#include <bitset>

namespace {
constexpr int kFirstType = 1000;
constexpr int kTypeCount = 49;
} // namespace

bool NotificationQueue::isCoalesced(int type)
{
    using namespace SciEventType;
    switch (type) {
    case FocusIn:
    case FocusOut:
    case HighlightFound:
    case HighlightMarked:
    case HighlightWordUnderCaret:
    case HoverEnter:
    case HoverLeave:
    case Paint:
    case SaveStateChange:
    case ShownLinesChange:
    case TextClientResize:
    case TryModifyReadOnly:
    case Zoom:
        return true;
    default:
        return false;
    }
}

bool NotificationQueue::post(const QSharedPointer<QEvent>& event)
{
    SpinLockGuard guard(lock_);
    list_.append(event);
    // Tested after the append and under the same lock, so of several posting threads just one sees
    // the change from empty.
    return list_.size() == 1;
}

QList<QSharedPointer<QEvent>> NotificationQueue::takeBatch()
{
    SpinLockGuard guard(lock_);
    std::bitset<kTypeCount> seen;
    // Walking from the newest end means the first copy met is the one to keep, and a removal
    // shifts only entries already visited: Paint, Zoom, Paint becomes Zoom, Paint. Types outside
    // 1000 to 1048 stay untouched.
    for (int i = list_.size() - 1; i >= 0; --i) {
        const int type = static_cast<int>(list_.at(i)->type());
        const int index = type - kFirstType;
        if (index < 0 || index >= kTypeCount)
            continue;
        if (isCoalesced(type) && seen.test(static_cast<size_t>(index))) {
            list_.removeAt(i);
            continue;
        }
        seen.set(static_cast<size_t>(index));
    }
    QList<QSharedPointer<QEvent>> batch;
    batch.swap(list_);
    return batch;
}

int NotificationQueue::size() const
{
    SpinLockGuard guard(lock_);
    return list_.size();
}
