#pragma once

#include "text/document/DocWatcher.h"

// A watcher that hears only finished text changes and the document's end:
// every other notice is passed over.
class TextChangeWatcher : public DocWatcher {
public:
    bool isActive() const override { return false; }
    void editGroupStarted() override {}
    void documentEvent(const QSharedPointer<QEvent>&) override {}
    void rangeEvent(const QSharedPointer<QEvent>&) override {}
    void modified(const ChangeRecord&) override {}
    void restoreSelectionAfter(const QByteArray&) override {}
    void restoreSelectionBefore(const QByteArray&) override {}
    void restoreSelectionResetX(const QByteArray&) override {}
};
