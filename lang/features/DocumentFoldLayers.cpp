// The layer pass of the fold engine: turns candidates (or, for indentation
// and paragraph folding, the lines) into fold regions, places each region in
// the first layer that is free over its whole extent, and publishes the new
// layers in one locked swap.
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

// Bit 16 lies just above the two part bits, 14 and 15, that addRegion fills in. The queries read
// it back as (code >> 16) & 1 to report whether a fold found its end.
constexpr uint32_t kFoldClosedBit = 1u << 16;
// 511 is the largest number the nine-bit region field holds. It marks an entry that has neither an
// indentation nor a candidate behind it, such as the text before the first heading.
constexpr int kFoldLeadingLevel = 511;

} // namespace

// Runs from buildRegions while the region marks and spans_ are still filled, since the layer
// functions read both. The new layers grow in a separate building set, so queries keep reading the
// published ones until the swap at the end.
void DocumentFold::buildLayers()
{
    layers_->startBuilding(document_.length());
    stack_.clear();
    // The entries of placed_ hold layer numbers of the set being built, so those of an earlier
    // pass would mislead the search in addRegion.
    placed_.clear();
    const int32_t runs = tokenClasses_ ? tokenClasses_->languageRunCount() : 1;
    for (int32_t run = 0; run < runs; ++run) {
        // A cancelled pass throws its half-built set away and empties the stack, which leaves the
        // published layers as they were.
        if (cancelled()) {
            layers_->dropBuilding();
            stack_.clear();
            return;
        }
        const int languageIndex = tokenClasses_ ? tokenClasses_->classAt(run) & 0x1F : 0;
        const int64_t start = tokenClasses_ ? tokenClasses_->languageRunStart(run) : 0;
        const int64_t end = tokenClasses_ ? tokenClasses_->languageRunEnd(run) : document_.length();
        // Closes what is still open in languages with a higher index than this run's. With
        // language 2 embedded in language 0, the entries of 0 stay open across the run of 2, and
        // those of 2 are closed when 0 resumes. This keeps the stack ordered by language index, on
        // which the loops that stop at another language rely. It must come before the test for
        // missing rules, so that a run without rules closes them too.
        closeEntriesAtBlockEnd(languageIndex);
        Fold* rules = rulesOf(languageIndex);
        if (!rules || start >= end)
            continue;
        // Single-token regions are placed before those of the feature type, whatever that type is.
        // The two share spans_, so the later function has to pass over the spans taken here.
        if (rules->hasRegions())
            layerSingles(languageIndex, *rules, start, end);
        switch (rules->type) {
        case FeatureLevel:
            layerLevels(languageIndex, *rules, start, end);
            break;
        case FeatureIndent:
        case FeatureParagraph:
            layerLines(languageIndex, *rules, start, end, rules->type == FeatureParagraph);
            break;
        default:
            layerPairs(languageIndex, *rules, start, end);
            break;
        }
    }
    // -1 is below any language index, so this empties the stack and gives the remaining entries
    // their regions before the layers are published.
    closeEntriesAtBlockEnd(-1);
    layers_->building()->removeEmptyLayers();
    {
        // The lock covers just the swap and the cache flag. Both belong in one locked step: a
        // query between them could answer from a cached range that describes the replaced layers.
        SpinLockGuard guard(lock());
        layers_->publish();
        rangeCacheValid_ = false;
    }
    // Sent after the guard has gone out of scope, because the fold queries take the same lock and
    // a receiver may want to ask for the new folds.
    document_.notifyFoldChanged();
}

// Packs the language into bits 0 to 4, the region field into bits 5 to 13 and the closed flag into
// bit 16. Language 2 with region 3, closed, gives 2 | 96 | 65536 = 65634. The part bits stay zero
// here, because addRegion writes the same code three times with a different part.
uint32_t DocumentFold::spanCodeFor(const StackEntry& entry, bool closed) const
{
    uint32_t field = 0;
    // Line entries store their indentation plus one, so that indentation 0 still gives a field
    // other than zero, which foldHasRegion needs to recognise a region. Indentations of 510 and
    // more share the value 511.
    if (entry.type == FeatureIndent || entry.type == FeatureParagraph)
        field = static_cast<uint32_t>(std::min(entry.indent + 1, 511));
    else if (entry.span >= 0)
        field = spans_[static_cast<size_t>(entry.span)].region;
    else
        field = kFoldLeadingLevel;
    return entry.language | field << 5 | (closed ? kFoldClosedBit : 0);
}

