// Putting the language's comment markers around the selection or in front of
// the selected lines, and taking them away again.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Marks of the lines that get (or lose) a line comment, walked as runs.
class LineSet {
public:
    explicit LineSet(int64_t lines) : marks_(static_cast<size_t>(std::max<int64_t>(0, lines)), 0) {}
    void mark(int64_t first, int64_t last)
    {
        for (int64_t line = std::max<int64_t>(0, first); line <= last && line < size(); ++line)
            marks_[static_cast<size_t>(line)] = 1;
    }
    template <typename Visit>
    void forEachRun(Visit visit) const
    {
        for (int64_t line = 0; line < size();) {
            if (!marks_[static_cast<size_t>(line)]) {
                ++line;
                continue;
            }
            int64_t last = line;
            while (last + 1 < size() && marks_[static_cast<size_t>(last + 1)])
                ++last;
            visit(line, last);
            line = last + 1;
        }
    }

private:
    int64_t size() const { return static_cast<int64_t>(marks_.size()); }
    std::vector<char> marks_;
};

// The lines a range takes part of: one that spans lines and ends at a line's
// start leaves that line out.
std::pair<int64_t, int64_t> rangeLines(const Document& doc, const SelectionRange& range)
{
    const int64_t first = doc.lineFromPosition(range.startPosition());
    int64_t last = doc.lineFromPosition(range.endPosition());
    if (last > first && range.endPosition() == doc.positionFromLine(last))
        --last;
    return {first, last};
}

} // namespace

void Editor::commentSelection(int32_t mode)
{
    // A language without a line comment has only its block markers to give,
    // a caret and whole lines included.
    if (blockComments(BlockComment::Comment))
        return;
    const EditCommand& c = EditCommands::kComment;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    const int count = selection_->rangeCount();
    // Block comments do not nest: a range that already holds a comment gets line comments.
    // Whether a range's styles are known is decided before any marker goes
    // in: the markers of one range restyle the text after it, and the ranges
    // after it got no comment at all.
    std::vector<bool> holdsComment(static_cast<size_t>(count));
    std::vector<int32_t> effectiveMode(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        holdsComment[static_cast<size_t>(i)] = doc_->rangeTouchesComment(range.startPosition(), range.endPosition());
        effectiveMode[static_cast<size_t>(i)] = range.endPosition() <= doc_->styledEnd() ? mode : 1;
    }
    LineSet lines(doc_->lineCount());
    int64_t lastMarked = -1;
    for (int i = 0; i < count; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        const SelectionRange range = selection_->rangeAt(index);
        const DocumentLanguage* language = doc_->languageAt(range.startPosition(), 0);
        if (!language)
            continue;
        const int64_t first = doc_->lineFromPosition(range.startPosition());
        const int64_t last = doc_->lineFromPosition(range.endPosition());
        const int32_t effective = effectiveMode[static_cast<size_t>(i)];
        bool block = false;
        if (!holdsComment[static_cast<size_t>(i)] && effective != 1) {
            bool candidate = effective == 2;
            if (effective == 0 && !range.isEmpty(true)) {
                const bool startsAtLine = range.startPosition() == doc_->positionFromLine(first);
                const bool endsAtLine = range.endPosition() == doc_->lineEnd(last) ||
                                        range.endPosition() == doc_->positionFromLine(last);
                candidate = !(startsAtLine && endsAtLine);
            }
            block = candidate && !language->blockCommentStart.isEmpty() && !language->blockCommentEnd.isEmpty();
        }
        if (block) {
            const QByteArray start = language->blockCommentStart;
            const QByteArray middle = language->blockCommentMiddle;
            const QByteArray end = language->blockCommentEnd;
            fillVirtualSpace(selection_->endAt(index));
            const int64_t endPosition = selection_->endAt(index).position();
            // The end marker lands after the selection, which keeps its end.
            doc_->insertBytes(endPosition, end.constData(), end.size());
            SelectionRange kept = selection_->rangeAt(index);
            for (SelectionPosition* edge : {&kept.caret(), &kept.anchor()})
                if (edge->position() > endPosition)
                    edge->setPosition(endPosition);
            selection_->setRangeAt(index, kept);
            prefixLines(first + 1, last, middle, false);
            fillVirtualSpace(selection_->startAt(index));
            doc_->insertBytes(selection_->startAt(index).position(), start.constData(), start.size());
            lastMarked = -1;
            continue;
        }
        auto [from, to] = rangeLines(*doc_, range);
        if (from == lastMarked)
            ++from;
        if (from <= to) {
            lines.mark(from, to);
            lastMarked = to;
        }
    }
    lines.forEachRun([this](int64_t first, int64_t last) {
        if (const DocumentLanguage* language = doc_->languageAt(doc_->positionFromLine(first), 0))
            prefixLines(first, last, language->lineComment, true);
    });
}

