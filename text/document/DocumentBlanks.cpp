/*
 * Finds where blanks, comments and stretches of one style begin and end around a position. The
 * tests for a blank line or range run one of the two forward walks, skipSpaces or
 * skipBlanksAndComments, and compare where it stops with the end of the range. What counts as a
 * comment is read from the lexer's style runs under its lock, so a document without a lexer has no
 * comments. The text itself is not changed.
 */
#include "text/document/Document.h"

#include "text/document/CodecAdapter.h"
#include "text/document/LexingDriver.h"
#include "text/regex/CodecDescriptor.h"
#include "text/storage/AdaptiveRunStyles.h"

namespace {

struct StyleRun {
    uint32_t value;
    // The first position after the run, so a walk can go on from it directly.
    int64_t end;
};

// The value and end of the style run that holds the position. The lexer is
// asked what a value means after its lock is let go: its answer may take
// locks of its own.
StyleRun styleRunAt(LexingDriver& lexer, int64_t position)
{
    SpinLockGuard guard(lexer.lock());
    const AdaptiveRunStyles& styles = lexer.styles();
    const int32_t run = styles.runFromPosition(position);
    return {styles.valueOfRun(run), styles.runEnd(run)};
}

} // namespace

// Going forward, the result is the first position that holds no space; going backward, it is the
// position just after the last character that is no space. A limit of -1 means the end of the text
// or its start, by direction. In "ab" followed by two blanks, going back from 4 passes 3 and 2,
// stops at the b at 1 and returns 2.
int64_t Document::skipSpaces(int64_t position, int64_t limit, bool forward) const
{
    const int64_t total = length();
    if (limit == -1)
        limit = forward ? total : 0;
    limit = std::max<int64_t>(0, std::min(limit, total));
    const int64_t start = std::max<int64_t>(0, std::min(position, total));
    int64_t p = codecAdapter_->movePositionOutsideChar(start, -1, false);
    if (forward) {
        while (p < limit && codecAdapter_->isCharType(p, CtypeSpace))
            p = std::min(total, p + std::max(1, characterLength(p, false)));
        return std::max<int64_t>(0, std::min(p, total));
    }
    if (p <= 0)
        return 0;
    int64_t c = codecAdapter_->movePositionOutsideChar(p - 1, -1, false);
    // The limit is at least 0 here, so a space at 0 returns before c - 1 could become negative.
    while (codecAdapter_->isCharType(c, CtypeSpace)) {
        if (c <= limit)
            return std::max<int64_t>(0, std::min(c, total));
        c = codecAdapter_->movePositionOutsideChar(c - 1, -1, false);
    }
    const int64_t after = c + std::max(1, characterLength(c, false));
    return std::max<int64_t>(0, std::min(std::min(after, start), total));
}

bool Document::isLineBlank(int64_t line) const
{
    if (line < 0 || line >= lineCount())
        return true;
    // The end is the start of the next line, so the line's own ending has to count as space too.
    const int64_t end = positionFromLine(line + 1);
    return skipSpaces(positionFromLine(line), end, true) >= end;
}

bool Document::isRangeBlank(int64_t a, int64_t b) const
{
    if (a > b)
        std::swap(a, b);
    // The comparison is >= because a space of several bytes may carry the walk past b. An empty
    // range is blank.
    return skipSpaces(a, b, true) >= std::min(b, length());
}

int64_t Document::skipBlanksAndComments(int64_t position, int64_t limit) const
{
    if (limit == -1)
        limit = length();
    limit = std::max<int64_t>(0, std::min(limit, length()));
    position = std::max<int64_t>(0, position);
    while (position < limit) {
        // Blanks are stepped over a byte at a time, which holds only for bytes below 0x80; other
        // bytes are left to the style test.
        if (codecAdapter_->isCharType(position, CtypeSpace) && static_cast<unsigned char>(charAt(position)) < 0x80) {
            ++position;
            continue;
        }
        if (!lexer_)
            break;
        const StyleRun run = styleRunAt(*lexer_, position);
        if (!lexer_->isCommentStyle(run.value))
            break;
        // At least one byte is gained even if the run ends at or before position, so the loop
        // ends.
        position = std::max(position + 1, run.end);
    }
    return std::min(position, limit);
}

bool Document::isRangeBlankOrComment(int64_t a, int64_t b) const
{
    if (a > b)
        std::swap(a, b);
    return skipBlanksAndComments(a, b) >= std::min(b, length());
}

bool Document::rangeTouchesComment(int64_t a, int64_t b) const
{
    if (a > b)
        std::swap(a, b);
    if (!lexer_)
        return false;
    // The run that holds b is left out when b is where it starts.
    int64_t position = a;
    // The run at a is looked at before b is compared, so an empty range still tells whether a lies
    // in a comment.
    do {
        const StyleRun run = styleRunAt(*lexer_, position);
        if (lexer_->isCommentStyle(run.value))
            return true;
        position = std::max(position + 1, run.end);
    } while (position < b);
    return false;
}

std::pair<int64_t, int64_t> Document::commentAround(int64_t position) const
{
    if (!lexer_ || position < 0 || position >= length())
        return {position, position};
    const auto runOf = [this](int64_t p) {
        SpinLockGuard guard(lexer_->lock());
        const AdaptiveRunStyles& styles = lexer_->styles();
        const int32_t run = styles.runFromPosition(p);
        return std::make_pair(styles.valueOfRun(run), std::make_pair(styles.runStart(run), styles.runEnd(run)));
    };
    auto [value, span] = runOf(position);
    if (!lexer_->isCommentStyle(value))
        return {position, position};
    // Neighbouring comment runs of different values are joined: with runs 10 to 14 and 14 to 30,
    // position 12 gives 10 and 30. A neighbour that would not widen the span ends the loop.
    int64_t first = span.first;
    int64_t second = span.second;
    while (first > 0) {
        const auto before = runOf(first - 1);
        if (!lexer_->isCommentStyle(before.first) || before.second.first >= first)
            break;
        first = before.second.first;
    }
    while (second < length()) {
        const auto after = runOf(second);
        if (!lexer_->isCommentStyle(after.first) || after.second.second <= second)
            break;
        second = after.second.second;
    }
    return {first, second};
}

// Backward gives the first position of the stretch, forward the position after its last. If
// position itself is a line end and stopAtLineEnd is set, the stretch is empty: backward gives
// position + 1 and forward gives position.
int64_t Document::extendOverStyle(int64_t position, int32_t direction, bool stopAtLineEnd) const
{
    const uint32_t style = styleAt(position);
    const int64_t total = length();
    auto same = [&](int64_t p) {
        if (styleAt(p) != style)
            return false;
        const char c = charAt(p);
        return !(stopAtLineEnd && (c == '\r' || c == '\n'));
    };
    int64_t p = position;
    if (direction < 0) {
        while (p >= 0 && same(p))
            --p;
        return p + 1;
    }
    while (p < total && same(p))
        ++p;
    return p;
}
