/*
 * Expands snippets into a document and keeps their tab stops on the right text while it is edited.
 * insertSnippet adapts line breaks and indentation, expands the template, replaces the range and
 * records the stops in a group; numbered stops also get entries in stopOrder_, which stopRanges
 * walks. onModified then shifts the stops, favouring the entry at current_, so that text typed at
 * its edge goes into that stop. Entries hold plain pointers to groups that groups_ owns.
 */
#include "text/editor/SnippetSession.h"

#include "text/document/CodecAdapter.h"
#include "text/document/Document.h"
#include "text/editor/SnippetTemplate.h"

#include <algorithm>

namespace {

// The document's rule for one position; atChange: whether a position exactly
// at the change takes part (positions after it always do).
int64_t moved(int64_t x, int64_t p, int64_t inserted, int64_t deleted, bool atChange)
{
    // With p 10, deleted 5 and inserted 3, x 12 gives 13 and x 20 gives 18; x 10 gives 13 with
    // atChange and 10 without.
    if (x < p)
        return x;
    if (x == p)
        return atChange ? p + inserted : p;
    return (x < p + deleted ? p : x - deleted) + inserted;
}

bool isDigits(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every line break of the snippet becomes the document's line end followed by
// the indentation of the line the snippet goes into. Templates indent their
// lines with tabs, one per level; those levels are written as the document
// indents (spaces in a file that uses none), so the body lines up with the
// lines around it.
std::string withLineBreaks(const Document& doc, const std::string& text, const std::string& lineEnd,
                           int64_t lineStart, int width)
{
    const std::string indent = width > 0 ? doc.indentationText(lineStart, 0, width) : std::string();
    const int64_t level = doc.indentSize() > 0 ? doc.indentSize() : 4;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += lineEnd;
            size_t tabs = 0;
            while (i + 1 + tabs < text.size() && text[i + 1 + tabs] == '\t')
                ++tabs;
            if (tabs == 0) {
                out += indent;
                continue;
            }
            // A width of 4, two tabs and a level of 4 make 12 columns; the tabs are then skipped,
            // as the width already counts them.
            out += doc.indentationText(lineStart, 0, width + static_cast<int64_t>(tabs) * level);
            i += tabs;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

bool SnippetSession::insertSnippet(int64_t start, int64_t end, bool appendToLastGroup, const std::string& text)
{
    if (text.empty() || (appendToLastGroup && groups_.empty()))
        return false;
    Document* doc = document_;
    const int64_t line = doc->lineFromPosition(start);
    // Where the document re-indents lines itself, width 0 keeps the base indentation from being
    // added here too.
    const int width = doc->reindentsLinesAt(start) ? 0 : doc->lineIndentation(line);
    const int32_t mode = doc->eolMode();
    const std::string lineEnd = mode == 3 ? "\r\n" : mode == 1 ? "\r" : "\n";
    std::string source = withLineBreaks(*doc, text, lineEnd, doc->positionFromLine(line), width);
    // Done before the template is parsed, so the stop offsets count bytes in the document's
    // encoding.
    if (doc->codecAdapter())
        source = doc->codecAdapter()->fromUtf8(source);

    SnippetTemplate snippet(source);
    snippet.instantiate(SnippetTemplate::NameMap());
    std::vector<SnippetStop> stops = snippet.stops();
    // The first snippet of a session gets a final stop 0 behind its text when it defines none. A
    // nested one does not, as the outer order goes on after it.
    if (groups_.empty() && snippet.resolved().find("0") == snippet.resolved().end()) {
        SnippetStop last;
        last.start = last.end = static_cast<int64_t>(snippet.text().size());
        last.name = "0";
        stops.push_back(last);
        snippet.addResolved("0", std::string());
    }

    SnippetGroup* group;
    // Appending reuses the last group and adds no order entries, so stops of the same name in
    // several copies are visited together.
    if (appendToLastGroup) {
        group = groups_.back().get();
    } else {
        auto made = std::make_unique<SnippetGroup>();
        made->parent = current_ >= 0 && current_ < static_cast<int32_t>(stopOrder_.size())
                           ? stopOrder_[static_cast<size_t>(current_)].group
                           : nullptr;
        group = made.get();
        groups_.push_back(std::move(made));
        // New entries go right behind the current one: with current_ 1 in an order of 4, they
        // start at index 2 and push the outer entries 2 and 3 back.
        size_t at = current_ < 0 ? 0 : static_cast<size_t>(current_) + 1;
        at = std::min(at, stopOrder_.size());
        // Names that are not numbers get no order entry, so stopRanges does not visit them.
        for (const auto& entry : snippet.resolved()) {
            if (!isDigits(entry.first))
                continue;
            stopOrder_.insert(stopOrder_.begin() + static_cast<std::ptrdiff_t>(at), Entry{group, entry.first});
            ++at;
        }
    }

    const std::string& expanded = snippet.text();
    if (!doc->replaceRange(start, static_cast<int64_t>(expanded.size()), expanded.data(), end - start))
        return false;
    // A change outside every stop ended the session while it was applied.
    if (ended_)
        return false;
    // Recorded only after the replacement: until start is added they are offsets into the snippet,
    // and onModified must not shift them for the snippet's own insertion.
    for (SnippetStop stop : stops) {
        stop.start += start;
        stop.end += start;
        group->stops.push_back(std::move(stop));
    }
    return true;
}

bool SnippetSession::ownsGroup(const SnippetGroup* group) const
{
    return std::any_of(groups_.begin(), groups_.end(), [&](const auto& g) { return g.get() == group; });
}

bool SnippetSession::isAncestor(const SnippetGroup* group, const SnippetGroup* of) const
{
    for (const SnippetGroup* g = of ? of->parent : nullptr; g; g = g->parent) {
        if (g == group)
            return true;
    }
    return false;
}

std::vector<SnippetSession::Range> SnippetSession::stopRanges(int32_t& index, bool forward) const
{
    std::vector<Range> ranges;
    const int32_t count = static_cast<int32_t>(stopOrder_.size());
    // index moves before an entry is read, so -1 going forward begins at entry 0. Entries whose
    // stops have all been removed are passed over.
    for (;;) {
        if ((forward && index >= count) || (!forward && index < 0))
            break;
        index += forward ? 1 : -1;
        if (index < 0 || index >= count)
            continue;
        const Entry& entry = stopOrder_[static_cast<size_t>(index)];
        if (!ownsGroup(entry.group))
            continue;
        for (const SnippetStop& stop : entry.group->stops) {
            if (stop.name == entry.name)
                ranges.emplace_back(stop.start, stop.end);
        }
        if (!ranges.empty())
            break;
    }
    // Running off an end leaves index on the first or last entry (0 for an empty order), so only
    // the empty ranges tell that nothing was found.
    index = std::max(0, std::min(index, count - 1));
    return ranges;
}

bool SnippetSession::containsRange(int64_t a, int64_t b) const
{
    if (current_ == -1)
        return true;
    const int64_t lo = std::min(a, b);
    const int64_t hi = std::max(a, b);
    for (const auto& group : groups_) {
        for (const SnippetStop& stop : group->stops) {
            // An empty range counts even at the edge of a stop; any other must have an end in the
            // stop and share text with it. For a stop 10..20, 15..25 counts, while 5..10 and
            // 20..25 only touch it.
            if (lo == hi) {
                if (stop.start <= lo && lo <= stop.end)
                    return true;
                continue;
            }
            const bool touches = (lo >= stop.start && lo <= stop.end) || (hi >= stop.start && hi <= stop.end);
            if (!touches)
                continue;
            if (stop.start == hi && lo < hi)
                continue;
            if (stop.end == lo && hi > lo)
                continue;
            return true;
        }
    }
    return false;
}

void SnippetSession::onModified(int64_t p, int64_t inserted, int64_t deleted)
{
    // The plain rule holds before the first stop is entered too: the lines a
    // snippet adds are re-indented right after it goes in, and its stops must
    // follow that.
    if (plainShift_) {
        shiftPlain(p, inserted, deleted);
        return;
    }
    if (current_ == -1)
        return;
    const Entry* entry = current_ < static_cast<int32_t>(stopOrder_.size())
                             ? &stopOrder_[static_cast<size_t>(current_)]
                             : nullptr;
    const SnippetGroup* currentGroup = entry ? entry->group : nullptr;
    for (const auto& owned : groups_) {
        SnippetGroup& group = *owned;
        std::vector<SnippetStop>& stops = group.stops;
        // Stops wholly inside the deleted text go, except one that matches it exactly: deleting a
        // placeholder 10..15 keeps its stop as 10..10, so that text typed next still lands in it.
        if (deleted > 0) {
            stops.erase(std::remove_if(stops.begin(), stops.end(),
                                       [&](const SnippetStop& s) {
                                           const bool within = s.start >= p && s.end <= p + deleted;
                                           const bool exact = s.start == p && s.end == p + deleted;
                                           return within && !exact;
                                       }),
                        stops.end());
        }
        if (&group == currentGroup) {
            size_t active = stops.size();
            // A deletion has to take at least one byte of the stop, while an insertion may stand
            // at its very end. If no stop qualifies, active stays stops.size() and the last branch
            // below handles them all.
            const int64_t reach = p + (deleted > 0 ? 1 : 0);
            for (size_t k = 0; k < stops.size(); ++k) {
                if (stops[k].name == entry->name && stops[k].start <= p && stops[k].end >= reach) {
                    active = k;
                    break;
                }
            }
            for (size_t k = 0; k < stops.size(); ++k) {
                SnippetStop& s = stops[k];
                if (k < active && active < stops.size()) {
                    // A stop ahead of the active one that merely ends at p is left alone unless
                    // its depth is lower; otherwise typing would grow both neighbours.
                    const bool encloses = s.end > p || (s.end == p && s.depth < stops[active].depth);
                    if (!encloses)
                        continue;
                    s.start = moved(s.start, p, inserted, deleted, false);
                    s.end = moved(s.end, p, inserted, deleted, true);
                } else if (k == active) {
                    s.start = moved(s.start, p, inserted, deleted, false);
                    s.end = moved(s.end, p, inserted, deleted, true);
                } else {
                    // The start moves as well: typing 3 bytes into an active stop 10..10 makes it
                    // 10..13, and a later stop at 10..10 becomes 13..13.
                    s.start = moved(s.start, p, inserted, deleted, true);
                    s.end = moved(s.end, p, inserted, deleted, true);
                }
            }
        } else {
            // An ancestor's stop that starts at p keeps its start and takes the text in, as the
            // nested snippet may lie within it; stops of other groups are pushed along.
            const bool ancestor = isAncestor(&group, currentGroup);
            for (SnippetStop& s : stops) {
                s.start = moved(s.start, p, inserted, deleted, ancestor);
                s.end = moved(s.end, p, inserted, deleted, true);
            }
        }
    }
}

void SnippetSession::shiftPlain(int64_t p, int64_t inserted, int64_t deleted)
{
    for (const auto& group : groups_) {
        for (SnippetStop& s : group->stops) {
            // No stop is dropped here, and text inserted at an edge stays outside: for 10..20,
            // inserting 4 at 10 gives 14..24, at 15 gives 10..24 and at 20 changes nothing.
            if (s.start < p) {
                if (s.end > p)
                    s.end = moved(s.end, p, inserted, deleted, true);
            } else {
                s.start = moved(s.start, p, inserted, deleted, true);
                s.end = moved(s.end, p, inserted, deleted, true);
            }
        }
    }
}

void SnippetSession::clear()
{
    // The entries point to groups that groups_ owns, so they go first. ended_ and plainShift_ keep
    // their values.
    stopOrder_.clear();
    groups_.clear();
    current_ = -1;
}