// Passing the same position for end and tailStart means that the region has no tail, as for
// headings, lines and chain links.
void DocumentFold::closeEntry(const StackEntry& entry, int64_t end, int64_t tailStart, bool closed)
{
    addRegion(entry.start, end, entry.headEnd, tailStart, spanCodeFor(entry, closed));
}

// Entries still open when their language block ends run to its end; line
// entries of indentation folding run to the end of the text.
void DocumentFold::closeEntriesAtBlockEnd(int deeperThan)
{
    // Looking at the top entry is enough: entries of deeper languages lie above those of the outer
    // ones.
    while (!stack_.empty() && static_cast<int>(stack_.back().language) > deeperThan) {
        const StackEntry entry = stack_.back();
        stack_.pop_back();
        const bool lineEntry = entry.span < 0 && (entry.type == FeatureIndent || entry.type == FeatureParagraph);
        const int64_t end = lineEntry ? document_.length() : languageBlockEnd(entry.start);
        // A syntax entry that gets here met no closing mark and is recorded as not closed.
        // Headings and line folds need no such mark, so for them the end of the block is a regular
        // end.
        closeEntry(entry, end, end, entry.type != FeatureSyntax);
    }
}

// Single-span candidates become regions of their own; a region rule with
// merge joins the candidates that follow with only spaces between.
void DocumentFold::layerSingles(int languageIndex, Fold& rules, int64_t start, int64_t end)
{
    for (int32_t run = regionMarks_->runFromPosition(start);
         run < regionMarks_->runCount() && regionMarks_->runStart(run) < end; ++run) {
        if (countStep())
            return;
        // The marks hold the index into spans_ plus one, as placeSpan stored it, so 0 is left to
        // mean that no candidate lies here.
        const uint64_t value = regionMarks_->valueOfRun(run);
        if (value == 0)
            continue;
        const Span& span = spans_[value - 1];
        if (span.shape != Span::Single || span.language != languageIndex)
            continue;
        // Scope spans become regions under any feature type. Pattern spans do so just for syntax
        // folding, because layerLevels reads them as headings and layerLines as the candidates
        // that open a line's fold.
        if (!(span.anchorKind == RuleScope || (rules.type == FeatureSyntax && span.anchorKind == RulePattern)))
            continue;
        int64_t last = span.end;
        const FoldRegionRule* region = rules.regions[span.region].get();
        // Extends the region over following candidates of the same region rule and language. Spans
        // 10 to 20, 21 to 30 and 31 to 40 with one space between them move last from 20 to 30 to
        // 40 and give one region, 10 to 40. The first candidate that differs, or text other than
        // spaces, ends the joining.
        if (region && region->merge()) {
            for (int32_t next = run + 1; next < regionMarks_->runCount(); ++next) {
                const uint64_t following = regionMarks_->valueOfRun(next);
                if (following == 0)
                    continue;
                const Span& other = spans_[following - 1];
                if (other.shape != Span::Single || other.region != span.region || other.language != span.language ||
                    document_.skipSpaces(last, other.start, true) < other.start)
                    break;
                last = other.end;
                // Moves the outer loop past the joined candidate, which would otherwise get a
                // region of its own inside the merged one.
                run = next;
            }
        }
        // A token region: its span code carries the region index, whatever the type.
        StackEntry entry;
        entry.language = span.language;
        entry.type = FeatureSyntax;
        entry.span = static_cast<int>(value - 1);
        entry.start = span.start;
        // The head stops at the end of the first line, so a token over several lines keeps that
        // line visible. A span from 100 to 300 whose first line ends at 140 gets the head 100 to
        // 140.
        entry.headEnd = std::min(span.end, document_.lineEnd(document_.lineFromPosition(span.start)));
        closeEntry(entry, last, last, true);
    }
}

