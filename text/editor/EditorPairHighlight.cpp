// Pair and fold highlighting: the brackets or keywords around the caret (or
// an error mark), the indentation guide between a matched pair, and the fold
// block around the caret or the pointer. Each result is compared with the one
// shown, and only what changed is repainted.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/document/Document.h"
#include "text/document/LanguageEngine.h"
#include "text/editor/Selection.h"
#include "text/layout/DisplayLineModel.h"
#include "text/layout/ViewStyle.h"

#include <algorithm>

namespace {

// These are the values pairKind_ takes. updatePairHighlight() clamps whatever kind it is given
// into this range, so kPairNone has to stay the largest.
constexpr uint8_t kPairMatched = 0;
constexpr uint8_t kPairError = 1;
constexpr uint8_t kPairNone = 2;
// mainCaret() tests the same mode as a plain 2, so the two must change together.
constexpr int32_t kKeyModeRemote = 2;
// Fold flag bits (lineFoldFlags) and the kind of a highlight of one row.
constexpr int32_t kFoldReachesIn = 0x01;
// Bits 2 and 3 of the same flags form a number of their own, read as (flags >> 2) & 3.
constexpr int32_t kFoldGoesOn = 0x02;
constexpr int32_t kSingleRowHighlight = 1;

} // namespace

std::vector<std::pair<int64_t, int64_t>> Editor::pairHighlightRegions() const
{
    std::vector<std::pair<int64_t, int64_t>> regions;
    for (const PairRegion& region : pairRegions_)
        regions.emplace_back(region.start, region.end);
    return regions;
}

// Works from pairRegions_ as it stands, so a change of highlight needs one call before the list is
// replaced and one after. Both comparisons are inclusive: a region that only touches the edge of
// the view is repainted too.
void Editor::redrawPairRegionsOnScreen()
{
    const int64_t first = firstVisiblePosition();
    const int64_t last = visibleEndPosition();
    for (const PairRegion& region : pairRegions_) {
        if (region.start <= last && region.end >= first)
            redrawRange(region.start, region.end);
    }
}

// Looks up the regions at the caret, leaves if they equal the shown ones, repaints the old ones,
// stores the new ones and repaints those. The old regions must be repainted first, because their
// bounds are lost once the list is cleared.
void Editor::updatePairHighlight()
{
    if (!doc_->hasRegionBuilder())
        return;
    // A terminal in this key mode can follow its input position, which need not be where the
    // selection's caret is.
    const bool followInput = contentKind_ == TerminalContent && keyMode_ == kKeyModeRemote && followInputPosition_;
    const int64_t position = followInput ? inputPosition_.position() : selection_->mainCaret().position();
    RegionsAt found;
    doc_->regionsAt(position, &found);
    // Kind, number of regions, and each region's bounds and tag must agree, in the same order.
    const auto same = [&]() {
        if (static_cast<int>(pairKind_) != found.kind || pairRegions_.size() != found.regions.size())
            return false;
        for (size_t i = 0; i < pairRegions_.size(); ++i) {
            const RegionRecord& r = found.regions[i];
            if (pairRegions_[i].start != r.start || pairRegions_[i].end != r.end
                || pairRegions_[i].tag != static_cast<int32_t>(r.value))
                return false;
        }
        return true;
    };
    if (same())
        return;

    // A shown guide runs through the rows between the two regions, so the whole stretch is
    // repainted and not just the regions.
    if (highlightGuide_ >= 0 && pairRegions_.size() >= 2)
        redrawRange(pairRegions_.front().start, pairRegions_.back().start);
    else
        redrawPairRegionsOnScreen();
    highlightGuide_ = -1;
    // A kind of -1 becomes 0 and a kind of 7 becomes 2, which shows as no pair.
    pairKind_ = static_cast<uint8_t>(std::min(std::max(found.kind, 0), 2));
    pairRegions_.clear();
    for (const RegionRecord& r : found.regions)
        pairRegions_.push_back(PairRegion{r.start, r.end, static_cast<int32_t>(r.value)});

    if (pairKind_ != kPairNone) {
        pairStyleKey_ = pairKind_ == kPairError ? QByteArrayLiteral("pair.error") : QByteArrayLiteral("pair.highlight");
        if (pairKind_ == kPairMatched && pairRegions_.size() >= 2) {
            // The guide takes the smaller of the two columns. With an indent of 4, an opening
            // brace at column 9 and a closing one at column 4 give 4, a multiple of the indent, so
            // the guide is at 4; a closing brace at column 6 gives 6 and no guide.
            const int64_t column = std::min(doc_->columnOfPosition(pairRegions_.front().start),
                                            doc_->columnOfPosition(pairRegions_.back().start));
            const int32_t indent = doc_->indentSize();
            // The indent is tested first because the remainder by zero is undefined; the upper
            // bound keeps the cast to 32 bits exact.
            if (indent > 0 && column % indent == 0 && column <= INT32_MAX) {
                highlightGuide_ = static_cast<int32_t>(column);
                redrawRange(pairRegions_.front().start, pairRegions_.back().start);
            }
        }
    }
    // With a guide, the stretch holding it was already repainted above.
    if (highlightGuide_ < 0)
        redrawPairRegionsOnScreen();
}

