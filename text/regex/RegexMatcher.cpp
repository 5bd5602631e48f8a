/*
 * Runs a compiled regex program over a subject from one start position, by back-tracking.
 * matchRegexAt prepares the arguments, the step budget and the region, matchAtProgram readies the
 * stack and the slots, and Matcher::run interprets the opcodes until a match, a final failure or
 * an error. Choices and undo records share one explicit stack: failing pops it, restoring captures
 * and counts, down to the newest alternative. The result is a match length, -1, or a negative
 * error code. Steps and free reads flow from the budget into the matcher and back, so that several
 * starts can share one allowance.
 */
#include "text/regex/RegexMatcher.h"

#include "text/regex/ByteReader.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/MatchStackLoan.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexProgram.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/StarMemo.h"
#include "text/regex/StepBudget.h"
#include "text/regex/SyntaxNode.h"
#include "text/regex/UnicodeCharData.h"

#include <algorithm>
#include <cstring>

namespace {

// The values are bit patterns that the two tests below rely on. A non-zero low byte marks an entry
// that failure resumes from. The bit 0x1000 marks one that is merely voided along with the
// alternatives when a look-ahead or atomic group closes. A new kind must pick its bits
// accordingly: 0x8200 for a group end has neither, so it survives the closing and still undoes its
// capture later.
enum EntryKind : uint32_t {
    AltEntry = 0x0001,
    NegLookBehindEntry = 0x0002,
    NegLookAheadEntry = 0x0003,
    GroupStartEntry = 0x0100,
    RepeatCountEntry = 0x0300,
    PositionEntry = 0x0500,
    AtomicEntry = 0x0600,
    RepeatEntry = 0x0700,
    CallFrameEntry = 0x0800,
    ReturnEntry = 0x0900,
    // Takes the place of a dropped entry, which keeps its position on the stack. Slots and other
    // entries refer to the stack by index, so removing entries from the middle would leave those
    // indexes pointing at the wrong ones.
    VoidEntry = 0x0A00,
    EmptyCheckStartEntry = 0x3000,
    EmptyCheckEndEntry = 0x5000,
    GroupEndEntry = 0x8200,
    GroupEndMarkEntry = 0x8400,
    // Below the alternatives of a ".*" run whose failure a StarMemo keeps:
    // popped on failure, it notes that the run failed; voided with them.
    StarMarkEntry = 0x1B00,
    // The same below a round of a look-ahead's loop (OpLoopMemo): the loop
    // id in a, the position in s.
    LoopMarkEntry = 0x1C00,
};

// Must not be zero, since push grows the stack by doubling its present size.
constexpr size_t InitialStack = 160;

// The program every match's bottom entry points at.
const uint8_t noMoreAlternatives[1] = {OpNoMoreAlternatives};

// Failure stops popping at such an entry and continues from its pc and positions. Negative
// look-arounds count too: when their body fails, their own entry is what the pop finds, and its pc
// lies past the body.
inline bool isAlternative(uint32_t kind) { return (kind & 0xff) != 0; }
// The mask 0x10ff adds the bit 0x1000 to the alternatives, so 0x3000 (an empty-check start) is
// voided while 0x0100 (a group start) is left alone.
inline bool isVoidable(uint32_t kind) { return (kind & 0x10ff) != 0; }

// The state of one run. Both places that build it list the members by position, so their order
// here must match those lists; frame and probe come last because they are left to their defaults.
// The stack, the cursor and the arguments are borrowed and must outlive the matcher.
struct Matcher {
    const ByteReader* ctx;
    const re_pattern_buffer* reg;
    const CodecDescriptor* codec;
    const uint8_t* program;
    int64_t end;
    MatchArgs* args;
    std::vector<BacktrackEntry>& stack;
    size_t top = 0;
    // This and the next two pointers, with openStarts, are cut from one block filled with -1. With
    // 2 loops and 3 groups the block has 2 + 3 * 4 = 14 slots: the loops at 0, the starts at 2,
    // the ends at 6 and the open starts at 10. Slot 0 of each group array goes with the whole
    // match, whose bounds matchFound takes from keep and s instead. A loop's slot holds the stack
    // index of its RepeatEntry.
    int64_t* repeatSlots;
    int64_t* startSlots;
    int64_t* endSlots;
    // Per group, the stack index of its innermost start entry that no end
    // entry has closed yet, -1 when none. A start entry keeps the value it
    // replaced and an end entry the start it closed (both in pc), so that a
    // recursive group's end finds its own start without walking the stack,
    // and popping either entry puts the value back.
    int64_t* openStarts;
    // Both are copies of the values in the arguments. The count is handed back when the run is
    // over, by matchAtProgram for a real start and by primeLoop for a probe.
    uint64_t stepLimit;
    uint64_t steps;
    const std::atomic<uint8_t>* stop;

    SubjectRun& cursor;
    // UTF-8 and the single-byte encodings decode from memory the same way as
    // through the reader; the others keep to their subject forms.
    const bool singleByte;
    const bool utf8;
    // The subject's start for what reads backwards (the reader's readStart).
    const int64_t begin;
    // The stack index of the innermost call frame not yet returned from, -1
    // outside any call. A frame entry keeps the frame around it and a return
    // entry the frame it left, so that popping either restores this at once
    // and a return never searches the stack for its frame.
    int64_t frame = -1;
    // A run from a loop's head alone (primeLoop): it ends as soon as it
    // passes the end of the look-ahead (or atomic group) around that loop.
    bool probe = false;

    __attribute__((always_inline)) uint8_t byteAt(int64_t x) const { return cursor.at(x); }
    // Gathers what a noted failure depends on: the program, the opcode's offset in it, how the
    // subject is read, its bounds and the options. The loops of a look-ahead use offset 0 and are
    // told apart by their loop id instead.
    StarMemo::Key starKey(int64_t op) const
    {
        StarMemo::Key key;
        key.program = reg;
        key.op = op;
        key.byteAt = ctx->byteAt;
        key.userData = ctx->userData;
        key.readStart = begin;
        key.end = end;
        key.options = args->options;
        return key;
    }
    // One more step; false once the limit is passed or, checked now and then,
    // a stop was asked for.
    __attribute__((always_inline)) bool step()
    {
        // The stop flag is loaded when the low 16 bits of the count are zero, once in 65536 steps,
        // which keeps the atomic read out of the common path.
        return ++steps <= stepLimit
               && ((steps & 0xFFFF) != 0 || !stop || stop->load(std::memory_order_relaxed) == 0);
    }
    // Work that no back-tracking step counts, about one unit per character
    // passed over: the rounds of a loop, the bytes a run of one test or a
    // ".*" that peeks for the byte after it passes over at once, and the
    // entries an atomic group or a look-ahead drops unpopped. Free while the
    // search's one pass over its text lasts (MatchArgs::freeReads), a step
    // each after that, so that starts which read the same stretch again and
    // again count as the back-tracking loop would.
    __attribute__((always_inline)) bool chargeReads(int64_t bytes)
    {
        // Kept in the arguments: one more member would make each start's
        // matcher slower to set up.
        uint64_t& freeReads = args->freeReads;
        // A negative count is taken as zero, since converting it to unsigned would make it an
        // enormous charge.
        const uint64_t n = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
        if (__builtin_expect(n <= freeReads, 1)) {
            freeReads -= n;
            return true;
        }
        return chargeReadsPastFree(n);
    }
    // Spends what is left of the free reads and counts the rest as steps: with 10 bytes read and 4
    // free, the count rises by 6 and nothing stays free.
    bool chargeReadsPastFree(uint64_t n)
    {
        const uint64_t before = steps;
        steps += n - args->freeReads;
        args->freeReads = 0;
        // The count can jump past a multiple of 65536 here, so the test is whether the upper bits
        // changed. Going from 65530 to 65550 takes them from 0 to 1, and the stop flag is looked
        // at.
        return steps <= stepLimit
               && ((before >> 16) == (steps >> 16) || !stop || stop->load(std::memory_order_relaxed) == 0);
    }
    int len(int64_t x) const
    {
        if (singleByte)
            return 1;
        int n;
        if (utf8) {
            const uint8_t lead = byteAt(x); // UTF-8 lengths come from the lead alone
            n = codec->charLength(&lead);
        } else {
            n = codec->subjectCharLength(ctx, x);
        }
        // At least 1, whatever the codec answers, because the loops that step through the subject
        // by this length must advance.
        return n > 0 ? n : 1;
    }
    CodePoint code(int64_t x) const
    {
        if (singleByte)
            return byteAt(x);
        if (utf8) {
            // Six bytes are asked for in one piece so that the character can be decoded in place.
            // Where the cursor cannot give them, the codec's subject form below reads through the
            // context and is told where the text ends.
            if (const uint8_t* p = cursor.span(x, 6))
                return codec->toCode(p, p + 6);
        }
        return codec->subjectToCode(ctx, x, end);
    }

