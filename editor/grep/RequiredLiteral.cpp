#include "editor/grep/RequiredLiteral.h"

#include <algorithm>

namespace {

// Characters outside escapes that are always themselves.
bool plainCharacter(ushort c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c == ' ' || QStringLiteral("!\"#%&',-/:;<=>@_`~").contains(QChar(c));
}

// Characters that an escape turns into themselves (the others, letters and
// digits above all, stand for classes, anchors, references or codes).
bool escapedCharacter(ushort c)
{
    return QStringLiteral(".*+?()[]{}|^$\\/-@#:,=!%&~ ").contains(QChar(c));
}

// Escape letters and digits followed by more of the same escape: a code
// (\x41, \o{101}, \101, \cA, \C-a, \M-a and the like), a reference (\1,
// \k<name>, \g1) or a property or name (\pL, \p{Lu}, \N{...}).
bool takesArgument(ushort e)
{
    return (e >= '0' && e <= '9') || QStringLiteral("xucCMpPkgoNU").contains(QChar(e));
}

// Skips a class from its "[" on; the index after its "]", or -1.
int skipClass(const QString& p, int i)
{
    ++i;
    if (i < p.size() && p.at(i) == QLatin1Char('^'))
        ++i;
    if (i < p.size() && p.at(i) == QLatin1Char(']'))
        ++i;
    while (i < p.size()) {
        const QChar c = p.at(i);
        if (c == QLatin1Char('\\')) {
            i += 2;
        } else if (c == QLatin1Char('[') && i + 1 < p.size() && p.at(i + 1) == QLatin1Char(':')) {
            const int end = p.indexOf(QLatin1String(":]"), i + 2);
            if (end < 0)
                return -1;
            i = end + 2;
        } else if (c == QLatin1Char(']')) {
            return i + 1;
        } else {
            ++i;
        }
    }
    return -1;
}

// Reads a counted quantifier "{n}", "{n,}" or "{n,m}" from its "{" on: the
// index after it and its least count, or -1.
int readCount(const QString& p, int i, int* least)
{
    int j = i + 1;
    int n = 0;
    const int digits = j;
    while (j < p.size() && p.at(j).isDigit() && p.at(j).unicode() < 0x80)
        n = n * 10 + (p.at(j++).unicode() - '0');
    if (j == digits)
        return -1;
    if (j < p.size() && p.at(j) == QLatin1Char(',')) {
        ++j;
        while (j < p.size() && p.at(j).isDigit() && p.at(j).unicode() < 0x80)
            ++j;
    }
    if (j >= p.size() || p.at(j) != QLatin1Char('}'))
        return -1;
    *least = n;
    return j + 1;
}

bool isLineEndCode(int code)
{
    return code == '\n' || code == '\r';
}

// The value of the digits at i in the base (at most count of them), or -1
// when there is none; i is left after them.
int readCode(const QString& p, int* i, int base, int count)
{
    int value = 0;
    int read = 0;
    for (; read < count && *i < p.size(); ++read, ++*i) {
        const ushort c = p.at(*i).unicode();
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? (c | 0x20) - 'a' + 10
                                                    : base;
        if (digit >= base)
            break;
        // Only whether the value is a line end matters: larger values stay large.
        value = std::min(value * base + digit, 0x110000);
    }
    return read ? value : -1;
}

// Whether the escape whose letter is at i (after the backslash) writes a
// line end: by name (\n, \r, \R) or by its code in hexadecimal (\x0a,
// \x{a}), octal (\012) or as a control character (\cJ, \C-j).
bool escapeNamesLineEnd(const QString& p, int i)
{
    const ushort e = p.at(i).unicode();
    if (e == 'n' || e == 'r' || e == 'R')
        return true;
    if (e == 'x') {
        int at = i + 1;
        if (at < p.size() && p.at(at) == QLatin1Char('{')) {
            ++at;
            return isLineEndCode(readCode(p, &at, 16, 8)) && at < p.size() && p.at(at) == QLatin1Char('}');
        }
        return isLineEndCode(readCode(p, &at, 16, 2));
    }
    if (e == '0') {
        int at = i;
        return isLineEndCode(readCode(p, &at, 8, 3));
    }
    int at = i + 1;
    if (e == 'C' && at + 1 < p.size() && p.at(at) == QLatin1Char('-'))
        ++at;
    else if (e != 'c')
        return false;
    return at < p.size() && isLineEndCode(p.at(at).unicode() & 0x9F);
}

} // namespace

