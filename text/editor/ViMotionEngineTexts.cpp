// Vi-style motion texts: a count, a motion character and an optional argument
// ("3w", "$", "gg", "2fx") read into the position where the motion ends.
#include "text/editor/ViMotionEngine.h"

#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/editor/MotionUnit.h"
#include "text/layout/DisplayLineModel.h"

#include <QRegularExpression>
#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <string>

namespace {

// Turns a short motion text into a target position without touching the selection. run splits the
// text into count, motion character and argument, clamps the start into the document, then either
// computes the target from line numbers, hands a unit and signed count to moveBy, or searches the
// line through findCharacter. A known motion that cannot move mostly answers the start position,
// while -1 is kept for texts that are no motion. The pattern is built once and shared; since a
// motion character is required, "10" reads as count 1 and motion "0".
const QRegularExpression& motionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\\d*)(.)(.?)"));
    return pattern;
}

} // namespace

int64_t ViMotionEngine::lineHome(int64_t line) const
{
    // In hex mode the number is taken as a display line, otherwise as a document line, so the
    // caller has to pass the kind that fits the current mode.
    if (editor_->hexMode())
        return editor_->displayLineModel()->positionFromDisplayLine(line);
    return document()->firstNonBlankOfLine(line);
}

int64_t ViMotionEngine::run(int64_t position, const QString& motion)
{
    // Anchored at the start only: whatever follows the argument character is ignored. An empty
    // text has no motion character and does not match.
    const QRegularExpressionMatch match =
        motionPattern().match(motion, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    if (!match.hasMatch())
        return -1;
    Document* doc = document();
    const QString digits = match.captured(1);
    bool ok = false;
    const qlonglong written = digits.toLongLong(&ok);
    // Digits that do not fit 64 bits, like none at all, count once.
    const int64_t n = ok && written >= 1 ? static_cast<int64_t>(written) : 1;
    const char16_t c = match.captured(2).at(0).unicode();
    const QString argument = match.captured(3);

    const int64_t p = std::clamp<int64_t>(position, 0, doc->length());
    const int64_t line = doc->lineFromPosition(p);
    const int64_t lastLine = doc->lineCount() - 1;
    auto unitMotion = [&](int32_t unit, bool forward) {
        SelectionPosition from(p);
        // n is at least 1, so its negation cannot overflow.
        return moveBy(from, unit, forward ? n : -n, false).position();
    };
    auto displayLineStart = [&](int64_t displayLine) {
        return editor_->displayLineModel()->positionFromDisplayLine(displayLine);
    };

    switch (c) {
    case u'$': {
        // Clamp before adding: a huge count must not overflow the line number.
        const int64_t target = n - 1 > lastLine - line ? lastLine : line + n - 1;
        return doc->lineEnd(target);
    }
    case u'0':
        return doc->positionFromLine(line);
    case u'^':
        return doc->firstNonBlankOfLine(line);
    case u'+':
        if (line >= lastLine)
            return p;
        return doc->firstNonBlankOfLine(n > lastLine - line ? lastLine : line + n);
    case u'-':
        if (line == 0)
            return p;
        return doc->firstNonBlankOfLine(n > line ? 0 : line - n);
    case u'G': {
        // The line as written: no digits (or 0) mean the last line.
        const int64_t wanted = ok && written >= 1 ? static_cast<int64_t>(written) : 0;
        const int64_t target = wanted == 0 ? lastLine : std::clamp<int64_t>(wanted - 1, 0, lastLine);
        return doc->firstNonBlankOfLine(target);
    }
    // "gg" ignores a count. An argument other than these three leaves the position unchanged
    // rather than answering -1.
    case u'g':
        if (argument == QLatin1String("g"))
            return 0;
        if (argument == QLatin1String("e"))
            return unitMotion(MotionUnit::WordEnd, false);
        if (argument == QLatin1String("E"))
            return unitMotion(MotionUnit::SegmentEnd, false);
        return p;
    case u'h':
        return unitMotion(MotionUnit::Char, false);
    case u'l':
        return unitMotion(MotionUnit::Char, true);
    case u'j':
        return unitMotion(MotionUnit::Line, true);
    case u'k':
        return unitMotion(MotionUnit::Line, false);
    case u'w':
        return unitMotion(MotionUnit::WordStart, true);
    case u'b':
        return unitMotion(MotionUnit::WordStart, false);
    case u'e':
        return unitMotion(MotionUnit::WordEnd, true);
    case u'W':
        return unitMotion(MotionUnit::SegmentStart, true);
    case u'B':
        return unitMotion(MotionUnit::SegmentStart, false);
    case u'E':
        return unitMotion(MotionUnit::SegmentEnd, true);
    case u')':
        return unitMotion(MotionUnit::Sentence, true);
    case u'(':
        return unitMotion(MotionUnit::Sentence, false);
    case u'}':
        return unitMotion(MotionUnit::Paragraph, true);
    case u'{':
        return unitMotion(MotionUnit::Paragraph, false);
    case u'z': {
        if (argument != QLatin1String("j") && argument != QLatin1String("k"))
            return p;
        const int64_t answer = unitMotion(MotionUnit::Fold, argument == QLatin1String("j"));
        // The fold steps may have cached the fold starts. They are valid for one command only, so
        // they are dropped once the answer is known.
        foldStarts_.reset();
        return answer;
    }
    // Counts down from the top display line, limited by the last display line there is and not by
    // the visible area: with top 40, "3H" gives 42.
    case u'H': {
        const int64_t top = editor_->topDisplayLine();
        const int64_t last = editor_->displayLineCount() - 1;
        return displayLineStart(n - 1 > last - top ? last : top + n - 1);
    }
    case u'L': {
        const int64_t top = editor_->topDisplayLine();
        const int64_t bottom = editor_->lastVisibleDisplayLine(false);
        return displayLineStart(n - 1 > bottom - top ? top : bottom - (n - 1));
    }
    case u'M':
        return displayLineStart((editor_->topDisplayLine() + editor_->lastVisibleDisplayLine(false)) / 2);
    case u'f':
    case u't':
    case u'F':
    case u'T':
        if (argument.isEmpty())
            return p;
        return findCharacter(p, c, argument, n);
    default:
        return -1;
    }
}

// A case-sensitive plain search for one character within P's line. It steps
// whole characters (combining marks and CR LF included), so a match never
// starts inside one.
int64_t ViMotionEngine::findCharacter(int64_t position, char16_t motion, const QString& argument, int64_t count) const
{
    Document* doc = document();
    QTextCodec* codec = doc->textCodec();
    // The search compares encoded text, so the character is converted to the document's encoding
    // first; width below is therefore a length in that encoding, not a number of characters.
    const QByteArray encoded = codec ? codec->fromUnicode(argument) : argument.toUtf8();
    if (encoded.isEmpty())
        return position;
    const std::string needle(encoded.constData(), static_cast<size_t>(encoded.size()));
    const int64_t line = doc->lineFromPosition(position);
    const int64_t lineStart = doc->positionFromLine(line);
    const int64_t lineEnd = doc->lineEnd(line);
    const bool forward = motion == u'f' || motion == u't';
    const int64_t width = static_cast<int64_t>(needle.size());
    // The match has to end within the line, so it never reaches into the line break.
    auto matchesAt = [&](int64_t at) { return at + width <= lineEnd && doc->matchesText(at, at + width, needle); };

    int64_t found = -1;
    int64_t seen = 0;
    if (forward) {
        // Starts after the character at P, so that one is never its own match. In "axbx" from 0,
        // "2fx" counts the x at 1 and stops at the one at 3.
        int64_t at = doc->movePositionOutsideChar(position + 1, 1, true);
        for (; at < lineEnd; at = doc->movePosition(at, 1)) {
            if (matchesAt(at) && ++seen == count) {
                found = at;
                break;
            }
        }
    } else {
        // Both look from the character before P: a "T" that found the
        // character under P would answer a place after P.
        const int64_t from = doc->movePositionOutsideChar(std::max<int64_t>(lineStart, position), -1, true);
        // lineStart - 1 is the value that ends the loop. Stepping back from lineStart itself would
        // enter the previous line.
        int64_t at = from > lineStart ? doc->movePosition(from, -1) : lineStart - 1;
        for (; at >= lineStart; at = at > lineStart ? doc->movePosition(at, -1) : lineStart - 1) {
            if (matchesAt(at) && ++seen == count) {
                found = at;
                break;
            }
        }
    }
    // Fewer matches than the count means no move at all, not a stop at the last match seen.
    if (found < 0)
        return position;
    switch (motion) {
    case u't':
        // One position before the match can fall inside a longer character, so it is moved back to
        // that character's start: with a two-byte character at 8 and a match at 10, 9 becomes 8.
        // "T" mirrors this and moves forward past the match.
        return doc->movePositionOutsideChar(found - 1, -1, true);
    case u'T':
        return doc->movePositionOutsideChar(found + 1, 1, true);
    default:
        return found;
    }
}
