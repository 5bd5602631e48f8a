/*
 * Converts between positions and columns, and measures, builds and changes indentation by them.
 * Columns start at 0 in each line and a tab runs to the next multiple of tabSize_. Since counting
 * a long line is slow, columnOfPosition keeps two marks under columnMarkLock_ and counts on from
 * the nearer one; an edit empties those it may have moved. The functions that change text go
 * through replaceRange or its wrappers, and the conversions of tabs and line endings each do their
 * work inside one undo group.
 */
#include "text/document/Document.h"

#include "text/document/CodecAdapter.h"
#include "text/document/UndoGroupGuard.h"
#include "text/regex/CodecDescriptor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <vector>

void Document::setTabSize(int32_t n)
{
    // Zero and negative sizes are ignored, which keeps the divisions by tabSize_ from dividing by
    // zero.
    if (n <= 0)
        return;
    tabSize_ = n;
    if (indentFollowsTabSize_)
        indentSize_ = n;
}

// A positive size is fixed from then on; 0 ties the indent to the tab size again, so that
// setTabSize changes both. Negative values are ignored.
void Document::setIndentSize(int32_t n)
{
    if (n > 0) {
        indentSize_ = n;
        indentFollowsTabSize_ = false;
    } else if (n == 0) {
        indentSize_ = tabSize_;
        indentFollowsTabSize_ = true;
    }
}

// Gives the width in columns, not bytes. With a tab size of 4, a blank, a tab and a blank give 1,
// then 4, then 5. A line end is neither blank nor tab and so ends the count.
int Document::lineIndentation(int64_t line) const
{
    if (line < 0 || line >= lineCount())
        return 0;
    // A line of a huge text may hold more blanks than an int counts.
    int64_t width = 0;
    const int64_t end = length();
    for (int64_t p = positionFromLine(line); p < end && width < INT_MAX; ++p) {
        const char c = charAt(p);
        if (c == ' ')
            ++width;
        else if (c == '\t')
            width = tabSize_ * (width / tabSize_ + 1);
        else
            break;
    }
    return static_cast<int>(std::min<int64_t>(width, INT_MAX));
}

// Gives the position where the leading blanks stop; a negative line gives 0.
int64_t Document::lineIndentPosition(int64_t line) const
{
    if (line < 0)
        return 0;
    const int64_t end = length();
    int64_t p = positionFromLine(line);
    while (p < end && codecAdapter_->isCharType(p, CtypeBlank))
        ++p;
    return p;
}

bool Document::isBlankBeforePosition(int64_t position) const
{
    const int64_t start = positionFromLine(lineFromPosition(position));
    // At the start of a line there is nothing before the position, and the answer is true.
    return skipSpaces(start, position, true) >= position;
}

namespace {

// The length of the run of ASCII at the start of bytes that counts one column
// a byte: every byte below 0x80 but a tab, CR or LF.
int64_t plainAsciiRun(const char* bytes, int64_t count)
{
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i feed = _mm_set1_epi8('\n');
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // Read as signed, the bytes of 0x80 or more are the negative ones.
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, tab)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, feed)));
        // Bit k of the mask belongs to byte k, so the lowest set bit is the first byte that stops
        // the run: a tab at offset 3 gives a mask with bit 3 lowest, and i + 3 is returned.
        const int mask = _mm_movemask_epi8(stops);
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    // Handles the last bytes, fewer than 16, or all of them where SSE2 is not there.
    for (; i < count; ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b >= 0x80 || b == '\t' || b == '\r' || b == '\n')
            return i;
    }
    return count;
}

} // namespace

// A mark is good only for the tab size, codec and storage it was counted with. Comparing them here
// means that a change of any of these needs no clearing of marks. A negative position marks an
// empty one.
bool Document::holds(const ColumnMark& mark) const
{
    return mark.position >= 0 && mark.tabSize == tabSize_ && mark.codec == codecAdapter_->codecDescriptor()
           && mark.storage == storage_.get();
}

