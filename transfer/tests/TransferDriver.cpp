/*
 * Drives a transfer engine from a test through its signals alone. Requests go out by emitting the
 * engine's own asyncMessage, and what comes back is appended to public lists in order of arrival.
 * The two waits spin the event loop and search those lists; one looks only at new reports, the
 * other at all of them.
 */
#include "transfer/tests/TransferDriver.h"

#include "testing/TestSupport.h"
#include "transfer/SuperTransfer.h"

TransferDriver::TransferDriver(SuperTransfer& transfer)
    : transfer_(transfer)
{
    connect(&transfer, &SuperTransfer::taskProgress, this, [this](const QVariantMap& map) { reports.append(map); });
    connect(&transfer, &SuperTransfer::error, this,
        [this](int code, const QString& info) { errors.append(qMakePair(code, info)); });
    connect(&transfer, &SuperTransfer::taskPaused, this, [this](const QString& uuid) { paused.append(uuid); });
    connect(&transfer, &SuperTransfer::taskCanceled, this, [this](const QString& uuid) { canceled.append(uuid); });
}

void TransferDriver::post(int message, const QVariant& wParam, const QVariant& lParam)
{
    Q_EMIT transfer_.asyncMessage(message, wParam, lParam);
}

QVariantMap TransferDriver::waitForFinish(int timeoutMs)
{
    // Reports from before the call belong to earlier tasks. With 5 in the list the search starts
    // at index 5, so an old 100 percent does not end this wait.
    const int before = reports.size();
    QVariantMap last;
    const auto finished = [&] {
        for (int i = before; i < reports.size(); ++i) {
            if (reports.at(i).value(QStringLiteral("transfer.percent")).toInt() == 100) {
                last = reports.at(i);
                return true;
            }
        }
        return false;
    };
    // A busy machine slows a long walk, not a stuck one: the time runs out
    // only where nothing moved for that long (a row's stalled reports, which
    // keep coming, move nothing).
    const auto progress = [&] {
        const QVariantMap newest = reports.isEmpty() ? QVariantMap() : reports.last();
        return QStringList{newest.value(QStringLiteral("transfer.count")).toString(),
                           newest.value(QStringLiteral("transfer.size")).toString(),
                           newest.value(QStringLiteral("transfer.percent")).toString(),
                           QString::number(errors.size())};
    };
    // Each round gets the full time again as long as the count, size, percentage or number of
    // errors changed. Going from 10 to 11 percent starts a new round; a round without change ends
    // the wait with an empty map.
    for (;;) {
        const QStringList seen = progress();
        if (TestSupport::waitUntil([&] { return finished() || progress() != seen; }, timeoutMs) && finished())
            return last;
        if (progress() == seen)
            return last;
    }
}

// Searches from the first report on, so one that came before the call counts too. With 0 it
// accepts 1 to 99; a task that jumps from 0 to 100 runs into the timeout and gives an empty map.
QVariantMap TransferDriver::waitForPercentAbove(int percent, int timeoutMs)
{
    QVariantMap found;
    TestSupport::waitUntil(
        [&] {
            for (const QVariantMap& report : reports) {
                const int p = report.value(QStringLiteral("transfer.percent")).toInt();
                if (p > percent && p < 100) {
                    found = report;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}
