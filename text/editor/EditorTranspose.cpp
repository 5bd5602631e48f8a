// "Transpose Text": the selected text (or the character or word at the caret)
// exchanged with a neighbouring one, or selected lines moved past the line
// above or below them.
#include "text/editor/Editor.h"

#include "text/document/Document.h"
#include "text/editor/EditCommand.h"
#include "text/editor/EditScope.h"
#include "text/editor/Selection.h"
#include "text/storage/RunStyles.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Values that callers pass as the unit of `transpose`; any other value makes it return false with
// the text untouched.
constexpr int32_t kCharacterUnit = 0;
constexpr int32_t kLineUnit = 1;
constexpr int32_t kWordUnit = 2;

} // namespace

// The sign of `count` gives the direction, negative towards the start of the text. For characters
// and words its size says how many units away the partner lies; for lines only the sign counts,
// and each run moves by one line. The first failure stops the work, and moves made before it stay.
bool Editor::transpose(int32_t unit, int64_t count)
{
    if (count == 0)
        return false;
    const EditCommand& c = unit == kLineUnit ? EditCommands::kTransposeLines : EditCommands::kTranspose;
    EditScope scope(this, c.actionName, c.selectionFlags, c.undoFlags);
    if (unit == kLineUnit) {
        // The runs are read once, before any text moves. Their line numbers stay valid because
        // moving one run only displaces the single line next to it.
        const std::unique_ptr<Uint8RunStyles> lines = selection_->touchedLines(false, SelectionRange());
        std::vector<std::pair<int64_t, int64_t>> runs;
        for (int32_t run = 0; run < lines->runCount(); ++run)
            if (lines->valueOfRun(run) != 0)
                runs.emplace_back(lines->runStart(run), lines->runEnd(run) - 1);
        // Moving down starts with the lowest run, so that no run moves into another.
        if (count > 0)
            std::reverse(runs.begin(), runs.end());
        bool done = false;
        for (const auto& [first, last] : runs) {
            done = transposeLineRun(first, last, count);
            if (!done)
                break;
        }
        return done;
    }
    if (unit != kCharacterUnit && unit != kWordUnit)
        return false;
    const int n = selection_->rangeCount();
    bool done = false;
    for (int k = 0; k < n; ++k) {
        // Going forward, the ranges are taken from the highest index down, going back from the
        // lowest up, in the same spirit as the line runs.
        done = transposeInRange(count < 0 ? k : n - 1 - k, unit, count);
        if (!done)
            break;
    }
    return done;
}

