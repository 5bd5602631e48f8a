/*
 * Prepares a send job in the GUI thread and paces it out in a worker loop. setJob must be complete
 * before the thread starts, because run reads the job's fields without a lock; only the stop flag
 * is atomic and may be set while it runs. run turns the content into units, emits one whenever the
 * clock reaches its due time, and ends on a stop, after the last repetition or when no target is
 * connected any more.
 */
#include "panes/TerminalSender.h"

#include "kit/KitFactory.h"
#include "panes/SenderEscapes.h"
#include "terminal/view/TerminalView.h"
#include "text/storage/Snapshot.h"
#include "text/widgets/TextEdit.h"

#include <QElapsedTimer>
#include <QMetaMethod>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Byte offsets into the content, not characters; they hold only while those bytes stay unchanged.
struct SenderLine {
    int start;
    int length;
};

// The document's lines without their line ends; the empty line after a
// final line break is not one.
std::vector<SenderLine> senderLinesOf(const QByteArray& bytes)
{
    // Example: "a\r\nb\n\nc" gives {0,1}, {3,1}, {5,0} and {6,1}. The empty line in the middle is
    // kept.
    std::vector<SenderLine> lines;
    const char* data = bytes.constData();
    const int size = bytes.size();
    int start = 0;
    for (int i = 0; i < size; ++i) {
        if (data[i] != '\n' && data[i] != '\r')
            continue;
        lines.push_back({start, i - start});
        // A CR LF pair is one break; without this step each would add an empty line.
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.push_back({start, size - start});
    return lines;
}

} // namespace

TerminalSender::TerminalSender(QObject* parent)
    : QThread(parent)
{
}

// A QThread must not be destroyed while it runs. The loop sleeps one slice at most, so it soon
// sees the stop flag.
TerminalSender::~TerminalSender()
{
    requestStop();
    wait();
}

void TerminalSender::setJob(const QVariantMap& job)
{
    job_ = job;
    edit_ = qvariant_cast<TextEdit*>(job.value(QStringLiteral("text")));
    mode_ = job.value(QStringLiteral("mode")).toInt();
    unit_ = job.value(QStringLiteral("unit")).toInt();
    const QVariantList targets = job.value(QStringLiteral("targets")).toList();
    // Leaves targetCount_ at 0, on which run returns at once.
    if (!edit_ || targets.isEmpty())
        return;
    // Copying the bytes and cutting them into units is the thread's work.
    snapshot_ = edit_->createSnapshot();
    if (!snapshot_)
        content_ = edit_->subData(0, edit_->length());
    for (const QVariant& target : targets) {
        auto* view = dynamic_cast<TerminalView*>(kitViewFromVariant(target));
        if (!view || !view->canWrite())
            continue;
        // The view is the receiver, so Qt queues each unit to the view's thread and drops the
        // connection when the view is destroyed. hasTargets relies on the latter, as targetCount_
        // is never lowered.
        if (mode_ == Hex) {
            connect(this, &TerminalSender::writeHex, view, &TerminalWidget::writeRemote);
        } else {
            connect(this, &TerminalSender::writeText, view,
                    [view](const QString& text) { view->write(text, Tovik::SenderWriteReason); });
        }
        ++targetCount_;
    }
}

qint64 TerminalSender::slicesPerUnit(int unit, double interval)
{
    // Intervals are given in steps of a slice (0.1 s or 20 ms); counting whole
    // slices keeps 1 s at ten slices, where subtracting 0.1 ten times would not.
    const double step = unit == Line ? 0.1 : 20.0;
    // An interval between two steps is rounded up: 0.25 s for lines gives 3 slices, 50 ms for
    // characters also 3. The small amount taken off keeps a rounding error just above a whole
    // number from adding a slice.
    const double slices = std::ceil(interval / step - 1e-9);
    // Written as a negation so that NaN, too, ends as one slice, like zero and negative intervals.
    if (!(slices >= 1))
        return 1;
    return slices > 1e12 ? qint64(1e12) : qint64(slices);
}

bool TerminalSender::hasTargets() const
{
    static const QMetaMethod textSignal = QMetaMethod::fromSignal(&TerminalSender::writeText);
    static const QMetaMethod hexSignal = QMetaMethod::fromSignal(&TerminalSender::writeHex);
    return isSignalConnected(mode_ == Hex ? hexSignal : textSignal);
}

