#include "editor/grep/RequiredLiteral.h"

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

QString requiredLiteral(const QString& p)
{
    if (p.contains(QLatin1String("(?")) || p.contains(QLatin1String("\\Q")) || p.contains(QLatin1String("\\E")))
        return QString();
    QString best;
    QString run;
    const auto endRun = [&] {
        if (run.size() > best.size())
            best = run;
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
                return QString();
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
            return QString();
        if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            if (depth < 0)
                return QString();
            endRun();
            lastInRun = false;
            ++i;
            continue;
        }
        if (c == '[') {
            i = skipClass(p, i);
            if (i < 0)
                return QString();
            endRun();
            lastInRun = false;
            continue;
        }
        ushort literal = 0;
        int width = 1;
        if (c == '\\') {
            if (i + 1 >= p.size())
                return QString();
            const ushort e = p.at(i + 1).unicode();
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
        return QString();
    endRun();
    return best;
}
