/*
 * Turns a scope selector into an anchored PCRE2 expression, or takes the expression written
 * between slashes, and scores a scope string by where the match ends. A test enters at
 * matchScopeSelector(), whose call to kind() compiles the selector once and settles the way taken:
 * no match, the textual walk or the regular expression. compile() clears the text once there is a
 * pattern, so kind() has to run before text() or pattern() is relied on. Compiling and matching
 * are serialised by two separate process-wide spin locks.
 */
#include "lang/grammar/ScopeSelector.h"

#include "app/SpinLock.h"
#include "text/regex/Pcre2JitContext.h"
#include "text/regex/Pcre2Pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Taken only while a selector is still uncompiled.
SpinLock& compileLock()
{
    static SpinLock lock;
    return lock;
}

// Every expression match of the process runs on one context under this lock.
SpinLock& matchLock()
{
    static SpinLock lock;
    return lock;
}

bool isSelectorSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameStart(char c)
{
    return isAsciiLetter(c) || c == '_' || c == '.' || c == ':' || c == '*';
}

// Digits are deliberately absent: authors' selectors were always read this way.
bool isNameChar(char c)
{
    return isAsciiLetter(c) || c == '_' || c == '.' || c == ':' || c == '-' || c == '+' || c == '*';
}

// Has to be tested before isNameStart(), because L and R are letters too: 'L:string' is read as
// 'string', with the side dropped.
bool isSidePrefix(const QByteArray& text, int64_t at)
{
    const char c = text.at(static_cast<int>(at));
    return (c == 'L' || c == 'R') && at + 1 < text.size() && text.at(static_cast<int>(at + 1)) == ':';
}

// End (exclusive) of the name that starts at the given position.
int64_t nameEnd(const QByteArray& text, int64_t at)
{
    int64_t end = at;
    while (end < text.size() && isNameChar(text.at(static_cast<int>(end))))
        ++end;
    return end;
}

QByteArray trimmed(const QByteArray& text)
{
    int64_t begin = 0;
    int64_t end = text.size();
    while (begin < end && isSelectorSpace(text.at(static_cast<int>(begin))))
        ++begin;
    while (end > begin && isSelectorSpace(text.at(static_cast<int>(end - 1))))
        --end;
    return text.mid(static_cast<int>(begin), static_cast<int>(end - begin));
}

// --- Conversion into an expression ---------------------------------------

struct ConvertState {
    // A reference, so the selector text must outlive the state. Nested convertLevel() calls share
    // one state and so carry on where the inner one stopped.
    const QByteArray& text;
    int64_t position = 0;
    // The last two characters looked at, white space left out. A name is read in one go and shows
    // here only as its first character.
    char previous = '\0';
    char current = '\0';
    int depth = 0;
    bool tooDeep = false;
};

// 'source.*' becomes 'source\.\S*': the star cannot cross the space between two scope names. Only
// a leading star gets '.*?' as well, which may skip over earlier names.
QByteArray escapeName(const QByteArray& name)
{
    QByteArray escaped;
    for (int i = 0; i < name.size(); ++i) {
        const char c = name.at(i);
        if (c == '*') {
            if (i == 0)
                escaped += ".*?";
            escaped += "\\S*";
        } else {
            if (c == '+' || c == '-' || c == '.')
                escaped += '\\';
            escaped += c;
        }
    }
    return escaped;
}

// A plain name matches only the first place its text occurs, scanned
// atomically, so that a failing name costs one pass over the string.
QByteArray namePiece(const QByteArray& name)
{
    const QByteArray escaped = escapeName(name);
    // A name with a star can match different texts, so its lazy skip must stay free to try later
    // places. Both forms end in a lookahead for a dot, white space or the end: 'string' matches
    // 'string.quoted' but not 'strings'.
    if (name.contains('*'))
        return ".*?((?<=\\A)|(?<=\\s))" + escaped + "(?=\\.|\\s|\\Z)";
    return "(?>((?!" + escaped + ").)*)((?<=\\A)|(?<=\\s))" + escaped + "(?=\\.|\\s|\\Z)";
}

// The exclusion goes in front as a negative lookahead, so it is tested from where the alternative
// starts, before any name is consumed: in 'string - comment' a comment scope rules the match out
// whether it lies before or after the string scope. An exclusion alone matches without consuming
// anything and scores 0. Both parts are emptied for the next alternative.
QByteArray join(QByteArray& positive, QByteArray& exclusion)
{
    QByteArray joined;
    if (!exclusion.isEmpty())
        joined = "(?!" + exclusion + ")";
    joined += positive;
    positive.clear();
    exclusion.clear();
    return joined;
}

