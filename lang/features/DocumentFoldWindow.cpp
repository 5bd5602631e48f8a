// The fold engine's rebuild after an edit: only the stretch of text around
// what changed, bounded where no published fold and no token crosses, gets
// its regions and layers built again, and that stretch of the published
// layers is replaced. Where the stretch's folds do not close inside it (a
// brace typed or removed pairs with one far away) the whole text is built.
#include "lang/features/DocumentFold.h"

#include "lang/features/Fold.h"
#include "lang/features/FoldLayers.h"
#include "lang/features/TokenClassStore.h"
#include "text/document/Document.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/RunStyles.h"
#include "text/storage/StyleLayerVector.h"

#include <algorithm>

namespace Lang {

namespace {

// The end of the first line with text after the line of position, or the end of the text.
int64_t endOfNextLineWithText(const Document& document, int64_t position)
{
    int64_t line = document.lineFromPosition(position);
    while (line + 1 < document.lineCount() && document.isLineBlank(line + 1))
        ++line;
    return line + 1 < document.lineCount() ? document.lineEnd(line + 1) : document.length();
}

} // namespace

void DocumentFold::rebuildRegions()
{
    if (!wholeBuild_) {
        if (changedStart_ < 0 || rebuildChangedWindow())
            return;
        if (interrupted_)
            return;
        wholeBuild_ = true;
    }
    buildRegions();
    if (interrupted_)
        return;
    wholeBuild_ = false;
    changedStart_ = -1;
    changedEnd_ = -1;
}

// Only syntax folding of one language without tags or opaque regions is
// built in stretches: there the folds open at a bound that no fold crosses
// are none, whatever lies before it.
bool DocumentFold::windowAllowed() const
{
    if (foldRules_->type != FeatureSyntax || !foldRules_->hasRegions())
        return false;
    if (tokenClasses_ && (tokenClasses_->languageRunCount() != 1 || (tokenClasses_->classAt(0) & 0x1F) != 0))
        return false;
    for (const auto& rule : foldRules_->rules) {
        if (rule->kind() == RuleTag)
            return false;
    }
    for (size_t r = 1; r < foldRules_->regions.size(); ++r) {
        if (foldRules_->regions[r]->opaque() || !foldRules_->regions[r]->prefix.empty())
            return false;
    }
    return true;
}

// Widens [start, end) until no token and no published fold crosses either
// bound. Two layers' runs that meet at a bound count as crossing it, which
// only widens further than needed.
void DocumentFold::widenWindow(int64_t* start, int64_t* end) const
{
    const AdaptiveRunStyles& marks = layers_->tokenMarks();
    const StyleLayerVector& set = layers_->published();
    const int64_t length = marks.length();
    auto tokenRun = [&](int32_t run) { return ((tokenCodeOfRun(run) >> 14) & 7) > RuleMask; };
    for (bool moved = true; moved;) {
        moved = false;
        const int32_t first = marks.runFromPosition(*start);
        if (*start > 0 && marks.runStart(first) < *start && tokenRun(first)) {
            *start = marks.runStart(first);
            moved = true;
        }
        const int32_t last = marks.runFromPosition(*end);
        if (*end < length && marks.runStart(last) < *end && tokenRun(last)) {
            *end = marks.runEnd(last);
            moved = true;
        }
        for (int i = 0; i < set.count(); ++i) {
            const AdaptiveRunStyles& layer = *set.layer(i);
            if (*start > 0 && layer.valueAt(*start) != 0 && layer.valueAt(*start - 1) != 0) {
                int32_t run = layer.runFromPosition(*start - 1);
                while (run > 0 && layer.valueOfRun(run - 1) != 0)
                    --run;
                *start = layer.runStart(run);
                moved = true;
            }
            if (*end > 0 && *end < length && layer.valueAt(*end) != 0 && layer.valueAt(*end - 1) != 0) {
                int32_t run = layer.runFromPosition(*end);
                while (run + 1 < layer.runCount() && layer.valueOfRun(run + 1) != 0)
                    ++run;
                // A link of a chain ends its fold on the line before it: the next line with text goes too.
                *end = endOfNextLineWithText(document_, layer.runEnd(run));
                moved = true;
            }
        }
    }
}

bool DocumentFold::rebuildChangedWindow()
{
    if (!windowAllowed())
        return false;
    const Document& doc = document_;
    const int64_t length = doc.length();
    // A fold's end takes in the blank lines after it and a region may merge
    // with the next one across blanks: the stretch starts on the last line
    // with text before the change and ends with the first one after it.
    int64_t line = doc.lineFromPosition(std::min(changedStart_, length));
    while (line > 0 && doc.isLineBlank(line - 1))
        --line;
    int64_t start = doc.positionFromLine(line > 0 ? line - 1 : 0);
    int64_t end = endOfNextLineWithText(doc, std::min(changedEnd_, length));
    widenWindow(&start, &end);
    regionMarks_ = std::make_unique<Uint64RunStyles>(length);
    spans_.clear();
    endMatches_.clear();
    regionSerial_ = 1;
    markRegions(0, *foldRules_, start, end);
    bool inside = !interrupted_;
    for (const Span& span : spans_)
        inside = inside && span.start >= start && span.end <= end;
    if (inside) {
        layers_->startBuilding(length);
        stack_.clear();
        placed_.clear();
        layerSingles(0, *foldRules_, start, end);
        layerPairs(0, *foldRules_, start, end);
        inside = !interrupted_ && stack_.empty();
        const StyleLayerVector& built = *layers_->building();
        for (int i = 0; inside && i < built.count(); ++i) {
            const AdaptiveRunStyles& layer = *built.layer(i);
            inside = (start == 0 || layer.valueAt(start - 1) == 0) && (end >= length || layer.valueAt(end) == 0);
        }
    }
    releaseRegionPass();
    stack_.clear();
    if (!inside) {
        layers_->dropBuilding();
        return false;
    }
    {
        SpinLockGuard guard(lock());
        layers_->splice(start, end);
        rangeCacheValid_ = false;
    }
    changedStart_ = -1;
    changedEnd_ = -1;
    document_.notifyFoldChanged();
    return true;
}

} // namespace Lang
