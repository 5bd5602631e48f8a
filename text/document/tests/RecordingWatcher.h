#pragma once

#include "text/document/DocWatcher.h"

#include <QByteArray>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QEvent;

// A watcher that writes down every call as one line of text ("modified 3 +2 -0",
// "event 1044", ...), so that tests compare the order of notifications as a table.
class RecordingWatcher : public DocWatcher {
public:
    RecordingWatcher() = default;
    // Follows the document until either goes away.
    explicit RecordingWatcher(const std::shared_ptr<Document>& document);
    ~RecordingWatcher() override;

    bool isActive() const override { return active; }
    void editGroupStarted() override;
    void documentDestroyed(Document* document) override;
    void documentEvent(const QSharedPointer<QEvent>& event) override;
    void rangeEvent(const QSharedPointer<QEvent>& event) override;
    void modified(const ChangeRecord& change) override;
    void changed(const ChangeRecord& change) override;
    void restoreSelectionAfter(const QByteArray&) override {}
    void restoreSelectionBefore(const QByteArray&) override {}
    void restoreSelectionResetX(const QByteArray&) override {}

    QStringList takeCalls();
    std::vector<QSharedPointer<QEvent>> documentEvents;
    std::vector<int> rangeEventTypes() const;
    // The ranges of the decoration events (1007), in order.
    std::vector<std::pair<int64_t, int64_t>> decorationRanges() const;

    bool active = false;
    bool recordRangeEvents = false;
    std::function<void(const ChangeRecord&)> onChanged;
    // Called after the event is written down, outside the watcher's lock.
    std::function<void(const QSharedPointer<QEvent>&)> onDocumentEvent;

private:
    std::weak_ptr<Document> document_;
    mutable QMutex mutex_;
    QStringList calls_;
    std::vector<int> rangeTypes_;
    std::vector<std::pair<int64_t, int64_t>> decorationRanges_;
};