    // The byte tests stay inline; only characters that need decoding make a call.
    __attribute__((always_inline)) bool word(int64_t x) const
    {
        if (singleByte || utf8) {
            const uint8_t b = byteAt(x);
            // The table settles each byte of a single-byte encoding, but in UTF-8 only bytes below
            // 0x80 are whole characters; the others have to be decoded first.
            if (singleByte || b < 0x80)
                return reg->wordBytes[b];
        }
        return decodedWord(x);
    }
    __attribute__((always_inline)) bool asciiWord(int64_t x) const
    {
        if (singleByte || utf8) {
            const uint8_t b = byteAt(x);
            if (b < 0x80)
                return reg->wordBytes[b];
            // A byte of 0x80 or more in a single-byte encoding is not ASCII, so the answer is no
            // without a look at the table.
            if (singleByte)
                return false;
        }
        return decodedAsciiWord(x);
    }
    __attribute__((noinline)) bool decodedWord(int64_t x) const { return codec->isCodeInCtype(code(x), CtypeWord); }
    __attribute__((noinline)) bool decodedAsciiWord(int64_t x) const
    {
        const CodePoint c = code(x);
        return c < 128 && codec->isCodeInCtype(c, CtypeWord);
    }
    int64_t head(int64_t x) const { return singleByte ? x : codec->subjectCharHead(ctx, begin, x); }
    // The head of the character before x, or -1 at the subject's start. The interpreter keeps the
    // same convention for sprev, which is why its users test for a negative value.
    int64_t prevHead(int64_t x) const { return x > begin ? head(x - 1) : -1; }

    bool plainLineEnd(int64_t x) const
    {
        if (singleByte)
            return x < end && byteAt(x) == 0x0A;
        return x < end && codec->subjectIsNewline(ctx, x, end);
    }
    bool lineEnd(int64_t x) const
    {
        // With CrLfNewline, both halves of a CR LF pair count as a line end: in "a\r\nb" that is
        // positions 1 and 2. A CR with no LF after it is left to the encoding's own idea of a
        // newline.
        if (!(reg->options & CrLfNewline))
            return plainLineEnd(x);
        if (x >= end)
            return false;
        const CodePoint c = code(x);
        if (c == 0x0A)
            return true;
        if (c == 0x0D) {
            const int64_t n = x + len(x);
            if (n < end && code(n) == 0x0A)
                return true;
        }
        return plainLineEnd(x);
    }
    // As lineEnd, but the LF of a CR LF pair is refused, so that in "a\r\nb" only position 1
    // counts. The end-of-line opcodes use this, since otherwise they would also match between the
    // two characters.
    bool lineEndNotAfterCr(int64_t x) const
    {
        if (!lineEnd(x))
            return false;
        if (x > begin && code(x) == 0x0A && code(head(x - 1)) == 0x0D)
            return false;
        return true;
    }

    // The mask has one bit per group up to 31, and the groups from 32 on share bit 0. Group 5
    // tests bit 5, group 40 tests bit 0.
    bool bitSet(uint32_t mask, int g) const { return g < 32 ? ((mask >> g) & 1) != 0 : (mask & 1) != 0; }
    // A slot holds either a subject position or the stack index of the entry that recorded it, and
    // the regex's mask tells which. The opcode that fills the slot and this mask must agree, or an
    // index would be read as a position.
    int64_t groupStart(int g) const
    {
        const int64_t v = startSlots[g];
        if (v < 0)
            return -1;
        return bitSet(reg->startNeedsStackMask, g) ? stack[static_cast<size_t>(v)].s : v;
    }
    int64_t groupEnd(int g) const
    {
        const int64_t v = endSlots[g];
        if (v < 0)
            return -1;
        return bitSet(reg->endNeedsStackMask, g) ? stack[static_cast<size_t>(v)].s : v;
    }

    // Returns false when the stack may not grow.
    int push(const BacktrackEntry& e)
    {
        if (top >= stack.size()) {
            // A limit of 0 means none. Otherwise the doubled size is cut to the limit, and growing
            // fails once the limit itself is full: with a limit of 1000, the sizes go 160, 320,
            // 640, 1000 and then the error.
            const uint32_t limit = matchStackLimit();
            size_t size = stack.size() * 2;
            if (limit != 0 && size > limit) {
                if (stack.size() >= limit)
                    return ErrorMatchStackLimitOver;
                size = limit;
            }
            try {
                // Growing may move the entries to new storage. References into the stack do not
                // outlast a push, so callers copy the fields they still need beforehand and keep
                // indexes instead of pointers.
                stack.resize(size);
            } catch (...) {
                // A failed allocation becomes an error code, which the interpreter returns like
                // its other errors.
                return ErrorMemory;
            }
        }
        stack[top++] = e;
        return 0;
    }
    // An entry to resume from: the offset in the program, both subject positions and the match
    // start as they are now. Taking keep along lets back-tracking undo a moved match start without
    // an entry of its own.
    int pushAlt(uint32_t kind, int64_t pc, int64_t s, int64_t sprev, int64_t keep)
    {
        return push(BacktrackEntry{kind, 0, pc, s, sprev, keep});
    }

    // Voids the voidable entries down to the marker kind and the marker itself.
    size_t voidDownTo(uint32_t marker)
    {
        // The stack is not shortened. Group, count and call entries between the marker and the top
        // must stay, because a later failure still has to undo what they record. Only the kind is
        // changed, so the marker's saved positions can still be read through the returned index.
        // Without the marker the scan voids down to the bottom and returns 0.
        size_t i = top;
        while (i > 0) {
            --i;
            BacktrackEntry& e = stack[i];
            if (e.kind == marker) {
                e.kind = VoidEntry;
                return i;
            }
            if (isVoidable(e.kind))
                e.kind = VoidEntry;
        }
        return 0;
    }

    // The end entry just pushed closes the group's open start.
    void closeStart(int g)
    {
        // The start entry's pc holds the open start it displaced. If group 1 was opened at index 5
        // and again at 9, closing the inner one reads 5 from entry 9 and makes that the open start
        // again.
        const int64_t closed = openStarts[g];
        openStarts[g] = closed >= 0 ? stack[static_cast<size_t>(closed)].pc : -1;
    }

    // Undoes a popped entry: the call frame and the open starts always, the
    // slots as the pop level says.
    void restore(const BacktrackEntry& e)
    {
        // A call frame entry holds the frame around it and a return entry the frame it left, both
        // in s, so one assignment undoes either.
        if (e.kind == CallFrameEntry || e.kind == ReturnEntry) {
            frame = e.s;
            return;
        }
        if (e.kind == GroupStartEntry || e.kind == GroupEndEntry || e.kind == GroupEndMarkEntry)
            openStarts[e.a] = e.pc;
        // The level tells how much the program needs undone: from 1 on the slots a group start
        // overwrote, from 2 on also those of group ends and the loop counts.
        const int level = reg->popLevel;
        if (level >= 1 && e.kind == GroupStartEntry) {
            startSlots[e.a] = e.sprev;
            endSlots[e.a] = e.keep;
        } else if (level >= 2) {
            if (e.kind == GroupEndEntry) {
                startSlots[e.a] = e.sprev;
                endSlots[e.a] = e.keep;
            } else if (e.kind == RepeatCountEntry) {
                // The entry's s is the index of the loop's RepeatEntry, whose own s is the count.
                // Popping takes back the one round this entry stood for.
                --stack[static_cast<size_t>(e.s)].s;
            }
        }
    }

    // Compares bytes, not characters. An empty capture matches at once, and one longer than what
    // is left of the subject fails before a byte is read.
    bool compareBackref(int64_t from, int64_t n, int64_t s) const
    {
        if (s + n > end)
            return false;
        for (int64_t i = 0; i < n; ++i) {
            if (byteAt(from + i) != byteAt(s + i))
                return false;
        }
        return true;
    }

    // Case-folded comparison of the text from..from+n with the subject at s;
    // the subject position after the match in *after.
    bool compareBackrefFolded(int64_t from, int64_t n, int64_t s, int64_t* after) const
    {
        // One character may fold to several bytes and the two sides may differ in length, so each
        // side is folded character by character into its own buffer. The buffers are compared as
        // far as both reach, and the side that runs dry is refilled.
        int64_t a = from;
        const int64_t aEnd = from + n;
        int64_t b = s;
        uint8_t fa[32], fb[32];
        int la = 0, lb = 0, ia = 0, ib = 0;
        for (;;) {
            if (ia == la) {
                if (a >= aEnd)
                    break;
                la = codec->subjectFoldCase(ctx, static_cast<int>(reg->caseFoldFlag), &a, aEnd, fa);
                ia = 0;
            }
            if (ib == lb) {
                // Captured text is still waiting to be matched, but the subject has ended.
                if (b >= end)
                    return false;
                lb = codec->subjectFoldCase(ctx, static_cast<int>(reg->caseFoldFlag), &b, end, fb);
                ib = 0;
                if (b > end)
                    return false;
            }
            while (ia < la && ib < lb) {
                if (fa[ia++] != fb[ib++])
                    return false;
            }
        }
        // The captured text is used up in the middle of a subject character. If that character
        // folds to two bytes and only the first was matched, accepting it would end the match
        // inside the character.
        if (ib != lb)
            return false;
        *after = b;
        return true;
    }

    // Brings sprev up to the last character before s after a jump over several. Going from 10 to
    // 14 over one-byte characters, it moves from 10 to 13; the boundary and line tests depend on
    // that.
    void walkSprev(int64_t& sprev, int64_t s) const
    {
        while (sprev + len(sprev) < s)
            sprev += len(sprev);
    }

