// Recursive-descent parser from tokens to the syntax tree, and the regex's
// table of group names.

#include "text/regex/CharClass.h"
#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/HashTable.h"
#include "text/regex/ParseEnv.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexProgram.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/SyntaxBits.h"
#include "text/regex/SyntaxNode.h"

#include <cstdlib>
#include <cstring>

namespace {

// ---- Name table -------------------------------------------------------------------

int compareNames(HashWord a, HashWord b)
{
    // Yields 0 for equal names and 1 otherwise, so it tests equality and gives no ordering.
    // Lengths are compared first, which keeps memcmp from reading past the end of the shorter
    // name.
    const auto* x = reinterpret_cast<const NameEntry*>(a);
    const auto* y = reinterpret_cast<const NameEntry*>(b);
    return x->nameLength != y->nameLength
           || std::memcmp(x->name, y->name, static_cast<size_t>(x->nameLength)) != 0;
}

// Multiplies by 997 and adds each byte in wrapping 32-bit arithmetic, then adds the sum shifted
// right by 5 as a signed number. For the ASCII name "ab": 97 * 997 + 98 = 96807, 96807 >> 5 =
// 3025, result 99832. It reads the same two fields as compareNames, so names that compare equal
// also hash alike.
uint32_t hashName(HashWord key)
{
    const auto* e = reinterpret_cast<const NameEntry*>(key);
    uint32_t h = 0;
    for (int i = 0; i < e->nameLength; ++i)
        h = h * 997u + e->name[i];
    const int32_t signedH = static_cast<int32_t>(h);
    return h + static_cast<uint32_t>(signedH >> 5);
}

const HashType nameHashType = {compareNames, hashName};

// Looks a name up through a temporary entry on the stack that borrows the caller's bytes. Only
// name and nameLength are filled in, since hashName and compareNames read nothing else; the
// const_cast is for the field's type, and the bytes are not written. Returns null when no name has
// been defined yet.
NameEntry* findName(const re_pattern_buffer* reg, const uint8_t* name, const uint8_t* nameEnd)
{
    if (!reg->nameTable)
        return nullptr;
    NameEntry key{const_cast<uint8_t*>(name), static_cast<int>(nameEnd - name), 0, 0, nullptr};
    HashWord value = 0;
    if (lookupHashEntry(reg->nameTable, reinterpret_cast<HashWord>(&key), &value))
        return reinterpret_cast<NameEntry*>(value);
    return nullptr;
}

// Callback for the table walk, also called directly by addGroupName to undo a failed insert. Key
// and value are the same pointer, so the entry is released through the value alone; freeing the
// key as well would be a double free.
int freeNameEntry(HashWord, HashWord value, void*)
{
    auto* e = reinterpret_cast<NameEntry*>(value);
    std::free(e->name);
    std::free(e->groups);
    std::free(e);
    return HashContinue;
}

// ---- Group table ------------------------------------------------------------------

int addGroupSlot(ParseEnv* env)
{
    // Numbers start at 1, because slot 0 is kept for the whole pattern, which parseRegex stores
    // there when the pattern contains calls.
    const int number = env->groupCount + 1;
    if (number > MaxShortOperand)
        return ErrorTooManyCaptureGroups;
    // A capacity of 0 means that the eight inline slots are in use. As slot 0 counts too, group 8
    // is the first that does not fit: it moves the table to the heap with 16 slots, and group 16
    // then doubles it to 32.
    const int capacity = env->groupTableCapacity == 0 ? 8 : env->groupTableCapacity;
    if (number >= capacity) {
        const int newCapacity = env->groupTableCapacity == 0 ? 16 : capacity * 2;
        auto* table = static_cast<Node**>(std::calloc(static_cast<size_t>(newCapacity), sizeof(Node*)));
        if (!table)
            return ErrorMemory;
        // groupTable() still gives the old table here, inline or heap, so the copy has to come
        // before the old heap block is freed and replaced. Freeing a null heap pointer on the
        // first growth does nothing.
        std::memcpy(table, env->groupTable(), sizeof(Node*) * static_cast<size_t>(capacity));
        std::free(env->groupTableHeap);
        env->groupTableHeap = table;
        env->groupTableCapacity = newCapacity;
    }
    // The count rises only after the table has room, so a failed allocation leaves it matching the
    // table. The slot stays null until parseEnclosure has read the whole group, and that null is
    // how other code tells an open group from a finished one.
    env->groupCount = number;
    env->groupTable()[number] = nullptr;
    return number;
}

// ---- Grammar ----------------------------------------------------------------------

int parseAlternation(Node** top, PatternToken* tok, int term, const uint8_t** src, const uint8_t* end,
                     ParseEnv* env);

// The kind of a repeat for the nested-repeat reduction: ? * + ?? *? +?, or -1.
int repeatKind(const Node* q)
{
    // The results 0 to 5 index reduceTable, so their order must match its rows and columns. Bounds
    // such as {2,3} give -1 and are never looked up there, while an interval written {0,1} counts
    // as "?".
    if (q->lower == 0 && q->upper == 1)
        return q->greedy ? 0 : 3;
    if (q->lower == 0 && q->upper == QuantifierInfinite)
        return q->greedy ? 1 : 4;
    if (q->lower == 1 && q->upper == QuantifierInfinite)
        return q->greedy ? 2 : 5;
    return -1;
}

// What reduceNested does with a pair: keep both nodes, keep only the inner one as it is, turn the
// inner one into a single simpler repeat, or, for the last two, rewrite both into a fixed pair of
// a plus inside an optional.
enum ReduceCell { Asis, Inner, Star, LazyStar, LazyOpt, PlusLazyOpt, LazyPlusOpt };

// The row is the inner repeat and the column the outer one. For (?:x+)? the inner kind is 2 and
// the outer kind 0, and row "+", column "?" says Star: the pair becomes x*. For (?:x?)+? the cell
// is Asis, and both nodes stay.
const ReduceCell reduceTable[6][6] = {
    // outer:    ?      *         +         ??       *?          +?
    /* ?  */ {Inner, Star, Star, LazyOpt, LazyStar, Asis},
    /* *  */ {Inner, Inner, Inner, PlusLazyOpt, PlusLazyOpt, Inner},
    /* +  */ {Star, Star, Inner, Asis, PlusLazyOpt, Inner},
    /* ?? */ {Inner, LazyStar, LazyStar, Inner, LazyStar, LazyStar},
    /* *? */ {Inner, Inner, Inner, Inner, Inner, Inner},
    /* +? */ {Asis, LazyPlusOpt, Inner, LazyStar, LazyStar, Inner},
};

// Combines outer(inner(x)) where both are quantifiers; returns the node that
// stands for the result (outer's record is reused or freed).
Node* reduceNested(Node* outer, Node* inner)
{
    // Both kinds are taken before anything is changed, since the cases below overwrite the bounds
    // they are computed from.
    const int innerKind = repeatKind(inner);
    const int outerKind = repeatKind(outer);
    if (innerKind >= 0 && outerKind >= 0) {
        switch (reduceTable[innerKind][outerKind]) {
        case Asis:
            outer->target = inner;
            return outer;
        case Inner:
            // The outer node has no target yet at this point, so freeing it cannot take the inner
            // repeat with it. The other cases that keep only the inner node rely on this too.
            freeNode(outer);
            return inner;
        case Star:
            inner->lower = 0;
            inner->upper = QuantifierInfinite;
            inner->greedy = true;
            freeNode(outer);
            return inner;
        case LazyStar:
            inner->lower = 0;
            inner->upper = QuantifierInfinite;
            inner->greedy = false;
            freeNode(outer);
            return inner;
        case LazyOpt:
            inner->lower = 0;
            inner->upper = 1;
            inner->greedy = false;
            freeNode(outer);
            return inner;
        case PlusLazyOpt: // (x+)??
            inner->lower = 1;
            inner->upper = QuantifierInfinite;
            inner->greedy = true;
            outer->lower = 0;
            outer->upper = 1;
            outer->greedy = false;
            outer->target = inner;
            return outer;
        case LazyPlusOpt: // (x+?)?
            inner->lower = 1;
            inner->upper = QuantifierInfinite;
            inner->greedy = false;
            outer->lower = 0;
            outer->upper = 1;
            outer->greedy = true;
            outer->target = inner;
            return outer;
        }
    }
    // An unbounded greedy inner repeat already takes what further rounds could take, so the
    // optional rounds of a bounded greedy outer repeat are cut. (?:x*){2,5} becomes (?:x*){2,2},
    // and (?:x+){0,3} becomes (?:x+){0,1}, where the 1 keeps the choice between no round and one.
    if (outerKind < 0 && (innerKind == 1 || innerKind == 2) && outer->greedy && outer->upper != QuantifierInfinite
        && outer->upper > 1) {
        outer->upper = outer->lower == 0 ? 1 : outer->lower;
    }
    outer->target = inner;
    return outer;
}

// Applies the repeat qn to *target (the item so far); *target becomes the result.
int setQuantifier(Node** target, Node* qn, bool isGroup, bool possessive, ParseEnv* env)
{
    Node* t = *target;
    // Repeating exactly once changes nothing, so the item stays as it is and the repeat node is
    // dropped. Ownership of qn passes to this function, which is why it is freed here and not by
    // the caller.
    if (qn->lower == 1 && qn->upper == 1) {
        freeNode(qn);
        return 0;
    }
    env->pcreIncompatible |= false;
    if (t->kind == NodeString && !isGroup) {
        // Only the last character repeats.
        const uint8_t* last = t->s;
        // Characters can be walked only forwards in a multi-byte encoding, so the loop remembers
        // where the latest one began. When it ends, last is the start of the final character and
        // chars tells whether there is anything to split off.
        const uint8_t* p = t->s;
        int chars = 0;
        while (p < t->end) {
            last = p;
            p += boundedCharLength(env->codec, p, t->end);
            ++chars;
        }
        if (chars > 1) {
            // The tail must be built before the text is cut, because the cut writes a zero over
            // the first byte of the last character. For "abc*" the result is a list of the string
            // "ab" and the repeat of "c".
            Node* tail = newStringNode(last, t->end);
            if (!tail)
                return ErrorMemory;
            // The tail is a piece of the same literal, so it must carry the same string flags as
            // the part that stays.
            tail->stringFlags = t->stringFlags;
            t->end = const_cast<uint8_t*>(last);
            *t->end = 0;
            qn->target = tail;
            Node* result = qn;
            if (possessive) {
                Node* atomic = newEnclosureNode(EnclosureAtomic);
                if (!atomic)
                    return ErrorMemory;
                atomic->target = qn;
                result = atomic;
            }
            // The caller sees the split by the item turning into a list; parseExp then aims the
            // following repeat at the second cell instead of at the whole list.
            Node* list = newListNode(t, nullptr);
            Node* list2 = list ? newListNode(result, nullptr) : nullptr;
            if (!list2) {
                freeNode(list);
                return ErrorMemory;
            }
            list->cdr = list2;
            *target = list;
            return 0;
        }
    }
    Node* result;
    if (t->kind == NodeQuantifier) {
        // A repeat directly on a repeat, as in "a{2}{3}", is marked as the engine's own syntax.
        // With a group between them, as in "(?:a{2}){3}", isGroup is true and the pattern keeps
        // its mark; the two nodes are still reduced the same way.
        env->pcreIncompatible = env->pcreIncompatible || !isGroup;
        result = reduceNested(qn, t);
    } else {
        qn->target = t;
        result = qn;
    }
    if (possessive) {
        // The atomic group goes around the already reduced repeat. A repeat that follows finds an
        // enclosure here and not a quantifier, so reduceNested never merges across the possessive
        // boundary.
        Node* atomic = newEnclosureNode(EnclosureAtomic);
        if (!atomic) {
            *target = result;
            // By now the repeat owns the old item, so *target has to point to the repeat before
            // the error is returned; the caller frees the item through *target, and this way the
            // whole tree goes.
            return ErrorMemory;
        }
        atomic->target = result;
        result = atomic;
    }
    *target = result;
    return 0;
}

// Appends the bytes of a code point to a string node.
int appendCode(Node* node, CodePoint code, ParseEnv* env)
{
    uint8_t bytes[8];
    // A negative result is the codec's error for a code point it cannot encode, and it is passed
    // on unchanged instead of appending anything.
    const int n = env->codec->codeToBytes(code, bytes);
    if (n < 0)
        return n;
    return stringAppend(node, bytes, bytes + n);
}

// Raw bytes given by number, gathered up to one character of the encoding.
int appendRawBytes(Node* node, PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    uint8_t bytes[8] = {0};
    int count = 0;
    bytes[count++] = static_cast<uint8_t>(tok->code);
    if (codec->maxCharLength > 1) {
        // The first byte tells how long the character is, and each further byte must come from
        // another raw-byte token. In UTF-8 the byte 0xE3 announces three bytes, so two more tokens
        // are read; an ordinary letter or the end of the pattern in their place is an error.
        const int wanted = codec->charLength(bytes);
        while (count < wanted && count < codec->maxCharLength) {
            const int r = fetchToken(tok, src, end, env);
            if (r < 0)
                return r;
            if (r != TokenRawByte)
                return ErrorTooShortMultiByteString;
            bytes[count++] = static_cast<uint8_t>(tok->code);
        }
        if (count < codec->minCharLength)
            return ErrorTooShortMultiByteString;
    }
    // On return tok still holds the last raw byte used, not the token after it. The literal loop
    // in parseExp relies on this, as it fetches the next token itself after each piece.
    return stringAppend(node, bytes, bytes + count);
}

// Builds an atomic group of two alternatives: the pair CR LF, then a class of single line-end
// characters. The pair comes first so that it is taken as one unit, and the atomic group prevents
// backtracking from giving up the LF and matching the CR alone.
int makeLineBreak(Node** out, ParseEnv* env)
{
    const uint8_t crlf[2] = {'\r', '\n'};
    uint8_t buf[16];
    int n = env->codec->codeToBytes('\r', buf);
    int m = n > 0 ? env->codec->codeToBytes('\n', buf + n) : -1;
    // If the codec cannot encode CR or LF, the two plain bytes serve as the string instead. The
    // buffer holds both encodings one after the other, so n + m is the length of the pair.
    Node* s = (n > 0 && m > 0) ? newStringNode(buf, buf + n + m) : newStringNode(crlf, crlf + 2);
    Node* cc = newClassNode();
    if (!s || !cc) {
        freeNode(s);
        freeNode(cc);
        return ErrorMemory;
    }
    int r = 0;
    // Covers LF, VT, FF and CR. The loop stops at the first failure, and r then keeps the later
    // nodes from being built, so the cleanup below handles this error as well.
    for (CodePoint c = 0x0A; c <= 0x0D && r == 0; ++c)
        r = addCodeToClass(cc, c, env);
    // NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR are added only for Unicode codecs, since these
    // numbers are Unicode code points and could mean other characters elsewhere.
    if (r == 0 && isUnicodeCodec(env->codec)) {
        r = addCodeToClass(cc, 0x85, env);
        if (r == 0)
            r = addCodeRange(&cc->ranges, 0x2028, 0x2029);
    }
    Node* alt2 = r == 0 ? newAltNode(cc, nullptr) : nullptr;
    Node* alt = alt2 ? newAltNode(s, alt2) : nullptr;
    Node* atomic = alt ? newEnclosureNode(EnclosureAtomic) : nullptr;
    if (!atomic) {
        // Frees by ownership: alt holds the string and alt2, and alt2 holds the class. Only the
        // outermost node that exists is freed, together with whatever was not yet attached to it;
        // freeing more would release a node twice.
        if (alt)
            freeNode(alt);
        else if (alt2) {
            freeNode(alt2);
            freeNode(s);
        } else {
            freeNode(s);
            freeNode(cc);
        }
        return r < 0 ? r : ErrorMemory;
    }
    atomic->target = alt;
    *out = atomic;
    return 0;
}

int makeGraphemeCluster(Node** out, ParseEnv* env)
{
    // Without Unicode data a cluster is simply one character. The option scope adds
    // DotMatchesNewline around the any-character node, so a line end counts as a cluster whatever
    // options are in force outside.
    if (!isUnicodeCodec(env->codec)) {
        Node* any = newAnyCharNode();
        Node* scope = any ? newEnclosureNode(EnclosureOption) : nullptr;
        if (!scope) {
            freeNode(any);
            return ErrorMemory;
        }
        scope->options = env->options | DotMatchesNewline;
        scope->target = any;
        *out = scope;
        return 0;
    }
    const uint8_t name[] = "M";
    const CodecDescriptor* codec = env->codec;
    const int ctype = codec->propertyNameToCtype(codec, name, name + 1);
    if (ctype < 0)
        return ctype;
    // For Unicode the result is an atomic group of one character that is not a mark, followed by
    // any number of marks. Both classes are filled from the same property, and base is then
    // inverted by its flag. The atomic group keeps a match from giving back marks and splitting a
    // cluster.
    Node* base = newClassNode();
    Node* mark = newClassNode();
    if (!base || !mark) {
        freeNode(base);
        freeNode(mark);
        return ErrorMemory;
    }
    int r = addCtypeToClass(base, ctype, false, false, env);
    if (r == 0)
        r = addCtypeToClass(mark, ctype, false, false, env);
    if (r < 0) {
        freeNode(base);
        freeNode(mark);
        return r;
    }
    base->classFlags |= ClassNegated;
    Node* star = newQuantifierNode(0, QuantifierInfinite, false);
    Node* tail = star ? newListNode(star, nullptr) : nullptr;
    Node* list = tail ? newListNode(base, tail) : nullptr;
    Node* atomic = list ? newEnclosureNode(EnclosureAtomic) : nullptr;
    if (!atomic) {
        freeNode(list ? list : base);
        if (!list) {
            freeNode(mark);
            freeNode(star);
        }
        return ErrorMemory;
    }
    star->target = mark;
    atomic->target = list;
    *out = atomic;
    return 0;
}

// Keeps where an "m" (dot matches line ends) stands, so that PCRE2's form can
// say "s" there.
void noteDotLetter(const uint8_t* letter, ParseEnv* env)
{
    re_pattern_buffer* reg = env->regex;
    // The position is kept as a byte offset from the pattern start, so the byte there has to be
    // the letter itself. In little-endian UTF-16 the last byte of "m" is zero, so the test fails
    // and the pattern is marked incompatible; the same happens once all slots are used.
    if (letter < env->pattern || *letter != 'm' || reg->pcreDotLetterCount >= DotLetterSlots) {
        env->pcreIncompatible = true;
        return;
    }
    reg->pcreDotLetterAt[reg->pcreDotLetterCount++] = static_cast<uint32_t>(letter - env->pattern);
}

// Option letters after "(?"; returns 0 with the new options and the closing
// character (")" or ":") read, or an error.
int parseOptionLetters(CodePoint first, const uint8_t** src, const uint8_t* end, ParseEnv* env, unsigned* options,
                       CodePoint* closing)
{
    const CodecDescriptor* codec = env->codec;
    // Starts from the options in force, so letters that are not mentioned keep their state, and
    // "(?)" returns them unchanged.
    unsigned opts = env->options;
    // Set by "-" and never cleared, so it covers every letter after it: "(?i-mx)" turns i on and
    // both m and x off.
    bool negative = false;
    CodePoint c = first;
    for (;;) {
        switch (c) {
        case ')':
        case ':':
            *options = opts;
            *closing = c;
            return 0;
        case '-':
            negative = true;
            break;
        case 'i':
            opts = negative ? (opts & ~IgnoreCase) : (opts | IgnoreCase);
            // Unicode case folding differs between the two; case-sensitive reading does not.
            if (!negative && isUnicodeCodec(codec))
                env->pcreFoldsCase = true;
            break;
        case 'x':
            opts = negative ? (opts & ~Extended) : (opts | Extended);
            break;
        case 'm':
            if (!isOp2(env, Op2OptionRuby) && !isOp2(env, Op2OptionPerl))
                return ErrorUndefinedGroupOption;
            // The letter has two meanings. In Ruby syntax it lets the dot match line ends;
            // otherwise, in Perl syntax, it clears SingleLine, so the sense of the bit is reversed
            // there: "m" removes it and "-m" sets it.
            if (isOp2(env, Op2OptionRuby)) {
                opts = negative ? (opts & ~DotMatchesNewline) : (opts | DotMatchesNewline);
                noteDotLetter(*src - 1, env);
            } else {
                opts = negative ? (opts | SingleLine) : (opts & ~SingleLine);
                env->pcreIncompatible = true;
            }
            break;
        case 'a':
        case 'u':
        case 'd':
            if (negative || !isOp2(env, Op2OptionRuby))
                return ErrorUndefinedGroupOption;
            // The three letters exclude one another: each one rewrites all three bits, so the last
            // one given wins. "a" leaves only AsciiOnly set, "u" clears all three, and "d" sets
            // all three. None of them can be negated.
            if (c == 'a') {
                opts = (opts | AsciiOnly) & ~(UnicodePosixBrackets | UnicodeWordBoundary);
            } else if (c == 'u') {
                opts &= ~(AsciiOnly | UnicodePosixBrackets | UnicodeWordBoundary);
            } else {
                opts |= AsciiOnly | UnicodePosixBrackets | UnicodeWordBoundary;
            }
            env->pcreIncompatible = true;
            break;
        default:
            return ErrorUndefinedGroupOption;
        }
        if (*src >= end)
            return ErrorEndPatternInGroup;
        c = patternFetch(src, end, codec);
    }
}

// After "(": 0 with *np a node, 1 with *np the body of a plain group, 2 with
// *np an option scope whose target is the rest of the enclosing group.
int parseEnclosure(Node** np, PatternToken* tok, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    *np = nullptr;
    // Reading goes through the local p, and *src moves only when the group has been parsed
    // completely, so an error leaves the caller's position at the start of the group's contents.
    const uint8_t* p = *src;
    if (p >= end)
        return ErrorEndPatternWithUnmatchedParenthesis;
    Node* node = nullptr;
    if (patternPeekIs(p, end, codec, '?') && isOp2(env, Op2QMarkGroupEffect)) {
        patternFetch(&p, end, codec);
        if (p >= end)
            return ErrorEndPatternInGroup;
        CodePoint c = patternFetch(&p, end, codec);
        int anchorType = 0;
        switch (c) {
        // A plain group leaves no node of its own: the body is returned directly, and the result 1
        // is what tells parseExp that a following repeat applies to all of it. Without that,
        // "(?:ab)*" would be split like "ab*".
        case ':': {
            int r = fetchToken(tok, &p, end, env);
            if (r < 0)
                return r;
            Node* target = nullptr;
            r = parseAlternation(&target, tok, TokenGroupClose, &p, end, env);
            if (r < 0)
                return r;
            *np = target;
            *src = p;
            return 1;
        }
        case '=':
            anchorType = AnchorPrecRead;
            break;
        case '!':
            anchorType = AnchorPrecReadNot;
            break;
        case '>':
            node = newEnclosureNode(EnclosureAtomic);
            if (!node)
                return ErrorMemory;
            break;
        case '<':
        case '\'':
            // "(?<" opens either a look-behind or a named group, and the next character decides:
            // "=" or "!" means look-behind, anything else is read as the start of a name. A quote
            // can only start a name.
            if (c == '<' && p < end && (patternPeekIs(p, end, codec, '=') || patternPeekIs(p, end, codec, '!'))) {
                anchorType = patternPeekIs(p, end, codec, '=') ? AnchorLookBehind : AnchorLookBehindNot;
                patternFetch(&p, end, codec);
                break;
            }
            if (!isOp2(env, Op2QMarkLtNamedGroup))
                return ErrorUndefinedGroupOption;
            {
                const uint8_t *name, *nameEnd;
                int number, level;
                bool isNumber, relative, hasLevel;
                int r = fetchName(c, &p, end, env, false, false, &name, &nameEnd, &number, &isNumber, &relative,
                                  &hasLevel, &level);
                if (r < 0)
                    return r;
                // The slot is taken before the body is parsed, so groups are numbered by their
                // opening parentheses, and in "(?<a>(?<b>x))" a is 1 and b is 2. The name is also
                // known from here on, so the body can refer to its own group.
                const int group = addGroupSlot(env);
                if (group < 0)
                    return group;
                r = addGroupName(env, name, nameEnd, group);
                if (r < 0)
                    return r;
                node = newCaptureNode(group);
                if (!node)
                    return ErrorMemory;
                node->state |= StateNamedGroup;
                node->options = env->options;
                ++env->namedGroupCount;
            }
            break;
        case '(': {
            if (!isOp2(env, Op2QMarkLParenIfElse))
                return ErrorUndefinedGroupOption;
            if (p >= end)
                return ErrorEndPatternInGroup;
            const CodePoint d = codec->toCode(p, end);
            int group = 0;
            bool byName = false;
            // The condition is a group number or a name in angle brackets or quotes, as in
            // "(?(1)x|y)" and "(?(<n>)x|y)". Only the reference is read here; the body goes
            // through the common code after the switch.
            if (d >= '0' && d <= '9') {
                const int64_t n = scanDecimal(&p, end, codec);
                if (n < 0)
                    return ErrorTooBigNumber;
                group = static_cast<int>(n);
                env->hasNumberedCondition = true;
            } else if (d == '<' || d == '\'') {
                patternFetch(&p, end, codec);
                const uint8_t* name = p;
                const CodePoint close = d == '<' ? '>' : '\'';
                const uint8_t* nameEnd = nullptr;
                while (p < end) {
                    // The position before each character is kept so that the name ends just before
                    // the closing bracket, however many bytes that bracket takes.
                    const uint8_t* before = p;
                    if (patternFetch(&p, end, codec) == close) {
                        nameEnd = before;
                        break;
                    }
                }
                if (!nameEnd)
                    return ErrorInvalidConditionPattern;
                const int* numbers = nullptr;
                // The lookup happens while parsing, so the named group must have been opened
                // earlier in the pattern; a name defined further on is reported as undefined.
                const int count = nameToGroupNumbers(env->regex, name, nameEnd, &numbers);
                if (count <= 0) {
                    env->errorText = name;
                    env->errorTextEnd = nameEnd;
                    return ErrorUndefinedNameReference;
                }
                // Only the first group of that name is stored in the condition. If the name stands
                // for several groups, the pattern is therefore marked as one that PCRE2 would read
                // differently.
                group = numbers[0];
                byName = true;
                if (count > 1)
                    env->pcreIncompatible = true;
            } else {
                return ErrorInvalidConditionPattern;
            }
            if (!patternPeekIs(p, end, codec, ')'))
                return byName ? ErrorUndefinedGroupOption : ErrorInvalidConditionPattern;
            patternFetch(&p, end, codec);
            // Under strict checking the group must be finished, not merely opened, because its
            // slot stays null until then. The bound is tested first, so the table is not read past
            // the groups it holds.
            if (isBehavior(env, StrictCheckBackref) && (group > env->groupCount || !env->groupTable()[group]))
                return ErrorInvalidBackref;
            node = newEnclosureNode(EnclosureCondition);
            if (!node)
                return ErrorMemory;
            node->groupNumber = group;
            if (byName)
                node->state |= StateNameRef;
            break;
        }
        case '-':
        case 'i':
        case 'm':
        case 'x':
        case 'a':
        case 'u':
        case 'd':
        case ')': {
            if (!isOp2(env, Op2OptionRuby) && !isOp2(env, Op2OptionPerl))
                return ErrorUndefinedGroupOption;
            unsigned options = 0;
            CodePoint closing = 0;
            const int r = parseOptionLetters(c, &p, end, env, &options, &closing);
            if (r < 0)
                return r;
            node = newEnclosureNode(EnclosureOption);
            if (!node)
                return ErrorMemory;
            node->options = options;
            // "(?i)" has no body of its own. The node goes back with only its options set, and
            // parseExp parses the rest of the enclosing group into it.
            if (closing == ')') {
                *np = node;
                *src = p;
                return 2;
            }
            // The new options are set before the first token of the body is fetched, so that token
            // is read under them too. They are restored before the error check, so both outcomes
            // leave the environment as it was.
            const unsigned previous = env->options;
            env->options = options;
            int t = fetchToken(tok, &p, end, env);
            Node* target = nullptr;
            if (t >= 0)
                t = parseAlternation(&target, tok, TokenGroupClose, &p, end, env);
            env->options = previous;
            if (t < 0) {
                freeNode(node);
                return t;
            }
            node->target = target;
            *np = node;
            *src = p;
            return 0;
        }
        default:
            return ErrorUndefinedGroupOption;
        }
        if (anchorType) {
            node = newAnchorNode(anchorType);
            if (!node)
                return ErrorMemory;
        }
    } else {
        // With plain captures switched off, "(" is handled exactly like "(?:" and takes no group
        // number, so only named groups are numbered.
        if (env->options & NoPlainCapture) {
            int r = fetchToken(tok, &p, end, env);
            if (r < 0)
                return r;
            Node* target = nullptr;
            r = parseAlternation(&target, tok, TokenGroupClose, &p, end, env);
            if (r < 0)
                return r;
            *np = target;
            *src = p;
            return 1;
        }
        const int group = addGroupSlot(env);
        if (group < 0)
            return group;
        node = newCaptureNode(group);
        if (!node)
            return ErrorMemory;
        node->options = env->options;
    }
    // Common body for look-arounds, atomic groups, conditions and captures. Options are not
    // changed here, so a "(?i)" inside the body ends with it, because parseExp restores the
    // options itself.
    int r = fetchToken(tok, &p, end, env);
    Node* target = nullptr;
    if (r >= 0)
        r = parseAlternation(&target, tok, TokenGroupClose, &p, end, env);
    if (r < 0) {
        freeNode(node);
        return r;
    }
    node->target = target;
    // The slot is filled only now, after the body. A back-reference inside the group, as in
    // "(a\1)", still finds null there and is marked as recursive by parseExp.
    if (node->kind == NodeEnclosure && node->enclosureType == EnclosureCapture)
        env->groupTable()[node->groupNumber] = node;
    // A condition always gets two branches: "(?(1)x)" becomes x or the empty string, so a failing
    // condition matches nothing instead of failing the group. A body that is already an
    // alternation is taken as it stands.
    if (node->kind == NodeEnclosure && node->enclosureType == EnclosureCondition && target->kind != NodeAlt) {
        Node* empty = newEmptyStringNode();
        Node* second = empty ? newAltNode(empty, nullptr) : nullptr;
        Node* first = second ? newAltNode(target, second) : nullptr;
        if (!first) {
            freeNode(empty);
            freeNode(node);
            return ErrorMemory;
        }
        node->target = first;
    }
    *np = node;
    *src = p;
    return 0;
}

// One item: an atom and its repeats. Returns the token after the item.
int parseExp(Node** np, PatternToken* tok, int term, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    *np = nullptr;
    const CodecDescriptor* codec = env->codec;
    // An empty branch, as in "a||b" or "()", becomes an empty string node, so callers never get a
    // null item. The ending token is not consumed: parseBranch and parseAlternation still need to
    // see it.
    if (tok->kind == TokenAlt || tok->kind == term || tok->kind == TokenEnd) {
        *np = newEmptyStringNode();
        return *np ? tok->kind : ErrorMemory;
    }
    Node* node = nullptr;
    bool isGroup = false;
    int r = 0;
    switch (tok->kind) {
    case TokenGroupOpen: {
        r = parseEnclosure(&node, tok, src, end, env);
        if (r < 0)
            return r;
        if (r == 1) {
            isGroup = true;
        } else if (r == 2) {
            // "(?i)" : the rest of the enclosing group under the new options.
            const bool first = env->branchStart;
            const unsigned previous = env->options;
            env->options = node->options;
            r = fetchToken(tok, src, end, env);
            Node* target = nullptr;
            // The scope is parsed with the caller's own term, so it takes in the remaining
            // alternatives and stops at the token that ends the enclosing group. That token is
            // returned, which ends the loop in parseBranch at once. No repeat can follow, so the
            // repeat step is skipped.
            if (r >= 0)
                r = parseAlternation(&target, tok, term, src, end, env);
            env->options = previous;
            if (r < 0) {
                freeNode(node);
                return r;
            }
            node->target = target;
            // "a(?i)b|c" is a(?i:b|c) here but (?:a(?i)b)|c in PCRE2.
            if (!first && target->kind == NodeAlt)
                env->pcreIncompatible = true;
            *np = node;
            return tok->kind;
        }
        break;
    }
    // A ")" that ends an open group was handled at the top, so this one has no partner. It is an
    // error, or, where the syntax allows it, an ordinary character taken from the token's text.
    case TokenGroupClose:
        if (!isBehavior(env, AllowUnmatchedCloseParen))
            return ErrorUnmatchedCloseParenthesis;
        node = newStringNode(tok->backp, *src);
        break;
    case TokenString:
    case TokenCodePoint:
    case TokenRawByte: {
        node = newEmptyStringNode();
        if (!node)
            return ErrorMemory;
        // Gathers neighbouring literal tokens into one string node. The loop ends holding the
        // first token that is not literal, so it jumps past the common fetch below; fetching again
        // would lose that token.
        for (;;) {
            if (tok->kind == TokenString) {
                r = stringAppend(node, tok->backp, *src);
            } else if (tok->kind == TokenCodePoint) {
                r = appendCode(node, tok->code, env);
            } else if (tok->kind == TokenRawByte) {
                r = appendRawBytes(node, tok, src, end, env);
            } else {
                break;
            }
            if (r < 0) {
                freeNode(node);
                return r;
            }
            r = fetchToken(tok, src, end, env);
            if (r < 0) {
                freeNode(node);
                return r;
            }
        }
        goto repeats;
    }
    case TokenQuoteOpen: {
        node = newEmptyStringNode();
        if (!node)
            return ErrorMemory;
        const uint8_t* p = *src;
        const uint8_t* runStart = p;
        while (p < end) {
            const uint8_t* before = p;
            const CodePoint c = patternFetch(&p, end, codec);
            // The quote ends at the escape character followed by "E"; everything before it, other
            // special characters included, is copied as text. runStart becomes null to show that
            // the end was found. If it is still set after the loop, the quote runs to the end of
            // the pattern.
            if (c == env->syntax->metaChars[0] && patternPeekIs(p, end, codec, 'E')) {
                r = stringAppend(node, runStart, before);
                patternFetch(&p, end, codec);
                runStart = nullptr;
                break;
            }
        }
        if (runStart)
            r = stringAppend(node, runStart, p);
        *src = p;
        if (r < 0) {
            freeNode(node);
            return r;
        }
        // isGroup stays false, so a repeat after the quote applies to its last character only:
        // "\Qab\E*" is a followed by b*.
        break;
    }
    case TokenCharType:
        if (tok->ctype == CtypeWord) {
            node = newCtypeNode(CtypeWord, tok->negated, (env->options & AsciiOnly) != 0);
            if (!node)
                return ErrorMemory;
        } else {
            r = ctypeClassNode(&node, tok->ctype, tok->negated, env);
            if (r < 0)
                return r;
        }
        break;
    case TokenProperty:
        r = propertyClassNode(&node, tok->negated, src, end, env);
        if (r < 0)
            return r;
        break;
    case TokenClassOpen: {
        r = parseCharClass(&node, src, end, env);
        if (r < 0)
            return r;
        CodePoint single = 0;
        // Tested before case widening, since widening may add members. A class such as "[.]"
        // becomes the plain string ".", and a case-insensitive one is then treated like any other
        // literal.
        if (classSingleMember(node, &single)) {
            freeNode(node);
            node = newEmptyStringNode();
            if (!node)
                return ErrorMemory;
            r = appendCode(node, single, env);
            if (r < 0) {
                freeNode(node);
                return r;
            }
            // A one-character class merges with the literal text around it.
            r = fetchToken(tok, src, end, env);
            if (r < 0) {
                freeNode(node);
                return r;
            }
            goto repeats;
        }
        if (env->options & IgnoreCase) {
            Node* widened = nullptr;
            r = caseFoldWidenClass(&widened, node, env);
            if (r < 0) {
                freeNode(node);
                return r;
            }
            node = widened;
        }
        break;
    }
    case TokenAnyChar:
        node = newAnyCharNode();
        if (!node)
            return ErrorMemory;
        break;
    case TokenAnyCharAnyTime: {
        Node* any = newAnyCharNode();
        // Built as a finished repeat, so a repeat sign written after it is a repeat on a repeat
        // and goes through reduceNested.
        node = any ? newQuantifierNode(0, QuantifierInfinite, false) : nullptr;
        if (!node) {
            freeNode(any);
            return ErrorMemory;
        }
        node->target = any;
        break;
    }
    case TokenBackref: {
        const int* groups = tok->backCount == 1 ? &tok->backRef1 : tok->backRefs;
        node = newBackrefNode(tok->backCount, groups, tok->byName, tok->hasLevel, tok->level);
        if (!node)
            return ErrorMemory;
        // A null slot with a number up to groupCount means that the group is open around this
        // reference, as in "(a\1)". A reference to a group not opened yet has no slot to look at
        // and is not marked.
        for (int i = 0; i < tok->backCount; ++i) {
            const int g = groups[i];
            if (g <= env->groupCount && !env->groupTable()[g])
                node->state |= StateRecursion;
        }
        break;
    }
    case TokenCall: {
        int group = tok->callGroup;
        if (!tok->byName && tok->relative) {
            // Counts from the groups opened so far. With three opened, -1 gives 3 + (-1) + 1 = 3,
            // the latest one, and +1 gives 4, the next to open. -4 would give 0 and is rejected,
            // as a relative call cannot name the whole pattern.
            group = group < 0 ? env->groupCount + group + 1 : env->groupCount + group;
            if (group < 1)
                return ErrorInvalidBackref;
        }
        node = newCallNode(tok->nameStart, tok->nameEnd, group);
        if (!node)
            return ErrorMemory;
        if (tok->byName)
            node->state |= StateNameRef;
        else
            env->hasCallByNumber = true;
        // A count above zero makes parseRegex wrap the finished tree in group 0.
        ++env->callCount;
        break;
    }
    case TokenAnchor:
        node = newAnchorNode(tok->anchor);
        if (!node)
            return ErrorMemory;
        node->asciiOnly = tok->asciiRange;
        break;
    case TokenKeep:
        node = newAnchorNode(AnchorKeep);
        if (!node)
            return ErrorMemory;
        break;
    case TokenLineBreak:
        r = makeLineBreak(&node, env);
        if (r < 0)
            return r;
        break;
    case TokenGraphemeCluster:
        r = makeGraphemeCluster(&node, env);
        if (r < 0)
            return r;
        break;
    // A repeat sign with nothing before it, as in "*a". The syntax decides: an error, an empty
    // string in its place, or the sign taken as literal text.
    case TokenRepeat:
    case TokenInterval:
        if (isBehavior(env, ContextIndepRepeatOps)) {
            if (isBehavior(env, ContextInvalidRepeatOps))
                return ErrorTargetOfRepeatOperatorNotSpecified;
            node = newEmptyStringNode();
            if (!node)
                return ErrorMemory;
        } else {
            node = newStringNode(tok->backp, *src);
            if (!node)
                return ErrorMemory;
        }
        break;
    default:
        return ErrorParserBug;
    }
    // For the atoms that end their case with a break, this moves on to the token after them. The
    // literal cases have already done so and jump to the label below.
    r = fetchToken(tok, src, end, env);
    if (r < 0) {
        freeNode(node);
        return r;
    }
repeats:
    {
        int repeats = 0;
        // What the next repeat applies to: the item, or after a string was
        // split ("ab*"), the repeat of its last character.
        Node** target = &node;
        while (tok->kind == TokenRepeat || tok->kind == TokenInterval) {
            // Each repeat can put another level on the tree although no call is nested here, so
            // the depth counter of parseAlternation does not see it. This separate limit keeps
            // later recursive walks over the tree bounded; the 201st repeat in a row is refused.
            if (++repeats > MaxParseDepth) {
                freeNode(node);
                return ErrorNestingTooDeep;
            }
            Node* qn = newQuantifierNode(tok->lower, tok->upper, tok->kind == TokenInterval);
            if (!qn) {
                freeNode(node);
                return ErrorMemory;
            }
            qn->greedy = tok->greedy;
            // Only a list that appears during this call comes from splitting a string. A plain
            // group may already be a list, and then the repeat belongs to the whole of it.
            const bool wasList = (*target)->kind == NodeList;
            r = setQuantifier(target, qn, isGroup, tok->possessive, env);
            if (r < 0) {
                freeNode(node);
                return r;
            }
            // node keeps pointing to the list head, while target moves to the repeat in the second
            // cell. In "ab{2}{3}" the {3} therefore applies to b{2} and leaves the a alone.
            if (!wasList && (*target)->kind == NodeList)
                target = &(*target)->cdr->car;
            // After the first repeat the item is no longer a bare group, so a further repeat sign
            // counts as a repeat written directly on a repeat.
            isGroup = false;
            r = fetchToken(tok, src, end, env);
            if (r < 0) {
                freeNode(node);
                return r;
            }
        }
    }
    *np = node;
    return tok->kind;
}

// Reads items until "|", the closing token or the end of the pattern, and returns that token
// unconsumed. A single item is returned as it is; several become one list.
int parseBranch(Node** top, PatternToken* tok, int term, const uint8_t** src, const uint8_t* end, ParseEnv* env)
{
    *top = nullptr;
    Node* node = nullptr;
    env->branchStart = true;
    int r = parseExp(&node, tok, term, src, end, env);
    if (r < 0)
        return r;
    if (r == TokenEnd || r == term || r == TokenAlt) {
        *top = node;
        return r;
    }
    // An item that is already a list, such as a split string or a plain group, has its cells
    // joined into the branch's own list. "ab*c" thus gives the flat list a, b*, c and no list
    // within a list, and last must be moved to its real end before anything is appended.
    Node* head = node->kind == NodeList ? node : newListNode(node, nullptr);
    if (!head) {
        freeNode(node);
        return ErrorMemory;
    }
    Node* last = head;
    while (last->cdr)
        last = last->cdr;
    while (r != TokenEnd && r != term && r != TokenAlt) {
        env->branchStart = false;
        r = parseExp(&node, tok, term, src, end, env);
        if (r < 0) {
            freeNode(head);
            return r;
        }
        if (node->kind == NodeList) {
            last->cdr = node;
            while (last->cdr)
                last = last->cdr;
        } else {
            Node* cell = newListNode(node, nullptr);
            if (!cell) {
                freeNode(node);
                freeNode(head);
                return ErrorMemory;
            }
            last->cdr = cell;
            last = cell;
        }
    }
    *top = head;
    return r;
}

int parseAlternation(Node** top, PatternToken* tok, int term, const uint8_t** src, const uint8_t* end,
                     ParseEnv* env)
{
    *top = nullptr;
    // Every nested group comes back through this function, so counting here bounds the recursion
    // of the whole parser. The pattern itself uses one level, which leaves 199 for nested groups,
    // and an option scope like "(?i)" uses one as well. The count is lowered only on success,
    // since an error ends the entire parse.
    if (++env->depth > MaxParseDepth)
        return ErrorNestingTooDeep;
    Node* node = nullptr;
    int r = parseBranch(&node, tok, term, src, end, env);
    if (r < 0)
        return r;
    if (r == TokenAlt) {
        // Alternatives form a chain linked through cdr, in the order written, with one branch in
        // each cell. A pattern like "a|" ends in an empty string node, because parseBranch returns
        // one when it meets the end at once.
        Node* head = newAltNode(node, nullptr);
        if (!head) {
            freeNode(node);
            return ErrorMemory;
        }
        Node* last = head;
        while (r == TokenAlt) {
            r = fetchToken(tok, src, end, env);
            if (r >= 0)
                r = parseBranch(&node, tok, term, src, end, env);
            if (r < 0) {
                freeNode(head);
                return r;
            }
            Node* cell = newAltNode(node, nullptr);
            if (!cell) {
                freeNode(node);
                freeNode(head);
                return ErrorMemory;
            }
            last->cdr = cell;
            last = cell;
        }
        node = head;
    }
    // Branches stop at the wanted token, at "|" or at the end of the pattern, and "|" was used up
    // above. For a group, a mismatch therefore means that the pattern ended before its ")".
    if (tok->kind != term) {
        freeNode(node);
        if (term == TokenGroupClose)
            return ErrorEndPatternWithUnmatchedParenthesis;
        if (tok->kind == TokenGroupClose)
            return ErrorUnmatchedCloseParenthesis;
        return ErrorParserBug;
    }
    --env->depth;
    *top = node;
    return r;
}

} // namespace