// Converts up to the end of the text or, inside a group, up to its ')', which is left for the
// caller to step over. Names go to whichever of positive and exclusion target points at; a
// separator joins the two into one alternative.
QByteArray convertLevel(ConvertState& state)
{
    const QByteArray& text = state.text;
    QByteArray output;
    QByteArray positive;
    QByteArray exclusion;
    QByteArray* target = &positive;
    while (state.position < text.size()) {
        const char c = text.at(static_cast<int>(state.position));
        if (isSelectorSpace(c)) {
            ++state.position;
            continue;
        }
        state.previous = state.current;
        state.current = c;
        if (c == '(') {
            // Bounds the recursion: 64 nested groups pass and the 65th '(' sets tooDeep, on which
            // each level returns at once.
            if (state.depth >= ScopeSelector::MaximumDepth) {
                state.tooDeep = true;
                return {};
            }
            ++state.position;
            ++state.depth;
            const QByteArray group = convertLevel(state);
            --state.depth;
            if (state.tooDeep)
                return {};
            if (!group.isEmpty())
                *target += "(" + group + ")";
            // The group stopped on its ")" or at the end of the text.
            if (state.position < text.size())
                ++state.position;
            continue;
        }
        if (c == ')') {
            if (state.depth > 0)
                break;
            ++state.position;
            continue;
        }
        if (c == ',' || c == '|') {
            // Repeated separators, and one right after '(', are skipped, since an empty
            // alternative in the expression would match any string.
            if (state.previous != ',' && state.previous != '|' && state.previous != '(') {
                const QByteArray alternative = join(positive, exclusion);
                if (!alternative.isEmpty())
                    output += alternative + "|";
                target = &positive;
            }
        } else if (c == '-') {
            // A second '-' straight after the first switches back to the positive part. Within a
            // name the hyphen is an ordinary character, so 'a-b' is one name while 'a - b'
            // excludes b.
            target = (state.previous == '-' && target == &exclusion) ? &positive : &exclusion;
        } else if (isSidePrefix(text, state.position)) {
            state.position += 2;
            continue;
        } else if (isNameStart(c)) {
            const int64_t end = nameEnd(text, state.position);
            *target += namePiece(text.mid(static_cast<int>(state.position), static_cast<int>(end - state.position)));
            state.position = end;
            continue;
        }
        ++state.position;
    }
    output += join(positive, exclusion);
    // 'a,' leaves a '|' at the end, which would add an empty alternative that matches everything.
    if (output.endsWith('|'))
        output.chop(1);
    return output;
}

// --- Textual matching -----------------------------------------------------

// Where the name ends in the scope string when a scope at or after the
// cursor starts with it, else -1.
int64_t findName(const QByteArray& scopeNames, const QByteArray& name, int64_t cursor)
{
    const int64_t length = scopeNames.size();
    const char* scope = scopeNames.constData();
    int64_t at = 0;
    // The cursor lies just past the previous name, maybe in the middle of a scope, so the search
    // resumes at the next space and each name needs a deeper scope than the one before. In
    // 'text.html meta.tag', 'text' gives 4, the search goes on from 9, and 'meta' gives 14.
    if (cursor > 0) {
        const char* space = cursor < length
            ? static_cast<const char*>(std::memchr(scope + cursor, ' ', static_cast<size_t>(length - cursor)))
            : nullptr;
        if (!space)
            return -1;
        at = space - scope;
    }
    const int64_t nameLength = name.size();
    while (at < length) {
        while (at < length && scope[at] == ' ')
            ++at;
        int64_t tokenEnd = at;
        while (tokenEnd < length && scope[tokenEnd] != ' ')
            ++tokenEnd;
        if (tokenEnd > at && tokenEnd - at >= nameLength
            && qstrnicmp(scope + at, name.constData(), static_cast<uint>(nameLength)) == 0
            && (tokenEnd - at == nameLength || scope[at + nameLength] == '.'))
            return at + nameLength;
        at = tokenEnd;
    }
    return -1;
}

int32_t walkAlternative(const QByteArray& text, int64_t begin, int64_t end, const QByteArray& scopeNames)
{
    int64_t positive = 0;
    // -1 means no excluded name was found, and findName() searches from the start for it as it
    // does for 0. For 'string - comment' on 'source.js string.quoted', positive becomes 16,
    // exclusion stays -1, and the score is 16.
    int64_t exclusion = -1;
    int64_t* cursor = &positive;
    bool nameSeen = false;
    char previous = '\0';
    char current = '\0';
    for (int64_t at = begin; at < end; ++at) {
        const char c = text.at(static_cast<int>(at));
        if (isSelectorSpace(c))
            continue;
        previous = current;
        current = c;
        if (c == '-') {
            cursor = (previous == '-' && cursor == &exclusion) ? &positive : &exclusion;
        } else if (isSidePrefix(text, at)) {
            ++at;
        } else if (isNameStart(c)) {
            const int64_t stop = std::min(nameEnd(text, at), end);
            nameSeen = true;
            *cursor = findName(scopeNames, text.mid(static_cast<int>(at), static_cast<int>(stop - at)), *cursor);
            if (*cursor < 0)
                break;
            at = stop - 1;
        }
    }
    // Without this an alternative with no name, such as the one after a trailing comma, would
    // score 0 and count as a match.
    if (!nameSeen)
        return -1;
    // Cursors stay below the scope string's length, which the caller bounded.
    return exclusion == -1 ? static_cast<int32_t>(positive) : -1;
}

} // namespace

