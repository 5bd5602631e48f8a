#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <memory>

class Grep;
class GrepDriver;
class GrepSnapshot;
class KitWindow;

// One find, replace or replace preview over files, as the window and the
// result view hold it. The run goes on threads of its own (GrepDriver) and
// hands its result text out in pieces; after the last piece, which ends with
// the elapsed time, it says finished and deletes itself.
//
// Destroying it (the window closes) stops the run and returns at once, even
// while a scanner is held in a read that does not come back: the run's
// threads end on their own once the read does, and nothing of theirs is
// said any more. GUI thread only. The run searches its own copy of the
// request, so the caller's request may change at once.
class FileGrep : public QObject {
    Q_OBJECT

public:
    // window: the window whose views show open files (their text is searched
    // and replaced there); null for none. openDocuments: their paths.
    FileGrep(const std::shared_ptr<Grep>& request, const QSet<QString>& openDocuments, KitWindow* window,
             QObject* parent = nullptr);
    ~FileGrep() override;

    // Context lines around each match line; before start.
    void setContextLines(int leading, int trailing);
    void start(QThread::Priority priority = QThread::InheritPriority);

    // Tells every thread of the run to stop and returns at once; the
    // finishing piece, once they have, says the run was cancelled.
    void stop();

Q_SIGNALS:
    void found(QSharedPointer<GrepSnapshot> snapshot);
    void finished();

private:
    void end();

    // Deletes itself once its threads have ended.
    QPointer<GrepDriver> driver_;
    bool started_ = false;
};
