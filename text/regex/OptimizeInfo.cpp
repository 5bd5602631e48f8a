#include "text/regex/OptimizeInfo.h"

#include "text/regex/CharClass.h"
#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/ParseEnv.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/RequiredString.h"
#include "text/regex/SyntaxNode.h"
#include "text/regex/TreePreparation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct MinMax {
    int64_t min = 0;
    int64_t max = 0;
};

MinMax addRange(MinMax a, MinMax b)
{
    auto add = [](int64_t x, int64_t y) {
        return (x >= LengthInfinite || y >= LengthInfinite) ? LengthInfinite : std::min(x + y, LengthInfinite);
    };
    return {add(a.min, b.min), add(a.max, b.max)};
}

struct Exact {
    uint8_t buf[ExactStringMax];
    int length = 0;
    bool reachEnd = false;
    int ignoreCase = -1;
    MinMax distance; // from the match start
    // Anchors that hold right after the string (a "$" that follows it with
    // nothing consumed between); kept only while the string reaches the end.
    int right = 0;
};

struct Map {
    bool valid = false;
    bool set[256] = {};
    MinMax distance; // of the character whose lead byte is in the set
};

struct Info {
    MinMax length;
    int left = 0;
    int right = 0;
    Exact begin;
    Exact best;
    // A string that a look-ahead requires, at its distance from the node's
    // start; it may run past the node's end, so it never reaches the end.
    Exact ahead;
    // The possible first bytes.
    Map map;
    // The most selective set of bytes that some character at a bounded
    // distance from the start must lead with; the first bytes when nothing
    // further on is better.
    Map far;
    // The string furthest on that every match holds, at its distance from
    // the start, as it stands in the text (never folded).
    Exact last;
};

// Position value of a byte as a search key: higher is rarer.
int positionValue(int b, const CodecDescriptor* codec)
{
    static const uint8_t table[128] = {
        5, 1, 1, 1, 1, 1, 1, 1, 1, 10, 10, 1, 1, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        12, 4, 7, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 5, 5, 5, 5, 5,
        5, 6, 6, 6, 6, 7, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 6, 5, 5, 5,
        5, 6, 6, 6, 6, 7, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 5, 5, 5, 1,
    };
    if (b >= 0x80)
        return 4;
    if (b == 0 && codec->minCharLength >= 2)
        return 20;
    return table[b];
}

int distanceValue(MinMax d)
{
    if (d.max >= LengthInfinite)
        return 0;
    const int64_t span = d.max - d.min;
    if (span >= 100)
        return 1;
    return static_cast<int>((2000 / (span + 1) + 1) / 2);
}

// Which of two candidates, each a value at a distance range from the
// start, is the better search key: < 0 the first, > 0 the second, 0 a tie.
int compareCandidates(MinMax firstRange, int64_t first, MinMax secondRange, int64_t second)
{
    if (second <= 0)
        return -1;
    if (first <= 0)
        return 1;
    first *= distanceValue(firstRange);
    second *= distanceValue(secondRange);
    if (first != second)
        return first > second ? -1 : 1;
    if (firstRange.min != secondRange.min)
        return firstRange.min < secondRange.min ? -1 : 1;
    return 0;
}

// The sum of the bytes' position values: the more and the commoner the
// bytes, the higher, so the lower a map's worth. 0 for a map that says
// nothing (no bytes or every byte).
int64_t mapValue(const Map& map, const CodecDescriptor* codec)
{
    if (!map.valid)
        return 0;
    int64_t value = 0;
    int count = 0;
    for (int b = 0; b < 256; ++b) {
        if (map.set[b]) {
            value += positionValue(b, codec);
            ++count;
        }
    }
    return count == 0 || count == 256 ? 0 : value;
}

int64_t exactScore(const Exact& e, const CodecDescriptor* codec)
{
    if (e.length == 0)
        return 0;
    // Short strings are worth what their rarest-looking byte is worth.
    const int64_t base = e.length <= 2 ? positionValue(e.buf[0], codec) + (e.length > 1 ? 5 : 0) : e.length * 10;
    const int64_t value = base * (e.ignoreCase == 1 ? 1 : 2);
    return value * std::max(distanceValue(e.distance), 1);
}