void Editor::uncommentSelection()
{
    if (blockComments(BlockComment::Uncomment))
        return;
    const EditCommand& c = EditCommands::kUncomment;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    LineSet lines(doc_->lineCount());
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        const SelectionRange range = selection_->rangeAt(index);
        const int64_t first = doc_->lineFromPosition(range.startPosition());
        const int64_t last = doc_->lineFromPosition(range.endPosition());
        const int64_t firstStart = doc_->positionFromLine(first);
        const int64_t afterLast = last + 1 < doc_->lineCount() ? doc_->positionFromLine(last + 1) : doc_->length();
        if (!doc_->rangeTouchesComment(firstStart, afterLast))
            continue;
        const DocumentLanguage* language = doc_->languageAt(firstStart, 0);
        if (!language)
            continue;
        const std::string blockStart = language->blockCommentStart.toStdString();
        const std::string blockEnd = language->blockCommentEnd.toStdString();
        if (!blockStart.empty() && !blockEnd.empty()) {
            const int64_t s = range.startPosition();
            const int64_t e = range.endPosition();
            const int64_t sl = static_cast<int64_t>(blockStart.size());
            const int64_t el = static_cast<int64_t>(blockEnd.size());
            const bool startBefore = s >= sl && doc_->matchesText(s - sl, s, blockStart);
            const bool startAfter = doc_->matchesText(s, s + sl, blockStart);
            const bool endBefore = e >= el && doc_->matchesText(e - el, e, blockEnd);
            const bool endAfter = doc_->matchesText(e, e + el, blockEnd);
            if ((startBefore || startAfter) && (endBefore || endAfter)) {
                // The end first, so that the start marker's position still holds.
                doc_->replaceRange(endBefore ? e - el : e, 0, nullptr, el);
                doc_->replaceRange(startBefore ? s - sl : s, 0, nullptr, sl);
                removeLinePrefix(first + 1, last, language->blockCommentMiddle);
                continue;
            }
        }
        if (!language->lineComment.isEmpty())
            lines.mark(first, last);
    }
    lines.forEachRun([this](int64_t first, int64_t last) {
        if (const DocumentLanguage* language = doc_->languageAt(doc_->positionFromLine(first), 0))
            removeLinePrefix(first, last, language->lineComment);
    });
}