// The array handed out still belongs to the name's entry. Another definition of the same name may
// move it when it grows, and freeNameTable releases it, so it must not be kept across either.
// Returns the number of groups, or a negative error for an unknown name.
int nameToGroupNumbers(re_pattern_buffer* reg, const uint8_t* name, const uint8_t* nameEnd, const int** numbers)
{
    const NameEntry* e = findName(reg, name, nameEnd);
    if (!e)
        return ErrorUndefinedNameReference;
    *numbers = e->groups;
    return e->groupCount;
}

int addGroupName(ParseEnv* env, const uint8_t* name, const uint8_t* nameEnd, int group)
{
    re_pattern_buffer* reg = env->regex;
    NameEntry* e = findName(reg, name, nameEnd);
    if (e) {
        // Where the syntax forbids duplicates, the name's position in the pattern is kept in the
        // environment so that the error message can quote it.
        if (!isBehavior(env, AllowMultiplexDefinitionName)) {
            env->errorText = name;
            env->errorTextEnd = nameEnd;
            return ErrorMultiplexDefinedName;
        }
        env->pcreIncompatible = true; // PCRE2 reads duplicate names differently
        if (e->groupCount >= e->capacity) {
            const int capacity = e->capacity * 2;
            // The result goes into a local first, so a failed allocation leaves the old array with
            // its entry, to be freed later with the table. The capacity goes from 8 to 16 when the
            // ninth group takes the same name.
            auto* groups = static_cast<int*>(std::realloc(e->groups, sizeof(int) * static_cast<size_t>(capacity)));
            if (!groups)
                return ErrorMemory;
            e->groups = groups;
            e->capacity = capacity;
        }
        e->groups[e->groupCount++] = group;
        return 0;
    }
    if (!reg->nameTable) {
        reg->nameTable = createHashTable(&nameHashType, 5);
        if (!reg->nameTable)
            return ErrorMemory;
    }
    e = static_cast<NameEntry*>(std::calloc(1, sizeof(NameEntry)));
    if (!e)
        return ErrorMemory;
    const int length = static_cast<int>(nameEnd - name);
    // The name is copied, because the table belongs to the regex and can outlive the pattern text.
    // The four extra zero bytes terminate it even in an encoding with four-byte units; they are
    // not part of nameLength.
    e->name = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 4));
    e->groups = static_cast<int*>(std::malloc(sizeof(int) * 8));
    if (!e->name || !e->groups) {
        std::free(e->name);
        std::free(e->groups);
        std::free(e);
        return ErrorMemory;
    }
    std::memcpy(e->name, name, static_cast<size_t>(length));
    std::memset(e->name + length, 0, 4);
    e->nameLength = length;
    e->capacity = 8;
    e->groups[0] = group;
    e->groupCount = 1;
    // The entry serves as both key and value, so its name and length must be set before this call,
    // which hashes them, and must not change while it is in the table.
    if (insertHashEntry(reg->nameTable, reinterpret_cast<HashWord>(e), reinterpret_cast<HashWord>(e)) < 0) {
        // The entry never reached the table, so freeNameTable would not find it. The callback
        // ignores its key, hence the 0.
        freeNameEntry(0, reinterpret_cast<HashWord>(e), nullptr);
        return ErrorMemory;
    }
    return 0;
}