const CodecDescriptor* scoreCodec = nullptr;

void chooseBest(Exact& now, const Exact& alt)
{
    if (alt.length == 0)
        return;
    const int64_t a = exactScore(alt, scoreCodec);
    const int64_t n = exactScore(now, scoreCodec);
    if (now.length == 0 || a > n || (a == n && alt.distance.min < now.distance.min))
        now = alt;
}

// Appends whole characters of add to e while they fit.
void appendExact(Exact& e, const uint8_t* s, int length, const CodecDescriptor* codec, bool wholeReachesEnd)
{
    int used = 0;
    while (used < length) {
        int n = boundedCharLength(codec, s + used, s + length);
        if (n <= 0)
            n = 1;
        if (e.length + n > ExactStringMax) {
            e.reachEnd = false;
            e.right = 0;
            return;
        }
        std::memcpy(e.buf + e.length, s + used, static_cast<size_t>(n));
        e.length += n;
        used += n;
    }
    e.reachEnd = wholeReachesEnd;
}

// Cuts e to at most limit bytes, never inside a character.
void cutExact(Exact& e, int64_t limit, const CodecDescriptor* codec)
{
    int kept = 0;
    while (kept < e.length) {
        int n = boundedCharLength(codec, e.buf + kept, e.buf + e.length);
        if (n <= 0)
            n = 1;
        if (kept + n > limit)
            break;
        kept += n;
    }
    e.length = kept;
    e.reachEnd = false;
    e.right = 0;
}

// Keeps the better of two maps; only maps at a bounded distance count, the
// search finds its starts from a map's distance.
void chooseMap(Map& now, const Map& alt)
{
    if (!alt.valid || alt.distance.max >= LengthInfinite)
        return;
    const int64_t a = mapValue(alt, scoreCodec);
    if (a == 0)
        return;
    const int64_t n = mapValue(now, scoreCodec);
    if (n == 0 || now.distance.max >= LengthInfinite
        || compareCandidates(now.distance, 0x8000 / n, alt.distance, 0x8000 / a) > 0)
        now = alt;
}

void mapUnion(Map& to, const Map& add)
{
    if (!to.valid || !add.valid) {
        to.valid = false;
        return;
    }
    for (int i = 0; i < 256; ++i)
        to.set[i] = to.set[i] || add.set[i];
}

// Lead bytes of a code-point range in UTF-8.
void addUtf8Leads(Map& map, CodePoint low, CodePoint high, const CodecDescriptor* codec)
{
    uint8_t a[8], b[8];
    if (codec->codeToBytes(low, a) <= 0 || codec->codeToBytes(std::min<CodePoint>(high, 0x7FFFFFFF), b) <= 0) {
        map.valid = false;
        return;
    }
    for (int x = a[0]; x <= b[0]; ++x)
        map.set[x] = true;
}

int gather(Node* node, Info* out, ParseEnv* env);

// The lead bytes of the text at s and of every other case of it that the
// encoding knows; false when the set would say nothing (an encoding that
// cannot list the folds).
bool setFoldedLeadMap(Map& map, const uint8_t* s, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    CaseFoldItem items[64];
    const int count = codec->caseFoldsOfString(static_cast<int>(env->caseFoldFlags), s, end, items);
    if (count < 0)
        return false;
    map.set[s[0]] = true;
    for (int i = 0; i < count; ++i) {
        if (items[i].codeCount < 1)
            return false;
        uint8_t bytes[8];
        if (codec->codeToBytes(items[i].codes[0], bytes) <= 0)
            return false;
        map.set[bytes[0]] = true;
    }
    return true;
}