// A head mark opens an entry, a tail mark closes one, and a middle mark does both in that order.
// The stack outlives the call, so a head in one run can meet its tail in a later run of the same
// language, beyond embedded text.
void DocumentFold::layerPairs(int languageIndex, Fold& rules, int64_t start, int64_t end)
{
    for (int32_t run = regionMarks_->runFromPosition(start);
         run < regionMarks_->runCount() && regionMarks_->runStart(run) < end; ++run) {
        if (countStep())
            return;
        const uint64_t value = regionMarks_->valueOfRun(run);
        if (value == 0)
            continue;
        const int index = static_cast<int>(value - 1);
        const Span& mark = spans_[static_cast<size_t>(index)];
        if (mark.shape == Span::Single || mark.language != languageIndex)
            continue;
        if (mark.role == Span::Middle || mark.role == Span::Tail) {
            for (size_t k = stack_.size(); k-- > 0;) {
                // Copied, because the entry is erased from the stack before closeEntry uses it.
                const StackEntry entry = stack_[k];
                // Entries of an outer language lie below this point and must not be closed from
                // here.
                if (entry.language != languageIndex || entry.span < 0)
                    break;
                const Span& head = spans_[static_cast<size_t>(entry.span)];
                // The two ends of a pair share the serial that markRegions copied from head to
                // tail. The links of a chain were marked one by one with different serials, so
                // they are matched by their rule instead.
                const bool matches = mark.shape == Span::Pair ? head.serial == mark.serial
                                                              : head.shape == Span::Chain && head.rule == mark.rule;
                if (matches) {
                    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(k));
                    if (mark.shape == Span::Pair) {
                        // The closing token becomes the tail: the region reaches to its end, and
                        // its start is passed as tailStart.
                        closeEntry(entry, mark.end, mark.start, true);
                    } else {
                        // The line of the next link stays visible.
                        int64_t stop = mark.start;
                        // If just blanks precede the link on its line, the region stops at the end
                        // of the line before, but not ahead of the head's end. With a link at 58,
                        // its line starting at 54 and the previous line ending at 53, stop becomes
                        // 53.
                        const int64_t line = document_.lineFromPosition(mark.start);
                        if (line > 0 && document_.isRangeBlank(document_.lineEnd(line - 1), mark.start))
                            stop = std::max(document_.lineEnd(line - 1), entry.headEnd);
                        closeEntry(entry, stop, stop, true);
                    }
                    break;
                }
                // An isolable rule does not disturb the others: the entry stays open and the
                // search goes on below it.
                if (head.isolable || mark.isolable)
                    continue;
                // Without a match, the innermost entry is closed as unfinished where the mark
                // begins and the search ends, so one mark closes at most one entry.
                stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(k));
                closeEntry(entry, mark.start, mark.start, false);
                break;
            }
        }
        // Comes after the closing above, so that a middle link does not close itself. A head at 0,
        // a middle at 50 and a tail at 90 give two regions, one from 0 towards 50 and one from 50
        // towards 90.
        if (mark.role == Span::Head || mark.role == Span::Middle) {
            StackEntry entry;
            entry.language = static_cast<uint8_t>(languageIndex);
            entry.type = rules.type;
            entry.span = index;
            entry.start = mark.start;
            entry.headEnd = mark.end;
            stack_.push_back(entry);
        }
    }
}

