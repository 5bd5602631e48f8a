// Comments where the language marks them only by a start and an end marker,
// which do not nest. For the toggle, a caret or a selection inside one
// comment, or a selection of comments only, takes those comments' markers
// away; any other selection, and every one Comment is given, gets its code
// wrapped around the comments it holds, which stay as they are, so the
// result is never a comment inside a comment.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/storage/UndoHistory.h"

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct Span {
    int64_t start;
    int64_t end;
    bool closed = true; // Its end marker is there.
};

struct Markers {
    std::string start;
    std::string end;
    QByteArray middle;
};

// What one range does: the comments it takes away, or the code it wraps.
struct Plan {
    int index;
    Markers markers;
    int64_t from;
    int64_t to;
    std::vector<Span> comments;
    bool onlyComments;
    // The range afterwards, before the ranges ahead of it are edited, and
    // the length those edits add.
    int64_t newStart = 0;
    int64_t newEnd = 0;
    int64_t added = 0;
};

// The comments in [a, b), and the one a or b stands inside, as the lexer
// finds them; adjacent comments, one stretch to the lexer, are told apart by
// their markers.
std::vector<Span> commentsIn(const Document& doc, int64_t a, int64_t b, const Markers& markers)
{
    std::vector<Span> found;
    const auto add = [&](Span span) {
        if (span.end > a && (span.start < b || span.start <= a))
            found.push_back(span);
    };
    int64_t p = a;
    do {
        const auto [first, second] = doc.commentAround(p);
        if (second <= first) {
            p = std::max(p + 1, doc.styleRunEnd(doc.styleRunFromPosition(p)));
            continue;
        }
        const std::string text = doc.textRange(first, second);
        size_t at = 0;
        while ((at = text.find(markers.start, at)) != std::string::npos) {
            const size_t close = text.find(markers.end, at + markers.start.size());
            if (close == std::string::npos) {
                add({first + static_cast<int64_t>(at), second, false});
                break;
            }
            const size_t after = close + markers.end.size();
            add({first + static_cast<int64_t>(at), first + static_cast<int64_t>(after)});
            at = after;
        }
        p = second;
    } while (p < b);
    return found;
}

// The stretch of the position's line in the language at the position.
std::pair<int64_t, int64_t> languageStretch(Document& doc, int64_t position, const DocumentLanguage* language)
{
    const int64_t line = doc.lineFromPosition(position);
    const int64_t lineStart = doc.positionFromLine(line);
    const int64_t lineEnd = doc.lineEnd(line);
    int64_t from = position;
    while (from > lineStart && doc.languageAt(from - 1, 0) == language)
        from = std::max(lineStart, doc.styleRunStart(doc.styleRunFromPosition(from - 1)));
    int64_t to = position;
    while (to < lineEnd && doc.languageAt(to, 0) == language)
        to = std::min(lineEnd, doc.styleRunEnd(doc.styleRunFromPosition(to)));
    return {from, to};
}

} // namespace

