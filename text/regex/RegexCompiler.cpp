// From the prepared syntax tree to the program, and the compile driver.

#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/OptimizeInfo.h"
#include "text/regex/ParseEnv.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/PcreCalls.h"
#include "text/regex/RegexProgram.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/SyntaxNode.h"
#include "text/regex/TreePreparation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Turns a pattern into byte code and stores it, with its tables and flags, in the caller's record.
// compileRegexProgram parses the text, binds calls, prepares the tree and collects search hints,
// in that order, and then lets a Generator walk the tree. Where a jump needs the size of a child's
// code, the child is generated into a Code buffer of its own first and then appended. Jumps are
// relative, so copied code stays valid; calls are absolute and are patched once the whole program
// is joined. The Generator's counters and flags then settle the record's repeat, backtracking and
// memo fields.
constexpr int64_t ExpansionLimit = 50;
// Upper bound on the code of one program, in bytes. Nested counted repeats can multiply their body
// at every level, so the size is tested after each child and once more at the end.
constexpr size_t MaxProgramSize = 256u * 1024u * 1024u;

// Whether a loop of the node may pass over most characters of a line: it
// holds a "." or a negated class or type outside any look-around ("[^<>]",
// "\S"), where a loop of words or blanks stops soon on real text.
bool readsFar(const Node* node)
{
    // Lists and alternations are followed along cdr, with each element examined through car; any
    // other node ends the loop after one round. Anchors fall to the default case, which is what
    // keeps the contents of look-arounds out of the answer.
    for (; node; node = (node->kind == NodeList || node->kind == NodeAlt) ? node->cdr : nullptr) {
        switch (node->kind) {
        case NodeAnyChar:
            return true;
        case NodeClass:
            if (node->classFlags & ClassNegated)
                return true;
            break;
        case NodeCtype:
            if (node->negated)
                return true;
            break;
        case NodeQuantifier:
        case NodeEnclosure:
            if (readsFar(node->target))
                return true;
            break;
        case NodeList:
        case NodeAlt:
            if (readsFar(node->car))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// Generated code with what must be fixed once the whole program exists:
// call sites (operand offset, called group) and group code addresses.
struct Code {
    std::vector<uint8_t> bytes;
    // Offsets here and in groupAddresses count from the start of this buffer, so they hold for the
    // final program only after every enclosing append has shifted them.
    std::vector<std::pair<size_t, Node*>> callSites;
    std::vector<std::pair<Node*, size_t>> groupAddresses;

    int64_t size() const { return static_cast<int64_t>(bytes.size()); }
    void op(uint8_t opcode) { bytes.push_back(opcode); }
    // Little-endian operands, written byte by byte (no locals whose address
    // is taken: the generator recurses once per nesting level and its frames
    // must stay small).
    void i32(int64_t v)
    {
        // Backward jumps are negative and are stored in two's complement: -13 becomes F3 FF FF FF.
        const uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(v));
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(x >> shift));
    }
    void i16(int v)
    {
        const uint16_t x = static_cast<uint16_t>(static_cast<int16_t>(v));
        bytes.push_back(static_cast<uint8_t>(x));
        bytes.push_back(static_cast<uint8_t>(x >> 8));
    }
    void raw(const uint8_t* s, size_t n) { bytes.insert(bytes.end(), s, s + n); }
    void append(const Code& other)
    {
        // The base must be taken before the bytes are inserted, since the other buffer's offsets
        // are shifted by the old size. Appending the same buffer several times, as unrolled
        // repeats do, records its call sites and group addresses once per copy.
        const size_t base = bytes.size();
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        for (const auto& c : other.callSites)
            callSites.emplace_back(c.first + base, c.second);
        for (const auto& g : other.groupAddresses)
            groupAddresses.emplace_back(g.first, g.second + base);
    }
};

struct Generator {
    re_pattern_buffer* reg;
    ParseEnv* env;
    unsigned options;
    // Two entries per counted repeat, lower bound then upper bound, so the bounds of repeat id are
    // at 2 * id and 2 * id + 1.
    std::vector<int32_t> repeatTable;
    int repeatCount = 0;
    int emptyCheckCount = 0;
    // Look-aheads entered, whether one holds a greedy ".*", the loops in them
    // that may read far and keep their failures (OpLoopMemo), and whether the
    // program reads what a match took before or where it was asked ("\G").
    int lookAheadDepth = 0;
    bool lookAheadStar = false;
    int memoLoopCount = 0;
    bool readsMatchState = false;

    // Appends the code for node to out and returns 0 or a negative error. The helpers are kept out
    // of line so that their locals, such as the 32-byte set of genClass, do not enlarge the frame
    // of this recursive function.
    int gen(Node* node, Code& out);
    __attribute__((noinline)) int genString(Node* node, Code& out);
    __attribute__((noinline)) int genClass(Node* node, Code& out);
    __attribute__((noinline)) int genBackref(Node* node, Code& out);
    __attribute__((noinline)) int genQuantifier(Node* node, Code& out);
    __attribute__((noinline)) int genEnclosure(Node* node, Code& out);
    __attribute__((noinline)) int genAnchor(Node* node, Code& out);
    // Children are generated through this wrapper rather than through gen, so that a program
    // growing too large is stopped early, while it is still being built.
    int sub(Node* node, Code& out)
    {
        const int r = gen(node, out);
        if (r == 0 && out.bytes.size() > MaxProgramSize)
            return ErrorMemory;
        return r;
    }
    // Groups from 32 up have no bit of their own and share bit 0: for group 40 the answer is mask
    // & 1. Whoever sets the masks must therefore set bit 0 for such a group.
    bool bitSet(uint32_t mask, int group) const { return group < 32 ? ((mask >> group) & 1) : (mask & 1); }
};

// Splits the string into runs of characters of equal byte length and emits one instruction per
// run. In UTF-8, "ab€c" gives a two-byte run, a run of one three-byte character and a one-byte
// run. An empty string emits nothing.
int Generator::genString(Node* node, Code& out)
{
    const CodecDescriptor* codec = env->codec;
    if (node->s == node->end)
        return 0;
    // Case-folded text is not split into runs: its operand is the length in bytes, whatever
    // characters it holds.
    if (node->stringFlags & StringAmbiguous) {
        out.op(OpFoldedBytesN);
        out.i32(stringLength(node));
        out.raw(node->s, static_cast<size_t>(stringLength(node)));
        return 0;
    }
    const bool raw = (node->stringFlags & StringRaw) != 0;
    const uint8_t* p = node->s;
    while (p < node->end) {
        // A raw string is taken byte by byte. The minimum of 1 guarantees that the loop advances
        // even if the codec reports a length of 0.
        const int length = raw ? 1 : std::max(1, boundedCharLength(codec, p, node->end));
        const uint8_t* run = p;
        int64_t count = 0;
        while (p < node->end) {
            const int l = raw ? 1 : std::max(1, boundedCharLength(codec, p, node->end));
            if (l != length)
                break;
            p += l;
            ++count;
        }
        const size_t bytes = static_cast<size_t>(p - run);
        if (length == 1) {
            if (count <= 5) {
                // The short forms carry their count in the opcode, so OpBytes1 and its four
                // successors must stay consecutive in the enumeration; the same holds for
                // OpChars2x1 and the two after it.
                out.op(static_cast<uint8_t>(OpBytes1 + count - 1));
            } else {
                out.op(OpBytesN);
                out.i32(count);
            }
        } else if (length == 2) {
            if (count <= 3) {
                out.op(static_cast<uint8_t>(OpChars2x1 + count - 1));
            } else {
                out.op(OpChars2xN);
                // For multi-byte runs the operand counts characters, not bytes: three-byte
                // characters with a count of 4 are followed by 12 bytes of text.
                out.i32(count);
            }
        } else if (length == 3) {
            out.op(OpChars3xN);
            out.i32(count);
        } else {
            out.op(OpCharsLxN);
            out.i32(length);
            out.i32(count);
        }
        out.raw(run, bytes);
    }
    return 0;
}

int Generator::genClass(Node* node, Code& out)
{
    const bool negated = (node->classFlags & ClassNegated) != 0;
    // A range list owned by the node takes precedence over a static one. Either begins with the
    // number of ranges, followed by two values for each.
    const uint32_t* list = node->ranges ? node->ranges->data : node->staticRanges;
    uint8_t set[32];
    for (int i = 0; i < 8; ++i)
        std::memcpy(set + 4 * i, &node->bits[i], 4);
    bool bitsEmpty = true;
    for (uint32_t w : node->bits)
        bitsEmpty = bitsEmpty && w == 0;
    // Without ranges the 32-byte set alone decides, even when it is empty.
    if (!list || list[0] == 0) {
        out.op(negated ? OpByteSetNot : OpByteSet);
        out.raw(set, 32);
        return 0;
    }
    // The count word is copied along with the ranges: two ranges take 4 * (1 + 2 * 2) = 20 bytes.
    const size_t listBytes = 4 * (1 + 2 * static_cast<size_t>(list[0]));
    // The byte set is stored beside the ranges only if the encoding has one-byte characters and
    // the set holds something; otherwise the ranges alone are enough and 32 bytes are saved.
    if (env->codec->minCharLength <= 1 && !bitsEmpty) {
        out.op(negated ? OpMixedSetNot : OpMixedSet);
        out.raw(set, 32);
    } else {
        out.op(negated ? OpRangeSetNot : OpRangeSet);
    }
    out.i32(static_cast<int64_t>(listBytes));
    out.raw(reinterpret_cast<const uint8_t*>(list), listBytes);
    return 0;
}

int Generator::genBackref(Node* node, Code& out)
{
    // What a back-reference matches depends on earlier captures and not just on the position, so
    // compileRegexProgram must not enable the look-ahead memo for this program.
    readsMatchState = true;
    const int* groups = backrefGroups(node);
    const bool folded = (options & IgnoreCase) != 0;
    if (node->state & StateNestLevel) {
        out.op(OpBackRefLevel);
        out.i32(options & IgnoreCase);
        out.i32(node->nestLevel);
        out.i32(node->backCount);
        // Groups are written in reverse, so the last one in the node's list comes first among the
        // operands; the loop for several groups below keeps the same order.
        for (int i = node->backCount - 1; i >= 0; --i)
            out.i16(groups[i]);
        return 0;
    }
    if (node->backCount == 1) {
        // A single group needs no count. Groups 1 and 2 have one-byte instructions, but only when
        // case matters; the folded form always carries its number.
        const int g = groups[0];
        if (folded) {
            out.op(OpBackRefNFolded);
            out.i16(g);
        } else if (g == 1) {
            out.op(OpBackRef1);
        } else if (g == 2) {
            out.op(OpBackRef2);
        } else {
            out.op(OpBackRefN);
            out.i16(g);
        }
        return 0;
    }
    out.op(folded ? OpBackRefAnyFolded : OpBackRefAny);
    out.i32(node->backCount);
    for (int i = node->backCount - 1; i >= 0; --i)
        out.i16(groups[i]);
    return 0;
}

// Generates the target once and then picks the first fitting layout of the six below, so their
// order matters. Copies made by unrolling share the repeat, empty-check and memo ids handed out
// inside the target.
int Generator::genQuantifier(Node* node, Code& out)
{
    Node* target = node->target;
    const bool infinite = node->upper == QuantifierInfinite;
    Code t;
    int r = sub(target, t);
    if (r < 0)
        return r;
    const int64_t tl = t.size();

    Code body;
    // A target that may match nothing is bracketed by checks that stop an endless loop. They add 6
    // bytes: a target of 9 bytes gives tl = 9 and bl = 15. The id must fit a 16-bit operand, hence
    // the limit.
    if (node->emptyKind != 0) {
        if (emptyCheckCount > MaxShortOperand)
            return ErrorTooManyRepeats;
        const int id = emptyCheckCount++;
        body.op(OpEmptyCheckStart);
        body.i16(id);
        body.append(t);
        body.op(node->emptyKind == 1 ? OpEmptyCheckEnd
                                     : node->emptyKind == 2 ? OpEmptyCheckEndGroups : OpEmptyCheckEndGroupsPush);
        body.i16(id);
    } else {
        body.append(t);
    }
    const int64_t bl = body.size();

    // 1. Greedy ".*".
    if (node->greedy && infinite && target->kind == NodeAnyChar) {
        // The required characters come first as plain copies, then one instruction handles the
        // rest: ".{2,}" is two any-character tests and a star.
        for (int i = 0; i < node->lower; ++i)
            out.append(t);
        const bool dotAll = (options & DotMatchesNewline) != 0;
        lookAheadStar = lookAheadStar || lookAheadDepth > 0;
        // When the text after the star has a known first byte, as "x" in ".*x", that byte is
        // stored with the instruction so that positions not followed by it can be passed over.
        if (node->nextHeadExact) {
            out.op(dotAll ? OpAnyCharOrNewlineStarPeek : OpAnyCharStarPeek);
            out.bytes.push_back(node->nextHeadExact->s[0]);
        } else {
            out.op(dotAll ? OpAnyCharOrNewlineStar : OpAnyCharStar);
        }
        return 0;
    }
    // 2. Infinite loops with a small unrolled part.
    if (infinite && (node->lower <= 1 || tl * node->lower <= ExpansionLimit)) {
        const bool headByte = node->greedy && node->headExact;
        const bool peekByte = node->greedy && !headByte && node->nextHeadExact;
        // A loop of a look-ahead that passes over most characters may read
        // to the line's end from every start: each round notes where it failed.
        const bool memo = node->greedy && lookAheadDepth > 0 && readsFar(target) && memoLoopCount < MaxShortOperand;
        // OpLoopMemo takes 3 bytes, one opcode and a 16-bit id. Every jump that crosses it must
        // include them.
        const int memoBytes = memo ? 3 : 0;
        // A long target with a minimum of one is not copied. The program jumps over the loop's
        // head into the body, so the first round runs without an alternative. The distance is 5
        // bytes for OpPushAlt or the lazy OpJump, 6 for the forms with a byte, plus the memo.
        if (node->lower == 1 && tl > ExpansionLimit) {
            out.op(OpJump);
            out.i32((headByte || peekByte ? 6 : 5) + memoBytes);
        } else {
            for (int i = 0; i < node->lower; ++i)
                out.append(t);
        }
        if (memo) {
            out.op(OpLoopMemo);
            out.i16(memoLoopCount++);
        }
        if (node->greedy) {
            if (headByte) {
                out.op(OpPushAltOrJumpByte);
                // Offsets count from the end of the whole instruction, here after the byte that
                // follows. bl + 5 skips the body and the closing OpJump, and so leaves the loop.
                out.i32(bl + 5);
                out.bytes.push_back(node->headExact->s[0]);
                out.append(body);
                out.op(OpJump);
                // Goes back over this jump (5), the body and the 6-byte head, and over the memo if
                // there is one, so that each round passes OpLoopMemo again. With bl = 2 and a memo
                // this is -16.
                out.i32(-(bl + 11 + memoBytes));
            } else if (peekByte) {
                out.op(OpPushAltIfPeekByte);
                out.i32(bl + 5);
                out.bytes.push_back(node->nextHeadExact->s[0]);
                out.append(body);
                out.op(OpJump);
                out.i32(-(bl + 11 + memoBytes));
            } else {
                out.op(OpPushAlt);
                out.i32(bl + 5);
                out.append(body);
                out.op(OpJump);
                out.i32(-(bl + 10 + memoBytes));
            }
        } else {
            out.op(OpJump);
            // A lazy loop enters at the OpPushAlt behind the body. That saves the body as the
            // alternative and goes on with what follows, so another round is made only on
            // backtracking.
            out.i32(bl);
            out.append(body);
            out.op(OpPushAlt);
            out.i32(-(bl + 5));
        }
        return 0;
    }
    // 3. Code that exists only to be called.
    if (node->upper == 0 && node->isReferred) {
        out.op(OpJump);
        out.i32(tl);
        out.append(t);
        return 0;
    }
    // Nothing is emitted, but ids handed out while generating the target stay counted.
    if (node->upper == 0)
        return 0;
    // 4. Finite greedy repeats, unrolled.
    if (!infinite && node->greedy && (node->upper == 1 || (tl + 5) * node->upper <= ExpansionLimit)) {
        for (int i = 0; i < node->lower; ++i)
            out.append(t);
        const int n = node->upper - node->lower;
        for (int i = 0; i < n; ++i) {
            out.op(OpPushAlt);
            // Every alternative leads to the end of the whole sequence. For "a{1,3}" with tl = 2,
            // one plain copy is followed by two optional ones: the first offset is 7 * 2 - 5 = 9,
            // the second 7 * 1 - 5 = 2.
            out.i32((tl + 5) * (n - i) - 5);
            out.append(t);
        }
        return 0;
    }
    // 5. Lazy optional.
    if (!node->greedy && node->lower == 0 && node->upper == 1) {
        out.op(OpPushAlt);
        // The alternative is the target right behind the 5-byte jump. Matching first jumps over
        // the target and enters it only on backtracking.
        out.i32(5);
        out.op(OpJump);
        out.i32(tl);
        out.append(t);
        return 0;
    }
    // 6. Counted repeat.
    if (repeatCount > MaxShortOperand)
        return ErrorTooManyRepeats;
    const int id = repeatCount++;
    // The bounds must be pushed together with taking the id. Nested repeats were numbered while
    // the target was generated, so the table is in step with the ids at this point.
    repeatTable.push_back(node->lower);
    repeatTable.push_back(infinite ? InfiniteRepeat : node->upper);
    out.op(node->greedy ? OpRepeatStart : OpRepeatStartLazy);
    out.i16(id);
    // Skips the body and the 3-byte instruction that closes the round, for when no round is to be
    // made.
    out.i32(bl + 3);
    out.append(body);
    // Inside another repeat, or in a program with calls, the same id can be active more than once,
    // so the closing instruction has to be the form that looks for its own start.
    const bool search = reg->callCount > 0 || (node->state & StateInRepeat);
    if (node->greedy)
        out.op(search ? OpRepeatNextSearch : OpRepeatNext);
    else
        out.op(search ? OpRepeatNextLazySearch : OpRepeatNextLazy);
    out.i16(id);
    return 0;
}

int Generator::genEnclosure(Node* node, Code& out)
{
    switch (node->enclosureType) {
    case EnclosureCapture: {
        const int g = node->groupNumber;
        Code inner;
        const unsigned previous = options;
        int r = sub(node->target, inner);
        options = previous;
        if (r < 0)
            return r;
        Code group;
        // Groups whose bit is set save their start on the backtrack stack, so that it can be
        // restored; the others use the plain form.
        group.op(bitSet(reg->startNeedsStackMask, g) ? OpGroupStartPush : OpGroupStart);
        group.i16(g);
        group.append(inner);
        const bool push = bitSet(reg->endNeedsStackMask, g);
        const bool called = (node->state & StateCalled) != 0;
        // The body of a called group becomes a subroutine ending in OpReturn, and its ordinary
        // place in the pattern calls it too. Layout: OpCall, OpJump over the group, then the
        // group, whose address is where the jump ends.
        if (called) {
            const bool recursive = (node->state & StateRecursion) != 0;
            group.op(push ? (recursive ? OpGroupEndPushRecursive : OpGroupEndPush)
                          : (recursive ? OpGroupEndRecursive : OpGroupEnd));
            group.i16(g);
            group.op(OpReturn);
            // Call the group here, then jump over its code.
            out.op(OpCall);
            // Remembers where the operand lies, after the opcode; the zero written next is a
            // placeholder until compileRegexProgram knows the final address.
            out.callSites.emplace_back(out.bytes.size(), node);
            out.i32(0);
            out.op(OpJump);
            out.i32(group.size());
            out.groupAddresses.emplace_back(node, out.bytes.size());
            out.append(group);
        } else {
            group.op(push ? OpGroupEndPush : OpGroupEnd);
            group.i16(g);
            out.append(group);
        }
        return 0;
    }
    case EnclosureOption: {
        // The options apply to the enclosed nodes alone and are put back even when generating them
        // fails.
        const unsigned previous = options;
        options = node->options;
        const int r = sub(node->target, out);
        options = previous;
        return r;
    }
    case EnclosureAtomic: {
        // The preparation marks repeats whose rounds never need to be given back. Upper bound,
        // greediness and emptiness are not looked at here, so the mark must be limited to greedy,
        // endless repeats of something that consumes text.
        if (node->state & StateSimpleRepeat) {
            Node* q = node->target;
            Code t;
            const int r = sub(q->target, t);
            if (r < 0)
                return r;
            for (int i = 0; i < q->lower; ++i)
                out.append(t);
            // A one-character test needs no backtrack entry per character.
            const uint8_t test = t.bytes.empty() ? 0 : t.bytes[0];
            const bool wordTest = t.size() == 1
                                  && (test == OpWordChar || test == OpNonWordChar || test == OpAsciiWordChar
                                      || test == OpNonAsciiWordChar);
            const bool byteTest = t.size() == 33 && (test == OpByteSet || test == OpByteSetNot);
            if (wordTest || byteTest) {
                out.op(OpCharRun);
                out.append(t);
                return 0;
            }
            out.op(OpPushAlt);
            // Each round drops its own alternative once the target has matched, so the stack does
            // not grow. With a 2-byte target the exit is 2 + 1 + 5 = 8 bytes ahead and the jump
            // back is -(5 + 2 + 1 + 5) = -13.
            out.i32(t.size() + 6);
            out.append(t);
            out.op(OpPopAlt);
            out.op(OpJump);
            out.i32(-(t.size() + 11));
            return 0;
        }
        out.op(OpAtomicStart);
        const int r = sub(node->target, out);
        if (r < 0)
            return r;
        out.op(OpAtomicEnd);
        return 0;
    }
    case EnclosureCondition: {
        // A condition holds an alternation of one or two branches: the first is taken if the group
        // is set, the second otherwise. A third branch is an error of the pattern, a missing
        // alternation one of the parser.
        Node* alt = node->target;
        if (!alt || alt->kind != NodeAlt)
            return ErrorParserBug;
        if (alt->cdr && alt->cdr->cdr)
            return ErrorInvalidConditionPattern;
        Code yes, no;
        int r = sub(alt->car, yes);
        if (r == 0 && alt->cdr)
            r = sub(alt->cdr->car, no);
        if (r < 0)
            return r;
        readsMatchState = true;
        out.op(OpIfGroup);
        out.i16(node->groupNumber);
        // Leads to the "no" code by skipping the "yes" code and its jump: 9 for 4 bytes of "yes".
        // Without a second branch the jump after "yes" has distance 0.
        out.i32(yes.size() + 5);
        out.append(yes);
        out.op(OpJump);
        out.i32(no.size());
        out.append(no);
        return 0;
    }
    default:
        return ErrorTypeBug;
    }
}

int Generator::genAnchor(Node* node, Code& out)
{
    switch (node->anchorType) {
    case AnchorBeginBuf:
        out.op(OpSubjectBegin);
        return 0;
    case AnchorBeginLine:
        out.op(OpLineBegin);
        return 0;
    case AnchorBeginPosition:
        // The outcome depends on where the search was started, not just on the position, which
        // rules out the look-ahead memo; the same goes for OpLineBeginOrSearchStart below.
        readsMatchState = true;
        out.op(OpSearchStart);
        return 0;
    case AnchorEndBuf:
        out.op(OpSubjectEnd);
        return 0;
    case AnchorSemiEndBuf:
        out.op(OpSubjectEndOrFinalNewline);
        return 0;
    case AnchorEndLine:
        out.op(OpLineEnd);
        return 0;
    case AnchorAnycharStar:
        readsMatchState = true;
        out.op(OpLineBeginOrSearchStart);
        return 0;
    case AnchorKeep:
        out.op(OpKeepStart);
        return 0;
    case AnchorWordBound:
        out.op(node->asciiOnly ? OpAsciiWordBoundary : OpWordBoundary);
        return 0;
    case AnchorNotWordBound:
        out.op(node->asciiOnly ? OpNotAsciiWordBoundary : OpNotWordBoundary);
        return 0;
    case AnchorWordBegin:
        out.op(node->asciiOnly ? OpAsciiWordBegin : OpSegmentBegin);
        return 0;
    case AnchorWordEnd:
        out.op(node->asciiOnly ? OpAsciiWordEnd : OpSegmentEnd);
        return 0;
    case AnchorPrecRead: {
        out.op(OpLookAheadStart);
        // The depth lets genQuantifier see that a loop lies in a look-ahead, however deeply
        // nested. It is lowered before the error test, so it stays balanced on every path.
        ++lookAheadDepth;
        const int r = sub(node->target, out);
        --lookAheadDepth;
        if (r)
            return r;
        out.op(OpLookAheadEnd);
        return 0;
    }
    case AnchorPrecReadNot: {
        Code body;
        ++lookAheadDepth;
        const int r = sub(node->target, body);
        --lookAheadDepth;
        if (r)
            return r;
        out.op(OpNegLookAheadStart);
        // The body goes through a buffer of its own because its size comes first. The extra 1 is
        // OpNegLookAheadFail, so the offset lands behind the whole look-ahead.
        out.i32(body.size() + 1);
        out.append(body);
        out.op(OpNegLookAheadFail);
        return 0;
    }
    case AnchorLookBehind:
    case AnchorLookBehindNot: {
        // The matcher steps back a fixed number of characters. If the preparation left no length
        // it is computed now, and a body without a single length is rejected.
        int64_t count = node->anchorCharLength;
        if (count < 0)
            count = nodeCharLength(node->target, env);
        if (count < 0)
            return ErrorInvalidLookBehindPattern;
        Code body;
        if (const int r = sub(node->target, body))
            return r;
        if (node->anchorType == AnchorLookBehind) {
            // No closing instruction is needed: a body of exactly count characters ends where the
            // look-behind began.
            out.op(OpLookBehind);
            out.i32(count);
            out.append(body);
        } else {
            out.op(OpNegLookBehindStart);
            out.i32(body.size() + 1);
            out.i32(count);
            out.append(body);
            out.op(OpNegLookBehindFail);
        }
        return 0;
    }
    default:
        return ErrorTypeBug;
    }
}

// Dispatches on the node kind. A null node stands for an empty pattern and emits nothing.
int Generator::gen(Node* node, Code& out)
{
    while (node) {
        switch (node->kind) {
        case NodeString:
            return genString(node, out);
        case NodeClass:
            return genClass(node, out);
        case NodeCtype:
            // Only word types have instructions; any other type reaching this point is reported as
            // an internal error.
            if (node->ctype != CtypeWord)
                return ErrorTypeBug;
            if (node->asciiOnly)
                out.op(node->negated ? OpNonAsciiWordChar : OpAsciiWordChar);
            else
                out.op(node->negated ? OpNonWordChar : OpWordChar);
            return 0;
        case NodeAnyChar:
            out.op((options & DotMatchesNewline) ? OpAnyCharOrNewline : OpAnyChar);
            return 0;
        case NodeBackref:
            return genBackref(node, out);
        case NodeQuantifier:
            return genQuantifier(node, out);
        case NodeEnclosure:
            return genEnclosure(node, out);
        case NodeAnchor:
            return genAnchor(node, out);
        case NodeList:
            // Elements are walked in a loop, so a long sequence does not deepen the recursion.
            for (Node* x = node; x; x = x->cdr) {
                if (const int r = sub(x->car, out))
                    return r;
            }
            return 0;
        case NodeAlt: {
            std::vector<Code> branches;
            for (Node* x = node; x; x = x->cdr) {
                branches.emplace_back();
                if (const int r = sub(x->car, branches.back()))
                    return r;
            }
            // Each branch but the last: PushAlt over it and its Jump to the end.
            int64_t rest = 0;
            // rest starts as the size of the whole alternation, counting 10 bytes for the
            // OpPushAlt and OpJump of each branch but the last. For branches of 2, 2 and 3 bytes
            // it is 27.
            for (size_t i = 0; i < branches.size(); ++i)
                rest += branches[i].size() + (i + 1 < branches.size() ? 10 : 0);
            for (size_t i = 0; i < branches.size(); ++i) {
                const bool last = i + 1 == branches.size();
                // From here rest is what lies behind this branch and its jump, which is that
                // jump's distance to the end: 15, then 3, then 0 in the example of 2, 2 and 3
                // bytes.
                rest -= branches[i].size() + (last ? 0 : 10);
                if (!last) {
                    out.op(OpPushAlt);
                    out.i32(branches[i].size() + 5);
                }
                out.append(branches[i]);
                if (!last) {
                    out.op(OpJump);
                    out.i32(rest);
                }
            }
            return 0;
        }
        case NodeCall:
            out.op(OpCall);
            out.callSites.emplace_back(out.bytes.size(), node->callTarget);
            out.i32(0);
            return 0;
        default:
            return ErrorTypeBug;
        }
    }
    return 0;
}

} // namespace

