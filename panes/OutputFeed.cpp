#include "panes/OutputFeed.h"

#include "text/widgets/TextView.h"

#include <QElapsedTimer>

namespace {

// The beat while output trickles in. Each beat appends slices until its time is
// spent: small slices keep one beat short when appending is slow (memory
// first touched, an index grown), and as many as fit keep pace with tools
// far faster than a person reads. The time is looked at before each slice,
// so a beat ends at most one slice late.
constexpr int kOutputFeedBeatMs = 20;
constexpr qint64 kOutputFeedBudgetNs = 8000000;
constexpr qsizetype kOutputFeedSliceBytes = qsizetype(64) << 10;
// A rest this small is appended with the closing line rather than a beat later.
constexpr qsizetype kOutputFeedDrainBytes = qsizetype(256) << 10;
// While output streams in from beat to beat the view is drawn this often: a
// drawing costs several beats' appending, and no one reads a flood line by
// line.
constexpr qint64 kOutputFeedFrameMs = 200;

} // namespace

OutputFeed::OutputFeed(TextView* view)
    : QObject(view)
    , view_(view)
{
    timer_.setInterval(kOutputFeedBeatMs);
    connect(&timer_, &QTimer::timeout, this, &OutputFeed::feedBeat);
}

void OutputFeed::append(const QByteArray& utf8)
{
    if (utf8.isEmpty())
        return;
    const bool quiet = isEmpty() && !timer_.isActive();
    queue(utf8);
    if (quiet)
        appendNow(takeSlice());
    if (!timer_.isActive())
        timer_.start();
}

// A read can be far larger than a slice: the process may have gathered many
// reads while the window was busy, and decoding grows each invalid byte to
// three. Cut where a UTF-8 sequence starts, never inside one.
void OutputFeed::queue(const QByteArray& utf8)
{
    qsizetype from = 0;
    while (utf8.size() - from > kOutputFeedSliceBytes) {
        qsizetype cut = from + kOutputFeedSliceBytes;
        while (cut > from && (uchar(utf8.at(cut)) & 0xC0) == 0x80)
            --cut;
        pending_.push_back(utf8.mid(from, cut - from));
        from = cut;
    }
    pending_.push_back(from == 0 ? utf8 : utf8.mid(from));
    pendingBytes_ += utf8.size();
}

void OutputFeed::appendLine(const QByteArray& utf8)
{
    if (pendingBytes_ <= kOutputFeedDrainBytes) {
        while (!isEmpty())
            appendNow(takeSlice());
    }
    char last = 0;
    if (!isEmpty()) {
        last = pending_.back().back();
    } else if (view_ && view_->length() > 0) {
        const QByteArray tail = view_->subData(view_->length() - 1, view_->length());
        last = tail.isEmpty() ? 0 : tail.back();
    }
    const QByteArray line = last != 0 && last != '\n' && last != '\r' ? QByteArrayLiteral("\n") + utf8 : utf8;
    if (isEmpty())
        appendNow(line);
    else
        queue(line);
}

void OutputFeed::clear()
{
    pending_.clear();
    pendingBytes_ = 0;
    timer_.stop();
    timer_.setInterval(kOutputFeedBeatMs);
    holdFrames(false);
}

void OutputFeed::holdFrames(bool hold)
{
    if (!view_)
        return;
    if (hold && !held_) {
        view_->setUpdatesEnabled(false);
        held_ = true;
        frameClock_.start();
    } else if (held_ && (!hold || frameClock_.elapsed() >= kOutputFeedFrameMs)) {
        // Drawn on the loop's next turn, before the next beat.
        view_->setUpdatesEnabled(true);
        held_ = false;
    }
}

void OutputFeed::appendNow(const QByteArray& utf8)
{
    if (view_)
        view_->forceAppendText(-1, utf8);
}

// Pieces end on character boundaries, so joining them never splits one.
QByteArray OutputFeed::takeSlice()
{
    QByteArray slice = std::move(pending_.front());
    pending_.pop_front();
    while (!isEmpty() && slice.size() + pending_.front().size() <= kOutputFeedSliceBytes) {
        slice += pending_.front();
        pending_.pop_front();
    }
    pendingBytes_ -= slice.size();
    return slice;
}

void OutputFeed::feedBeat()
{
    // A beat with nothing to append ends the pacing: the next read shows at once.
    if (!view_ || isEmpty()) {
        clear();
        return;
    }
    // Output is streaming in: the view shows it a frame at a time until a
    // beat finds nothing more. Held before appending: text appended while
    // the view may draw marks it for another drawing, after the frame.
    holdFrames(true);
    QElapsedTimer clock;
    clock.start();
    while (view_ && !isEmpty() && clock.nsecsElapsed() < kOutputFeedBudgetNs)
        appendNow(takeSlice());
    // What still waits is taken on the loop's next turn, after the input,
    // the reads and the frames that came meanwhile: a beat's wait would
    // leave the window idle while the view falls behind the tool.
    timer_.setInterval(isEmpty() ? kOutputFeedBeatMs : 0);
}