void freeNameTable(re_pattern_buffer* reg)
{
    if (!reg->nameTable)
        return;
    // The entries have to be released first, because the walk needs the table. Clearing the
    // pointer afterwards makes a second call harmless and lets addGroupName start a new table.
    foreachHashEntry(reg->nameTable, freeNameEntry, nullptr);
    freeHashTable(reg->nameTable);
    reg->nameTable = nullptr;
}

void freeParseEnv(ParseEnv* env)
{
    // Only the table itself is freed. The nodes it points to belong to the syntax tree and are
    // released with that.
    std::free(env->groupTableHeap);
    env->groupTableHeap = nullptr;
}

int parseRegex(Node** root, ParseEnv* env, const uint8_t* pattern, const uint8_t* end, re_pattern_buffer* reg)
{
    // Names from an earlier compilation of the same record are dropped first; otherwise they would
    // count as duplicates of the new ones.
    freeNameTable(reg);
    // Clears every flag and counter and selects the inline group table. The heap pointer is
    // overwritten without being freed, so an environment used before must go through freeParseEnv
    // first. The same call is due after this function, on failure as well, as no path here
    // releases the table.
    std::memset(env, 0, sizeof(ParseEnv));
    env->options = reg->options;
    env->caseFoldFlags = reg->caseFoldFlag;
    env->codec = reg->encoding;
    env->syntax = reg->syntax;
    env->pattern = pattern;
    env->patternEnd = end;
    env->regex = reg;
    *root = nullptr;
    PatternToken tok;
    const uint8_t* p = pattern;
    int r = fetchToken(&tok, &p, end, env);
    if (r < 0)
        return r;
    Node* top = nullptr;
    r = parseAlternation(&top, &tok, TokenEnd, &p, end, env);
    if (r < 0)
        return r;
    // Wraps the tree in a capture numbered 0, which gives a call to the whole pattern a node to
    // refer to. This waits until the end because only then is it known whether the pattern has
    // calls. Patterns without calls keep their tree unwrapped.
    if (env->callCount > 0) {
        Node* whole = newCaptureNode(0);
        if (!whole) {
            freeNode(top);
            return ErrorMemory;
        }
        whole->target = top;
        whole->options = env->options;
        env->groupTable()[0] = whole;
        top = whole;
    }
    // Group 0 is not included in the count. On any error the function has returned before this
    // point, so the record's count and *root are set only for a pattern that was parsed
    // completely.
    reg->groupCount = env->groupCount;
    *root = top;
    return 0;
}
