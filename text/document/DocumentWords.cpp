/*
 * Works out where moves by word, word part, blank-separated word, sentence, paragraph, indentation
 * and token stop. Word moves rest on isWordBoundary(), which compares the characters on both sides
 * of a position; nextWordBoundary() steps until it agrees, and the word edges and word parts build
 * on that. Paragraph and indentation moves work on whole lines, token moves on the lexer's style
 * runs. A negative direction goes towards the start of the text.
 */
#include "text/document/Document.h"

#include "text/document/CodecAdapter.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/LexingDriver.h"
#include "text/storage/AdaptiveRunStyles.h"

#include <cstring>

namespace {

bool isBracketByte(char c)
{
    // strchr() also finds the terminating zero, so without the first test a zero byte would pass
    // as a bracket.
    return c != 0 && std::strchr("(){}[];", c) != nullptr;
}

bool isWhiteClass(int cls)
{
    return cls == 0 || cls == 9;
}

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

bool Document::isWordBoundary(int64_t p) const
{
    if (movePositionOutsideChar(p, -1, true) != p)
        return false;
    if (p <= 0 || p >= length())
        return true;
    const int64_t before = movePositionOutsideChar(p - 1, -1, true);
    const int a = characterClassAt(p);
    const int b = characterClassAt(before);
    if (a != b)
        return true;
    switch (a) {
    case 12:
        if (scriptAt(p) == scriptAt(before))
            return false;
        // A change of script splits a run of class 12, except where both characters are Latin-1.
        return !(isLatin1At(p) && isLatin1At(before));
    case 8:
        // Each bracket stands alone: if ( and + are both of class 8, (( is split in two while ++
        // stays whole.
        return isBracketByte(charAt(p)) || isBracketByte(charAt(p - 1));
    case 0:
        return true;
    default:
        return false;
    }
}

int64_t Document::nextWordBoundary(int64_t p, int direction, bool wordsOnly) const
{
    const int64_t total = length();
    int64_t v = movePositionOutsideChar(p, direction, true);
    if (wordsOnly && !(direction > 0 ? isWordCharAt(v) : v > 0 && isWordCharAt(v - 1)))
        return v;
    if (direction == 0)
        return v;
    while (!((direction < 0 && v <= 0) || (direction > 0 && v >= total))) {
        v = movePositionOutsideChar(v + direction, direction, true);
        if (!isWordBoundary(v))
            continue;
        if (v <= 0 || v >= total)
            return v;
        const int64_t before = movePositionOutsideChar(v - 1, -1, true);
        // With separators set, a boundary between two graphic characters of one script, or both
        // Latin-1, counts only if the character the move would cross next is listed.
        if (wordSeparators_.isEmpty() || !isGraphAt(v) || !isGraphAt(before) ||
            (scriptAt(v) != scriptAt(before) && !(isLatin1At(v) && isLatin1At(before))))
            return v;
        const int64_t far = direction > 0 ? v : before;
        const std::string bytes = textRange(far, far + characterLength(far, true));
        if (wordSeparators_.contains(decodeText(bytes), Qt::CaseSensitive))
            return v;
    }
    return v;
}

namespace {
enum class WordEdge { Start, End };
}

static int64_t nextWordEdge(const Document& d, int64_t p, int direction, WordEdge edge)
{
    const int64_t total = d.length();
    while ((direction < 0 && p > 0) || (direction > 0 && p < total)) {
        p = d.nextWordBoundary(p, direction, false);
        const int c = d.characterClassAt(p);
        const int before = p > 0 ? d.characterClassAt(p - 1) : 0;
        // If letters are of class 12 and blanks of class 9, in "ab  cd" the start search from 0
        // passes 2 and stops at 4, and the end search from 2 passes 4 and stops at 6.
        const bool goOn = edge == WordEdge::Start ? (c == 9 && before != 0) : (before == 9 && c != 0);
        if (!goOn)
            break;
    }
    return p;
}

int64_t Document::nextWordStart(int64_t position, int direction) const
{
    return nextWordEdge(*this, position, direction, WordEdge::Start);
}

int64_t Document::nextWordEnd(int64_t position, int direction) const
{
    return nextWordEdge(*this, position, direction, WordEdge::End);
}

bool Document::isWordStartAt(int64_t position, bool requireWordChar) const
{
    if (position <= 0)
        return !requireWordChar || isWordCharAt(0);
    return isWordBoundary(position) && (!requireWordChar || isWordCharAt(position));
}

bool Document::isWordEndAt(int64_t position, bool requireWordChar) const
{
    // In an empty text position 0 lands here, and the test for position > 0 keeps it from reading
    // a byte before the text.
    if (position >= length())
        return !requireWordChar || (position > 0 && isWordCharAt(position - 1));
    return isWordBoundary(position) && (!requireWordChar || (position > 0 && isWordCharAt(position - 1)));
}

int64_t Document::nextWordPartPosition(int64_t position, int direction) const
{
    const int64_t v = movePositionOutsideChar(position, -1, true);
    const int64_t limit = nextWordBoundary(v, direction, false);
    const int step = direction < 0 ? -1 : 1;
    int64_t w = v;
    while (w != limit) {
        w = movePosition(w, step);
        if ((step > 0 && w > limit) || (step < 0 && w < limit))
            return limit;
        if (w == limit)
            break;
        if (characterClassAt(w) != 12)
            continue;
        const int64_t s = movePositionOutsideChar(w - 1, -1, true);
        if (isDigitAt(w) != isDigitAt(s) || isPunctAt(w) != isPunctAt(s))
            return w;
        if (isUpperAt(w) == isUpperAt(s))
            continue;
        if (isLowerAt(w) && isUpperAt(s)) {
            // In HTMLParser from 0, the lower-case a at 5 gives the P at 4, so the capital stays
            // with its word. From 4 that P is the starting point itself, and returning it would
            // leave the move where it began.
            if (s == v)
                continue;
            return s;
        }
        return w;
    }
    return w;
}

static int64_t nextBigWordEdge(const Document& d, int64_t p, int direction, bool start)
{
    const int64_t total = d.length();
    auto white = [&](int64_t q) { return q >= 0 && q < total && isWhiteClass(d.characterClassAt(q)); };
    do {
        // Without this stop at the text's ends, trailing blanks would keep a forward search for an
        // end in the outer loop for ever.
        if (!((direction < 0 && p > 0) || (direction > 0 && p < total)))
            break;
        p = d.movePositionOutsideChar(p, direction, true);
        do {
            p = d.movePositionOutsideChar(p + direction, direction, true);
            if (p <= 0 || p >= total)
                break;
            const int64_t before = d.movePositionOutsideChar(p - 1, -1, true);
            // Only a change between blank and non-blank stops the walk, so in "ab +c d" the starts
            // after 0 are 3 and 6.
            if (white(before) != white(p))
                break;
        } while (true);
    } while (start ? white(p) && p < total : p > 0 && white(p - 1));
    return p;
}

int64_t Document::nextBigWordStart(int64_t position, int direction) const
{
    return nextBigWordEdge(*this, position, direction, true);
}

int64_t Document::nextBigWordEnd(int64_t position, int direction) const
{
    return nextBigWordEdge(*this, position, direction, false);
}

int64_t Document::nextSentenceStart(int64_t position, int direction) const
{
    const int64_t total = length();
    const int step = direction < 0 ? -1 : 1;
    int64_t r = movePositionOutsideChar(position, step, true);
    while (true) {
        r = movePositionOutsideChar(r + step, step, true);
        if ((step < 0 && r <= 0) || (step > 0 && r >= total))
            return std::max<int64_t>(0, std::min(r, total));
        const int64_t before = movePositionOutsideChar(r - 1, -1, true);
        if (isWhiteClass(characterClassAt(r)) || !isWhiteClass(characterClassAt(before)))
            continue;
        int64_t q = r - 1;
        while (q >= 0 && isSpaceByte(charAt(q))) {
            const char c = charAt(q);
            if (c == '\r' || c == '\n') {
                const int64_t line = lineFromPosition(q);
                // A break between two non-blank lines is walked over, so a sentence may run across
                // lines; a break where blankness changes, or at the end of the first line, makes r
                // a start at once.
                if (line == 0 || isLineBlank(line) != isLineBlank(line + 1))
                    return r;
            }
            --q;
        }
        if (q < 0)
            return r;
        const char c = charAt(q);
        if (c == '.' || c == '!' || c == '?')
            return r;
    }
}

bool Document::isParagraphBoundary(int64_t line, int64_t offset) const
{
    if (line <= 0 && line >= lineCount() - 1)
        return true;
    return isLineBlank(line) != isLineBlank(line + offset);
}

int64_t Document::nextParagraphPosition(int64_t position, int direction) const
{
    const int64_t count = lineCount();
    int64_t l = lineFromPosition(position);
    if (direction < 0) {
        --l;
        if (l <= 0)
            return 0;
        while (l > 0 && isLineBlank(l) == isLineBlank(l - 1))
            --l;
        return positionFromLine(l);
    }
    while (l < count - 1 && isLineBlank(l) == isLineBlank(l + 1))
        ++l;
    return positionFromLine(l + 1);
}

int64_t Document::nextIndentationChange(int64_t position, int direction) const
{
    const int64_t last = lineCount() - 1;
    int64_t l = lineFromPosition(position);
    const int step = direction < 0 ? -1 : 1;
    while (true) {
        if ((step < 0 && l <= 0) || (step > 0 && l >= last))
            return positionFromLine(l);
        l += step;
        if (isLineBlank(l))
            continue;
        int64_t above = l - 1;
        while (above >= 0 && isLineBlank(above))
            --above;
        if (above < 0)
            return positionFromLine(l);
        if (lineIndentation(l) != lineIndentation(above))
            return positionFromLine(l);
    }
}

bool Document::isTokenBoundary(int64_t position) const
{
    if (position <= 0 || position >= length() || !lexer_)
        return true;
    const int32_t run = styleRunFromPosition(position);
    const uint32_t value = styleOfRun(run);
    // A style with bit 0 clear makes every position in its run a boundary; with the bit set only
    // the run's start can be one, and only if the language agrees.
    if (!(value & 1))
        return true;
    if (styleRunStart(run) != position)
        return false;
    return language_ && language_->isTokenBoundary(value);
}

int64_t Document::nextTokenBoundary(int64_t position, int direction) const
{
    if (!lexer_)
        return movePositionOutsideChar(position, direction, true);
    const int64_t total = length();
    const int step = direction < 0 ? -1 : 1;
    int64_t n = movePositionOutsideChar(position + step, step, true);
    while (!isTokenBoundary(n) && n > 0 && n < total) {
        // The guard lasts for one step and is released before isTokenBoundary() runs again. Going
        // back looks up n - 1, because n may already be its run's start and would not move.
        SpinLockGuard guard(lexer_->lock());
        const AdaptiveRunStyles& styles = lexer_->styles();
        n = step < 0 ? styles.startOfRunAt(n - 1) : styles.endOfRunAt(n);
    }
    return movePositionOutsideChar(n, step, true);
}