void concatenate(Info& acc, Info& add, const CodecDescriptor* codec)
{
    if (acc.length.max == 0)
        acc.left |= add.left;
    acc.right = add.right | (add.length.max == 0 ? acc.right : 0);

    // An anchor right after a string that reaches this far holds at the
    // string's end; anything consumed after it moves the end away.
    for (Exact* e : {&acc.begin, &acc.best}) {
        if (e->length == 0 || !e->reachEnd)
            continue;
        if (add.length.max == 0)
            e->right |= add.right;
        else if (e == &acc.best)
            e->reachEnd = false;
    }

    // The exact string that begins the whole.
    if (acc.begin.reachEnd && add.begin.length > 0
        && (acc.begin.ignoreCase == add.begin.ignoreCase || acc.begin.length == 0)) {
        acc.begin.ignoreCase = add.begin.ignoreCase;
        appendExact(acc.begin, add.begin.buf, add.begin.length, codec, add.begin.reachEnd);
        acc.begin.right = acc.begin.reachEnd ? add.begin.right : 0;
    } else if (add.length.max != 0) {
        acc.begin.reachEnd = false;
    }
    if (acc.begin.length == 0 && acc.length.max == 0 && add.begin.length > 0) {
        acc.begin = add.begin;
        acc.begin.distance = acc.length;
    }

    // The best exact string anywhere, with its distance from the start.
    Exact candidate = add.best;
    if (candidate.length > 0) {
        candidate.distance = addRange(acc.length, candidate.distance);
        chooseBest(acc.best, candidate);
    }
    chooseBest(acc.best, acc.begin);

    // A look-ahead's string is as good a key as a consumed one once something
    // follows the look-ahead; only as much of it as the rest can cover counts.
    if (acc.ahead.length > 0) {
        if (add.length.max != 0) {
            Exact ahead = acc.ahead;
            if (add.length.max < ahead.length)
                cutExact(ahead, add.length.max, codec);
            chooseBest(acc.best, ahead);
        }
    } else if (add.ahead.length > 0) {
        acc.ahead = add.ahead;
        acc.ahead.distance = addRange(acc.length, add.ahead.distance);
    }

    if (add.last.length > 0) {
        acc.last = add.last;
        acc.last.distance = addRange(acc.length, add.last.distance);
    }

    // A set of bytes further on, at its distance from the start.
    if (add.far.valid) {
        Map candidate = add.far;
        candidate.distance = addRange(acc.length, add.far.distance);
        chooseMap(acc.far, candidate);
    }

    // Possible first bytes.
    if (acc.length.max == 0) {
        acc.map = add.map;
    } else if (acc.length.min == 0) {
        mapUnion(acc.map, add.map);
    }
    acc.length = addRange(acc.length, add.length);
}

void alternate(Info& acc, const Info& add)
{
    acc.left &= add.left;
    acc.right &= add.right;
    auto prefix = [](Exact& a, const Exact& b) {
        if (a.length == 0 || b.length == 0 || a.ignoreCase != b.ignoreCase || a.distance.min != b.distance.min
            || a.distance.max != b.distance.max) {
            a.length = 0;
            a.reachEnd = false;
            return;
        }
        int n = 0;
        while (n < a.length && n < b.length && a.buf[n] == b.buf[n])
            ++n;
        a.reachEnd = a.reachEnd && b.reachEnd && n == a.length && n == b.length;
        a.right = a.reachEnd ? (a.right & b.right) : 0;
        a.length = n;
    };
    prefix(acc.begin, add.begin);
    prefix(acc.ahead, add.ahead);
    prefix(acc.last, add.last);
    acc.ahead.reachEnd = false;
    acc.best = acc.begin;
    mapUnion(acc.map, add.map);
    acc.far = Map();
    chooseMap(acc.far, acc.map);
    acc.length.min = std::min(acc.length.min, add.length.min);
    acc.length.max = std::max(acc.length.max, add.length.max);
}

int gatherNode(Node* node, Info* out, ParseEnv* env);

int gather(Node* node, Info* out, ParseEnv* env)
{
    const int r = gatherNode(node, out, env);
    if (r < 0)
        return r;
    // A single character's lead bytes (or what a look-ahead needs to see)
    // lie at the node's start.
    if (node && (node->kind == NodeString || node->kind == NodeClass || node->kind == NodeCtype
                 || (node->kind == NodeAnchor && node->anchorType == AnchorPrecRead)))
        chooseMap(out->far, out->map);
    return 0;
}