int64_t Document::columnOfPosition(int64_t position) const
{
    const int64_t line = lineFromPosition(position);
    if (line < 0 || line >= lineCount())
        return 0;
    const int64_t lineStart = positionFromLine(line);
    const int64_t end = std::min(position, length());
    ColumnMark from;
    // Counting begins at the start of the line unless a mark lies nearer to the end, and marks
    // before the line start or after the end are passed over.
    from.position = lineStart;
    int used = -1;
    {
        SpinLockGuard guard(columnMarkLock_);
        for (int k = 0; k < 2; ++k) {
            const ColumnMark& mark = columnMarks_[k];
            if (holds(mark) && mark.position >= from.position && mark.position <= end) {
                from = mark;
                used = k;
            }
        }
    }
    // The lock is not held while counting, which may take long on a huge line; the mark was copied
    // out for that reason.
    ColumnMark last;
    const int64_t column = countColumns(from.position, from.column, end, &last);
    // Nothing was counted if the position is where counting began, and then there is no new mark
    // to keep.
    if (last.position >= 0) {
        last.tabSize = tabSize_;
        last.codec = codecAdapter_->codecDescriptor();
        last.storage = storage_.get();
        SpinLockGuard guard(columnMarkLock_);
        // The mark counted on from moves on; else the nearer one makes room.
        if (used < 0)
            used = !holds(columnMarks_[0]) || (holds(columnMarks_[1]) && columnMarks_[0].position < columnMarks_[1].position) ? 0 : 1;
        columnMarks_[used] = last;
    }
    return column;
}

// Tells how far into its line a column has been counted: the farthest good mark in the line, or
// the line start without one.
int64_t Document::columnCountedTo(int64_t position) const
{
    const int64_t line = lineFromPosition(position);
    if (line < 0 || line >= lineCount())
        return 0;
    const int64_t lineStart = positionFromLine(line);
    const int64_t lineEnd = this->lineEnd(line);
    int64_t reached = lineStart;
    SpinLockGuard guard(columnMarkLock_);
    for (const ColumnMark& mark : columnMarks_) {
        if (holds(mark) && mark.position >= reached && mark.position <= lineEnd)
            reached = mark.position;
    }
    return reached;
}

// Counts the columns from one position to another, starting with the given column, and stops at a
// line end. The start of the last character counted and the column before it are left in last, so
// a later call can resume there and count that character again. With a tab size of 4, "ab", a tab
// and "c" give 2, 4 and 5.
int64_t Document::countColumns(int64_t from, int64_t column, int64_t to, ColumnMark* last) const
{
    // Where ASCII stands for itself, runs of it count a column a byte straight
    // from the storage; the byte before a non-ASCII one may be the base of its
    // character, and a run that reaches the end of a piece may go on in the
    // next, so those go the character-by-character way.
    const bool asciiAlone = codecAdapter_->asciiStandsAlone();
    int64_t p = from;
    while (p < to) {
        if (asciiAlone) {
            int64_t pieceStart = 0;
            int64_t pieceEnd = 0;
            const char* piece = rangePointer(p, to, &pieceStart, &pieceEnd);
            if (piece && pieceStart <= p && pieceEnd > p) {
                const char* bytes = piece + (p - pieceStart);
                const int64_t count = std::min(pieceEnd, to) - p;
                int64_t i = 0;
                for (;;) {
                    int64_t m = plainAsciiRun(bytes + i, count - i);
                    if (m < count - i && bytes[i + m] == '\t') {
                        // A tab ends the run and stands alone.
                        column += m;
                        // The mark sits on the tab itself, with the column before its jump.
                        last->position = p + i + m;
                        last->column = column;
                        column = (column / tabSize_ + 1) * tabSize_;
                        i += m + 1;
                        continue;
                    }
                    // The last byte of the run is given back, so that the slower way below can
                    // measure it together with what follows. If m was 0 it becomes -1, and the
                    // test for m > 0 skips it.
                    if ((m < count - i && static_cast<uint8_t>(bytes[i + m]) >= 0x80) || (m == count - i && pieceEnd < to))
                        --m;
                    if (m > 0) {
                        column += m;
                        last->position = p + i + m - 1;
                        last->column = column - 1;
                        i += m;
                    }
                    break;
                }
                // If the run yielded nothing, control falls through to the single character below,
                // so the loop still advances or meets the line end.
                if (i > 0) {
                    p += i;
                    continue;
                }
            }
        }
        const char c = charAt(p);
        if (c == '\r' || c == '\n')
            break;
        last->position = p;
        last->column = column;
        if (c == '\t') {
            column = (column / tabSize_ + 1) * tabSize_;
            ++p;
        } else {
            ++column;
            p += std::max(1, characterLength(p, false));
        }
    }
    return column;
}

