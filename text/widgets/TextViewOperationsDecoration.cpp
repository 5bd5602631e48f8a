// The document's named decoration layers, the grep view's decorated text and
// requests, the terminal's line time stamps, and the storage's file.
#include "text/widgets/TextView.h"

#include "text/editor/Editor.h"
#include "text/editor/SearchRequest.h"
#include "text/storage/GrepSnapshot.h"
#include "text/widgets/AnswerBytes.h"

#include <QVariantList>

// The core decorates a length from a position; callers here think in ranges.
void TextView::decorate(const QByteArray& name, int64_t start, int64_t end, int value, const QByteArray& text1,
                        const QByteArray& text2)
{
    // A reversed range is dropped without a message; an empty one, with start equal to end, still
    // goes out with length 0.
    if (end < start)
        return;
    // The range 10 to 25 is sent as position 10 and length 15.
    send(20202, name, QVariantList{qlonglong(start), qlonglong(end - start), value, text1, text2});
}

void TextView::removeDecorationLayer(const QByteArray& name) { send(20203, name); }
int TextView::decorationRunCount(const QByteArray& name) const { return send(20204, name).toInt(); }

// Turns a position into a run number, the value that the start, end, value and text queries below
// take together with the same layer name.
int TextView::decorationRunAt(const QByteArray& name, int64_t position) const
{
    return send(20205, name, qlonglong(position)).toInt();
}

int64_t TextView::decorationRunStart(const QByteArray& name, int run) const
{
    return send(20206, name, run).toLongLong();
}

int64_t TextView::decorationRunEnd(const QByteArray& name, int run) const
{
    return send(20207, name, run).toLongLong();
}

int TextView::decorationRunValue(const QByteArray& name, int run) const { return send(20208, name, run).toInt(); }
QByteArray TextView::decorationRunText(const QByteArray& name, int run) const
{
    return answerBytes(send(20209, name, run));
}

QByteArray TextView::decorationRunTextAlt(const QByteArray& name, int run) const
{
    return answerBytes(send(20210, name, run));
}

int64_t TextView::insertDecoratedText(int64_t position, const QSharedPointer<GrepSnapshot>& block)
{
    // The variant holds a shared pointer, not a copy of the block, so the block stays alive while
    // the message is handled and is the same object the caller has.
    return send(30065, qlonglong(position), QVariant::fromValue(block)).toLongLong();
}

QString TextView::lineTimestampText(int64_t visibleLine) const
{
    // The second argument is fixed to true here, while lineTimestampTextAlt sends its own message
    // and leaves that choice to the caller.
    return send(30164, qlonglong(visibleLine), true).toString();
}

QString TextView::lineTimestampTextAlt(int64_t visibleLine, bool format) const
{
    return send(30165, qlonglong(visibleLine), format).toString();
}

void TextView::attachFile(const QString& fileName) { send(30030, fileName); }
void TextView::removeAllMargins() { send(30085); }

void TextView::runGrepRequest(const QSharedPointer<SearchRequest>& request)
{
    // The request is shared with the caller, not copied: both sides see later changes to it, and
    // it lives until the last holder lets go.
    send(20223, QVariant::fromValue(request));
}