int gatherNode(Node* node, Info* out, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    *out = Info();
    if (!node)
        return 0;
    switch (node->kind) {
    case NodeString: {
        const int64_t length = stringLength(node);
        if (node->stringFlags & StringAmbiguous) {
            out->length = {nodeMinLength(node, env), nodeMaxLength(node, env)};
            if (!(node->stringFlags & StringDontGetOptInfo) && length > 0) {
                out->begin.ignoreCase = 1;
                appendExact(out->begin, node->s, static_cast<int>(std::min<int64_t>(length, 64)), codec,
                            length <= ExactStringMax);
                // Any way of writing the first character in another case
                // may start a match: the map holds their lead bytes.
                out->map.valid = setFoldedLeadMap(out->map, node->s, node->s + length, env);
            }
        } else {
            out->length = {length, length};
            if (length > 0) {
                out->begin.ignoreCase = 0;
                appendExact(out->begin, node->s, static_cast<int>(std::min<int64_t>(length, 64)), codec,
                            length <= ExactStringMax);
                out->map.valid = true;
                out->map.set[node->s[0]] = true;
            }
        }
        out->best = out->begin;
        out->last = out->begin;
        return 0;
    }
    case NodeClass: {
        out->length = {1, codec->maxCharLength};
        const bool negated = (node->classFlags & ClassNegated) != 0;
        const uint32_t* list = node->ranges ? node->ranges->data : node->staticRanges;
        if (codec->maxCharLength == 1) {
            out->map.valid = true;
            for (int b = 0; b < 256; ++b)
                out->map.set[b] = bitsetAt(node->bits, b) != negated;
        } else if (!negated && (!list || codec == &CodecUtf8)) {
            out->map.valid = true;
            for (int b = 0; b < 256; ++b) {
                if (bitsetAt(node->bits, b) && codec->codeLength(static_cast<CodePoint>(b)) == 1)
                    out->map.set[b] = true;
            }
            if (list) {
                for (uint32_t i = 0; i < list[0]; ++i)
                    addUtf8Leads(out->map, list[1 + 2 * i], list[2 + 2 * i], codec);
            }
        } else if (codec == &CodecUtf8) {
            // Negated: an ASCII character starts a match when its bit is
            // clear; any other byte may lead a character outside the class,
            // malformed bytes included.
            out->map.valid = true;
            for (int b = 0; b < 0x80; ++b)
                out->map.set[b] = !bitsetAt(node->bits, b);
            for (int b = 0x80; b < 256; ++b)
                out->map.set[b] = true;
        }
        return 0;
    }
    case NodeCtype:
        out->length = {1, codec->maxCharLength};
        if (codec->maxCharLength == 1) {
            out->map.valid = true;
            const int limit = node->asciiOnly ? 0x80 : 0x100;
            for (int b = 0; b < 256; ++b) {
                const bool word = b < limit && codec->isCodeInCtype(static_cast<CodePoint>(b), CtypeWord);
                out->map.set[b] = word != node->negated;
            }
        } else if (codec == &CodecUtf8) {
            // ASCII bytes by the type; every other byte may lead a character
            // of either kind.
            out->map.valid = true;
            for (int b = 0; b < 256; ++b) {
                const bool word = b < 0x80 && codec->isCodeInCtype(static_cast<CodePoint>(b), CtypeWord);
                out->map.set[b] = b >= 0x80 || word != node->negated;
            }
        }
        return 0;
    case NodeAnyChar:
        out->length = {1, codec->maxCharLength};
        return 0;
    case NodeBackref:
        out->length = {nodeMinLength(node, env), nodeMaxLength(node, env)};
        return 0;
    case NodeQuantifier: {
        // Infos live on the heap: gathering recurses once per nesting level.
        auto tp = std::make_unique<Info>();
        Info& t = *tp;
        int r = gather(node->target, &t, env);
        if (r < 0)
            return r;
        if (node->lower == 0 && node->upper == QuantifierInfinite && node->greedy && node->target->kind == NodeAnyChar)
            out->left |= (env->options & DotMatchesNewline) ? AnchorLeadingAnyStarDotAll : AnchorLeadingAnyStar;
        const int64_t upper = node->upper == QuantifierInfinite ? LengthInfinite : node->upper;
        out->length.min = node->lower == 0 ? 0 : std::min(LengthInfinite, t.length.min * node->lower);
        out->length.max = upper == 0 ? 0
                          : (t.length.max == 0 ? 0
                             : (upper >= LengthInfinite || t.length.max >= LengthInfinite)
                                 ? LengthInfinite
                                 : std::min(LengthInfinite, t.length.max * upper));
        if (node->lower > 0) {
            out->begin = t.begin;
            if (t.begin.reachEnd && t.begin.length > 0) {
                for (int i = 1; i < node->lower && out->begin.reachEnd; ++i) {
                    appendExact(out->begin, t.begin.buf, t.begin.length, codec, true);
                    out->begin.right = out->begin.reachEnd ? t.begin.right : 0;
                }
            }
            if (node->lower != node->upper)
                out->begin.reachEnd = false;
            out->best = out->begin;
            // Inside a repeat the target's string may be followed by more
            // of the target.
            Exact inner = t.best;
            if (node->lower > 1)
                inner.reachEnd = false;
            chooseBest(out->best, inner);
            if (node->lower != node->upper)
                out->best.reachEnd = false;
            out->ahead = t.ahead;
            out->map = t.map;
            out->far = t.far;
            out->last = t.last;
        }
        return 0;
    }
    case NodeEnclosure: {
        if (node->enclosureType == EnclosureOption) {
            const unsigned previous = env->options;
            env->options = node->options;
            const int r = gather(node->target, out, env);
            env->options = previous;
            return r;
        }
        if (node->enclosureType == EnclosureCapture && ++node->optCount > 5) {
            out->length = {nodeMinLength(node, env), nodeMaxLength(node, env)};
            return 0;
        }
        const int r = gather(node->target, out, env);
        if (r < 0)
            return r;
        if (node->enclosureType == EnclosureCapture && (node->state & StateBackrefed))
            out->left &= ~(AnchorLeadingAnyStar | AnchorLeadingAnyStarDotAll);
        if (node->enclosureType == EnclosureCondition) {
            out->map.valid = false;
            out->far = Map();
            out->begin = Exact();
            out->best = Exact();
            out->ahead = Exact();
            out->last = Exact();
        }
        return 0;
    }
    case NodeAnchor:
        switch (node->anchorType) {
        case AnchorBeginBuf:
        case AnchorBeginLine:
        case AnchorBeginPosition:
        case AnchorLookBehind:
        case AnchorLookBehindNot:
            out->left |= node->anchorType == AnchorLookBehindNot ? AnchorLookBehindPresent
                         : node->anchorType == AnchorLookBehind  ? AnchorLookBehindPresent
                                                                 : node->anchorType;
            break;
        case AnchorEndBuf:
        case AnchorSemiEndBuf:
        case AnchorEndLine:
            out->right |= node->anchorType;
            break;
        case AnchorPrecRead: {
            // What the look-ahead must see lies at its position: its first
            // string (else its best) and its possible first bytes.
            auto body = std::make_unique<Info>();
            const int r = gather(node->target, body.get(), env);
            if (r < 0)
                return r;
            out->ahead = body->begin.length > 0 ? body->begin : body->best;
            out->ahead.reachEnd = false;
            if (body->map.valid)
                out->map = body->map;
            break;
        }
        default:
            break;
        }
        out->begin.reachEnd = true;
        return 0;
    case NodeCall:
        out->length = {nodeMinLength(node, env), nodeMaxLength(node, env)};
        return 0;
    case NodeList: {
        Info& acc = *out;
        int r = gather(node->car, &acc, env);
        if (r < 0)
            return r;
        if (acc.length.max == 0 && acc.begin.length == 0)
            acc.begin.reachEnd = true;
        chooseBest(acc.best, acc.begin);
        auto add = std::make_unique<Info>();
        for (Node* x = node->cdr; x; x = x->cdr) {
            r = gather(x->car, add.get(), env);
            if (r < 0)
                return r;
            concatenate(acc, *add, codec);
        }
        return 0;
    }
    case NodeAlt: {
        Info& acc = *out;
        int r = gather(node->car, &acc, env);
        if (r < 0)
            return r;
        auto add = std::make_unique<Info>();
        for (Node* x = node->cdr; x; x = x->cdr) {
            r = gather(x->car, add.get(), env);
            if (r < 0)
                return r;
            alternate(acc, *add);
        }
        return 0;
    }
    default:
        return ErrorTypeBug;
    }
}

