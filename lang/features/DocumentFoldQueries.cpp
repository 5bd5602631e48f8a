// The fold engine's answers to the GUI thread, read from the published
// layers under the engine's lock: the margin flags of a line, the innermost
// fold at a position (with a one-entry cache) and the folds of a range.
#include "lang/features/DocumentFold.h"

#include "lang/features/Fold.h"
#include "lang/features/FoldLayers.h"
#include "text/document/Document.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/StyleLayerVector.h"

#include <algorithm>
#include <limits>

namespace Lang {

namespace {

// The part as addRegion wrote it: 1 for the head, 2 for the body, 3 for the tail. Free text has
// code 0 and so part 0.
uint32_t foldPartOf(uint32_t code)
{
    return (code >> 14) & 3;
}

// Tests the nine bits that hold the region index, the indentation plus one or the leading level.
bool foldHasRegion(uint32_t code)
{
    return ((code >> 5) & 0x1FF) != 0;
}

} // namespace

// Undoes the shift of addRegion and looks the id up in the rules. A stored 0 is text without a
// fold in that layer and must not reach the lookup.
uint32_t DocumentFold::spanCodeOf(uint32_t stored) const
{
    return stored == 0 ? 0 : foldRules_->spanCode(stored >> 2);
}

// Head, body and tail are neighbouring runs of one layer, so the full extent comes from the runs
// on both sides. A neighbour counts just if its part fits: before the body, a run of part 3 is the
// tail of an earlier fold. Callers hold the lock and pass a run of part 2.
void DocumentFold::bodyBounds(const AdaptiveRunStyles& layer, int32_t body, FoldRangeBody* out) const
{
    out->bodyStart = layer.runStart(body);
    out->bodyEnd = layer.runEnd(body);
    out->code = spanCodeOf(layer.valueOfRun(body));
    out->start = out->bodyStart;
    out->end = out->bodyEnd;
    if (body > 0) {
        const uint32_t head = spanCodeOf(layer.valueOfRun(body - 1));
        if (foldHasRegion(head) && foldPartOf(head) == 1)
            out->start = layer.runStart(body - 1);
    }
    if (body + 1 < layer.runCount()) {
        const uint32_t tail = spanCodeOf(layer.valueOfRun(body + 1));
        if (foldHasRegion(tail) && foldPartOf(tail) == 3)
            out->end = layer.runEnd(body + 1);
    }
}

// Bit 1 says that a body from above reaches this line, 2 that one goes on below, 4 that one ends
// here while none starts, and 8 that one starts here. For a line from 10 to 20, a body 5 to 15
// gives 5 and a body 12 to 40 gives 10; together they give 11, in whichever order the layers hold
// them.
uint8_t DocumentFold::overlapFlags(int64_t line, int64_t lineStart, int64_t nextLineStart, int64_t lineCount)
{
    SpinLockGuard guard(lock());
    uint8_t flags = 0;
    const bool last = line == lineCount - 1;
    // Starts one position early, so that a body ending exactly at the line start is still met; it
    // counts as reaching the line.
    const int64_t low = lineStart > 0 ? lineStart - 1 : 0;
    const StyleLayerVector& set = layers_->published();
    for (int i = 0; i < set.count(); ++i) {
        const AdaptiveRunStyles& layer = *set.layer(i);
        const int32_t lastRun = layer.runFromPosition(nextLineStart);
        for (int32_t run = layer.runFromPosition(low); run <= lastRun && run < layer.runCount(); ++run) {
            if (foldPartOf(spanCodeOf(layer.valueOfRun(run))) != 2)
                continue;
            const int64_t bodyStart = layer.runStart(run);
            const int64_t bodyEnd = layer.runEnd(run);
            if (bodyStart < lineStart) {
                if (bodyEnd >= lineStart) {
                    if (bodyEnd < nextLineStart || last) {
                        flags |= 1;
                        if (!(flags & 12))
                            flags |= 4;
                    } else {
                        flags |= 3;
                    }
                }
            } else if (bodyStart < nextLineStart) {
                // A start on the line outranks an end, so bit 4 is withdrawn and the test above
                // does not set it again.
                if (!(flags & 8)) {
                    flags |= 8;
                    flags &= static_cast<uint8_t>(~4);
                }
                if (bodyEnd >= nextLineStart && !last)
                    flags |= 2;
            }
            // Runs of a layer do not overlap, so nothing after a body that reaches the next line
            // can touch this one.
            if (bodyEnd >= nextLineStart)
                break;
        }
    }
    return flags;
}

// Looks for the fold whose body starts last among the layers at the position. The return value
// does not tell whether one was found; callers test out->start, which stays negative without a
// fold. With bodyOnly, folds whose head or tail holds the position are passed over, and the answer
// is not cached.
bool DocumentFold::foldRangeAt(int64_t position, FoldRangeAnswer* out, bool bodyOnly)
{
    SpinLockGuard guard(lock());
    if (!bodyOnly && rangeCacheValid_) {
        const FoldRangeAnswer& c = cachedRange_;
        const bool inHead = c.start >= 0 && c.start <= position && position < c.bodyStart;
        const bool inTail = c.end >= 0 && c.bodyEnd <= position && position < c.end;
        // The bounds are strict because the search may also look at position - 1: for a position
        // above the low mark, both places lie in the runs that the cached answer was taken from.
        if (inHead || inTail || (rangeCacheLow_ < position && position < rangeCacheHigh_)) {
            *out = cachedRange_;
            return true;
        }
    }
    out->reset();
    rangeCacheLow_ = -1;
    rangeCacheHigh_ = std::numeric_limits<int64_t>::max();
    const StyleLayerVector& set = layers_->published();
    // Shrinks the interval in which the answer holds to the runs looked at. Runs without a fold
    // count too, as a fold may begin where they end.
    auto narrow = [this](const AdaptiveRunStyles& layer, int32_t run) {
        rangeCacheLow_ = std::max(rangeCacheLow_, layer.runStart(run));
        rangeCacheHigh_ = std::min(rangeCacheHigh_, layer.runEnd(run));
    };
    // The character before is tried if the position itself gave no fold, so a position right
    // behind a fold still finds it.
    for (const int64_t at : {position, std::max<int64_t>(0, position - 1)}) {
        for (int i = 0; i < set.count(); ++i) {
            const AdaptiveRunStyles& layer = *set.layer(i);
            const int32_t run = layer.runFromPosition(at);
            narrow(layer, run);
            const uint32_t code = spanCodeOf(layer.valueOfRun(run));
            int32_t body = -1;
            // From a head the body is the next run, from a tail the one before. The check below
            // confirms that the run found is indeed a body.
            switch (foldPartOf(code)) {
            case 1:
                body = run + 1;
                break;
            case 2:
                body = run;
                break;
            case 3:
                body = run - 1;
                break;
            default:
                break;
            }
            if (code == 0 || body < 0 || body >= layer.runCount() ||
                foldPartOf(spanCodeOf(layer.valueOfRun(body))) != 2)
                continue;
            FoldRangeBody fold;
            bodyBounds(layer, body, &fold);
            // The later body start wins: of bodies starting at 15 and 25 around the position, the
            // one at 25 is kept. On a tie the lower layer stays.
            if (out->bodyStart >= 0 && fold.bodyStart <= out->bodyStart)
                continue;
            // Both ends of head and tail count here, so a position right at the edge of the body
            // is refused as well. A fold without a head or tail skips that half of the test.
            if (bodyOnly && ((fold.start < fold.bodyStart && fold.start <= position && position <= fold.bodyStart) ||
                             (fold.bodyEnd < fold.end && fold.bodyEnd <= position && position <= fold.end)))
                continue;
            out->closed = static_cast<uint8_t>((fold.code >> 16) & 1);
            out->start = fold.start;
            out->end = fold.end;
            out->bodyStart = fold.bodyStart;
            out->bodyEnd = fold.bodyEnd;
            out->code = fold.code;
        }
        if (out->start >= 0 || position == 0)
            break;
    }
    cachedRange_ = *out;
    // A bodyOnly search has overwritten the low and high marks too, so the earlier cached answer
    // cannot be used any longer and the flag has to drop.
    rangeCacheValid_ = !bodyOnly;
    return !bodyOnly;
}

// Collects the folds whose body starts between start and end, both included; a body that began
// earlier is left out even if it reaches into the range. The filter compares the language and
// region bits, and 0 lets any fold through. The results come layer by layer, so they are not
// sorted by position.
void DocumentFold::foldRegionsInRange(int64_t start, int64_t end, uint32_t filter, FoldRangeBodyVector* out)
{
    out->clear();
    SpinLockGuard guard(lock());
    const StyleLayerVector& set = layers_->published();
    for (int i = 0; i < set.count(); ++i) {
        const AdaptiveRunStyles& layer = *set.layer(i);
        const int32_t last = layer.runFromPosition(end);
        for (int32_t run = layer.runFromPosition(start); run <= last && run < layer.runCount(); ++run) {
            const uint32_t code = spanCodeOf(layer.valueOfRun(run));
            if (code == 0 || foldPartOf(code) != 2)
                continue;
            if (filter != 0 && (code & 0x3FFF) != (filter & 0x3FFF))
                continue;
            const int64_t bodyStart = layer.runStart(run);
            if (bodyStart < start || bodyStart > end)
                continue;
            FoldRangeBody fold;
            bodyBounds(layer, run, &fold);
            out->push_back(fold);
        }
    }
}

void DocumentFold::foldRangeAt(int64_t position, FoldRange* out, int flag)
{
    FoldRangeAnswer answer;
    foldRangeAt(position, &answer, flag != 0);
    *out = FoldRange();
    // Without a fold, out keeps the values of a fresh FoldRange.
    if (answer.start < 0)
        return;
    out->start = answer.start;
    out->end = answer.end;
    out->headerEnd = answer.bodyStart;
    out->footerStart = answer.bodyEnd;
    out->kind = answer.code & 0x3FFF;
}

// What folding hides: from the end of the line where the body starts to the
// body's end, or, when a tail opens its own line, to the end of the line before it.
void DocumentFold::foldRegionsInRange(int64_t start, int64_t end, int flag, std::vector<FoldRange>* out)
{
    out->clear();
    if (start > end)
        std::swap(start, end);
    FoldRangeBodyVector bodies;
    // The search begins at the line start, because a body that starts before start on that line
    // hides text from the line's end, which may lie within the range.
    foldRegionsInRange(document_.positionFromLine(document_.lineFromPosition(start)), end,
                       static_cast<uint32_t>(flag), &bodies);
    for (const FoldRangeBody& body : bodies) {
        FoldRange region;
        const int64_t headLine = document_.lineFromPosition(body.bodyStart);
        // A body starting at 15 on a line that ends at 20, with a tail at 54 after blanks and the
        // line before it ending at 49, gives the hidden range 20 to 49.
        region.start = document_.lineEnd(headLine);
        region.end = body.bodyEnd;
        if (body.bodyEnd < body.end) {
            const int64_t tailLine = document_.lineFromPosition(body.bodyEnd);
            if (tailLine > headLine && document_.isRangeBlank(document_.positionFromLine(tailLine), body.bodyEnd))
                region.end = document_.lineEnd(tailLine - 1);
        }
        region.headerEnd = body.bodyStart;
        region.footerStart = body.bodyEnd;
        region.kind = body.code & 0x3FFF;
        // The range is tested again on the hidden part, whose start differs from that of the body;
        // a fold that would hide nothing is left out.
        if (region.start >= start && region.start <= end && region.end > region.start)
            out->push_back(region);
    }
}

} // namespace Lang
