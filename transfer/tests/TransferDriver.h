#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

class SuperTransfer;

// Drives an engine living in the test's thread: posts requests, records
// every report and error, and spins the event loop until a task is done.
class TransferDriver : public QObject {
    Q_OBJECT

public:
    explicit TransferDriver(SuperTransfer& transfer);

    void post(int message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    // The last report of the newest task once it reached 100 percent; an
    // empty map when the tasks made no progress for the time given.
    QVariantMap waitForFinish(int timeoutMs = 60000);
    // Waits for the first report of a task between the two percentages.
    QVariantMap waitForPercentAbove(int percent, int timeoutMs = 60000);

    QList<QVariantMap> reports;
    QList<QPair<int, QString>> errors;
    QStringList paused;
    QStringList canceled;

private:
    SuperTransfer& transfer_;
};