// Gives the position at a column, or the line end if the line is shorter. A line past the last
// gives the end that positionFromLine has for it.
int64_t Document::positionOfColumn(int64_t line, int64_t column) const
{
    if (line < 0 || line >= lineCount())
        return positionFromLine(std::max<int64_t>(0, std::min(line, lineCount())));
    int64_t p = positionFromLine(line);
    if (column <= 0)
        return p;
    const int64_t end = length();
    int64_t reached = 0;
    while (reached < column && p < end) {
        const char c = charAt(p);
        if (c == '\r' || c == '\n')
            break;
        if (c == '\t') {
            const int64_t next = (reached / tabSize_ + 1) * tabSize_;
            // A tab that would jump past the column is not entered: with a tab size of 4, column 2
            // in a line that starts with a tab gives the line start.
            if (next > column)
                break;
            reached = next;
            ++p;
        } else {
            ++reached;
            p += std::max(1, characterLength(p, true));
        }
    }
    return p;
}

int64_t Document::lastTabStopPosition(int64_t position) const
{
    const int64_t p = movePositionOutsideChar(position, -1, false);
    const int64_t lineStart = positionFromLine(lineFromPosition(p));
    if (p <= lineStart)
        return p;
    std::vector<int64_t> heads;
    int64_t q = p;
    while (q > lineStart) {
        const int64_t before = movePositionOutsideChar(q - 1, -1, false);
        // The position right after a tab is a tab stop whatever its column, so the walk back can
        // end there.
        if (charAt(before) == '\t')
            return q;
        heads.push_back(before);
        q = before;
    }
    // The heads run from the nearest character back to the line start. Six characters of one byte
    // with a tab size of 4 give heads 5, 4, 3, 2, 1, 0; the remainder is 2, and heads[1] is 4, the
    // last stop.
    const size_t count = heads.size() % static_cast<size_t>(tabSize_);
    return count == 0 ? p : heads[count - 1];
}

std::string Document::indentationText(int64_t position, int64_t startColumn, int64_t width) const
{
    if (width <= 0)
        return std::string();
    // With 0 the indentation is made of spaces alone; with 2 tabs are used where nothing but
    // blanks stands before the position; other values use tabs anywhere.
    if (useTabPosition_ == 0 || (useTabPosition_ == 2 && !isBlankBeforePosition(position)))
        return std::string(static_cast<size_t>(width), ' ');
    std::string text;
    // The first tab is narrower when the start is not on a stop. With a tab size of 4, column 2
    // and width 7, it takes 2 columns; the 5 left become a tab and a space, which ends at column
    // 9.
    const int64_t r = startColumn % tabSize_;
    if (r > 0) {
        text += '\t';
        width -= tabSize_ - r;
        if (width <= 0)
            return text;
    }
    text.append(static_cast<size_t>(width / tabSize_), '\t');
    text.append(static_cast<size_t>(width % tabSize_), ' ');
    return text;
}