uint32_t toDistance(int64_t d)
{
    return d >= LengthInfinite || d >= static_cast<int64_t>(InfiniteDistance) ? InfiniteDistance
                                                                              : static_cast<uint32_t>(d);
}

// Whether folded text lies in the string at offset at, or begins there and
// runs on past its end (for a match that goes on past a cut string).
bool foldMeetsAt(const uint8_t* text, int textLength, int at, const uint8_t* folded, int length)
{
    return std::memcmp(text + at, folded, static_cast<size_t>(std::min(length, textLength - at))) == 0;
}

bool overlapsString(const uint8_t* folded, int length, const Exact& e)
{
    for (int at = 0; at < e.length; ++at) {
        if (foldMeetsAt(e.buf, e.length, at, folded, length))
            return true;
    }
    return false;
}

// The Sunday skip table over every byte that folds to the string's bytes.
// A byte that folds to several (sharp s to "ss") can take no part in a
// match unless its fold meets the string; where it does, the plain folded
// scan stays, since a match would then be shorter than the string.
int setFoldedSunday(re_pattern_buffer* reg, const Exact& e, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    uint8_t fold[256];
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        const uint8_t* p = &byte;
        uint8_t out[32];
        const int n = codec->foldCase(static_cast<int>(env->caseFoldFlags), &p, &byte + 1, out);
        if (n == 1) {
            fold[b] = out[0];
            continue;
        }
        if (n <= 0 || overlapsString(out, n, e) || std::memchr(e.buf, b, static_cast<size_t>(e.length)))
            return 0;
        fold[b] = byte;
    }
    reg->foldedBytes = static_cast<uint8_t*>(std::malloc(256));
    if (!reg->foldedBytes)
        return ErrorMemory;
    std::memcpy(reg->foldedBytes, fold, 256);
    for (int i = 0; i < 256; ++i)
        reg->map[i] = static_cast<uint8_t>(e.length + 1);
    for (int i = 0; i < e.length; ++i) {
        for (int b = 0; b < 256; ++b) {
            if (fold[b] == e.buf[i])
                reg->map[b] = static_cast<uint8_t>(e.length - i);
        }
    }
    reg->optimizeKind = OptimizeFoldedSunday;
    return 0;
}