void Editor::setHighlightPair(bool on)
{
    highlightPair_ = on;
    if (on) {
        updatePairHighlight();
        return;
    }
    // Repainting comes before the clearing below, since it needs the old regions and the old
    // guide.
    if (highlightGuide_ >= 0 && pairRegions_.size() >= 2)
        redrawRange(pairRegions_.front().start, pairRegions_.back().start);
    else
        redrawPairRegionsOnScreen();
    pairKind_ = kPairNone;
    pairRegions_.clear();
    highlightGuide_ = -1;
}

// A negative position stands for the main caret. foldHighlightByPointer_ records who placed the
// highlight: mouseMove() reads it to return the highlight to the caret's block when the pointer
// moves off the fold margin.
void Editor::updateFoldHighlight(int64_t position, bool byPointer)
{
    if (!doc_->hasFoldEngine() || !highlightFold_ || !viewStyle_->hasVisibleMargin(Tovik::MarginFold))
        return;
    foldHighlightByPointer_ = byPointer;
    const bool fromCaret = position < 0;
    const FoldBlock block = foldRangeAt(fromCaret ? selection_->mainCaret().position() : position);
    moveFoldHighlight(block.start, block.end, 0);
    if (fromCaret)
        redrawVisibleMargins();
}

void Editor::setHighlightFold(bool on)
{
    // Set before the update, which returns at once while the flag is off.
    highlightFold_ = on;
    if (on) {
        updateFoldHighlight(-1, false);
        return;
    }
    // Called directly, because updateFoldHighlight() does nothing once the flag is off. The pair
    // -1, -1 stands for no block.
    moveFoldHighlight(-1, -1, 0);
    redrawMarginsOfType(Tovik::MarginFold);
}

// Returns the fold flags of the row under the point, which mouseMove() uses to choose the pointer
// shape, or 0 when there is no row or no fold highlighting.
int32_t Editor::foldHighlightAtPoint(Point point)
{
    if (!doc_->hasFoldEngine() || !highlightFold_ || !viewStyle_->hasVisibleMargin(Tovik::MarginFold))
        return 0;
    const int64_t displayLine = displayLineAtY(point.y, true);
    if (displayLine < 0 || displayLine >= displayLineCount())
        return 0;
    const int32_t flags = lineFoldFlags(displayLine, true);
    int64_t position = -1;
    // A value of 2 or 3 marks a header. Flags 0x0A give 2 with kFoldGoesOn set, so the fold is
    // looked up from the row's end; flags 0x08 also give 2 but without that bit, so the row alone
    // is highlighted.
    if (((flags >> 2) & 3) >= 2) {
        // A header stands for the fold it opens; one that ends on its own
        // row (folded away whole) is that row alone.
        if (!(flags & kFoldGoesOn)) {
            // Set here because this path does not go through updateFoldHighlight().
            foldHighlightByPointer_ = true;
            const int64_t start = displayLines_->positionFromDisplayLine(displayLine);
            moveFoldHighlight(start, start, kSingleRowHighlight);
            return flags;
        }
        position = displayLines_->displayLineEnd(displayLine);
    } else if (flags & kFoldReachesIn) {
        position = displayLines_->positionFromDisplayLine(displayLine);
    } else {
        // The highlight is not moved here; on flags of 0 mouseMove() returns it to the caret's
        // block.
        return flags;
    }
    updateFoldHighlight(position, true);
    return flags;
}