bool matchesStayOnOneLine(const QString& p)
{
    if (p.contains(QLatin1String("(?")) || p.contains(QLatin1String("[^")) || p.contains(QLatin1String("[:")))
        return false;
    for (int i = 0; i < p.size(); ++i) {
        const ushort c = p.at(i).unicode();
        if (c < 0x20 || c == '.')
            return false;
        if (c != '\\')
            continue;
        if (++i >= p.size())
            return false;
        const ushort e = p.at(i).unicode();
        if (escapedCharacter(e))
            continue;
        if (!QStringLiteral("dwbBAzZG").contains(QChar(e)))
            return false;
    }
    return true;
}

bool namesLineEnd(const QString& p)
{
    for (int i = 0; i < p.size(); ++i) {
        const ushort c = p.at(i).unicode();
        if (isLineEndCode(c))
            return true;
        if (c == '\\' && ++i < p.size() && escapeNamesLineEnd(p, i))
            return true;
    }
    return false;
}

QStringList requiredLiterals(const QString& p)
{
    if (p.contains(QLatin1String("(?")) || p.contains(QLatin1String("\\Q")) || p.contains(QLatin1String("\\E")))
        return QStringList();
    QStringList runs;
    QString run;
    const auto endRun = [&] {
        if (!run.isEmpty())
            runs.append(run);
        run.clear();
    };
    int depth = 0;
    // Whether the last item was a character added to the run, and whether
    // it was a quantifier (after which "?" and "+" only change its manner).
    bool lastInRun = false;
    bool lastQuantifier = false;
    for (int i = 0; i < p.size();) {
        const ushort c = p.at(i).unicode();
        const bool quantifier = c == '*' || c == '?' || c == '+' || c == '{';
        if (quantifier && lastQuantifier && c != '{') {
            ++i;
            lastQuantifier = false;
            continue;
        }
        if (quantifier) {
            int least = c == '+' ? 1 : 0;
            int next = i + 1;
            if (c == '{' && (next = readCount(p, i, &least)) < 0)
                return QStringList();
            if (lastInRun && least == 0)
                run.chop(1);
            endRun();
            lastInRun = false;
            lastQuantifier = true;
            i = next;
            continue;
        }
        lastQuantifier = false;
        if (c == '|')
            return QStringList();
        if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            if (depth < 0)
                return QStringList();
            endRun();
            lastInRun = false;
            ++i;
            continue;
        }
        if (c == '[') {
            i = skipClass(p, i);
            if (i < 0)
                return QStringList();
            endRun();
            lastInRun = false;
            continue;
        }
        ushort literal = 0;
        int width = 1;
        if (c == '\\') {
            if (i + 1 >= p.size())
                return QStringList();
            const ushort e = p.at(i + 1).unicode();
            // Escapes that read the characters after them (codes, references,
            // properties) would leave those looking like text of their own.
            if (takesArgument(e))
                return QStringList();
            literal = escapedCharacter(e) ? e : 0;
            width = 2;
        } else if (plainCharacter(c)) {
            literal = c;
        }
        i += width;
        if (literal && depth == 0) {
            run += QChar(literal);
            lastInRun = true;
        } else {
            endRun();
            lastInRun = false;
        }
    }
    if (depth != 0)
        return QStringList();
    endRun();
    return runs;
}