// Works in two steps: settle the range's own piece [s, e), then find the partner [otherStart,
// otherEnd). Each refusal comes before the selection or the text is touched.
bool Editor::transposeInRange(int index, int32_t unit, int64_t count)
{
    const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(index));
    const int64_t length = doc_->length();
    int64_t s = range.startPosition();
    int64_t e = range.endPosition();
    const bool empty = range.caret().position() == range.anchor().position();
    int64_t otherStart = 0;
    int64_t otherEnd = 0;
    if (unit == kCharacterUnit) {
        if (count < 0) {
            if (s == 0)
                return false;
            // A bare caret takes the character after it, or the last one at the end of the text.
            // In "abcd" with the caret at 2 and count -1, the own piece is "c" and the partner
            // "b", giving "acbd".
            if (empty) {
                if (s == length)
                    s = doc_->movePosition(s, -1);
                else
                    e = doc_->movePosition(e, 1);
            }
            otherEnd = doc_->movePosition(s, count + 1);
            otherStart = doc_->movePosition(otherEnd, -1);
        } else {
            if (e == length)
                return false;
            // Here a bare caret takes the character before it, or the first one at the start of
            // the text. In "abcd" at 2 with count 1, "b" swaps with "c".
            if (empty) {
                if (e == 0)
                    e = doc_->movePosition(e, 1);
                else
                    s = doc_->movePosition(s, -1);
            }
            otherStart = doc_->movePosition(e, count - 1);
            otherEnd = doc_->movePosition(otherStart, 1);
        }
    } else {
        // A caret between words first slides to one: forward when the partner lies before it, back
        // when the partner lies after it.
        if (empty) {
            int64_t p = s;
            if (count < 0) {
                while (p < length && !doc_->isWordCharAt(p))
                    p = doc_->movePosition(p, 1);
            } else {
                while (p > 0 && !doc_->isWordCharAt(doc_->movePosition(p, -1)))
                    p = doc_->movePosition(p, -1);
            }
            s = e = p;
        }
        if (count > 0) {
            if (!doc_->isWordStartAt(s, true))
                s = doc_->nextWordBoundary(s, -1, true);
            if (!doc_->isWordEndAt(e, true))
                e = doc_->nextWordBoundary(e, 1, true);
        } else {
            if (!doc_->isWordStartAt(s, true))
                s = doc_->nextWordBoundary(s, -1, true);
            e = doc_->nextWordBoundary(e, 1, true);
        }
        // Still empty means that no word was found to move.
        if (s == e)
            return false;
        if (count > 0) {
            int64_t found = 0;
            int64_t p = e;
            // The step comes before the test, so a word starting exactly at `e` is not counted. In
            // "one two three" with "one" as the own piece and count 2, `p` passes the start at 4
            // and stops at 8, making "three" the partner.
            while (p < length && found < count) {
                p = doc_->movePosition(p, 1);
                if (p < length && doc_->isWordStartAt(p, true))
                    ++found;
            }
            if (found == count) {
                otherStart = p;
                otherEnd = doc_->nextWordBoundary(p, 1, true);
            }
        } else {
            int64_t remaining = count;
            int64_t p = s;
            // The mirror image counts word ends up from the negative count to zero, so `p` stops
            // at the end of the partner.
            while (p > 0 && remaining < 0) {
                p = doc_->movePosition(p, -1);
                if (p > 0 && doc_->isWordEndAt(p, true))
                    ++remaining;
            }
            if (remaining == 0) {
                otherEnd = p;
                otherStart = doc_->nextWordBoundary(p, -1, true);
            }
        }
    }
    // Both ends are still 0 when there were too few words, and they coincide when no character
    // lies that way.
    if (otherEnd <= otherStart)
        return false;
    // `swapRanges` reads its own piece back from the selection, so the widened range must be
    // stored first.
    selection_->setRangeAt(static_cast<uint32_t>(index),
                           SelectionRange(SelectionPosition(s), SelectionPosition(e), SelectionRange::StreamSelection));
    swapRanges(index, otherStart, otherEnd, count > 0);
    return true;
}

void Editor::swapRanges(int index, int64_t otherStart, int64_t otherEnd, bool)
{
    const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(index));
    const int64_t a = range.startPosition();
    const int64_t b = range.endPosition();
    // Both texts are copied out before the first edit, since the edits overwrite them.
    const std::string own = doc_->textRange(a, b);
    const std::string other = doc_->textRange(otherStart, otherEnd);
    const int64_t ownLength = b - a;
    const int64_t otherLength = otherEnd - otherStart;
    int64_t newStart = a;
    // Where the pieces touch, only the partner is cut and put back on the other side; the own text
    // just shifts. This test must precede the `otherStart >= b` one, which would also match.
    if (otherStart == b) {
        doc_->replaceRange(otherStart, 0, nullptr, otherLength);
        doc_->insertBytes(a, other.data(), otherLength);
        newStart = a + otherLength;
    } else if (otherEnd == a) {
        doc_->replaceRange(otherStart, 0, nullptr, otherLength);
        // Cutting the partner has pulled the own piece back, so its end is now at `b -
        // otherLength`.
        doc_->insertBytes(b - otherLength, other.data(), otherLength);
        newStart = otherStart;
    } else if (otherStart >= b) {
        // The later piece first, so that the earlier one's positions still hold.
        doc_->replaceRange(otherStart, ownLength, own.data(), otherLength);
        doc_->replaceRange(a, otherLength, other.data(), ownLength);
        // The earlier slot changed size, which shifts the later one. Swapping "one" and "three" in
        // "one two three" gives 8 + 5 - 3 = 10, where "one" starts in "three two one".
        newStart = otherStart + otherLength - ownLength;
    } else {
        // The partner lies before the own piece here, so the own slot is the later one and goes
        // first.
        doc_->replaceRange(a, otherLength, other.data(), ownLength);
        doc_->replaceRange(otherStart, ownLength, own.data(), otherLength);
        newStart = otherStart;
    }
    // The moved piece stays selected, so a repeated command carries the same text further.
    selection_->setRangeAt(static_cast<uint32_t>(index),
                           SelectionRange(SelectionPosition(newStart), SelectionPosition(newStart + ownLength),
                                          SelectionRange::StreamSelection));
}