int compileRegexProgram(re_pattern_buffer* reg, const uint8_t* pattern, const uint8_t* patternEnd, ErrorInfo* info)
{
    // The record may hold an earlier program. Counts and flags are cleared before parsing because
    // later steps add to them (notePcreCalls appends at pcreCallCount), and freed pointers are
    // nulled so that a failure leaves none dangling.
    reg->state = -1;
    reg->used = 0;
    reg->groupCount = 0;
    reg->repeatCount = 0;
    reg->emptyCheckCount = 0;
    reg->callCount = 0;
    std::free(reg->repeatTable);
    reg->repeatTable = nullptr;
    reg->repeatTableCapacity = 0;
    std::free(reg->exactStart);
    reg->exactStart = reg->exactEnd = nullptr;
    std::free(reg->foldedBytes);
    reg->foldedBytes = nullptr;
    reg->pcreCompatible = 0;
    reg->pcreNeedsAscii = 0;
    reg->pcreFoldsCase = 0;
    reg->pcreDotLetterCount = 0;
    reg->pcrePropertyCount = 0;
    reg->pcreCallCount = 0;
    reg->pcreGroupsApart = 0;
    reg->hasStartMap = 0;
    if (info) {
        info->codec = reg->encoding;
        info->name = nullptr;
        info->nameEnd = nullptr;
    }

    ParseEnv env;
    Node* root = nullptr;
    int r = parseRegex(&root, &env, pattern, patternEnd, reg);
    // Common exit for errors. It captures root by reference, so it frees the current tree even
    // after a step has replaced the root, and it copies the error text's bounds before the
    // environment is released.
    auto fail = [&](int code) {
        if (info && env.errorText) {
            info->name = env.errorText;
            info->nameEnd = env.errorTextEnd;
        }
        freeNode(root);
        freeParseEnv(&env);
        return code;
    };
    if (r < 0)
        return fail(r);
    reg->groupCount = env.groupCount;

    // Plain groups lose their numbers when named ones exist and the syntax asks for it. This has
    // to happen before calls are bound and noted by group number.
    if (env.namedGroupCount > 0 && (reg->syntax->behavior & CaptureOnlyNamedGroup)
        && !(reg->options & ForcePlainCapture)) {
        r = renumberNamedGroups(&root, &env);
        if (r < 0)
            return fail(r);
    }
    if (env.callCount > 0) {
        // Calls are bound to their group nodes first, as notePcreCalls relies on callTarget. It
        // also runs before prepareTree, which may reshape the tree.
        r = resolveCalls(root, &env);
        if (r < 0)
            return fail(r);
        reg->callCount = env.callCount;
        notePcreCalls(root, &env);
    }
    // Each pass over the tree starts from the record's options, whatever the previous pass left in
    // env.options.
    env.options = reg->options;
    r = prepareTree(&root, &env);
    if (r < 0)
        return fail(r);
    reg->captureHistoryMask = env.captureHistory;
    // The generator picks between plain and pushing group instructions by these masks, so they
    // must be final before it runs.
    reg->startNeedsStackMask = env.btMemStart | env.captureHistory;
    reg->endNeedsStackMask = (reg->options & (FindLongest | FindNotEmpty))
                                 ? 0xFFFFFFFFu
                                 : (env.btMemEnd | env.captureHistory);

    env.options = reg->options;
    {
        const int64_t reach = nodeMaxReach(root, &env);
        // -1 stands for a reach without limit.
        reg->maxReach = reach >= LengthInfinite ? -1 : reach;
    }
    env.options = reg->options;
    r = setOptimizeInfo(reg, root, &env);
    if (r < 0)
        return fail(r);

    Generator g{reg, &env, reg->options, {}, 0, 0};
    Code code;
    if (reg->options & WholeWord)
        code.op(OpSegmentBegin);
    r = g.gen(root, code);
    if (r < 0) {
        reg->state = 0;
        return fail(r);
    }
    if (reg->options & WholeWord)
        code.op(OpSegmentEnd);
    code.op(OpMatchFound);

    // Call sites get the absolute addresses of their groups.
    for (const auto& site : code.callSites) {
        size_t address = SIZE_MAX;
        for (const auto& def : code.groupAddresses) {
            if (def.first == site.second) {
                address = def.second;
                break;
            }
        }
        if (address == SIZE_MAX)
            return fail(ErrorParserBug);
        const int32_t a = static_cast<int32_t>(address);
        std::memcpy(code.bytes.data() + site.first, &a, 4);
    }
    if (code.bytes.size() > MaxProgramSize)
        return fail(ErrorMemory);

    const size_t capacity = std::max<size_t>(code.bytes.size(), 20);
    // On failure the old block still belongs to the record, so reg->program is replaced only after
    // the result has been tested.
    auto* program = static_cast<uint8_t*>(std::realloc(reg->program, capacity));
    if (!program)
        return fail(ErrorMemory);
    reg->program = program;
    std::memcpy(program, code.bytes.data(), code.bytes.size());
    reg->used = static_cast<uint32_t>(code.bytes.size());
    reg->allocated = static_cast<uint32_t>(capacity);

    if (!g.repeatTable.empty()) {
        reg->repeatTable = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * g.repeatTable.size()));
        if (!reg->repeatTable)
            return fail(ErrorMemory);
        std::memcpy(reg->repeatTable, g.repeatTable.data(), sizeof(int32_t) * g.repeatTable.size());
        // Counted in repeats, not in integers: three repeats store six integers and give 3.
        reg->repeatTableCapacity = static_cast<int32_t>(g.repeatTable.size() / 2);
    }
    reg->repeatCount = g.repeatCount;
    reg->emptyCheckCount = g.emptyCheckCount;
    // Tells how much backtracking has to restore: 2 with repeats or saved group ends, 1 with saved
    // group starts alone, 0 with neither. FindLongest and FindNotEmpty set every end bit and so
    // lead to 2.
    reg->popLevel = (reg->repeatCount > 0 || reg->endNeedsStackMask != 0) ? 2
                    : reg->startNeedsStackMask != 0                       ? 1
                                                                          : 0;
    reg->pcreCompatible = env.pcreIncompatible ? 0 : 1;
    reg->pcreNeedsAscii = env.pcreNeedsAscii ? 1 : 0;
    reg->pcreFoldsCase = env.pcreFoldsCase ? 1 : 0;
    reg->newlineSensitive = env.newlineSensitive ? 1 : 0;
    // A failure noted for a position may be reused only if the position alone decides the outcome.
    // Captures read back, "\G", conditions, counters, empty checks and calls all bring in other
    // state, so any of them turns the memo off.
    reg->lookAheadStarMemo = (g.lookAheadStar || g.memoLoopCount > 0) && !g.readsMatchState && reg->repeatCount == 0
                                     && reg->emptyCheckCount == 0 && reg->callCount == 0
                                 ? 1
                                 : 0;
    // Set when the memo is there for OpLoopMemo loops alone, with no greedy ".*" in a look-ahead.
    reg->memoLongLinesOnly = reg->lookAheadStarMemo && !g.lookAheadStar ? 1 : 0;
    reg->state = 0;
    freeNode(root);
    freeParseEnv(&env);
    return 0;
}