// Building the folded skip table where characters differ in length: every
// way of writing text that folds into the string must take as many bytes as
// the folded text it stands for, so that each match is as long as the string
// and its bytes at each offset are known.
struct VariantTable {
    const CodecDescriptor* codec;
    const uint8_t* text; // the folded string
    int length;
    uint8_t* skips;
    bool lengthChanges = false;
};

int encodeCodes(const CodecDescriptor* codec, const CodePoint* codes, int count, uint8_t* out)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const int r = codec->codeToBytes(codes[i], out + n);
        if (r <= 0)
            return -1;
        n += r;
    }
    return n;
}

// One fold relation: where the folded side lies in the string (or begins
// in its last characters, for a match running on past a cut string), the
// other side's bytes may stand at those offsets.
int addVariant(CodePoint from, const CodePoint* to, int toCount, void* data)
{
    auto* t = static_cast<VariantTable*>(data);
    uint8_t fromBytes[8];
    uint8_t toBytes[24];
    const int fromLength = encodeCodes(t->codec, &from, 1, fromBytes);
    const int toLength = encodeCodes(t->codec, to, toCount, toBytes);
    if (fromLength <= 0 || toLength <= 0)
        return 0;
    for (const uint8_t* p = t->text; p < t->text + t->length;) {
        const int at = static_cast<int>(p - t->text);
        if (foldMeetsAt(t->text, t->length, at, toBytes, toLength)) {
            if (fromLength != toLength) {
                t->lengthChanges = true;
                return 1;
            }
            for (int k = 0; k < std::min(fromLength, t->length - at); ++k) {
                uint8_t& skip = t->skips[fromBytes[k]];
                skip = std::min<uint8_t>(skip, static_cast<uint8_t>(t->length - at - k));
            }
        }
        const int step = t->codec->charLength(p);
        p += step > 0 ? step : 1;
    }
    return 0;
}