void Editor::toggleCommentSelection()
{
    // Comments go only where every line the ranges touch is one already: a
    // selection of code and comments gets comments, and no comment of the
    // person's is taken away. Where every range is in a language without a
    // line comment the block toggle decides; such a range among others
    // wraps its lines' text in block markers (a caret or whole lines).
    if (blockComments(BlockComment::Toggle))
        return;
    const int count = selection_->rangeCount();
    bool commented = true;
    bool lineComments = true;
    // Every range is looked at, also after one that is no comment: a caret
    // in a language of block markers only is widened to its line's text.
    for (int i = 0; i < count; ++i) {
        const uint32_t index = static_cast<uint32_t>(i);
        SelectionRange range = selection_->rangeAt(index);
        const DocumentLanguage* language = doc_->languageAt(range.startPosition(), 0);
        if (!language)
            continue;
        const auto [first, last] = rangeLines(*doc_, range);
        if (!language->lineComment.isEmpty()) {
            for (int64_t line = first; line <= last && commented; ++line) {
                const bool blank = doc_->lineIndentPosition(line) >= doc_->lineEnd(line);
                commented = blank || linePrefixPosition(line, language->lineComment) >= 0;
            }
            continue;
        }
        const std::string start = language->blockCommentStart.toStdString();
        const std::string end = language->blockCommentEnd.toStdString();
        if (start.empty() || end.empty())
            continue;
        lineComments = false;
        if (range.isEmpty(true) || (range.startPosition() <= doc_->lineIndentPosition(first) &&
                                    range.endPosition() >= doc_->lineEnd(last))) {
            range = SelectionRange(doc_->lineIndentPosition(first), doc_->lineEnd(last), range.type());
            selection_->setRangeAt(index, range);
        }
        // The markers stand inside the range's ends or just outside them, as
        // a block comment leaves its selection.
        const int64_t s = range.startPosition();
        const int64_t e = range.endPosition();
        const int64_t sl = static_cast<int64_t>(start.size());
        const int64_t el = static_cast<int64_t>(end.size());
        const bool inside =
            e - s >= sl + el && doc_->matchesText(s, s + sl, start) && doc_->matchesText(e - el, e, end);
        const bool outside = s >= sl && doc_->matchesText(s - sl, s, start) && doc_->matchesText(e, e + el, end);
        commented = commented && (inside || outside);
    }
    if (commented)
        uncommentSelection();
    else
        commentSelection(lineComments ? 1 : 2);
}

void Editor::prefixLines(int64_t firstLine, int64_t lastLine, const QByteArray& prefix, bool skipBlankLines)
{
    if (prefix.isEmpty())
        return;
    const auto blank = [this](int64_t line) {
        const int64_t next = line + 1 < doc_->lineCount() ? doc_->positionFromLine(line + 1) : doc_->length();
        return doc_->isRangeBlank(doc_->positionFromLine(line), next);
    };
    // The markers of a block stand in one column, at its smallest indentation.
    int64_t column = -1;
    for (int64_t line = firstLine; line <= lastLine && column != 0; ++line)
        if (!blank(line))
            column = column < 0 ? doc_->lineIndentation(line) : std::min<int64_t>(column, doc_->lineIndentation(line));
    column = std::max<int64_t>(0, column);
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        if (skipBlankLines && blank(line))
            continue;
        insertMarker(doc_->positionOfColumn(line, column), prefix.constData(), prefix.size());
    }
}

void Editor::insertMarker(int64_t position, const char* data, int64_t length)
{
    doc_->insertBytes(position, data, length);
    if (!markerLog_)
        return;
    for (auto& marker : *markerLog_)
        if (marker.first >= position)
            marker.first += length;
    markerLog_->emplace_back(position, length);
}

void Editor::removeLinePrefix(int64_t firstLine, int64_t lastLine, const QByteArray& prefix)
{
    if (prefix.isEmpty())
        return;
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        const int64_t p = linePrefixPosition(line, prefix);
        if (p >= 0)
            doc_->replaceRange(p, 0, nullptr, prefix.size());
    }
}

int64_t Editor::linePrefixPosition(int64_t line, const QByteArray& prefix) const
{
    const std::string text = prefix.toStdString();
    // Leading blanks of the prefix may already be part of the line's indentation.
    int64_t d = 0;
    while (d < static_cast<int64_t>(text.size()) &&
           (text[static_cast<size_t>(d)] == ' ' || text[static_cast<size_t>(d)] == '\t'))
        ++d;
    const int64_t p = doc_->lineIndentPosition(line) - d;
    return p >= 0 && doc_->matchesText(p, p + static_cast<int64_t>(text.size()), text) ? p : -1;
}