    bool sameScript(CodePoint a, CodePoint b) const
    {
        // Without Unicode there are no scripts to compare. Answering true makes the segment
        // opcodes refuse a boundary between two word characters.
        if (!isUnicodeCodec(codec))
            return true;
        return unicode::scriptOfCode(a) == unicode::scriptOfCode(b);
    }

    // Where a run of one-character tests stopped: after the last character
    // it accepted, with the head before that; error < 0 when a hook failed.
    struct RunEnd {
        int64_t s;
        int64_t sprev;
        int error;
    };

    // Whether the one-character test (a word type, or with set given a byte
    // set) accepts the character at x as its own opcode would; its length
    // in *n.
    bool accepts(uint8_t test, const uint8_t* set, int64_t x, int* n) const
    {
        if (x + 1 > end)
            return false;
        const int l = len(x);
        *n = l;
        if (x + l > end)
            return false;
        if (set) {
            // A multi-byte character is tested by its first byte alone, as the byte set opcodes
            // do, while the length reported is that of the whole character.
            const uint8_t b = byteAt(x);
            return (((set[b >> 3] >> (b & 7)) & 1) != 0) == (test == OpByteSet);
        }
        const bool ascii = test == OpAsciiWordChar || test == OpNonAsciiWordChar;
        const bool want = test == OpWordChar || test == OpAsciiWordChar;
        return (ascii ? asciiWord(x) : word(x)) == want;
    }

    // The test's answer for a byte that is a whole character (any byte of a
    // single-byte encoding, ASCII in UTF-8). Kind 0: \w, 1: ASCII \w, 2: a byte set.
    template <int Kind>
    bool byteIn(uint8_t b, const uint8_t* set) const
    {
        if (Kind == 0)
            return reg->wordBytes[b] != 0;
        if (Kind == 1)
            return b < 0x80 && reg->wordBytes[b] != 0;
        return ((set[b >> 3] >> (b & 7)) & 1) != 0;
    }

    // Steps the test from s while it holds. Whole-character bytes are read
    // in place from the cursor's run; the rest go through accepts. With Peek,
    // each position whose byte is the peek byte goes to onPeek (with its
    // sprev) before it is tested, the end position included, as the loop of
    // a peek push and the test would push there.
    template <int Kind, bool Peek, class OnPeek>
    RunEnd stepRun(uint8_t test, const uint8_t* set, uint8_t peek, int64_t s, int64_t sprev, OnPeek& onPeek)
    {
        // The test's polarity is worked out once for the whole run; each byte's answer is then
        // just compared with it.
        const bool want = set ? test == OpByteSet : (test == OpWordChar || test == OpAsciiWordChar);
        for (;;) {
            if (singleByte || utf8) {
                int64_t avail = 0;
                const uint8_t* d = cursor.runFrom(s, &avail);
                avail = std::min(avail, end - s);
                int64_t i = 0;
                bool failed = false;
                for (; i < avail; ++i) {
                    const uint8_t b = d[i];
                    // A UTF-8 byte from 0x80 on begins a character that needs decoding, so the
                    // in-place scan stops here, before the peek. The slow path below then reports
                    // that position itself, and it is reported once.
                    if (!singleByte && b >= 0x80)
                        break;
                    if (Peek && b == peek) {
                        if (const int e = onPeek(s + i, i == 0 ? sprev : s + i - 1))
                            return RunEnd{s, sprev, e};
                    }
                    if (byteIn<Kind>(b, set) != want) {
                        failed = true;
                        break;
                    }
                }
                if (i > 0) {
                    sprev = s + i - 1;
                    s += i;
                }
                if (failed)
                    return RunEnd{s, sprev, 0};
                // After progress the cursor is asked for a fresh run first. The slow path is
                // entered only when the scan could not take a single byte at s: at the end of the
                // text, where no run was to be had, or at a character to decode.
                if (i > 0)
                    continue;
            }
            if (Peek && byteAt(s) == peek) {
                if (const int e = onPeek(s, sprev))
                    return RunEnd{s, sprev, e};
            }
            int n = 1;
            if (!accepts(test, set, s, &n))
                return RunEnd{s, sprev, 0};
            sprev = s;
            s += n;
        }
    }

    template <bool Peek, class OnPeek>
    RunEnd stepRun(const uint8_t* testOp, uint8_t peek, int64_t s, int64_t sprev, OnPeek& onPeek)
    {
        // Picks the template instance by test, so that the inner loop does not choose the kind of
        // test again for each byte. A byte set's 32 bytes follow its opcode, hence testOp + 1.
        const uint8_t test = testOp[0];
        if (test == OpByteSet || test == OpByteSetNot)
            return stepRun<2, Peek>(test, testOp + 1, peek, s, sprev, onPeek);
        if (test == OpAsciiWordChar || test == OpNonAsciiWordChar)
            return stepRun<1, Peek>(test, nullptr, peek, s, sprev, onPeek);
        return stepRun<0, Peek>(test, nullptr, peek, s, sprev, onPeek);
    }

    // The length of the body when the code at body is one single-character
    // test and a jump back to the push before it (offset: the push's), else 0.
    static int64_t testLoopBody(const uint8_t* body, int32_t offset)
    {
        // Recognises the loop by its distances. After a body of tl bytes come a jump opcode and
        // its 4-byte offset, so the push skips tl + 5. The jump goes back over those and the
        // push's own 6 bytes, -(tl + 11). For a word test that is 6 and -12, for a byte set 38 and
        // -44.
        const uint8_t op = body[0];
        int64_t tl = 0;
        if (op == OpWordChar || op == OpNonWordChar || op == OpAsciiWordChar || op == OpNonAsciiWordChar)
            tl = 1;
        else if (op == OpByteSet || op == OpByteSetNot)
            tl = 33;
        // The offset first: it vouches that the body and its jump lie within the program.
        if (tl == 0 || offset != tl + 5 || body[tl] != OpJump || readInt32(body + tl + 1) != -(tl + 11))
            return 0;
        return tl;
    }