bool TerminalSender::takeContent()
{
    if (!snapshot_)
        return true;
    const int64_t length = snapshot_->length();
    // A byte array holds no more; no sender text comes near it.
    const bool fits = length <= std::numeric_limits<int>::max();
    // Empty content leaves content_ empty; content too long for an int makes the function return
    // false, and run then sends nothing.
    if (fits && length > 0)
        content_ = QByteArray(snapshot_->rangePointer(0, length), int(length));
    snapshot_.reset();
    return fits;
}

void TerminalSender::run()
{
    const qint64 count = job_.value(QStringLiteral("count")).toLongLong();
    if (!takeContent() || count < 0 || targetCount_ <= 0)
        return;
    qint64 repetitionsLeft = count == 0 ? std::numeric_limits<qint64>::max() : count;

    std::vector<SenderLine> lines;
    QString text;
    // Hex with Line sends the whole content as one block and keeps this 1. The other modes count
    // lines, UTF-16 units or bytes.
    qint64 unitsPerRepetition = 1;
    if (mode_ == Text && unit_ == Line) {
        lines = senderLinesOf(content_);
        unitsPerRepetition = qint64(lines.size());
    } else if (mode_ == Text) {
        text = QString::fromUtf8(content_);
        unitsPerRepetition = text.size();
    } else if (unit_ == Char) {
        unitsPerRepetition = content_.size();
    }
    // Nothing to send; the divisions by this number below also need it above zero.
    if (unitsPerRepetition <= 0)
        return;
    const qint64 total = count == 0 ? 0 : unitsPerRepetition * count;

    const qint64 period = slicesPerUnit(unit_, job_.value(QStringLiteral("interval")).toDouble()) * sliceMs(unit_);
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0;
    qint64 sent = 0;
    qint64 position = 0;
    while (!stopRequested_.load() && targetCount_ > 0) {
        if (clock.elapsed() >= due) {
            // Whole repetitions are counted from the units sent before this one: with 3 lines sent
            // twice, the fourth unit reports 4 of 6 and repetition 3 / 3 = 1.
            const qint64 before = sent;
            if (mode_ == Text && unit_ == Line) {
                const SenderLine& line = lines[size_t(position)];
                const QString unit = unescapeSenderLine(QString::fromUtf8(content_.constData() + line.start, line.length));
                if (++position >= unitsPerRepetition) {
                    position = 0;
                    --repetitionsLeft;
                }
                Q_EMIT writeText(unit + QLatin1Char('\r'));
            } else if (mode_ == Text) {
                int take = 1;
                // A surrogate pair goes out as one unit, since half of it is no character. It adds
                // two to sent, because the total counts UTF-16 units.
                if (text.at(int(position)).isHighSurrogate() && position + 1 < text.size()
                    && text.at(int(position) + 1).isLowSurrogate()) {
                    take = 2;
                    ++sent;
                }
                const QString unit = text.mid(int(position), take);
                position += take;
                if (position >= unitsPerRepetition) {
                    position = 0;
                    --repetitionsLeft;
                }
                Q_EMIT writeText(unit);
            } else if (unit_ == Line) {
                --repetitionsLeft;
                Q_EMIT writeHex(content_);
            } else {
                const QByteArray unit = content_.mid(int(position), 1);
                if (++position >= unitsPerRepetition) {
                    position = 0;
                    --repetitionsLeft;
                }
                Q_EMIT writeHex(unit);
            }
            Q_EMIT progress(edit_, sent + 1, total, before / unitsPerRepetition);
            ++sent;
            // Late by more than a period (a busy machine): go on from now
            // rather than catching up in a burst.
            due += period;
            // Example with a period of 100 and due now at 300: at 350 ms the next unit follows at
            // once, at 450 ms it is put off to 550.
            if (clock.elapsed() > due + period)
                due = clock.elapsed() + period;
        }
        if (!hasTargets()) {
            Q_EMIT progress(edit_, total, total, sent / unitsPerRepetition);
            return;
        }
        if (repetitionsLeft < 1)
            return;
        // Sleeping at most one slice lets a stop take effect soon even within a long interval; the
        // lower bound covers a due time already past.
        const qint64 wait = qBound<qint64>(1, due - clock.elapsed(), sliceMs(unit_));
        msleep(static_cast<unsigned long>(wait));
    }
}
