/*
 * Registers with a document and turns the notifications it gets into text lines, kept in order of
 * arrival. Range events also go into two separate lists of types and ranges. One mutex guards the
 * log and those lists, so a test can read them while another thread reports.
 */
#include "RecordingWatcher.h"

#include "text/document/Document.h"
#include "text/document/SciEvents.h"

#include <QMutexLocker>

RecordingWatcher::RecordingWatcher(const std::shared_ptr<Document>& document)
    : document_(document)
{
    document->addWatcher(this);
}

RecordingWatcher::~RecordingWatcher()
{
    // The weak pointer is empty for a default-constructed watcher and expired once the document is
    // gone; either way there is nothing to leave.
    if (auto document = document_.lock())
        document->removeWatcher(this);
}

void RecordingWatcher::editGroupStarted()
{
    QMutexLocker lock(&mutex_);
    calls_ << QStringLiteral("group");
}

void RecordingWatcher::documentDestroyed(Document*)
{
    QMutexLocker lock(&mutex_);
    calls_ << QStringLiteral("destroyed");
}

void RecordingWatcher::documentEvent(const QSharedPointer<QEvent>& event)
{
    {
        QMutexLocker lock(&mutex_);
        documentEvents.push_back(event);
        calls_ << QStringLiteral("event %1").arg(int(event->type()));
    }
    // The inner block has released the mutex, which is not recursive, so the hook may call
    // takeCalls() without deadlock.
    if (onDocumentEvent)
        onDocumentEvent(event);
}

void RecordingWatcher::rangeEvent(const QSharedPointer<QEvent>& event)
{
    QMutexLocker lock(&mutex_);
    rangeTypes_.push_back(int(event->type()));
    if (int(event->type()) == SciEventType::DecorationChange) {
        const auto* range = static_cast<const SciSchemeChangeEvent*>(event.data());
        decorationRanges_.emplace_back(range->start, range->end);
    }
    // Types and decoration ranges are kept regardless; the flag only decides whether range events
    // also appear among the calls.
    if (recordRangeEvents)
        calls_ << QStringLiteral("range %1").arg(int(event->type()));
}

void RecordingWatcher::modified(const ChangeRecord& change)
{
    {
        QMutexLocker lock(&mutex_);
        calls_ << QStringLiteral("modified %1 +%2 -%3")
                      .arg(change.position)
                      .arg(change.insertedLength)
                      .arg(change.deletedLength);
    }
}

void RecordingWatcher::changed(const ChangeRecord& change)
{
    {
        QMutexLocker lock(&mutex_);
        calls_ << QStringLiteral("changed %1 +%2 -%3")
                      .arg(change.position)
                      .arg(change.insertedLength)
                      .arg(change.deletedLength);
    }
    // The call is already logged if the hook throws.
    if (onChanged)
        onChanged(change);
}

QStringList RecordingWatcher::takeCalls()
{
    QMutexLocker lock(&mutex_);
    QStringList calls;
    // Swapping empties the log, so the next call returns only what came later.
    calls.swap(calls_);
    return calls;
}

std::vector<int> RecordingWatcher::rangeEventTypes() const
{
    QMutexLocker lock(&mutex_);
    return rangeTypes_;
}

std::vector<std::pair<int64_t, int64_t>> RecordingWatcher::decorationRanges() const
{
    QMutexLocker lock(&mutex_);
    return decorationRanges_;
}
