// Match highlighting: the word at the caret, the user's marks and the search
// results, each through one of the document's match scanners (slots 0, 1, 2).
// The editor chooses the patterns and tells the scanners what is on screen.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/MatchScanner.h"
#include "text/document/TaskRecord.h"
#include "text/editor/Selection.h"

#include <algorithm>

namespace {

// Search and mark patterns arrive already compiled and go straight to their slots, while the caret
// word is found here by walking outward from the caret and compiling the bytes it covers. Wherever
// that walk rejects the spot, setWordHighlight(0, 0) empties the word slot, so an old word does
// not stay lit. The remaining methods pass on a new visible range or read scanner and task state:
// foundMatchAt and hasFoundMatches look at the search slot, isHighlightBusy at each slot in turn.
constexpr int kWordSlot = 0;
constexpr int kMarkSlot = 1;
constexpr int kSearchSlot = 2;
// How far from the caret a highlighted word may reach, in bytes.
constexpr int64_t kHighlightWordReach = 128;

} // namespace

void Editor::highlightSearchResults(const std::shared_ptr<DeluxeRegex>& pattern, bool inSelection)
{
    // A null pattern switches the scope off even when inSelection is true.
    updateSearchScope(pattern && inSelection);
    doc_->setMatchScannerPattern(kSearchSlot, pattern, -1, firstVisiblePosition(), visibleEndPosition());
}

void Editor::highlightMarks(const std::shared_ptr<DeluxeRegex>& pattern)
{
    doc_->setMatchScannerPattern(kMarkSlot, pattern, -1, firstVisiblePosition(), visibleEndPosition());
}

void Editor::setWordHighlight(int64_t start, int64_t end)
{
    // An empty or reversed range is the request to clear, which is why callers pass (0, 0).
    if (start >= end) {
        MatchScanner* scanner = doc_->matchScanner(kWordSlot);
        // Clearing an empty slot would still report the whole text as changed.
        if (scanner && scanner->hasPattern())
            doc_->setMatchScannerPattern(kWordSlot, nullptr, -1, 0, 0);
        return;
    }
    // Counts the line breaks between start and end, so a word within one line gives 0; the cap
    // keeps the narrowing cast from overflowing.
    const int32_t contextLines = static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX, doc_->lineFromPosition(end) - doc_->lineFromPosition(start)));
    doc_->setMatchScannerPattern(kWordSlot, doc_->compileRangeAsPattern(start, end), contextLines,
                                 firstVisiblePosition(), visibleEndPosition());
}

void Editor::highlightWordUnderCaret()
{
    const SelectionRange main = selection_->mainRange();
    const bool oneRangeOnOneLine =
        selection_->rangeCount() == 1
        && (main.type() != SelectionRange::ColumnSelection || selection_->isColumnOnOneLine(main));
    if (!oneRangeOnOneLine || main.start().virtualSpace() > 0 || main.end().virtualSpace() > 0) {
        setWordHighlight(0, 0);
        return;
    }
    // Single-byte word characters only: a multi-byte character ends the walk,
    // so only the part on the caret's side of it can become the word.
    const auto singleByteWordChar = [this](int64_t p) {
        // Stepping one character from p lands on p + 1 only if that character is a single byte.
        return doc_->isWordCharAt(p) && doc_->movePosition(p, 1) == p + 1;
    };
    const int64_t caret = main.caret().position();
    const int64_t backLimit = std::max<int64_t>(0, caret - kHighlightWordReach);
    int64_t s = caret;
    while (s > backLimit && singleByteWordChar(s - 1))
        --s;
    if (!doc_->isWordStartAt(s, false)) {
        setWordHighlight(0, 0);
        return;
    }
    // Measured from s, not from the caret, so the span cannot exceed 128 bytes: with the caret at
    // 1000 and s at 990 the walk stops at 1118 at the latest.
    const int64_t forwardLimit = std::min(doc_->length(), s + kHighlightWordReach);
    int64_t e = caret;
    while (e < forwardLimit && singleByteWordChar(e))
        ++e;
    // e == s means the caret touches no word. A selection may cover part of the word, but one
    // reaching past either end drops the highlight.
    if (!doc_->isWordEndAt(e, false) || e == s || main.startPosition() < s || main.endPosition() > e) {
        setWordHighlight(0, 0);
        return;
    }
    DocumentLanguage* language = doc_->language();
    if (language && !language->allowsWordMark(*doc_, s, e)) {
        setWordHighlight(0, 0);
        return;
    }
    setWordHighlight(s, e);
}

void Editor::setHighlightCaretWord(bool on)
{
    highlightWordUnderCaret_ = on;
    if (on)
        highlightWordUnderCaret();
    else
        setWordHighlight(0, 0);
}

void Editor::updateHighlightWindow()
{
    doc_->setScannerPriorityRange(firstVisiblePosition(), visibleEndPosition());
}

bool Editor::isHighlightBusy() const
{
    for (int slot = 0; slot < Document::kScannerSlots; ++slot) {
        const TaskRecord* task = doc_->scannerTask(slot);
        if (task && task->running.load(std::memory_order_acquire) > 0)
            return true;
    }
    return false;
}

int64_t Editor::foundMatchAt() const
{
    MatchScanner* scanner = doc_->matchScanner(kSearchSlot);
    if (!scanner)
        return -1;
    // With several ranges there is no single current match, so the scanner is asked with -1 for
    // both ends.
    int64_t currentStart = -1;
    int64_t currentEnd = -1;
    if (selection_->rangeCount() == 1) {
        currentStart = selection_->mainRange().startPosition();
        currentEnd = selection_->mainRange().endPosition();
    }
    const std::vector<std::pair<int64_t, int64_t>> scope = searchScope();
    const std::pair<int64_t, int64_t> answer =
        scanner->matchCount(currentStart, currentEnd, scope.empty() ? nullptr : &scope);
    // Packs the pair into one number, first in the upper 32 bits: (3, 17) becomes 12884901905. The
    // mask stops a negative second value from overwriting the upper half. The plain -1 returned
    // without a scanner has the same bits as the pair (-1, -1).
    return static_cast<int64_t>((static_cast<uint64_t>(answer.first) << 32)
                                | (static_cast<uint64_t>(answer.second) & 0xFFFFFFFFu));
}

bool Editor::hasFoundMatches() const
{
    MatchScanner* scanner = doc_->matchScanner(kSearchSlot);
    return scanner && scanner->hasPattern();
}
