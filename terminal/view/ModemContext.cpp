/*
 * Turns the text lines of a modem transfer into a file name and progress figures for display.
 * readLine() keeps the latest matching line, and progress() computes from it on demand, adding the
 * file name seen earlier. The object also holds the transfer's timers and file dialog.
 */
#include "terminal/view/ModemContext.h"

#include "terminal/view/ByteSizeText.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

ModemContext::ModemContext(Tovik::ModemType modemType)
    : type(modemType)
    , fileExpression_(QStringLiteral("(?:Sending|Receiving): *(?<transferFile>[^\\r]+)"))
    , progressExpression_(QStringLiteral("(?:Sent|received): *(?<transferCount>\\d+)(/ *(?<totalCount>\\d+))? *BPS: "
                                         "*(?<transferSpeed>\\d+)( *ETA *(?<timeLeft>[\\d:]+))?"))
{
}

ModemContext::~ModemContext()
{
    // Deletion waits for the event loop, so a dialog handler still on the stack can finish.
    if (fileDialog)
        fileDialog->deleteLater();
}

// True means new figures; a file line only updates transferFile and returns false. A line without
// figures leaves the last ones in place.
bool ModemContext::readLine(const QString& line)
{
    QRegularExpressionMatch match = progressExpression_.match(line);
    if (match.hasMatch()) {
        progress_ = match;
        return true;
    }
    match = fileExpression_.match(line);
    if (match.hasMatch())
        transferFile = match.captured(QStringLiteral("transferFile"));
    return false;
}

QString ModemContext::shortFileName(const QString& name)
{
    if (name.size() <= 48)
        return name;
    return name.left(32) + QStringLiteral("...") + name.right(16);
}

ModemContext::Progress ModemContext::progress() const
{
    Progress result;
    if (!progress_.hasMatch())
        return result;
    const int64_t count = progress_.captured(QStringLiteral("transferCount")).toLongLong();
    const int64_t speed = progress_.captured(QStringLiteral("transferSpeed")).toLongLong();
    int64_t total = progress_.captured(QStringLiteral("totalCount")).toLongLong();
    QString timeLeft = progress_.captured(QStringLiteral("timeLeft"));
    const QString file = shortFileName(transferFile);
    // Without a time left, a missing total is taken from the count: 2048 bytes with no stated size
    // show as 100%.
    if (timeLeft.isEmpty()) {
        if (total == 0)
            total = count;
        timeLeft = QStringLiteral("00:00");
    }
    const QString speedLabel = QCoreApplication::translate("TerminalWidget", "Speed");
    if (type == Tovik::XModem) {
        result.text = QStringLiteral("%1: %2 %3: %4/s")
                          .arg(file, formatByteSize(count), speedLabel, formatByteSize(speed));
    } else {
        const int64_t percent = total == 0 ? 0 : 100 * count / total;
        // One arg() call fills all places at once, so "%1" inside a file name is not taken for a
        // placeholder.
        result.text = QStringLiteral("%1% (%2: %3 / %4 %5: %6/s %7: %8)")
                          .arg(QString::number(percent), file, formatByteSize(count), formatByteSize(total), speedLabel,
                              formatByteSize(speed), QCoreApplication::translate("TerminalWidget", "Time left"),
                              timeLeft);
    }
    result.count = count;
    result.total = total;
    return result;
}

// The last progress match survives, so progress() still returns its figures afterwards.
void ModemContext::reset(bool dropDetection)
{
    transferFile.clear();
    folderToOpen.clear();
    startTimer_.reset();
    if (dropDetection)
        detectionTimer_.reset();
}

void ModemContext::setStartTimer(QTimer* timer) { startTimer_.reset(timer); }
void ModemContext::setDetectionTimer(QTimer* timer) { detectionTimer_.reset(timer); }
void ModemContext::dropDetectionTimer() { detectionTimer_.reset(); }