// The Sunday skip table for encodings with characters of several lengths;
// the plain folded scan stays where a fold changes the length of text the
// string holds (the Kelvin sign and "k", the long s and "s").
int setFoldedSundayByVariants(re_pattern_buffer* reg, const Exact& e, ParseEnv* env, bool reverse)
{
    uint8_t skips[256];
    std::memset(skips, e.length + 1, sizeof skips);
    for (int i = 0; i < e.length; ++i)
        skips[e.buf[i]] = std::min<uint8_t>(skips[e.buf[i]], static_cast<uint8_t>(e.length - i));
    VariantTable table{env->codec, e.buf, e.length, skips};
    const int r = env->codec->applyAllCaseFolds(static_cast<int>(env->caseFoldFlags), addVariant, &table);
    if (r < 0)
        return r;
    if (table.lengthChanges)
        return 0;
    std::memcpy(reg->map, skips, sizeof skips);
    reg->optimizeKind = reverse ? OptimizeFoldedSunday : OptimizeFoldedSundayByChars;
    return 0;
}

int setExact(re_pattern_buffer* reg, const Exact& e, ParseEnv* env)
{
    reg->exactStart = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(e.length)));
    if (!reg->exactStart)
        return ErrorMemory;
    std::memcpy(reg->exactStart, e.buf, static_cast<size_t>(e.length));
    reg->exactEnd = reg->exactStart + e.length;
    reg->dmin = toDistance(e.distance.min);
    reg->dmax = toDistance(e.distance.max);
    const CodecDescriptor* codec = env->codec;
    const bool reverse = codec->allowsReverseMatch(e.buf, e.buf + e.length);
    if (e.ignoreCase == 1) {
        reg->optimizeKind = OptimizeExactFolded;
        if (e.length > 2 || (e.length == 2 && reverse))
            return codec->maxCharLength == 1 ? setFoldedSunday(reg, e, env)
                                             : setFoldedSundayByVariants(reg, e, env, reverse);
    } else if (e.length > 2 || (e.length == 2 && reverse)) {
        reg->optimizeKind = reverse ? OptimizeExactSunday : OptimizeExactSundayByChars;
        for (int i = 0; i < 256; ++i)
            reg->map[i] = static_cast<uint8_t>(e.length + 1);
        for (int i = 0; i < e.length; ++i)
            reg->map[e.buf[i]] = static_cast<uint8_t>(e.length - i);
    } else {
        reg->optimizeKind = OptimizeExact;
    }
    reg->dmin = toDistance(e.distance.min);
    reg->dmax = toDistance(e.distance.max);
    return 0;
}

} // namespace