// Works out what a press of the tab key would put in, without changing the text: the caller gets
// the text, where it goes and how many blanks it replaces. A width above 0 is added as it is,
// otherwise the text reaches to the next indent stop.
Document::TabStopText Document::nextTabStopText(int64_t position, int64_t width) const
{
    TabStopText result;
    int64_t e = 0;
    // If the tab size is a multiple of the indent size, a tab stop is an indent stop too, and
    // counting from the last one gives the same remainder for less work. Otherwise the full column
    // is needed.
    if (tabSize_ % indentSize_ != 0) {
        e = columnOfPosition(position);
    } else {
        for (int64_t p = lastTabStopPosition(position); p < position; p += std::max(1, characterLength(p, true)))
            ++e;
    }
    int64_t spaces = 0;
    int64_t start = position;
    const int64_t lineStart = positionFromLine(lineFromPosition(position));
    // Blanks right before the position are taken into the new text, so that they can become part
    // of a tab.
    while (start > lineStart && charAt(start - 1) == ' ') {
        --start;
        ++spaces;
    }
    // With both sizes 4 and "abcd" followed by two blanks, position 6 has e = 2 and 2 spaces. The
    // width is 2 + 4 - 2 = 4, put in at 4, which reaches column 8.
    const int64_t w = width <= 0 ? spaces + indentSize_ - (e % indentSize_) : spaces + width;
    result.startColumn = e - spaces;
    result.width = w;
    result.position = start;
    result.spaceCount = spaces;
    result.requestedWidth = width;
    result.text = indentationText(start, result.startColumn, w);
    return result;
}

void Document::setLineIndentation(int64_t line, int64_t width)
{
    if (line < 0 || line >= lineCount())
        return;
    // Position 0 has nothing before it, so a useTabPosition_ of 2 allows tabs here.
    const std::string wanted = indentationText(0, 0, std::max<int64_t>(width, 0));
    const int64_t start = positionFromLine(line);
    int64_t oldEnd = start;
    while (charAt(oldEnd) == ' ' || charAt(oldEnd) == '\t')
        ++oldEnd;
    if (oldEnd > length())
        oldEnd = length();
    const std::string old = textRange(start, oldEnd);
    size_t same = 0;
    // The common start is left alone, so the change and its undo record stay small: going from 4
    // spaces to 6 inserts 2 and deletes none. If both are equal there is no edit at all.
    while (same < old.size() && same < wanted.size() && old[same] == wanted[same])
        ++same;
    if (same == old.size() && same == wanted.size())
        return;
    const std::string rest = wanted.substr(same);
    replaceRange(start + static_cast<int64_t>(same), static_cast<int64_t>(rest.size()), rest.data(),
                 static_cast<int64_t>(old.size() - same));
}

// Removes characters before the position until the column is at the indent stop before it, and
// returns where the caret belongs. It does not look at whether the characters are blanks.
int64_t Document::backspaceToIndentStop(int64_t line, int64_t position)
{
    const int64_t lineStart = positionFromLine(line);
    // The look back covers at most six indents in bytes, which bounds the work on a long line.
    int64_t s = std::max(lineStart, position - 6 * static_cast<int64_t>(indentSize_));
    s = movePositionOutsideChar(s, -1, false);
    int64_t w = columnOfPosition(s);
    std::vector<int64_t> widths;
    std::vector<int64_t> heads;
    for (int64_t p = s; p < position;) {
        const int n = std::max(1, characterLength(p, true));
        const int64_t cw = charAt(p) == '\t' ? tabSize_ - w % tabSize_ : 1;
        widths.push_back(cw);
        heads.push_back(p);
        w += cw;
        p += n;
    }
    // With an indent size of 4, column 10 goes to 8. A column already on a stop goes one indent
    // back, 8 to 4, and not below 0.
    int64_t target = w - w % indentSize_;
    if (w % indentSize_ == 0)
        target = std::max<int64_t>(0, w - indentSize_);
    int64_t p = position;
    while (w > target && !widths.empty() && p > lineStart) {
        w -= widths.back();
        p = heads.back();
        widths.pop_back();
        heads.pop_back();
    }
    if (p < position)
        deleteChars(p, position - p);
    int64_t inserted = 0;
    // Removing a wide tab can go too far. With a tab size of 8 and an indent size of 4, a tab from
    // 0 to 8 has target 4: removing it leaves 0, and 4 spaces make up the difference.
    if (w < target) {
        const std::string spaces(static_cast<size_t>(target - w), ' ');
        if (insertString(p, spaces))
            inserted = static_cast<int64_t>(spaces.size());
    }
    return p + inserted;
}