    int64_t run(int64_t start, int64_t sprevStart, const uint8_t* entry = nullptr);
    int primeLoop(const uint8_t* head, int id, int64_t from);
    // Whether an entry of the marker kind lies on the stack (looked for only
    // in a probe, whose stack lacks the look-ahead it began in).
    bool holds(uint32_t marker) const
    {
        for (size_t i = top; i > 0; --i) {
            if (stack[i - 1].kind == marker)
                return true;
        }
        return false;
    }
    int matchFound(int64_t s, int64_t keep);
};

// Writes the captures to the caller's region, if there is one. It runs for each match that is
// recorded, so under FindLongest a longer match overwrites what a shorter one left.
int Matcher::matchFound(int64_t s, int64_t keep)
{
    void* region = args->region;
    if (!region)
        return 0;
    const int64_t groupCount = reg->groupCount;
    if (args->options & FlatRegion) {
        // The flat form is a bare array of 32-bit pairs, with group g at 2 * g and 2 * g + 1. It
        // carries no length, so the caller must have made room for 2 * (groupCount + 1) values.
        auto* pairs = static_cast<int32_t*>(region);
        pairs[0] = static_cast<int32_t>(std::min(keep, s));
        pairs[1] = static_cast<int32_t>(s);
        for (int g = 1; g <= groupCount; ++g) {
            const int64_t e = groupEnd(g);
            const int64_t b = e < 0 ? -1 : groupStart(g);
            pairs[2 * g] = static_cast<int32_t>(e < 0 ? -1 : b);
            pairs[2 * g + 1] = static_cast<int32_t>(e);
        }
        return 0;
    }
    auto* r = static_cast<MatchRegion*>(region);
    // The kept start can lie beyond s when it was set inside a look-ahead that went on further.
    // The smaller value keeps the region from ending before it starts.
    r->starts[0] = std::min(keep, s);
    r->ends[0] = s;
    for (int g = 1; g <= groupCount && g < r->count; ++g) {
        const int64_t e = groupEnd(g);
        // A group that was opened but not closed, or not entered at all, is reported as -1 for
        // both ends.
        if (e < 0 || groupStart(g) < 0) {
            r->starts[g] = -1;
            r->ends[g] = -1;
        } else {
            r->starts[g] = groupStart(g);
            r->ends[g] = e;
        }
    }
    return 0;
}

// A loop of a look-ahead that the first starts of a long line run over to
// its end would hold one backtrack entry per character, more than the stack
// may, and fail on its limit before it noted anything; later starts would do
// the same. So once the stack is that deep, the loop is first run from its
// head alone at points spaced from the line's end back to where it is: each
// such run holds little, as it soon meets positions that the run after it
// noted, and what they note is what the deep run would have met.
// (Or a quarter of a lower stack limit; the points are a quarter of that apart.)
constexpr size_t PrimeDepth = size_t(1) << 16;

// With no limit this is 65536; with a limit of 100000 it is 25000. The floor of 4 keeps the
// spacing of the points, a quarter of this, at 1 or more, so that the loop over them moves on.
size_t primeDepth()
{
    const uint32_t limit = matchStackLimit();
    return limit != 0 && limit / 4 < PrimeDepth ? std::max<size_t>(limit / 4, 4) : PrimeDepth;
}

// With the end at 100000, the loop at 0 and a spacing of 16384, the probes start at 83616, 67232,
// 50848, 34464, 18080 and 1696. Going from the back is essential: each probe soon runs into
// positions that the one before it noted as failing.
int Matcher::primeLoop(const uint8_t* head, int id, int64_t from)
{
    StarMemo::Loops& loops = *args->loops;
    // A probe works on a stack and slots of its own, because the match that asked for it goes on
    // afterwards with its state untouched. The arguments, the cursor and the table of failures are
    // shared, the last being the point of it all.
    std::vector<BacktrackEntry> ownStack(InitialStack);
    const size_t slotCount = static_cast<size_t>(reg->repeatCount) + 3 * (static_cast<size_t>(reg->groupCount) + 1);
    std::vector<int64_t> ownSlots(slotCount);
    const int64_t lowest = loops.primedDownTo(id);
    const int64_t span = static_cast<int64_t>(primeDepth() / 4);
    for (int64_t k = 1;; ++k) {
        const int64_t y = end - k * span;
        if (y <= from)
            break;
        // Points at or above the lowest one primed so far were dealt with earlier, perhaps for
        // another start of the same search.
        if (y >= lowest)
            continue;
        // Noted before the probe runs, so that a probe which ends early, on the stack limit for
        // instance, is not tried again from the same point.
        loops.notePrimedDownTo(id, y);
        const int64_t at = singleByte ? y : codec->subjectCharHead(ctx, begin, y);
        if (at <= from || loops.fails(id, at))
            continue;
        const int64_t before = at > begin ? codec->subjectCharHead(ctx, begin, at - 1) : -1;
        // Cleared for each point, as the previous probe leaves its own captures and stack indexes
        // in the slots.
        std::fill(ownSlots.begin(), ownSlots.end(), -1);
        int64_t* ownBase = ownSlots.data();
        Matcher sub{ctx,
                    reg,
                    codec,
                    program,
                    end,
                    args,
                    ownStack,
                    0,
                    ownBase,
                    ownBase + reg->repeatCount,
                    ownBase + reg->repeatCount + reg->groupCount + 1,
                    ownBase + reg->repeatCount + 2 * (reg->groupCount + 1),
                    stepLimit,
                    steps,
                    stop,
                    cursor,
                    singleByte,
                    utf8,
                    begin};
        sub.probe = true;
        const int64_t result = sub.run(at, before, head);
        // The probe began with this matcher's count, so its total replaces the count here and the
        // work is charged to the same limit.
        steps = sub.steps;
        // Only the budget ends the match; a probe that found the stack too
        // small or the look-ahead holding from there leaves it as it was.
        if (result == ErrorMatchStepLimitOver)
            return ErrorMatchStepLimitOver;
    }
    return 0;
}

// The interpreter. It returns the length of the match from start, -1 when there is none, or a
// negative error code. With an entry it begins at that opcode instead of the program's first,
// which is how a probe starts at a loop's head. Throughout, s is the current position and sprev
// the head of the character before it, or -1.
int64_t Matcher::run(int64_t start, int64_t sprevStart, const uint8_t* entry)
{
    const unsigned regOptions = reg->options;
    int64_t s = start;
    int64_t sprev = sprevStart;
    int64_t keep = start;
    int64_t best = -1;
    const uint8_t* p = entry ? entry : program;
    int r = 0;

    top = 0;
    frame = -1;
    // The bottom entry. Its pc of -1 leads to the opcode that returns the best result, so the
    // popping loop at fail has an alternative to stop at when the real ones are used up.
    if ((r = pushAlt(AltEntry, -1, s, sprev, keep)) < 0)
        return r;

    for (;;) {
        const uint8_t op = *p++;
        switch (op) {
        case OpNoMoreAlternatives:
            return best;
        // Without special options the first match found wins. FindLongest records it only if it
        // beats the best so far, which the arguments carry from start to start, and then fails on
        // purpose to try the rest. For "a|ab" on "ab" it records 1, fails, records 2 and stops, as
        // no match from here can pass the end.
        case OpMatchFound: {
            const int64_t n = s - start;
            if (n > best) {
                bool record = true;
                if (regOptions & FindLongest) {
                    if (n <= args->bestLength) {
                        record = false;
                    } else {
                        args->bestLength = n;
                        args->bestStart = start;
                    }
                }
                if (record) {
                    best = n;
                    if ((r = matchFound(s, keep)) < 0)
                        return r;
                }
            }
            if ((regOptions & FindNotEmpty) && s == start) {
                // An empty match is refused and its length forgotten, so that running out of
                // alternatives reports no match instead of length 0.
                best = -1;
                goto fail;
            }
            if ((regOptions & FindLongest) && s < end)
                goto fail;
            return best;
        }
        case OpBytes1:
            if (byteAt(s) != p[0] || s + 1 > end)
                goto fail;
            ++p;
            sprev = s;
            ++s;
            continue;
        case OpBytes2:
        case OpBytes3:
        case OpBytes4:
        case OpBytes5: {
            // The length comes from the opcode's distance to OpBytes1, so the five opcodes must
            // stay consecutive: OpBytes3 gives 3.
            const int n = op - OpBytes1 + 1;
            if (s + n > end)
                goto fail;
            for (int i = 0; i < n; ++i) {
                if (byteAt(s + i) != p[i])
                    goto fail;
            }
            p += n;
            s += n;
            sprev = s - 1;
            continue;
        }
        case OpBytesN:
        case OpChars2x1:
        case OpChars2x2:
        case OpChars2x3:
        case OpChars2xN:
        case OpChars3xN:
        case OpCharsLxN: {
            // The character length does not matter for the comparison, which goes byte by byte. It
            // serves to set sprev on the last character's head: four characters of three bytes
            // compare 12 bytes and leave sprev at s - 3.
            int64_t bytes;
            int charLength;
            if (op == OpBytesN) {
                bytes = readInt32(p);
                charLength = 1;
                p += 4;
            } else if (op <= OpChars2x3) {
                bytes = 2 * (op - OpChars2x1 + 1);
                charLength = 2;
            } else if (op == OpChars2xN) {
                bytes = 2 * static_cast<int64_t>(readInt32(p));
                charLength = 2;
                p += 4;
            } else if (op == OpChars3xN) {
                bytes = 3 * static_cast<int64_t>(readInt32(p));
                charLength = 3;
                p += 4;
            } else {
                charLength = readInt32(p);
                bytes = static_cast<int64_t>(charLength) * readInt32(p + 4);
                p += 8;
            }
            if (s + bytes > end)
                goto fail;
            for (int64_t i = 0; i < bytes; ++i) {
                if (byteAt(s + i) != p[i])
                    goto fail;
            }
            p += bytes;
            s += bytes;
            sprev = s - charLength;
            continue;
        }
        case OpFoldedChar1:
        case OpFoldedBytesN: {
            int64_t n;
            if (op == OpFoldedBytesN) {
                n = readInt32(p);
                p += 4;
            } else {
                n = 1;
            }
            const uint8_t* q = p;
            const uint8_t* qEnd = p + n;
            // The pattern's bytes are compared as already folded; the subject is folded one
            // character at a time. A character's folded bytes must fit whole into what is left of
            // the pattern, so a match cannot end partway through one.
            while (q < qEnd) {
                if (s >= end)
                    goto fail;
                uint8_t buf[32];
                sprev = s;
                const int m = codec->subjectFoldCase(ctx, static_cast<int>(reg->caseFoldFlag), &s, end, buf);
                if (s > end || m > qEnd - q || std::memcmp(buf, q, static_cast<size_t>(m)) != 0)
                    goto fail;
                q += m;
            }
            p = qEnd;
            continue;
        }
        case OpByteSet:
        case OpByteSetNot: {
            if (s + 1 > end)
                goto fail;
            const uint8_t b = byteAt(s);
            // The set has one bit per byte value: 0x41 is looked up in byte 8, bit 1. For a longer
            // character this tests the lead byte, and its whole length is then skipped.
            const bool in = (p[b >> 3] >> (b & 7)) & 1;
            if (in != (op == OpByteSet))
                goto fail;
            p += 32;
            const int n = len(s);
            sprev = s;
            s += n;
            if (s > end)
                goto fail;
            continue;
        }
        case OpRangeSet:
        case OpMixedSet:
        case OpRangeSetNot:
        case OpMixedSetNot: {
            // The operand is an optional 32-byte set for one-byte characters, the list's size in
            // bytes, and the list: a count followed by pairs of lowest and highest code. p is
            // moved past all of it first, so that each way out below can simply continue.
            const bool mixed = op == OpMixedSet || op == OpMixedSetNot;
            const bool negated = op == OpRangeSetNot || op == OpMixedSetNot;
            const uint8_t* set = mixed ? p : nullptr;
            const uint8_t* q = p + (mixed ? 32 : 0);
            const int32_t listBytes = readInt32(q);
            const uint32_t* list = reinterpret_cast<const uint32_t*>(q + 4);
            p = q + 4 + listBytes;
            if (s + 1 > end)
                goto fail;
            const int n = len(s);
            bool in;
            // One-byte characters are settled by the set alone. Without a set they are not in it,
            // so the negated form accepts them.
            if (n == 1) {
                if (set) {
                    const uint8_t b = byteAt(s);
                    in = (set[b >> 3] >> (b & 7)) & 1;
                } else {
                    in = false;
                }
                if (in == negated)
                    goto fail;
                sprev = s;
                s += 1;
                continue;
            }
            // A character cut off by the end cannot be decoded. The negated set takes it as not
            // contained and stops at the end, so that s does not pass it.
            if (s + n > end) {
                if (!negated)
                    goto fail;
                sprev = s;
                s = end;
                continue;
            }
            // The list is unaligned in the program; its words are copied out.
            const CodePoint c = code(s);
            uint32_t count;
            std::memcpy(&count, list, 4);
            bool found = false;
            {
                // Finds the first range whose highest code is not below c, then tests its lowest,
                // which needs the ranges sorted and disjoint. With 0x100-0x17F and 0x400-0x4FF,
                // the code 0x200 lands on the second range, lies below 0x400, and is not found.
                uint32_t lo = 0, hi = count;
                while (lo < hi) {
                    const uint32_t mid = (lo + hi) / 2;
                    uint32_t high;
                    std::memcpy(&high, reinterpret_cast<const uint8_t*>(list) + 4 + 8 * mid + 4, 4);
                    if (c > high)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                if (lo < count) {
                    uint32_t low;
                    std::memcpy(&low, reinterpret_cast<const uint8_t*>(list) + 4 + 8 * lo, 4);
                    found = c >= low;
                }
            }
            if (found == negated)
                goto fail;
            sprev = s;
            s += n;
            continue;
        }
        case OpClassRef: {
            // The program holds the address of the class node itself, copied out because it may be
            // unaligned. The node has to live as long as the program can be run.
            const Node* cc;
            std::memcpy(&cc, p, sizeof cc);
            p += sizeof cc;
            const int n = len(s);
            if (s + n > end)
                goto fail;
            if (!codeInClassWithLength(n, code(s), cc))
                goto fail;
            sprev = s;
            s += n;
            continue;
        }
        case OpAnyChar: {
            if (s + 1 > end)
                goto fail;
            const int n = len(s);
            if (s + n > end || lineEnd(s))
                goto fail;
            sprev = s;
            s += n;
            continue;
        }
        case OpAnyCharOrNewline: {
            if (s + 1 > end)
                goto fail;
            const int n = len(s);
            if (s + n > end)
                goto fail;
            sprev = s;
            s += n;
            continue;
        }
        case OpAnyCharStar:
        case OpAnyCharOrNewlineStar:
        case OpAnyCharStarPeek:
        case OpAnyCharOrNewlineStarPeek: {
            const bool dotAll = op == OpAnyCharOrNewlineStar || op == OpAnyCharOrNewlineStarPeek;
            const bool peek = op == OpAnyCharStarPeek || op == OpAnyCharOrNewlineStarPeek;
            const uint8_t peekByte = peek ? p[0] : 0;
            const uint8_t* next = p + (peek ? 1 : 0);
            // Without a peek every byte passed pushes an alternative, whose
            // pop is a step.
            const int64_t from = s;
            // A popped mark stands for "no match this way" only if a match ends the run.
            // FindLongest and FindNotEmpty send some matches to fail as well, so nothing is noted
            // or looked up under them.
            const bool memo = args->starMemo && reg->lookAheadStarMemo && !(regOptions & (FindLongest | FindNotEmpty));
            size_t mark = 0;
            if (memo) {
                if (args->starMemo->fails(starKey((p - 1) - program), s)) {
                    if (!step())
                        return ErrorMatchStepLimitOver;
                    goto fail;
                }
                // Pushed before the alternatives, so it is popped only after each of them has
                // failed. Its index is kept, not a reference, since the pushes that follow may
                // move the stack.
                if ((r = push(BacktrackEntry{StarMarkEntry, 0, (p - 1) - program, s, 0, 0})) < 0)
                    return r;
                mark = top - 1;
            }
            bool stopped = false;
            while (s < end) {
                // The alternative goes in before the character is tested, so the place where the
                // run stops has one too. On "ab\n" a plain \".*\" leaves 0, 1 and 2, and the
                // failure at the line end resumes at 2, the longest choice. When the subject's end
                // is reached instead, the code after the run is tried there directly.
                if (!peek || byteAt(s) == peekByte) {
                    if ((r = pushAlt(AltEntry, next - program, s, sprev, keep)) < 0)
                        return r;
                }
                const int n = len(s);
                if (s + n > end || (!dotAll && lineEnd(s))) {
                    stopped = true;
                    break;
                }
                sprev = s;
                s += n;
            }
            // Completes the mark with the end of the stretch, so that its pop notes the whole
            // range from e.s to here as failed.
            if (memo)
                stack[mark].sprev = s;
            if (peek && !chargeReads(s - from))
                return ErrorMatchStepLimitOver;
            if (stopped)
                goto fail;
            p = next;
            continue;
        }
        case OpWordChar:
        case OpNonWordChar:
        case OpAsciiWordChar:
        case OpNonAsciiWordChar: {
            // The whole character must fit: a lead byte cut off by the end
            // would otherwise carry the match past it.
            if (s + 1 > end || s + len(s) > end)
                goto fail;
            const bool in = (op == OpWordChar || op == OpNonWordChar) ? word(s) : asciiWord(s);
            if (in != (op == OpWordChar || op == OpAsciiWordChar))
                goto fail;
            sprev = s;
            s += len(s);
            continue;
        }
        case OpCharRun: {
            // Each step as the single test would take it; the first that
            // fails ends the run where the last one left it.
            const uint8_t* test = p;
            p += (test[0] == OpByteSet || test[0] == OpByteSetNot) ? 33 : 1;
            auto none = [](int64_t, int64_t) { return 0; };
            // No alternative is pushed for the characters passed, so a later failure cannot make
            // this run give some of them back.
            const RunEnd e = stepRun<false>(test, 0, s, sprev, none);
            if (!chargeReads(e.s - s))
                return ErrorMatchStepLimitOver;
            s = e.s;
            sprev = e.sprev;
            continue;
        }
        case OpWordBoundary:
        case OpNotWordBoundary:
        case OpAsciiWordBoundary:
        case OpNotAsciiWordBoundary: {
            const bool ascii = op == OpAsciiWordBoundary || op == OpNotAsciiWordBoundary;
            const bool want = op == OpWordBoundary || op == OpAsciiWordBoundary;
            bool boundary;
            // Outside the subject counts as no word character. At either edge the answer is
            // therefore just whether the one neighbour is a word character, and an empty subject
            // has no boundary.
            if (s == begin)
                boundary = end > begin && (ascii ? asciiWord(begin) : word(begin));
            else if (s >= end)
                boundary = sprev >= 0 && (ascii ? asciiWord(sprev) : word(sprev));
            else if (ascii)
                boundary = asciiWord(s) != asciiWord(sprev);
            else
                boundary = word(s) != word(sprev);
            if (boundary != want)
                goto fail;
            continue;
        }
        case OpSegmentBegin: {
            if (s >= end)
                goto fail;
            // Passes unless both neighbours are word characters. Between two of those it needs
            // different scripts and at least one code above 0xFF: a Latin letter next to a
            // Cyrillic one passes, while a digit next to a Latin letter, both below 0x100, does
            // not.
            if (s == begin || sprev < 0 || !word(sprev) || !word(s))
                continue;
            const CodePoint a = code(sprev), b = code(s);
            if (sameScript(a, b))
                goto fail;
            if (a > 0xFF || b > 0xFF)
                continue;
            goto fail;
        }
        // The same test between two word characters as for the beginning, with the edges swapped:
        // refused at the subject's start and accepted at its end.
        case OpSegmentEnd: {
            if (s == begin)
                goto fail;
            if (s >= end || sprev < 0 || !word(s) || !word(sprev))
                continue;
            const CodePoint a = code(sprev), b = code(s);
            if (sameScript(a, b))
                goto fail;
            if (a > 0xFF || b > 0xFF)
                continue;
            goto fail;
        }
        case OpAsciiWordBegin:
            if (s >= end || !asciiWord(s))
                goto fail;
            if (s != begin && sprev >= 0 && asciiWord(sprev))
                goto fail;
            continue;
        case OpAsciiWordEnd:
            if (s == begin || sprev < 0 || !asciiWord(sprev))
                goto fail;
            if (s < end && asciiWord(s))
                goto fail;
            continue;
        case OpSubjectBegin:
            // Compares with position 0 and not with the reader's readStart, so in a subject read
            // from later on this does not hold at the first readable position.
            if (s != 0)
                goto fail;
            continue;
        case OpSubjectEnd:
            if (s != end)
                goto fail;
            continue;
        case OpLineBegin:
        lineBegin:
            if (s == begin) {
                if (args->options & NotBeginOfLine)
                    goto fail;
                continue;
            }
            if (sprev < 0 || !plainLineEnd(sprev) || (s == end && (args->options & NotBeginOfLineAtEnd)))
                goto fail;
            // Keeps a line from beginning between the CR and the LF of one pair, in encodings
            // where the CR alone already counts as a newline.
            if ((regOptions & CrLfNewline) && code(sprev) == 0x0D && sprev + len(sprev) < end
                && code(sprev + len(sprev)) == 0x0A)
                goto fail;
            continue;
        case OpLineBeginOrSearchStart:
            // At the search's own start position this holds without a newline before it; anywhere
            // else it is the ordinary line test.
            if (s == args->gpos)
                continue;
            goto lineBegin;
        case OpLineEnd:
            if (s >= end) {
                if (args->options & NotEndOfLine)
                    goto fail;
                continue;
            }
            if ((regOptions & CrLfNewline) ? lineEndNotAfterCr(s) : plainLineEnd(s))
                continue;
            goto fail;
        case OpSubjectEndOrFinalNewline: {
            if (s >= end) {
                if (args->options & NotEndOfLine)
                    goto fail;
                continue;
            }
            const bool crlf = (regOptions & CrLfNewline) != 0;
            if (crlf ? !lineEndNotAfterCr(s) : !plainLineEnd(s))
                goto fail;
            const int64_t n = s + len(s);
            // The newline must be the last thing in the subject. In CR LF mode the pair may be:
            // for "ab\r\n", position 2 sees the CR, the LF at 3, and the end at 4.
            if (n == end)
                continue;
            if (crlf && code(s) == 0x0D && n < end && code(n) == 0x0A && n + len(n) == end)
                continue;
            goto fail;
        }
        case OpSearchStart:
            if (s != args->gpos)
                goto fail;
            continue;
        case OpBackRef1:
        case OpBackRef2:
        case OpBackRefN:
        case OpBackRefNFolded: {
            int g;
            if (op == OpBackRef1) {
                g = 1;
            } else if (op == OpBackRef2) {
                g = 2;
            } else {
                g = readInt16(p);
                p += 2;
            }
            if (g > reg->groupCount)
                goto fail;
            const int64_t from = groupStart(g);
            const int64_t to = groupEnd(g);
            // A reference to a group that has not matched fails; it does not match empty text.
            if (from < 0 || to < 0)
                goto fail;
            const int64_t n = to - from;
            if (op == OpBackRefNFolded) {
                int64_t after = s;
                if (!compareBackrefFolded(from, n, s, &after))
                    goto fail;
                sprev = s;
                s = after;
            } else {
                if (!compareBackref(from, n, s))
                    goto fail;
                sprev = s;
                s += n;
            }
            walkSprev(sprev, s);
            continue;
        }
        case OpBackRefAny:
        case OpBackRefAnyFolded: {
            const int count = readInt32(p);
            const uint8_t* list = p + 4;
            p = list + 2 * count;
            bool matched = false;
            // The first listed group whose text matches here is taken. No alternative is left for
            // the others, so a failure later on does not come back to try them.
            for (int i = 0; i < count && !matched; ++i) {
                const int g = readInt16(list + 2 * i);
                if (g > reg->groupCount)
                    continue;
                const int64_t from = groupStart(g);
                const int64_t to = groupEnd(g);
                if (from < 0 || to < 0)
                    continue;
                int64_t after = s + (to - from);
                const bool ok = op == OpBackRefAnyFolded ? compareBackrefFolded(from, to - from, s, &after)
                                                         : compareBackref(from, to - from, s);
                if (ok) {
                    sprev = s;
                    s = after;
                    walkSprev(sprev, s);
                    matched = true;
                }
            }
            if (!matched)
                goto fail;
            continue;
        }
        case OpBackRefLevel: {
            const bool folded = readInt32(p) & IgnoreCase;
            const int level = readInt32(p + 4);
            const int count = readInt32(p + 8);
            const uint8_t* list = p + 12;
            p = list + 2 * count;
            // The operand is the options, the level, a count and that many 2-byte group numbers,
            // any of which may supply the text.
            auto listed = [&](int g) {
                for (int i = 0; i < count; ++i) {
                    if (readInt16(list + 2 * i) == g)
                        return true;
                }
                return false;
            };
            int current = 0;
            int64_t endPosition = -1;
            bool matched = false;
            // Reads the stack from the top down, that is backwards in time. A return entry
            // therefore leads into a finished call and raises the level, and a call frame leads
            // out of one and lowers it. On the wanted level the first thing needed is a listed
            // group's end, then a start to go with it.
            for (size_t i = top; i > 0 && !matched;) {
                --i;
                const BacktrackEntry& e = stack[i];
                if (e.kind == CallFrameEntry) {
                    --current;
                } else if (e.kind == ReturnEntry) {
                    ++current;
                } else if (current == level) {
                    if (e.kind == GroupEndEntry && listed(e.a)) {
                        endPosition = e.s;
                    } else if (e.kind == GroupStartEntry && listed(e.a) && endPosition >= 0) {
                        const int64_t n = endPosition - e.s;
                        int64_t after = s + n;
                        const bool ok = folded ? compareBackrefFolded(e.s, n, s, &after) : compareBackref(e.s, n, s);
                        // The capture found decides: if its text does not match here, older
                        // captures further down are not tried.
                        if (!ok)
                            goto fail;
                        sprev = s;
                        s = after;
                        walkSprev(sprev, s);
                        matched = true;
                    }
                }
            }
            if (!matched)
                goto fail;
            continue;
        }
        case OpGroupStart: {
            const int g = readInt16(p);
            p += 2;
            // Stores the position itself and pushes nothing, so back-tracking does not undo it.
            // This is for groups whose mask bit says that the slot holds a position.
            startSlots[g] = s;
            continue;
        }
        case OpGroupStartPush: {
            const int g = readInt16(p);
            p += 2;
            // The entry saves the open start and both slots as they were, so that a pop can put
            // them back. The end is then set to -1, and the group counts as unset until it is
            // closed again.
            if ((r = push(BacktrackEntry{GroupStartEntry, g, openStarts[g], s, startSlots[g], endSlots[g]})) < 0)
                return r;
            startSlots[g] = static_cast<int64_t>(top - 1);
            openStarts[g] = startSlots[g];
            endSlots[g] = -1;
            continue;
        }
        case OpGroupEndPush: {
            const int g = readInt16(p);
            p += 2;
            if ((r = push(BacktrackEntry{GroupEndEntry, g, openStarts[g], s, startSlots[g], endSlots[g]})) < 0)
                return r;
            endSlots[g] = static_cast<int64_t>(top - 1);
            closeStart(g);
            continue;
        }
        case OpGroupEndPushRecursive:
        case OpGroupEndRecursive: {
            const int g = readInt16(p);
            p += 2;
            // The group's own start: the innermost one still open.
            const int64_t found = openStarts[g];
            if (op == OpGroupEndPushRecursive) {
                if ((r = push(BacktrackEntry{GroupEndEntry, g, found, s, startSlots[g], endSlots[g]})) < 0)
                    return r;
                endSlots[g] = static_cast<int64_t>(top - 1);
                // Calls within the group may have opened it again and left their start in the
                // slot. With the outer start at index 5 and an inner one at 9 that is already
                // closed, the open start is 5, and the slot is set back to it to go with this end.
                if (found >= 0)
                    startSlots[g] = found;
            } else {
                endSlots[g] = s;
                if (found >= 0)
                    startSlots[g] = bitSet(reg->startNeedsStackMask, g) ? found : stack[static_cast<size_t>(found)].s;
                // The end itself needs no entry here, but closing the group changes its open
                // start, and this record lets a failure reopen it.
                if ((r = push(BacktrackEntry{GroupEndMarkEntry, g, found, 0, 0, 0})) < 0)
                    return r;
            }
            closeStart(g);
            continue;
        }
        case OpGroupEnd: {
            const int g = readInt16(p);
            p += 2;
            endSlots[g] = s;
            continue;
        }
        case OpKeepStart:
            // Nothing is pushed for this: each alternative carries the keep of its own time, so
            // resuming from one brings the earlier value back.
            keep = s;
            continue;
        case OpFail:
            goto fail;
        case OpJump: {
            const int32_t offset = readInt32(p);
            // Jump offsets count from the byte after the 4-byte operand, so an offset of 0 simply
            // goes on.
            p += 4 + offset;
            // A loop's way back: one more round of it.
            if (offset < 0 && !chargeReads(1))
                return ErrorMatchStepLimitOver;
            continue;
        }
        case OpPushAlt:
            if ((r = pushAlt(AltEntry, (p + 4 + readInt32(p)) - program, s, sprev, keep)) < 0)
                return r;
            p += 4;
            continue;
        case OpPopAlt:
            --top;
            continue;
        case OpPushAltOrJumpByte: {
            const int32_t offset = readInt32(p);
            const uint8_t b = p[4];
            p += 5;
            // The byte is the one that the code directly after must begin with. If the subject
            // does not show it, that way could only fail, and the jump takes the other one without
            // a push and a pop.
            if (s < end && byteAt(s) == b) {
                if ((r = pushAlt(AltEntry, (p + offset) - program, s, sprev, keep)) < 0)
                    return r;
                continue;
            }
            p += offset;
            continue;
        }
        case OpPushAltIfPeekByte: {
            const int32_t offset = readInt32(p);
            const uint8_t b = p[4];
            p += 5;
            if (testLoopBody(p, offset) != 0) {
                // A greedy run of one test before a literal: the whole loop at
                // once. It ends when the test fails, where the loop would pop
                // its newest alternative: the last peek position, kept here
                // instead of pushed.
                const uint8_t* next = p + offset;
                int64_t candidate = -1;
                int64_t candidatePrev = -1;
                // With a word run before the byte "a" on "xaya", the peeks are at 1 and 3. Finding
                // 3 pushes 1 as an alternative, and when the run ends the match goes on at 3
                // directly, with 1 left for a failure.
                auto onPeek = [&](int64_t at, int64_t before) {
                    if (candidate >= 0) {
                        const int e = pushAlt(AltEntry, next - program, candidate, candidatePrev, keep);
                        if (e < 0)
                            return e;
                    }
                    candidate = at;
                    candidatePrev = before;
                    return 0;
                };
                const RunEnd e = stepRun<true>(p, b, s, sprev, onPeek);
                if (e.error < 0)
                    return e.error;
                if (!chargeReads(e.s - s))
                    return ErrorMatchStepLimitOver;
                if (candidate < 0)
                    goto fail;
                // Stands for the pop of the newest alternative that the plain loop would have made
                // here, so that both ways cost the same.
                if (!step())
                    return ErrorMatchStepLimitOver;
                s = candidate;
                sprev = candidatePrev;
                p = next;
                continue;
            }
            // The code at the offset begins with this byte, so an alternative is worth its entry
            // only where the byte is found. The loop goes on either way.
            if (byteAt(s) == b) {
                if ((r = pushAlt(AltEntry, (p + offset) - program, s, sprev, keep)) < 0)
                    return r;
            }
            continue;
        }
        case OpRepeatStart:
        case OpRepeatStartLazy: {
            const int id = readInt16(p);
            const int32_t offset = readInt32(p + 2);
            p += 6;
            // The slot is set to the index that the next push will fill. That entry keeps the
            // body's offset in pc and the number of rounds done in s, starting from 0.
            repeatSlots[id] = static_cast<int64_t>(top);
            if ((r = push(BacktrackEntry{RepeatEntry, id, p - program, 0, 0, 0})) < 0)
                return r;
            // With a lower bound of 0 the body may be skipped. The greedy form enters it and
            // leaves the skip as an alternative; the lazy form skips and leaves the body as one.
            if (reg->repeatTable[2 * id] == 0) {
                if (op == OpRepeatStart) {
                    if ((r = pushAlt(AltEntry, (p + offset) - program, s, sprev, keep)) < 0)
                        return r;
                } else {
                    if ((r = pushAlt(AltEntry, p - program, s, sprev, keep)) < 0)
                        return r;
                    p += offset;
                }
            }
            continue;
        }
        case OpRepeatNext:
        case OpRepeatNextLazy:
        case OpRepeatNextSearch:
        case OpRepeatNextLazySearch: {
            const int id = readInt16(p);
            p += 2;
            int64_t index = repeatSlots[id];
            // In a group that calls itself, the slot belongs to whichever level started the loop
            // last. These forms search the stack for the loop's entry on the current call level,
            // passing over those within finished calls.
            if (op == OpRepeatNextSearch || op == OpRepeatNextLazySearch) {
                int level = 0;
                index = -1;
                for (size_t i = top; i > 0;) {
                    --i;
                    const BacktrackEntry& e = stack[i];
                    if (e.kind == CallFrameEntry)
                        --level;
                    else if (e.kind == ReturnEntry)
                        ++level;
                    else if (level == 0 && e.kind == RepeatEntry && e.a == id) {
                        index = static_cast<int64_t>(i);
                        break;
                    }
                }
            }
            if (index < 0)
                return ErrorStackBug;
            BacktrackEntry& e = stack[static_cast<size_t>(index)];
            const int64_t lower = reg->repeatTable[2 * id];
            const int64_t upper = reg->repeatTable[2 * id + 1];
            const int64_t body = e.pc;
            // Counted in place, in the loop's own entry. The RepeatCountEntry pushed on each path
            // below is what takes the round back on failure.
            ++e.s;
            const int64_t count = e.s;
            const bool lazy = op == OpRepeatNextLazy || op == OpRepeatNextLazySearch;
            // For {2,3}: after round 1 it goes straight back, after round 2 it goes back leaving
            // the exit as an alternative, and after round 3 it goes on. The count entry is pushed
            // above that alternative, so the round is taken back before the exit is resumed.
            if (!lazy) {
                if (count >= upper) {
                    // continue after the loop
                } else if (count >= lower) {
                    if ((r = pushAlt(AltEntry, p - program, s, sprev, keep)) < 0)
                        return r;
                    p = program + body;
                } else {
                    p = program + body;
                }
                if (count < upper && !chargeReads(1))
                    return ErrorMatchStepLimitOver;
                if ((r = push(BacktrackEntry{RepeatCountEntry, id, 0, index, 0, 0})) < 0)
                    return r;
            } else {
                if (count < upper) {
                    if ((r = push(BacktrackEntry{RepeatCountEntry, id, 0, index, 0, 0})) < 0)
                        return r;
                    // Here the count entry lies below the alternative, the other way round than in
                    // the greedy form: resuming the alternative runs the body once more, and the
                    // round just finished must still count then.
                    if (count >= lower) {
                        if ((r = pushAlt(AltEntry, body, s, sprev, keep)) < 0)
                            return r;
                    } else {
                        p = program + body;
                        if (!chargeReads(1))
                            return ErrorMatchStepLimitOver;
                    }
                } else if (count == upper) {
                    if ((r = push(BacktrackEntry{RepeatCountEntry, id, 0, index, 0, 0})) < 0)
                        return r;
                }
            }
            continue;
        }
        case OpEmptyCheckStart: {
            const int id = readInt16(p);
            p += 2;
            if ((r = push(BacktrackEntry{EmptyCheckStartEntry, id, 0, s, 0, 0})) < 0)
                return r;
            continue;
        }
        case OpEmptyCheckEnd:
        case OpEmptyCheckEndGroups:
        case OpEmptyCheckEndGroupsPush: {
            const int id = readInt16(p);
            p += 2;
            int nesting = 0;
            int64_t position = -1;
            // Looks for this loop's own start entry. The pushing form also leaves an end entry
            // each time a round gets through, and the nesting count uses those to pass over starts
            // that already have their end.
            for (size_t i = top; i > 0;) {
                --i;
                const BacktrackEntry& e = stack[i];
                if (op == OpEmptyCheckEndGroupsPush && e.kind == EmptyCheckEndEntry && e.a == id) {
                    ++nesting;
                } else if (e.kind == EmptyCheckStartEntry && e.a == id) {
                    if (nesting == 0) {
                        position = e.s;
                        break;
                    }
                    --nesting;
                }
            }
            if (position == s) {
                // An empty iteration ends the loop.
                const uint8_t next = *p;
                // Skips the instruction that would go round again: an opcode with a 4-byte offset
                // takes 5 bytes, one with a 2-byte loop id takes 3. Without this, a body that can
                // match nothing would be repeated at the same place forever.
                if (next == OpJump || next == OpPushAlt)
                    p += 5;
                else if (next >= OpRepeatNext && next <= OpRepeatNextLazySearch)
                    p += 3;
                else
                    return ErrorUnexpectedBytecode;
            } else if (op == OpEmptyCheckEndGroupsPush) {
                if ((r = push(BacktrackEntry{EmptyCheckEndEntry, id, 0, 0, 0, 0})) < 0)
                    return r;
            }
            continue;
        }
        case OpLookAheadStart:
            if ((r = push(BacktrackEntry{PositionEntry, 0, 0, s, sprev, keep})) < 0)
                return r;
            continue;
        case OpLookAheadEnd: {
            // The probe has come out of the look-ahead it began in, which therefore holds from
            // here. It returns without popping, so its marks are not noted as failures.
            if (probe && !holds(PositionEntry))
                return 0;
            // Voiding drops the alternatives left inside, as a look-ahead is not entered again
            // once it holds. The captures made in it stay, and the position goes back to where it
            // began.
            const size_t i = voidDownTo(PositionEntry);
            if (!chargeReads(static_cast<int64_t>(top - i)))
                return ErrorMatchStepLimitOver;
            s = stack[i].s;
            sprev = stack[i].sprev;
            continue;
        }
        case OpNegLookAheadStart: {
            const int32_t offset = readInt32(p);
            p += 4;
            // The alternative points past the look-ahead. If the body fails, popping it continues
            // there at the original position, which is how the negation succeeds.
            if ((r = pushAlt(NegLookAheadEntry, (p + offset) - program, s, sprev, keep)) < 0)
                return r;
            continue;
        }
        case OpNegLookAheadFail:
        case OpNegLookBehindFail: {
            const uint32_t marker = op == OpNegLookAheadFail ? NegLookAheadEntry : NegLookBehindEntry;
            if (probe && !holds(marker))
                return 0;
            const size_t from = top;
            // The body matched, so the negation fails. Everything down to and including the marker
            // is popped and its captures undone, then failing goes on below it. Marks of \".*\"
            // runs and loops are popped without being noted, because they did not fail.
            while (top > 0) {
                const BacktrackEntry e = stack[--top];
                if (e.kind == marker)
                    break;
                restore(e);
            }
            if (!chargeReads(static_cast<int64_t>(from - top)))
                return ErrorMatchStepLimitOver;
            goto fail;
        }
        case OpAtomicStart:
            if ((r = push(BacktrackEntry{AtomicEntry, 0, 0, 0, 0, 0})) < 0)
                return r;
            continue;
        case OpAtomicEnd: {
            // A probe begun inside the group cannot tell what the group
            // drops: it notes no more.
            if (probe && !holds(AtomicEntry))
                return 0;
            // The alternatives inside the group go, so a later failure cannot re-enter it. Unlike
            // after a look-ahead, the position stays where the group's match ended.
            const size_t i = voidDownTo(AtomicEntry);
            if (!chargeReads(static_cast<int64_t>(top - i)))
                return ErrorMatchStepLimitOver;
            continue;
        }
        case OpLookBehind: {
            const int32_t count = readInt32(p);
            p += 4;
            // Steps back by characters, not bytes, and fails when the subject's start comes before
            // the count is reached.
            for (int32_t i = 0; i < count; ++i) {
                if (s <= begin)
                    goto fail;
                s = head(s - 1);
                if (s < 0)
                    goto fail;
            }
            sprev = prevHead(s);
            continue;
        }
        case OpNegLookBehindStart: {
            const int32_t offset = readInt32(p);
            const int32_t count = readInt32(p + 4);
            p += 8;
            int64_t q = s;
            bool possible = true;
            for (int32_t i = 0; i < count; ++i) {
                if (q <= begin) {
                    possible = false;
                    break;
                }
                q = head(q - 1);
                if (q < 0) {
                    possible = false;
                    break;
                }
            }
            // With too few characters before s the body has no room to match, so the negation
            // holds and the body is jumped over without an entry.
            if (!possible) {
                p += offset;
                continue;
            }
            if ((r = pushAlt(NegLookBehindEntry, (p + offset) - program, s, sprev, keep)) < 0)
                return r;
            s = q;
            sprev = prevHead(q);
            continue;
        }
        case OpCall: {
            // Recursion that never fails would otherwise run unbounded.
            if (!step())
                return ErrorMatchStepLimitOver;
            // The address counts from the program's start, unlike the offsets of jumps.
            const int32_t address = readInt32(p);
            p += 4;
            if ((r = push(BacktrackEntry{CallFrameEntry, 0, p - program, frame, 0, 0})) < 0)
                return r;
            frame = static_cast<int64_t>(top) - 1;
            p = program + address;
            continue;
        }
        case OpReturn: {
            if (frame < 0)
                return ErrorStackBug;
            // Both values are copied before the push, which may move the stack and leave this
            // reference pointing at old storage.
            const BacktrackEntry& called = stack[static_cast<size_t>(frame)];
            const int64_t back = called.pc;
            const int64_t outer = called.s;
            if ((r = push(BacktrackEntry{ReturnEntry, 0, 0, frame, 0, 0})) < 0)
                return r;
            frame = outer;
            p = program + back;
            continue;
        }
        case OpLoopMemo: {
            // The opcode's own address, so that a probe started there executes this opcode too and
            // lays its own mark.
            const uint8_t* head = p - 1;
            const int id = readInt16(p);
            p += 2;
            if (!args->starMemo || !reg->lookAheadStarMemo || (regOptions & (FindLongest | FindNotEmpty)))
                continue;
            // Fetched at the first such loop and then kept in the arguments for the rest of the
            // match.
            if (!args->loops)
                args->loops = args->starMemo->loopsOf(starKey(0));
            if (!probe && top >= primeDepth() && !args->loops->fails(id, s) && (r = primeLoop(head, id, s)) < 0)
                return r;
            // Asked again after priming, as the probes may just have noted this very position.
            if (args->loops->fails(id, s)) {
                if (!step())
                    return ErrorMatchStepLimitOver;
                goto fail;
            }
            if ((r = push(BacktrackEntry{LoopMarkEntry, id, 0, s, 0, 0})) < 0)
                return r;
            continue;
        }
        case OpIfGroup: {
            const int g = readInt16(p);
            const int32_t offset = readInt32(p + 2);
            p += 6;
            // Takes the jump to the other branch when the group has not matched or does not exist.
            if (g > reg->groupCount || groupStart(g) < 0 || groupEnd(g) < 0)
                p += offset;
            continue;
        }
        default:
            return ErrorUndefinedBytecode;
        }

    fail:
        for (;;) {
            // Read field by field: a whole-entry copy would load the entry
            // just pushed wider than it was stored, and stall.
            const BacktrackEntry& e = stack[--top];
            // Entries of other kinds are undone on the way down. The first alternative met gives
            // the opcode to resume at, both positions and the kept start.
            if (isAlternative(e.kind)) {
                if (e.pc < 0) {
                    p = noMoreAlternatives;
                } else {
                    p = program + e.pc;
                }
                s = e.s;
                sprev = e.sprev;
                keep = e.keep;
                break;
            }
            // A mark reached here has had all that lay above it fail, so what it stands for is
            // known to fail. Marks inside a look-ahead or atomic group that was closed have become
            // void and do not get here.
            if (e.kind == StarMarkEntry)
                args->starMemo->noteFailed(starKey(e.pc), e.s, e.sprev);
            else if (e.kind == LoopMarkEntry)
                args->loops->noteFailed(e.a, e.s);
            restore(e);
        }
        // One step for each alternative resumed. This is the charge that bounds a pattern whose
        // choices multiply.
        if (!step())
            return ErrorMatchStepLimitOver;
    }
}

} // namespace

// One attempt at one start. The buffers belong to the arguments, so a search that tries many
// starts allocates them once; sprev must be the head of the character before start, or -1 at the
// subject's start.
int64_t matchAtProgram(const ByteReader* ctx, const re_pattern_buffer* reg, int64_t end, int64_t start, int64_t sprev,
                       MatchArgs* args)
{
    const size_t slotCount = static_cast<size_t>(reg->repeatCount) + 3 * (static_cast<size_t>(reg->groupCount) + 1);
    if (args->slotValues.size() < slotCount)
        args->slotValues.resize(slotCount);
    // Only the part this regex uses is cleared, to -1 for "unset"; the vector may be longer from
    // an earlier use.
    std::fill(args->slotValues.begin(), args->slotValues.begin() + static_cast<std::ptrdiff_t>(slotCount), -1);
    if (args->stack.size() < InitialStack)
        args->stack.resize(InitialStack);
    int64_t* slotBase = args->slotValues.data();
    // Bytes cached from another reader would be wrong for this one. With the same reader the
    // cursor keeps its run from start to start.
    if (args->run.reader() != ctx)
        args->run.reset(ctx);
    const CodecDescriptor* codec = reg->encoding;
    // The values follow the order of Matcher's members. UTF-8 is recognised by the address of its
    // descriptor, so another descriptor takes the general path through the codec's functions.
    Matcher m{ctx,
              reg,
              codec,
              reg->program,
              end,
              args,
              args->stack,
              0,
              slotBase,
              slotBase + reg->repeatCount,
              slotBase + reg->repeatCount + reg->groupCount + 1,
              slotBase + reg->repeatCount + 2 * (reg->groupCount + 1),
              args->stepLimit,
              args->steps,
              args->stop,
              args->run,
              codec->maxCharLength == 1,
              codec == &CodecUtf8,
              ctx->readStart};
    const int64_t result = m.run(start, sprev);
    // Written back whatever the outcome, errors included, so that the next start goes on counting
    // from here.
    args->steps = m.steps;
    return result;
}

int64_t matchRegexAt(const ByteReader* ctx, const re_pattern_buffer* reg, int64_t end, int64_t gpos, int64_t at,
                     MatchRegion* region, unsigned options, StepBudget* budget, StarMemo* starMemo)
{
    MatchArgs args;
    args.starMemo = starMemo;
    const MatchStackLoan loan(args);
    StepBudget own = StepBudget::forPositions(0);
    // Without a budget from the caller, the free reads cover one pass over the text from here to
    // the end.
    own.freeReads = end > at ? static_cast<uint64_t>(end - at) : 0;
    StepBudget& spending = budget ? *budget : own;
    args.steps = spending.spent;
    // The run stops at the nearer of the real limit and the pause, and returns the same error code
    // for both; the budget is where the caller can tell them apart.
    args.stepLimit = std::min(spending.limit, spending.pauseAt);
    args.stop = spending.stop;
    args.freeReads = spending.freeReads;
    if (spending.exhausted())
        return ErrorMatchStepLimitOver;
    args.options = options;
    args.region = region;
    args.start = at;
    args.gpos = gpos;
    if (region && !(options & FlatRegion)) {
        // Cleared before the position is checked, so that a start out of range also leaves an
        // empty region and no groups of an earlier match. A flat region is the caller's array and
        // is not touched here.
        const int r = MatchRegion::resizeClear(region, reg->groupCount + 1);
        if (r < 0)
            return r;
    }
    if (at < 0 || at < ctx->readStart || at > end)
        return -1;
    // The program may begin with a test that looks back, such as a word boundary, so the character
    // before the start is found first.
    const int64_t sprev = at > ctx->readStart ? reg->encoding->subjectCharHead(ctx, ctx->readStart, at - 1) : -1;
    const int64_t result = matchAtProgram(ctx, reg, end, at, sprev, &args);
    spending.spent = args.steps;
    spending.freeReads = args.freeReads;
    return result;
}

int64_t matchRegexAt(const ByteReader* ctx, const re_pattern_buffer* reg, int64_t end, int64_t at, MatchRegion* region,
                     unsigned options)
{
    // The search start is the match position itself, so an opcode that asks for it holds at the
    // first character tried.
    return matchRegexAt(ctx, reg, end, at, at, region, options);
}