// Moves the run by carrying the neighbouring line across it, leaving the run's own text in place.
// `lastLine` is inclusive.
bool Editor::transposeLineRun(int64_t firstLine, int64_t lastLine, int64_t count)
{
    const int64_t lineCount = doc_->lineCount();
    const bool runIsLast = lastLine >= lineCount - 1;
    const int64_t S = doc_->positionFromLine(firstLine);
    const int64_t E = runIsLast ? doc_->length() : doc_->positionFromLine(lastLine + 1);
    if (count < 0 ? firstLine == 0 : runIsLast)
        return false;
    // Ranges are saved before the edits, while their positions can still be compared with the old
    // bounds `S` and `E`.
    std::vector<std::pair<int, SelectionRange>> inRun;
    for (int i = 0; i < selection_->rangeCount(); ++i) {
        const SelectionRange range = selection_->rangeAt(static_cast<uint32_t>(i));
        if (range.startPosition() >= S && range.endPosition() <= E)
            inRun.emplace_back(i, range);
    }
    int64_t shift = 0;
    if (count < 0) {
        if (firstLine == 0)
            return false;
        const int64_t A = doc_->positionFromLine(firstLine - 1);
        const int64_t textEnd = doc_->lineEnd(firstLine - 1);
        std::string moved;
        if (runIsLast) {
            // The run has no line end to take along: the line above gives its own.
            moved = doc_->textRange(textEnd, S) + doc_->textRange(A, textEnd);
        } else {
            moved = doc_->textRange(A, S);
        }
        shift = -(S - A);
        doc_->replaceRange(A, 0, nullptr, S - A);
        // With the line above gone, the run ends at `E - (S - A)`. In "a\nb", moving "b" up cuts
        // "a\n" and inserts "\na" at 1, giving "b\na".
        doc_->insertBytes(E - (S - A), moved.data(), static_cast<int64_t>(moved.size()));
    } else {
        if (runIsLast)
            return false;
        const int64_t T = doc_->lineEnd(lastLine);
        const int64_t B = E;
        const bool nextIsLast = lastLine + 1 >= lineCount - 1;
        const int64_t C = nextIsLast ? doc_->length() : doc_->positionFromLine(lastLine + 2);
        // The last line has no line end, so it takes the run's on its way up. In "a\nb", moving
        // "a" down cuts "\nb" and inserts "b\n" at 0, for a shift of 2.
        if (nextIsLast) {
            const std::string moved = doc_->textRange(B, C) + doc_->textRange(T, B);
            doc_->replaceRange(T, 0, nullptr, C - T);
            doc_->insertBytes(S, moved.data(), static_cast<int64_t>(moved.size()));
            shift = C - T;
        } else {
            const std::string moved = doc_->textRange(B, C);
            doc_->replaceRange(B, 0, nullptr, C - B);
            doc_->insertBytes(S, moved.data(), static_cast<int64_t>(moved.size()));
            shift = C - B;
        }
    }
    // The ranges of the run move with its text, those at its end included.
    for (const auto& [index, range] : inRun) {
        SelectionRange moved = range;
        moved.caret().setPosition(range.caret().position() + shift);
        moved.anchor().setPosition(range.anchor().position() + shift);
        selection_->setRangeAt(static_cast<uint32_t>(index), moved);
    }
    return true;
}