// Headings: each closes the open headings of its own or a deeper level (a
// higher rule index); an isolable heading closes only its own rule's.
void DocumentFold::layerLevels(int languageIndex, Fold& rules, int64_t start, int64_t end)
{
    bool first = true;
    for (int32_t run = regionMarks_->runFromPosition(start);
         run < regionMarks_->runCount() && regionMarks_->runStart(run) < end; ++run) {
        if (countStep())
            return;
        const uint64_t value = regionMarks_->valueOfRun(run);
        if (value == 0)
            continue;
        const int index = static_cast<int>(value - 1);
        const Span& mark = spans_[static_cast<size_t>(index)];
        if (mark.shape != Span::Single || mark.language != languageIndex)
            continue;
        // Text before the first heading gets a region that ends at that heading, but just when the
        // run starts at the top of the document. It is closed at once and does not go on the
        // stack.
        if (first && mark.start > 0 && start == 0) {
            StackEntry leading;
            leading.language = static_cast<uint8_t>(languageIndex);
            leading.type = FeatureLevel;
            leading.headEnd = std::min(mark.start, document_.lineEnd(0));
            closeEntry(leading, mark.start, mark.start, true);
        }
        first = false;
        for (size_t k = stack_.size(); k-- > 0;) {
            const StackEntry entry = stack_[k];
            if (entry.language != languageIndex || entry.span < 0)
                break;
            const Span& open = spans_[static_cast<size_t>(entry.span)];
            // With headings of rules 1, 2 and 3 open, a new heading of rule 2 closes 3 and 2 and
            // leaves 1 as its parent. An isolable entry in between is stepped over, not taken as a
            // barrier.
            const bool closes = mark.isolable ? open.rule == mark.rule : !open.isolable && open.rule >= mark.rule;
            if (!closes)
                continue;
            stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(k));
            closeEntry(entry, mark.start, mark.start, true);
            if (mark.isolable)
                break;
        }
        // Once the closing is done, the top entry is the new heading's parent. Under an opaque
        // parent of a higher level the heading is dropped and gets no region.
        if (!stack_.empty() && stack_.back().language == languageIndex && stack_.back().span >= 0) {
            const Span& top = spans_[static_cast<size_t>(stack_.back().span)];
            const FoldRegionRule* region = rules.regions[top.region].get();
            if (top.rule < mark.rule && region && region->opaque())
                continue;
        }
        StackEntry entry;
        entry.language = static_cast<uint8_t>(languageIndex);
        entry.type = FeatureLevel;
        entry.span = index;
        entry.start = mark.start;
        entry.headEnd = mark.end;
        stack_.push_back(entry);
    }
}

// Finds the first candidate that starts on the line and can open a fold; scope spans are left out
// because layerSingles has placed them. The pointer goes into spans_ and holds while no span is
// added, which is so throughout the layer pass.
const DocumentFold::Span* DocumentFold::spanStartingOnLine(int64_t lineStart, int64_t lineEnd) const
{
    for (int32_t run = regionMarks_->runFromPosition(lineStart); run < regionMarks_->runCount(); ++run) {
        const int64_t at = regionMarks_->runStart(run);
        if (at > lineEnd)
            break;
        const uint64_t value = regionMarks_->valueOfRun(run);
        // The first run looked at may belong to a span that began on an earlier line, which does
        // not count for this one.
        if (value == 0 || at < lineStart)
            continue;
        const Span& span = spans_[value - 1];
        if (span.start >= lineStart && span.anchorKind != RuleScope && span.region != 0)
            return &span;
    }
    return nullptr;
}

