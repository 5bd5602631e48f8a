/*
 * Finds a literal that must occur in every match by one left-to-right scan of the pattern's text,
 * without compiling it. The scan collects literal bytes into a run, ends the run at anything
 * variable and keeps the longest. The skip helpers move the shared index past what they accept;
 * when one refuses, the whole answer is empty, which callers cannot tell from a pattern that has
 * no literal.
 */
#include "bench/regex/RequiredLiteral.h"

#include <cctype>
#include <cstring>

namespace {
bool isWordByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Skips a positive class of letters, digits, "_" and "-" ranges between them;
// false when the class is anything else.
bool skipPlainClass(const std::string& p, size_t* i)
{
    size_t j = *i + 1;
    // A negated class could match a line end.
    if (j < p.size() && p[j] == '^')
        return false;
    bool any = false;
    for (; j < p.size() && p[j] != ']'; ++j) {
        const char c = p[j];
        // Both ends of a range must be word bytes, as in "a-z"; a "-" at either edge of the class
        // falls through and is refused.
        if (c == '-' && any && j + 1 < p.size() && p[j + 1] != ']' && isWordByte(p[j + 1]) && isWordByte(p[j - 1])) {
            ++j;
            continue;
        }
        if (!isWordByte(c) && c != '.' && c != '@' && c != ' ')
            return false;
        any = true;
    }
    if (j >= p.size() || !any)
        return false;
    *i = j + 1;
    return true;
}

// Skips a quantifier at i; false when a "{" does not make one.
bool skipQuantifier(const std::string& p, size_t* i, bool* quantified)
{
    *quantified = false;
    if (*i >= p.size())
        return true;
    const char c = p[*i];
    if (c == '+' || c == '*' || c == '?') {
        ++*i;
    } else if (c == '{') {
        size_t j = *i + 1;
        while (j < p.size() && (std::isdigit(static_cast<unsigned char>(p[j])) || p[j] == ','))
            ++j;
        // "{3}" and "{2,5}" pass; "{}" and "{x" do not.
        if (j >= p.size() || p[j] != '}' || j == *i + 1)
            return false;
        *i = j + 1;
    } else {
        return true;
    }
    *quantified = true;
    // A lazy or possessive mark changes nothing here.
    if (*i < p.size() && (p[*i] == '?' || p[*i] == '+'))
        ++*i;
    return true;
}
} // namespace

std::string lineBoundLiteral(const std::string& p)
{
    std::string best;
    std::string run;
    auto endRun = [&] {
        // Strictly longer, so the first of two equal runs stays.
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        char literal = 0;
        if (c == '^' || c == '$') {
            ++i;
            endRun();
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= p.size())
                return std::string();
            const char e = p[i + 1];
            i += 2;
            if (e == 'b' || e == 'B') {
                endRun();
                continue;
            }
            // These match no line end but stand for no fixed byte, so they only break the run.
            if (e == 'w' || e == 'd') {
                endRun();
            } else if (std::ispunct(static_cast<unsigned char>(e))) {
                literal = e;
            } else {
                return std::string();
            }
        } else if (c == '[') {
            if (!skipPlainClass(p, &i))
                return std::string();
            endRun();
        } else if (std::strchr("()|.+*?{}]", c) || c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 0x80) {
            return std::string();
        } else {
            literal = c;
            ++i;
        }
        bool quantified = false;
        if (!skipQuantifier(p, &i, &quantified))
            return std::string();
        // A quantified byte may be absent or repeated, so it joins no run: "ab?cd" ends "a" at the
        // "b" and answers "cd".
        if (literal && !quantified) {
            run += literal;
        } else {
            endRun();
        }
    }
    endRun();
    return best;
}