bool Editor::blockComments(BlockComment command)
{
    const int count = selection_->rangeCount();
    const auto ranges = [this, count] {
        std::vector<std::pair<int64_t, int64_t>> all;
        for (int i = 0; i < count; ++i) {
            const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
            all.emplace_back(range.startPosition(), range.endPosition());
        }
        return all;
    };
    const bool sameText = wrappedAt_ == modifications_ || (wrappedUndoSerial_ != 0 && wrappedUndoSerial_ == undoSerial());
    if (command != BlockComment::Comment && sameText && wrappedRanges_ == ranges()) {
        unwrapLastWrap();
        return true;
    }
    std::vector<Plan> plans;
    bool uncomment = command != BlockComment::Comment;
    for (int i = 0; i < count; ++i) {
        SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        const DocumentLanguage* language = doc_->languageAt(range.startPosition(), 0);
        // A language embedded in a line of another (a one-line <script> or
        // <style>) can only wrap its own stretch of that line: a line comment
        // would go where the other language starts.
        const int64_t line = doc_->lineFromPosition(range.startPosition());
        const bool sharesLine = language && language != doc_->languageAt(doc_->lineIndentPosition(line), 0);
        if (!language || (!language->lineComment.isEmpty() && !sharesLine) ||
            language->blockCommentStart.isEmpty() || language->blockCommentEnd.isEmpty())
            return false;
        const Markers markers{language->blockCommentStart.toStdString(), language->blockCommentEnd.toStdString(),
                              language->blockCommentMiddle};
        Plan plan{i, markers, range.startPosition(), range.endPosition(), {}, false};
        plan.comments = commentsIn(*doc_, plan.from, plan.to, plan.markers);
        const bool inOne = plan.comments.size() == 1 && plan.comments[0].start <= plan.from &&
                           plan.to <= plan.comments[0].end;
        if (!inOne) {
            // A caret, or whole lines, stand for their lines' text.
            const int64_t first = doc_->lineFromPosition(plan.from);
            const int64_t last = doc_->lineFromPosition(plan.to);
            if (sharesLine && range.isEmpty(true)) {
                std::tie(plan.from, plan.to) = languageStretch(*doc_, plan.from, language);
            } else if (range.isEmpty(true) ||
                       (plan.from <= doc_->lineIndentPosition(first) && plan.to >= doc_->lineEnd(last))) {
                plan.from = doc_->lineIndentPosition(first);
                plan.to = doc_->lineEnd(last);
            }
            plan.from = doc_->skipSpaces(plan.from, plan.to, true);
            plan.to = std::max(plan.from, doc_->skipSpaces(plan.to, plan.from, false));
            plan.comments = commentsIn(*doc_, plan.from, plan.to, plan.markers);
        }
        // Text the lexer has not reached yet: the markers at the range's ends tell.
        const int64_t sl = static_cast<int64_t>(plan.markers.start.size());
        const int64_t el = static_cast<int64_t>(plan.markers.end.size());
        if (plan.comments.empty()) {
            const int64_t s = plan.from;
            const int64_t e = plan.to;
            if (e - s >= sl + el && doc_->matchesText(s, s + sl, plan.markers.start) &&
                doc_->matchesText(e - el, e, plan.markers.end) &&
                doc_->textRange(s + sl, e - el).find(plan.markers.end) == std::string::npos)
                plan.comments.push_back({s, e});
            else if (s >= sl && doc_->matchesText(s - sl, s, plan.markers.start) &&
                     doc_->matchesText(e, e + el, plan.markers.end) &&
                     doc_->textRange(s, e).find(plan.markers.end) == std::string::npos)
                plan.comments.push_back({s - sl, e + el});
        }
        // Only comments and blanks between them.
        plan.onlyComments = !plan.comments.empty();
        int64_t gap = plan.from;
        for (const Span& comment : plan.comments) {
            plan.onlyComments = plan.onlyComments && doc_->isRangeBlank(gap, std::max(gap, comment.start));
            gap = std::max(gap, comment.end);
        }
        plan.onlyComments = plan.onlyComments && doc_->isRangeBlank(gap, std::max(gap, plan.to));
        uncomment = uncomment && (plan.onlyComments || command == BlockComment::Uncomment);
        plans.push_back(std::move(plan));
    }
    // Ranges that come to the same text (carets on one line) act once;
    // ranges are edited from the document's end so the ones before hold.
    std::sort(plans.begin(), plans.end(), [](const Plan& a, const Plan& b) { return a.from > b.from; });
    std::vector<std::pair<int64_t, int64_t>> inserted;
    {
        const EditCommand& c = uncomment ? EditCommands::kUncomment : EditCommands::kComment;
        EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
        int64_t editedFrom = doc_->length() + 1;
        int64_t lastStart = 0;
        int64_t lastEnd = 0;
        markerLog_ = uncomment ? nullptr : &inserted;
        for (Plan& plan : plans) {
            // Uncomment leaves a range holding no comment as it is.
            if (uncomment && plan.comments.empty())
                continue;
            const int64_t start = uncomment ? std::min(plan.from, plan.comments.front().start) : plan.from;
            const int64_t end = uncomment ? std::max(plan.to, plan.comments.back().end) : plan.to;
            if (end > editedFrom) {
                plan.newStart = lastStart;
                plan.newEnd = lastEnd;
                continue;
            }
            const int64_t before = doc_->length();
            const int64_t sl = static_cast<int64_t>(plan.markers.start.size());
            const int64_t el = static_cast<int64_t>(plan.markers.end.size());
            if (uncomment) {
                for (auto comment = plan.comments.rbegin(); comment != plan.comments.rend(); ++comment) {
                    if (comment->closed && doc_->matchesText(comment->end - el, comment->end, plan.markers.end))
                        doc_->replaceRange(comment->end - el, 0, nullptr, el);
                    removeLinePrefix(doc_->lineFromPosition(comment->start) + 1, doc_->lineFromPosition(comment->end),
                                     plan.markers.middle);
                    if (doc_->matchesText(comment->start, comment->start + sl, plan.markers.start))
                        doc_->replaceRange(comment->start, 0, nullptr, sl);
                }
            } else {
                // The code between the comments, each stretch without its blanks.
                std::vector<Span> code;
                int64_t from = plan.from;
                for (const Span& comment : plan.comments) {
                    if (comment.start > from)
                        code.push_back({from, comment.start});
                    from = std::max(from, comment.end);
                }
                if (plan.to > from)
                    code.push_back({from, plan.to});
                for (auto stretch = code.rbegin(); stretch != code.rend(); ++stretch) {
                    const int64_t s = doc_->skipSpaces(stretch->start, stretch->end, true);
                    const int64_t e = doc_->skipSpaces(stretch->end, s, false);
                    if (e <= s)
                        continue;
                    insertMarker(e, plan.markers.end.data(), el);
                    prefixLines(doc_->lineFromPosition(s) + 1, doc_->lineFromPosition(e), plan.markers.middle, false);
                    insertMarker(s, plan.markers.start.data(), sl);
                }
            }
            plan.added = doc_->length() - before;
            plan.newStart = start;
            plan.newEnd = end + plan.added;
            lastStart = plan.newStart;
            lastEnd = plan.newEnd;
            editedFrom = start;
        }
        markerLog_ = nullptr;
        // Each range takes in its text with the markers, moved by what the
        // ranges before it added.
        int64_t shift = 0;
        for (auto plan = plans.rbegin(); plan != plans.rend(); ++plan) {
            if (uncomment && plan->comments.empty())
                continue;
            const uint32_t index = static_cast<uint32_t>(plan->index);
            const SelectionRange range = selection_->rangeAt(index);
            selection_->setRangeAt(index, SelectionRange(plan->newStart + shift, plan->newEnd + shift, range.type()));
            shift += plan->added;
        }
    }
    // Recorded once the command has ended, with the ranges it leaves; one
    // that changed nothing leaves the record as it was.
    if (std::none_of(plans.begin(), plans.end(), [](const Plan& plan) { return plan.added != 0; }))
        return true;
    const bool wrappedAround = !uncomment && std::any_of(plans.begin(), plans.end(), [](const Plan& plan) {
        return !plan.comments.empty() && plan.added > 0;
    });
    wrappedAt_ = wrappedAround ? modifications_ : UINT64_MAX;
    wrappedUndoSerial_ = wrappedAround ? undoSerial() : 0;
    wrappedRanges_ = wrappedAround ? ranges() : decltype(wrappedRanges_)();
    wrappedMarkers_ = wrappedAround ? std::move(inserted) : decltype(wrappedMarkers_)();
    return true;
}

uint64_t Editor::undoSerial() const
{
    // Changes made while undo collection is off leave the history as it was.
    const UndoHistory* history = doc_->undoHistory();
    return doc_->isUndoCollectionEnabled() ? history->serialAt(history->currentIndex()) : 0;
}

void Editor::unwrapLastWrap()
{
    // Kept: undoing the unwrap leads back to the wrapped text.
    auto ordered = wrappedMarkers_;
    const EditCommand& c = EditCommands::kUncomment;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    // From the document's end, so the positions before each still hold.
    std::sort(ordered.begin(), ordered.end(), std::greater<>());
    for (const auto& [position, length] : ordered)
        doc_->replaceRange(position, 0, nullptr, length);
}
