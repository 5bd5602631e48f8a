/*
 * Builds regex patterns and subjects by joining table entries picked with the caller's generator.
 * No other source of randomness is used, so the same seed and the same sequence of calls reproduce
 * the same texts. Editing a table or the order of the draws changes what a given seed produces.
 */
#include "RandomPattern.h"

#include <vector>

namespace RandomPattern {

namespace {

const std::vector<const char*> atoms = {
    "a", "b", "ab", "x", ".", "\\w", "\\d", "\\s", "\\W", "[a-c]", "[^ab]", "[[:alpha:]]", "[\\w-]", "é", "\\n",
    "^", "$", "\\b", "\\B", "\\A", "\\z", "\\Z", "\\G", "(?=a)", "(?!b)", "(?<=a)", "(?<!b)", "(?<n>x)\\k<n>",
    "[a&&b]", "[[ab]c]", "\\p{L}", "\\x41", "\\x{e9}", "\\K", "\\R", "\\X", "\\h", "(?i)", "(?-i)", "(?m)",
    "(?#c)", "]", "{", "}", "(?:a|b)", "(?>a|ab)", "(a)", "(?<n>x)", "\\.", "[\\d-z]?", "a{x",
};

// Pieces that often break the pattern.
const std::vector<const char*> broken = {"\\g<n>", "[", "(", ")", "\\", "{2,1}", "(?<n>", "(?'m'", "(?(1)", "(?>",
                                         "(?<=a+)", "[z-a]", "\\p{Nope}", "\\k<zz>"};

// The empty entry appears three times among 18, so one draw in six adds no repeat.
const std::vector<const char*> repeats = {"", "", "", "*", "+", "?", "*?", "+?", "??", "*+", "++", "?+", "{2}",
                                          "{1,3}", "{2,}", "{,2}", "{0}", "{1,2}?"};

} // namespace

std::string pattern(std::mt19937& rng, int pieces)
{
    std::string out;
    // Counts only the groups opened by this loop; parentheses inside table pieces are not tracked.
    int open = 0;
    for (int i = 0; i < pieces; ++i) {
        const unsigned choice = rng() % 10;
        if (choice == 0) {
            out += "(";
            ++open;
            if (rng() % 2)
                out += (rng() % 2) ? "?:" : "?<n>";
            continue; // a repeat right after "(" has no target
        } else if (choice == 1 && open > 0) {
            // Falls through to the repeat below, so whole groups get repeated as well.
            out += ")";
            --open;
        } else if (choice == 2) {
            out += "|";
            continue;
        } else if (rng() % 16 == 0) {
            out += broken[rng() % broken.size()];
        } else {
            out += atoms[rng() % atoms.size()];
        }
        out += repeats[rng() % repeats.size()];
    }
    // Mostly closed groups; sometimes left open on purpose.
    if (rng() % 4)
        out += std::string(static_cast<size_t>(open), ')');
    return out;
}

// maxLength counts letters, not bytes: some entries take two or three bytes in UTF-8. It must not
// be negative, since -1 would make the divisor zero; a draw of 0 gives an empty subject.
std::string subject(std::mt19937& rng, int maxLength)
{
    static const std::vector<const char*> letters = {"a", "b", "c", "x", "A", "B", "1", " ", "\n", "\r", "-",
                                                     "_", "é", "ß", "中"};
    std::string out;
    const int n = static_cast<int>(rng() % static_cast<unsigned>(maxLength + 1));
    for (int i = 0; i < n; ++i)
        out += letters[rng() % letters.size()];
    return out;
}

} // namespace RandomPattern