ScopeSelector::ScopeSelector(const QByteArray& text)
    : text_(text)
{
}

ScopeSelector::~ScopeSelector() = default;

uint8_t ScopeSelector::kind()
{
    // Pairs with the release stores in compile(): a thread that sees a compiled kind here also
    // sees the pattern, text and refusal written before it, without taking the lock. The check is
    // repeated under the lock for threads that waited while another compiled.
    const uint8_t known = kind_.load(std::memory_order_acquire);
    if (known != NotCompiled)
        return known;
    SpinLockGuard guard(compileLock());
    if (kind_.load(std::memory_order_relaxed) == NotCompiled)
        compile();
    return kind_.load(std::memory_order_relaxed);
}

void ScopeSelector::compile()
{
    text_ = trimmed(text_);
    if (text_.size() > MaximumLength) {
        refusal_ = "The scope selector is longer than " + QByteArray::number(static_cast<qlonglong>(MaximumLength))
            + " bytes.";
        kind_.store(NeverMatches, std::memory_order_release);
        return;
    }
    uint8_t kind = Converted;
    std::shared_ptr<pcre2_real_code_8> pattern;
    // The length check keeps a lone '/' from counting as both the opening and the closing slash.
    if (text_.size() >= 2 && text_.startsWith('/') && text_.endsWith('/')) {
        kind = AuthorPattern;
        pattern = compilePcre2Shared(text_.mid(1, text_.size() - 2).toStdString(), false, PCRE2_NO_AUTO_CAPTURE);
    } else {
        bool tooDeep = false;
        const QByteArray expression = convertScopeSelector(text_, &tooDeep);
        if (tooDeep) {
            refusal_ = "The scope selector nests groups deeper than "
                + QByteArray::number(ScopeSelector::MaximumDepth) + " levels.";
            kind_.store(NeverMatches, std::memory_order_release);
            return;
        }
        pattern = compilePcre2Shared(expression.toStdString(), true, PCRE2_NO_AUTO_CAPTURE);
    }
    if (pattern) {
        pattern_ = std::move(pattern);
        hasJit_ = Pcre2::hasJitCode(pattern_.get());
        text_.clear();
    } else if (text_.isEmpty()) {
        // With empty text the walk returns 0, so the selector still selects everything.
        kind = Walked;
    } else if (text_.contains('(') || text_.contains('*')) {
        // The textual match knows neither groups nor wildcards.
        kind = NeverMatches;
    } else {
        kind = Walked;
    }
    kind_.store(kind, std::memory_order_release);
}

QByteArray convertScopeSelector(const QByteArray& text, bool* tooDeep)
{
    ConvertState state{text};
    QByteArray expression = convertLevel(state);
    if (tooDeep)
        *tooDeep = state.tooDeep;
    if (state.tooDeep)
        return {};
    return expression;
}

int32_t walkScopeSelector(const ScopeSelector* selector, const QByteArray& scopeNames)
{
    const QByteArray& text = selector->text();
    if (text.isEmpty())
        return 0;
    int32_t best = -1;
    int64_t begin = 0;
    while (begin <= text.size()) {
        int64_t end = begin;
        while (end < text.size() && text.at(static_cast<int>(end)) != ',' && text.at(static_cast<int>(end)) != '|')
            ++end;
        // The deepest alternative gives the score, whatever the order they are written in.
        best = std::max(best, walkAlternative(text, begin, end, scopeNames));
        begin = end + 1;
    }
    return best;
}

int32_t matchScopeSelector(ScopeSelector* selector, const QByteArray& scopeNames)
{
    if (!selector)
        return 0;
    const uint8_t kind = selector->kind();
    if (kind == ScopeSelector::NeverMatches)
        return -1;
    if (kind == ScopeSelector::Walked)
        return walkScopeSelector(selector, scopeNames);

    static std::unique_ptr<Pcre2::JitContext> context;
    SpinLockGuard guard(matchLock());
    // Created under the lock by the first match and reused after. One pair of offsets is enough,
    // as only the end of the whole match is read.
    if (!context) {
        context = std::make_unique<Pcre2::JitContext>(1);
        pcre2_set_match_limit(context->matchContext, ScopeSelector::MatchLimit);
    }
    const int result = Pcre2::match(selector->pattern().get(), selector->hasJit(), scopeNames.constData(),
                                    scopeNames.size(), 0, 0, context.get());
    // A result of 0 is still a match: an author's named group did not fit the
    // one pair of offsets, but the whole match's pair is always filled in.
    if (result < 0)
        return -1;
    const size_t end = context->ovector[1];
    return end <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(end) : -1;
}