int setOptimizeInfo(re_pattern_buffer* reg, Node* root, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    Info info;
    scoreCodec = env->codec; // compilation runs under the engine lock
    const unsigned options = env->options;
    int r = gather(root, &info, env);
    env->options = options;
    if (r < 0)
        return r;
    reg->anchor = (info.left & (AnchorSubjectBegin | AnchorSearchStart | AnchorLookBehindPresent
                                | AnchorLeadingAnyStar | AnchorLeadingAnyStarDotAll))
                  | (info.right & (AnchorSubjectEnd | AnchorSubjectEndOrFinalNewline));
    if (reg->anchor & (AnchorSubjectEnd | AnchorSubjectEndOrFinalNewline)) {
        reg->anchorMinDistance = toDistance(info.length.min);
        reg->anchorMaxDistance = toDistance(info.length.max);
    }
    const int64_t minimum = nodeMinLength(root, env);
    reg->thresholdLength = static_cast<int32_t>(std::min<int64_t>(minimum, INT32_MAX));

    Exact best = info.best;
    chooseBest(best, info.begin);
    // Even a map of most bytes beats trying the matcher at every position:
    // only a map of every byte says nothing.
    const bool firstMap = mapValue(info.map, codec) > 0;
    Map map;
    chooseMap(map, info.map);
    chooseMap(map, info.far);
    const int64_t value = mapValue(map, codec);
    bool useMap = value > 0;
    if (useMap && best.length > 0) {
        const int64_t exactValue = 20 * best.length * (best.ignoreCase == 1 ? 1 : 2);
        // A string anywhere after the start is kept: the search first checks
        // that it occurs at all, then filters starts by the first bytes.
        useMap = best.distance.max < LengthInfinite
                 && compareCandidates(best.distance, exactValue, map.distance, 200 / value) > 0;
        // A one-byte map where the string starts says no more than the
        // string's first byte, and a scan for the byte is the cheaper.
        int count = 0;
        for (bool b : map.set)
            count += b ? 1 : 0;
        if (count == 1 && best.ignoreCase != 1 && map.distance.min == best.distance.min
            && map.distance.max == best.distance.max && map.set[best.buf[0]])
            useMap = false;
    }
    Exact chosen;
    if (best.length > 0 && !useMap) {
        chosen = best;
        r = setExact(reg, best, env);
        if (r < 0)
            return r;
    } else if (useMap) {
        reg->optimizeKind = OptimizeMap;
        for (int i = 0; i < 256; ++i)
            reg->map[i] = map.set[i] ? 1 : 0;
        reg->dmin = toDistance(map.distance.min);
        reg->dmax = toDistance(map.distance.max);
    }
    // The string furthest on, unless the search scans for that one anyway.
    // A folded one only where it is ASCII in an encoding that writes ASCII
    // as it stands.
    const Exact& last = info.last;
    reg->requiredLength = 0;
    reg->requiredFolded = RequiredString::Exact;
    const bool scanned = !useMap && best.length == last.length && best.ignoreCase == 0 && last.ignoreCase == 0
                         && best.distance.min == last.distance.min
                         && std::memcmp(best.buf, last.buf, static_cast<size_t>(last.length)) == 0;
    bool usable = last.length > 0 && last.distance.min < LengthInfinite && !scanned;
    if (usable && last.ignoreCase == 1) {
        usable = codec->minCharLength == 1;
        for (int i = 0; i < last.length && usable; ++i)
            usable = last.buf[i] < 0x80;
    }
    if (usable && last.ignoreCase != 0 && last.ignoreCase != 1)
        usable = false;
    if (usable) {
        reg->requiredLength = static_cast<uint8_t>(last.length);
        reg->requiredFolded = last.ignoreCase == 0 ? RequiredString::Exact
                              : codec == &CodecUtf8 ? RequiredString::FoldedUtf8
                                                    : RequiredString::FoldedBytes;
        std::memcpy(reg->requiredString, last.buf, static_cast<size_t>(last.length));
        reg->requiredDistance = toDistance(last.distance.min);
    }
    reg->hasStartMap = 0;
    if (firstMap && !(reg->optimizeKind == OptimizeMap && reg->dmax == 0)) {
        reg->hasStartMap = 1;
        for (int i = 0; i < 256; ++i)
            reg->startMap[i] = info.map.set[i] ? 1 : 0;
    }
    for (int b = 0; b < 256; ++b)
        reg->wordBytes[b] = (codec->maxCharLength == 1 || b < 0x80)
                            && codec->isCodeInCtype(static_cast<CodePoint>(b), CtypeWord);
    // Every match starts at a line's begin: the search tests the candidate's
    // line start before it calls the matcher (only where the candidate is the
    // match start itself).
    reg->subAnchor = reg->optimizeKind != OptimizeNone && reg->dmin == 0 && reg->dmax == 0
                         ? (info.left & AnchorLineBegin)
                         : 0;
    // A line end must follow the string wherever it lies: candidates
    // elsewhere are passed over. Only where the text holds the string's
    // bytes as they stand, so that its end in the text is known.
    if (reg->optimizeKind == OptimizeExact || reg->optimizeKind == OptimizeExactSunday
        || reg->optimizeKind == OptimizeExactSundayByChars)
        reg->subAnchor |= chosen.right & AnchorLineEnd;
    return 0;
}
