/*
 * Keeps what measuring needs close at hand: a window of document bytes, a store of segment bytes
 * over a range, and the current run with its style. prepare() loads the first two for a range;
 * ensureRunAt() then finds the run holding a position, and selectRun() gets its style through the
 * host. hiddenKindAt() has to be called for a position before stepLimit(), which cuts the step
 * where that answer ends.
 */
#include "text/layout/LineLayout.h"

#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"
#include "text/layout/LineLayoutHost.h"
#include "text/layout/TextStyle.h"
#include "text/storage/RunStyles.h"

#include <algorithm>
#include <cassert>

namespace {

// Bits 6 and 7 of a segment byte: a counter that keeps neighbouring runs of
// the same kind apart.
constexpr int CounterStep = 64;

} // namespace

LineLayout::LineLayout(const LineLayoutHost& host, bool fillNames)
    : host_(host)
    , document_(host.document())
    , spaceWidth_(host.spaceWidth())
    , gridColumns_(host.gridColumns())
    , fillNames_(fillNames)
    , segments_(std::make_unique<Uint8RunStyles>(0))
{
    assert(document_);
    tabSize_ = document_->tabSize() > 0 ? document_->tabSize() : 4;
    // tabAt() divides by this width, so a product of zero or less becomes 1.0. A tab size of 4 and
    // a space width of 7.5 put stops 30 apart.
    tabWidth_ = tabSize_ * spaceWidth_ > 0.0 ? tabSize_ * spaceWidth_ : 1.0;
}

LineLayout::~LineLayout() = default;

void LineLayout::prepare(int64_t from, int64_t to)
{
    requestFrom_ = from;
    requestTo_ = to;
    ensureTextWindow(from, to);
    buildSegments(from, to);
}

void LineLayout::ensureTextWindow(int64_t from, int64_t to)
{
    to = std::min(to, document_->length());
    if (textPointer_ && from >= windowStart_ && to <= windowEnd_)
        return;
    int64_t pieceStart = 0;
    int64_t pieceEnd = 0;
    const char* piece = from < document_->length() ? document_->rangePointer(from, to, &pieceStart, &pieceEnd)
                                                    : nullptr;
    // The window takes in the whole storage piece, often more than was asked, so later requests
    // inside it return early. Segments cover only their own request and are checked separately.
    if (piece && pieceStart <= from && pieceEnd >= to) {
        ownBuffer_.clear();
        ownBuffer_.shrink_to_fit();
        ownBufferSize_ = 0;
        textPointer_ = piece;
        windowStart_ = pieceStart;
        windowEnd_ = pieceEnd;
        return;
    }
    // The storage is split inside the range: a private copy of exactly it.
    const int64_t length = std::max<int64_t>(0, to - from);
    // At least one byte, so that data() is not null: a null textPointer_ means no window is loaded
    // yet.
    ownBuffer_.resize(static_cast<size_t>(std::max<int64_t>(1, length)));
    if (length > 0)
        document_->getCharRange(ownBuffer_.data(), from, length);
    ownBufferSize_ = length;
    textPointer_ = ownBuffer_.data();
    windowStart_ = from;
    windowEnd_ = from + length;
}