void Document::tabifyRange(bool toTabs, int64_t start, int64_t end)
{
    UndoGroupGuard group(this, "", UndoGroupGuard::MayMerge);
    const char runByte = toTabs ? ' ' : '\t';
    int64_t p = std::max<int64_t>(0, start);
    end = std::min(end, length());
    while (p < end) {
        int64_t runStart = p;
        while (runStart < end && charAt(runStart) != runByte)
            ++runStart;
        if (runStart >= end)
            break;
        int64_t runEnd = runStart;
        while (runEnd < end && charAt(runEnd) == runByte)
            ++runEnd;
        const int64_t run = runEnd - runStart;
        // The column is read from the text as already changed, so earlier replacements in the same
        // line are taken into account.
        const int64_t c = columnOfPosition(runStart) % tabSize_;
        const int64_t d = tabSize_ - c;
        int64_t replaced = 0;
        std::string text;
        if (toTabs) {
            // A run that does not reach the next stop is left as it is. With a tab size of 4, 7
            // blanks at column 2 have d = 2: two tabs replace 6 of them, one blank stays, and the
            // run still ends at column 9.
            if (run >= d) {
                const int64_t tabs = 1 + (run - d) / tabSize_;
                replaced = d + tabSize_ * ((run - d) / tabSize_);
                text.assign(static_cast<size_t>(tabs), '\t');
            }
        } else {
            replaced = run;
            // The first tab fills up to the next stop and the others are full: 3 tabs at column 1
            // with a tab size of 4 become 3 + 8 = 11 spaces.
            text.assign(static_cast<size_t>(d + (run - 1) * tabSize_), ' ');
        }
        if (replaced > 0) {
            replaceRange(runStart, static_cast<int64_t>(text.size()), text.data(), replaced);
            const int64_t change = static_cast<int64_t>(text.size()) - replaced;
            // The end moves with the text, or the loop would stop too early or run into text
            // outside the range.
            end += change;
            p = runEnd + change;
        } else {
            p = runEnd;
        }
    }
}

// Mode 1 makes the endings CR, 2 makes them LF and 3 makes them CR LF; other modes change nothing.
// A line without an ending is left alone.
void Document::convertLineEndings(int32_t mode, int64_t lines)
{
    UndoGroupGuard group(this, "Convert Line Endings", UndoGroupGuard::MayMerge);
    if (mode == 1) {
        // Goes from the last line up. In LF LF, turning the first into CR first would make CR LF,
        // a single ending, and a line would be lost.
        for (int64_t line = std::min(lines, lineCount() - 1); line >= 0; --line) {
            const int64_t e = lineEnd(line);
            if (charAt(e) == '\r' && charAt(e + 1) == '\n')
                deleteChars(e + 1, 1);
            else if (charAt(e) == '\n')
                replaceRange(e, 1, "\r", 1);
        }
    } else if (mode == 2) {
        // Goes from the first line down for the mirrored reason: in CR CR, changing the second
        // first would leave CR LF.
        for (int64_t line = 0; line < lines && line < lineCount(); ++line) {
            const int64_t e = lineEnd(line);
            if (charAt(e) == '\r' && charAt(e + 1) == '\n')
                deleteChars(e, 1);
            else if (charAt(e) == '\r')
                replaceRange(e, 1, "\n", 1);
        }
    } else if (mode == 3) {
        // The line count stays the same in this loop, since what is inserted completes an ending
        // that is already there.
        for (int64_t line = 0; line < lines && line < lineCount(); ++line) {
            const int64_t e = lineEnd(line);
            if (charAt(e) == '\n')
                insertString(e, "\r");
            else if (charAt(e) == '\r' && charAt(e + 1) != '\n')
                insertString(e + 1, "\n");
        }
    }
}