// Indentation and paragraph folding: a line (or a candidate on it) opens a
// fold over the following lines indented deeper; a line of the same or a
// lower indentation closes it at the end of the line before.
void DocumentFold::layerLines(int languageIndex, Fold& rules, int64_t start, int64_t end, bool paragraphs)
{
    const bool withRegions = rules.hasRegions();
    const int64_t firstLine = document_.lineFromPosition(start);
    // The end is exclusive, so the last line is that of the character before it.
    const int64_t lastLine = document_.lineFromPosition(std::max(start, end - 1));
    // Starts as true, so that the first line with text opens a paragraph even with no blank line
    // above it.
    bool afterBlank = true;
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        if ((line & 0xFF) == 0 && cancelled())
            return;
        const int64_t lineStart = document_.positionFromLine(line);
        const int64_t lineEnd = document_.lineEnd(line);
        if (document_.isRangeBlank(lineStart, lineEnd)) {
            afterBlank = true;
            continue;
        }
        if (paragraphs && !afterBlank)
            continue;
        afterBlank = false;
        const Span* candidate = withRegions ? spanStartingOnLine(lineStart, lineEnd) : nullptr;
        // With paragraph folding by region rules, a paragraph without a candidate neither opens
        // nor closes a fold.
        if (withRegions && paragraphs && !candidate)
            continue;
        int indent = document_.lineIndentation(line);
        int64_t candidateLastLine = line;
        if (candidate) {
            // A candidate may cover several lines. The character before its end decides the last
            // one, so an end right at a line start does not pull in the next line. For paragraphs
            // that last line also supplies the indentation.
            candidateLastLine = std::max(line, document_.lineFromPosition(std::max(candidate->start, candidate->end - 1)));
            if (paragraphs)
                indent = document_.lineIndentation(candidateLastLine);
        }
        const StackEntry* top = !stack_.empty() && stack_.back().language == languageIndex ? &stack_.back() : nullptr;
        // Lines as deep as the open entry join it. Indentations 0, 0, 4, 0 open an entry on the
        // first line, skip the second and open another on the third; the fourth closes both,
        // giving a region over the first three lines and a one-line region that addRegion drops.
        if (!withRegions && !paragraphs && top && top->indent == indent)
            continue;
        if (withRegions && top && top->indent < indent && top->span >= 0) {
            const FoldRegionRule* region = rules.regions[spans_[static_cast<size_t>(top->span)].region].get();
            if (region && region->opaque())
                continue;
        }
        const int64_t before = line > 0 ? document_.lineEnd(line - 1) : 0;
        // Closes entries from the deepest outwards, so that inner regions reach addRegion before
        // those around them. They end at the end of the line before, blank lines included;
        // adjustRegion decides what becomes of those.
        while (!stack_.empty() && stack_.back().language == languageIndex && stack_.back().indent >= indent) {
            const StackEntry entry = stack_.back();
            stack_.pop_back();
            closeEntry(entry, before, before, true);
        }
        // Under region rules a line without a candidate can end folds, but does not open one.
        if (withRegions && !candidate)
            continue;
        StackEntry entry;
        entry.language = static_cast<uint8_t>(languageIndex);
        entry.type = rules.type;
        entry.indent = indent;
        entry.start = candidate ? candidate->start : lineStart;
        entry.headEnd = candidate ? std::min(candidate->end, document_.lineEnd(candidateLastLine)) : lineEnd;
        // -1 marks a plain line entry, which closeEntriesAtBlockEnd runs to the end of the text.
        entry.span = candidate ? static_cast<int>(candidate - spans_.data()) : -1;
        stack_.push_back(entry);
        // Lines inside the candidate belong to its head and must not be examined as lines of their
        // own.
        line = candidateLastLine;
    }
}

// Moves the raw token bounds to where a fold should begin and end on its lines. The start goes
// back to the line start over blanks or forward over spaces; the end, head and tail then follow,
// clamped so that headEnd stays at or before tailStart. Pairs, headings and lines all pass through
// here, so a change affects each of them.
void DocumentFold::adjustRegion(int64_t* start, int64_t* end, int64_t* headEnd, int64_t* tailStart) const
{
    const Document& doc = document_;
    const int64_t startLine = doc.lineFromPosition(*start);
    const int64_t startLineStart = doc.positionFromLine(startLine);
    *start = doc.isRangeBlank(startLineStart, *start) ? startLineStart : doc.skipSpaces(*start, *end, true);
    *headEnd = std::max(*headEnd, *start);
    const int64_t endLine = doc.lineFromPosition(*end);
    const int64_t endLineStart = doc.positionFromLine(endLine);
    // The empty line after a final line end is no line of the text.
    const bool pastLastLine = *end == doc.length() && endLineStart == *end && endLine > 0;
    // If blanks alone follow the end, it moves to its line's end; if blanks alone precede it, it
    // goes back to the end of the line before. Otherwise trailing spaces are cut off, though not
    // into the head.
    if (!pastLastLine && doc.isRangeBlank(*end, doc.lineEnd(endLine)))
        *end = doc.lineEnd(endLine);
    else if (endLine > 0 && doc.isRangeBlank(endLineStart, *end))
        *end = doc.lineEnd(endLine - 1);
    else
        *end = std::max(*headEnd, doc.skipSpaces(*end, *headEnd, false));
    *tailStart = std::min(*tailStart, *end);
    // Greedy syntax folding moves the begin and end tokens into the body, so that they are hidden
    // with it. A head 10 to 15 whose begin token is 14 to 15 shrinks to 10 to 14. The token must
    // touch the bound exactly. These are token codes, with the kind in bits 14 to 16 and the slot
    // in bits 17 to 19, unlike span codes.
    if (foldRules_->greedy && foldRules_->type == FeatureSyntax) {
        const AdaptiveRunStyles& marks = layers_->tokenMarks();
        if (*headEnd > *start) {
            const int32_t run = marks.runFromPosition(*headEnd - 1);
            const uint32_t code = tokenCodeOfRun(run);
            if (((code >> 14) & 7) == RuleBlock && ((code >> 17) & 7) == SlotBegin && marks.runEnd(run) == *headEnd)
                *headEnd = std::max(*start, marks.runStart(run));
        }
        if (*tailStart < *end) {
            const int32_t run = marks.runFromPosition(*tailStart);
            const uint32_t code = tokenCodeOfRun(run);
            if (((code >> 14) & 7) == RuleBlock && ((code >> 17) & 7) == SlotEnd && marks.runStart(run) == *tailStart)
                *tailStart = std::min(*end, marks.runEnd(run));
        }
    }
    if (*tailStart == *end && *end == doc.lineEnd(doc.lineFromPosition(*end))) {
        int64_t line = doc.lineFromPosition(*end);
        if (foldRules_->greedy) {
            const int64_t lastLine = doc.lineCount() - 1;
            // The empty line after a final line end is not taken into a greedy fold.
            const bool endsWithLineEnd = lastLine > 0 && doc.positionFromLine(lastLine) == doc.length();
            while (line + 1 < doc.lineCount() && doc.isLineBlank(line + 1) && !(endsWithLineEnd && line + 1 == lastLine))
                *end = doc.lineEnd(++line);
        } else {
            while (line > doc.lineFromPosition(*headEnd) && doc.isLineBlank(line))
                *end = doc.lineEnd(--line);
        }
        *tailStart = *end;
    }
    *headEnd = std::min(*headEnd, *tailStart);
}