void LineLayout::buildSegments(int64_t from, int64_t to)
{
    if (segmentsFrom_ >= 0 && from >= segmentsFrom_ && to <= segmentsTo_)
        return;
    const int64_t length = std::max<int64_t>(0, to - from);
    segments_->reset(length, 0);
    segmentsFrom_ = from;
    segmentsTo_ = from + length;
    // The cached run describes the old store; left in place, ensureRunAt() could go on answering
    // with its style.
    runStart_ = runEnd_ = -1;
    runKind_ = KindNothing;

    int c = 0;
    if (document_->hasLexer() && length > 0) {
        Uint32RunStyles lexed;
        document_->copyStyles(from, segmentsTo_, &lexed);
        for (int32_t run = 0; run < lexed.runCount(); ++run) {
            const int64_t a = lexed.runStart(run);
            const int64_t b = std::min(length, lexed.runEnd(run));
            if (b > a)
                segments_->fillRange(a, static_cast<uint8_t>(c), b - a);
            // Goes 0, 64, 128, 192 and back to 0, so the kind bits stay KindText.
            c = (c + CounterStep) & 0xFF;
        }
    }

    if (document_->attributes() && length > 0) {
        // Carries the counter on from the lexer runs and sets the kind: 0x80 becomes 0x81.
        c = (c & 0xC1) | KindAttributed;
        int64_t position = from;
        while (position < segmentsTo_) {
            int64_t start = 0;
            int64_t end = 0;
            if (!document_->attributeRunAround(position, &start, &end) || end <= position)
                break;
            if (document_->attributeAt(position) != 0) {
                markRange(start, end, static_cast<uint8_t>(c));
                c = (c + CounterStep) & 0xFF;
            }
            position = end;
        }
    }

    // Later marks overwrite earlier ones: brackets win over lexer and attribute runs, and the hot
    // spot wins over brackets.
    for (const auto& range : host_.bracketRanges())
        markRange(range.first, range.second, KindBracket);
    const auto hot = host_.hotSpot();
    if (hot.first >= 0)
        markRange(hot.first, hot.second, KindHotSpot);
}

void LineLayout::markRange(int64_t from, int64_t to, uint8_t value)
{
    const int64_t a = std::max(from, segmentsFrom_);
    const int64_t b = std::min(to, segmentsTo_);
    if (b > a)
        segments_->fillRange(a - segmentsFrom_, value, b - a);
}

uint8_t LineLayout::segmentAt(int64_t p) const
{
    return segments_->valueAt(p - segmentsFrom_);
}

// The whole run gets one style, looked up at position or, when that is negative, at the run's
// start. A segment byte of 0x81 gives kind 1, its counter bits masked off.
void LineLayout::selectRun(int64_t runStart, int64_t runEnd, uint8_t segmentByte, int64_t position)
{
    runStart_ = runStart;
    runEnd_ = runEnd;
    runKind_ = segmentByte & 0x3F;
    if (runKind_ == KindBracket)
        style_ = host_.schemeStyle(host_.bracketStyleKey());
    else if (runKind_ == KindHotSpot)
        style_ = host_.schemeStyle(QStringLiteral("text.hotSpot"));
    else
        style_ = host_.styleAt(position >= 0 ? position : runStart);
    fixedWidth_ = style_->fixedWidth();
    kind_ = runKind_;
}

void LineLayout::ensureRunAt(int64_t position)
{
    if (position >= runStart_ && position < runEnd_)
        return;
    assert(position >= segmentsFrom_ && position < segmentsTo_);
    const int32_t run = segments_->runFromPosition(position - segmentsFrom_);
    selectRun(segmentsFrom_ + segments_->runStart(run), segmentsFrom_ + segments_->runEnd(run),
              segments_->valueOfRun(run));
}

TextStyle* LineLayout::styleForKind(uint8_t kind) const
{
    if (kind == KindControl)
        return host_.schemeStyle(QStringLiteral("text.controlChar"));
    if (kind == KindFoldText)
        return host_.schemeStyle(QStringLiteral("text.folded"));
    return style_;
}

QString LineLayout::representation() const
{
    if (code_ == -1 || code_ > 127)
        return text_;
    return QString(QChar(static_cast<ushort>(code_)));
}

uint32_t LineLayout::hiddenKindAt(int64_t position)
{
    // The cached span begins at the position asked about, not at the region's start, so a step
    // back asks the host again.
    if (position >= hiddenFrom_ && position < hiddenTo_)
        return hiddenKind_;
    int64_t end = 0;
    hiddenKind_ = host_.hiddenRegionAt(position, &end);
    hiddenFrom_ = position;
    // A region always covers the position itself, so a walk cannot stall.
    hiddenTo_ = std::max(end, position + 1);
    return hiddenKind_;
}

int64_t LineLayout::stepLimit(int64_t position, int64_t limit)
{
    int64_t to = std::min(limit, document_->length());
    to = std::min(to, hiddenTo_);
    if (position + WindowReach < to)
        to = document_->codecAdapter()->movePositionOutsideChar(position + WindowReach, 1, true);
    // Keeps the step at least one byte long while text remains, even if limit equals position;
    // otherwise a caller looping on the result could stall.
    return std::max(to, std::min(position + 1, document_->length()));
}
