#include "lang/grammar/SharedPrefixGates.h"

#include "lang/grammar/GrammarPatterns.h"
#include "lang/grammar/GrammarRule.h"
#include "lang/grammar/Lexer.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/RegexRecord.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace {

// Gates pay for themselves only where they stand for several attempts.
constexpr size_t MinGateGroup = 3;
// A one-byte opening tells little more than the first-byte filter the rules already have.
constexpr int32_t MinGateLength = 2;

bool startsQuantifier(const QByteArray& pattern, int at)
{
    if (at >= pattern.size())
        return false;
    const char c = pattern[at];
    if (c == '*' || c == '+' || c == '?')
        return true;
    return c == '{' && at + 1 < pattern.size() && (pattern[at + 1] == ',' || (pattern[at + 1] >= '0' && pattern[at + 1] <= '9'));
}

// An option group such as "(?x)" or "(?ix:" that turns extended mode on.
bool setsExtendedMode(const QByteArray& pattern)
{
    for (int at = pattern.indexOf("(?"); at >= 0; at = pattern.indexOf("(?", at + 2)) {
        int i = at + 2;
        while (i < pattern.size() && (std::isalpha(static_cast<unsigned char>(pattern[i])) || pattern[i] == '-')) {
            if (pattern[i] == 'x')
                return true;
            ++i;
        }
    }
    return false;
}

int commonLength(const QByteArray& a, const QByteArray& b)
{
    const int n = std::min(a.size(), b.size());
    int i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

const void* codecOfRule(const GrammarRule* rule)
{
    return rule->regex->engine ? static_cast<const void*>(rule->regex->engine->encoding) : nullptr;
}

// The opening compiled as the rule's own pattern is: same descriptor, and the
// same fragment definitions before it, so that group numbers agree.
std::shared_ptr<DeluxeRegex> compileGate(const GrammarRule* rule, int cut)
{
    const QByteArray& pattern = rule->pattern;
    QByteArray text = pattern.left(cut);
    if (rule->grammar && !rule->grammar->refs.empty()) {
        const QByteArray whole = rewritePatternRefs(pattern, rule->grammar->refs);
        text.prepend(whole.left(whole.size() - pattern.size()));
    }
    if (!rule->regex->engine)
        return nullptr;
    std::string error;
    auto gate = DeluxeRegex::create(text.toStdString(), GrammarRegexOptions, rule->regex->engine->encoding, &error);
    return gate && gate->minLength >= MinGateLength ? gate : nullptr;
}

} // namespace

int sharedPrefixCut(const QByteArray& pattern, int limit)
{
    // Extended mode, comments and quoted runs would hide brackets from this scan.
    if (setsExtendedMode(pattern) || pattern.contains("(?#") || pattern.contains("\\Q"))
        return 0;
    int depth = 0;
    int classDepth = 0;
    int cut = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (classDepth > 0) {
            if (c == '[')
                ++classDepth;
            else if (c == ']')
                --classDepth;
            continue;
        }
        if (c == '[') {
            classDepth = 1;
            // A bracket first in a class is one of its members.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^')
                ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == ']')
                ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0)
                return 0;
            if (depth == 0 && i + 1 <= limit && !startsQuantifier(pattern, i + 1))
                cut = i + 1;
        } else if (c == '|' && depth == 0) {
            return 0;
        }
    }
    return depth == 0 && classDepth == 0 && cut < pattern.size() ? cut : 0;
}

std::vector<std::shared_ptr<DeluxeRegex>> sharedPrefixGates(const std::vector<GrammarRule*>& children)
{
    std::vector<std::shared_ptr<DeluxeRegex>> gates(children.size());
    std::vector<size_t> order;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i]->regex && !children[i]->pattern.isEmpty())
            order.push_back(i);
    }
    // Sorted, patterns with a common opening lie side by side.
    auto key = [&](size_t i) {
        return std::make_tuple(static_cast<const void*>(children[i]->grammar), codecOfRule(children[i]),
                               children[i]->pattern);
    };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    auto sameSource = [&](size_t a, size_t b) {
        return children[a]->grammar == children[b]->grammar && codecOfRule(children[a]) == codecOfRule(children[b]);
    };
    // The opening each pattern shares with the next in order (0 for none).
    std::vector<int> cuts(order.size(), 0);
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        const QByteArray& a = children[order[i]]->pattern;
        const QByteArray& b = children[order[i + 1]]->pattern;
        if (!sameSource(order[i], order[i + 1]))
            continue;
        const int cut = sharedPrefixCut(a, commonLength(a, b));
        cuts[i] = cut > 0 && sharedPrefixCut(b, cut) == cut ? cut : 0;
    }
    // Longest openings first: a short one ("^") would gate little.
    std::vector<int> levels(cuts.begin(), cuts.end());
    std::sort(levels.rbegin(), levels.rend());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    std::vector<bool> taken(order.size(), false);
    for (int level : levels) {
        if (level <= 0)
            break;
        for (size_t s = 0; s + 1 < order.size();) {
            if (cuts[s] < level) {
                ++s;
                continue;
            }
            size_t e = s;
            int cut = cuts[s];
            while (e + 1 < order.size() && cuts[e] >= level)
                cut = std::min(cut, cuts[e++]);
            // Members s..e (inclusive) share `cut` bytes.
            const bool free = std::none_of(taken.begin() + s, taken.begin() + e + 1, [](bool t) { return t; });
            if (free && e + 1 - s >= MinGateGroup) {
                const GrammarRule* first = children[order[s]];
                bool fits = true;
                for (size_t k = s; k <= e && fits; ++k)
                    fits = sharedPrefixCut(children[order[k]]->pattern, cut) == cut;
                std::shared_ptr<DeluxeRegex> gate = fits ? compileGate(first, cut) : nullptr;
                for (size_t k = s; gate && k <= e; ++k) {
                    gates[order[k]] = gate;
                    taken[k] = true;
                }
            }
            s = e + 1;
        }
    }
    return gates;
}