// Drops a region whose bounds are out of order, then adjusts the rest and places them. Callers get
// no word of a dropped region. The test on head and tail lines also ensures that the body is not
// empty, and the queries find folds by their body.
void DocumentFold::addRegion(int64_t start, int64_t end, int64_t headEnd, int64_t tailStart, uint32_t code)
{
    if (start < 0 || start > headEnd || headEnd > tailStart || tailStart > end)
        return;
    adjustRegion(&start, &end, &headEnd, &tailStart);
    // A fold needs at least two lines.
    if (end <= start || document_.lineFromPosition(headEnd) == document_.lineFromPosition(tailStart))
        return;
    StyleLayerVector& set = *layers_->building();
    // Every layer up to that of a region inside this one is taken somewhere
    // within it (that region found the ones below taken), so the search
    // starts above: deeply nested folds cost one test each, not one per layer.
    int first = 0;
    // Regions 30 to 40, 20 to 50 and 10 to 60, closed in that order, land in layers 0, 1 and 2
    // with one test each. Popped entries are not needed again, since the region being added covers
    // them and is itself pushed with a higher layer.
    while (!placed_.empty() && placed_.back().start >= start && placed_.back().end <= end) {
        first = std::max(first, placed_.back().layer + 1);
        placed_.pop_back();
    }
    AdaptiveRunStyles* layer = nullptr;
    int index = first;
    for (; index < set.count(); ++index) {
        AdaptiveRunStyles* candidate = set.layer(index);
        const int32_t run = candidate->runFromPosition(start);
        // The layer is free when the run at start holds 0 and reaches at least to end; otherwise
        // some other region lies within the extent.
        if (candidate->valueOfRun(run) == 0 && candidate->runEnd(run) >= end) {
            layer = candidate;
            break;
        }
    }
    if (!layer) {
        layer = set.addLayer();
        index = set.count() - 1;
    }
    placed_.push_back(PlacedRegion{start, end, index});
    const uint32_t base = code & ~(3u << 14);
    // The order matters: the whole extent is written as body, then head and tail overwrite its
    // ends. For 10 to 60 with headEnd 15 and tailStart 55, the runs are 10 to 15 part 1, 15 to 55
    // part 2 and 55 to 60 part 3. The id is shifted left by two, which spanCodeOf undoes.
    layers_->writeSpan(*layer, start, end, foldRules_->spanCodeId(base | 2u << 14) << 2);
    layers_->writeSpan(*layer, start, headEnd, foldRules_->spanCodeId(base | 1u << 14) << 2);
    layers_->writeSpan(*layer, tailStart, end, foldRules_->spanCodeId(base | 3u << 14) << 2);
}

} // namespace Lang
