/*
 * Checks a parsed regex tree and rewrites it in place until its calls, lengths and repeats are
 * settled. Renumbering comes first, as calls are bound through the group table it rewrites;
 * binding comes before the walk, because the length functions follow the bound calls. The walk
 * passes its context down as a set of bits, while group masks, options and error text are shared
 * through ParseEnv. Functions that may replace a node take the address of the pointer to it. A
 * negative result is an error and ends the work.
 */
#include "text/regex/TreePreparation.h"

#include "text/regex/CharClass.h"
#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"
#include "text/regex/HashTable.h"
#include "text/regex/ParseEnv.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexRecord.h"
#include "text/regex/SyntaxNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Tells the walk what surrounds the current node. The bits are passed by value, so they add up on
// the way down and siblings do not see them: an alternative inside {2,5} is walked with 1 + 4 + 8
// = 13.
enum WalkState : int {
    InAlt = 1,
    InNegLook = 2,
    InRepeat = 4,
    InVarRepeat = 8,
};

// Limit in bytes for the text that prepareQuantifier writes out for a repeated string. It stops
// further copies; a first copy that is longer by itself stays as it is.
constexpr int MaxUnrolledBytes = 100;

// Adds with a ceiling: an operand at LengthInfinite makes the sum infinite, so an unbounded part
// keeps a whole list unbounded.
int64_t addLengths(int64_t a, int64_t b)
{
    if (a >= LengthInfinite || b >= LengthInfinite)
        return LengthInfinite;
    return std::min(a + b, LengthInfinite);
}

// Multiplies with the same ceiling. Zero is tested first, so that an empty body repeated without
// limit stays 0 and the division below has no zero divisor; that division finds an overflow before
// it can happen.
int64_t multiplyLength(int64_t a, int64_t n)
{
    if (n == 0 || a == 0)
        return 0;
    if (a >= LengthInfinite || n >= LengthInfinite || a > LengthInfinite / n)
        return LengthInfinite;
    return a * n;
}

// Groups from 32 up share bit 0, so the masks are exact only for groups 1 to 31: group 5 gives
// 0x20, group 40 gives 1.
uint32_t groupBit(int group) { return group < 32 ? (1u << group) : 1u; }

// The table is indexed by group number, so groupCount itself is a valid index. The result can be
// null for a number in range too, and callers test for it.
Node* groupNode(ParseEnv* env, int group)
{
    if (group < 0 || group > env->groupCount)
        return nullptr;
    return env->groupTable()[group];
}

// Counts characters, not bytes. The step is at least 1, so a character length of 0 or less cannot
// stall the loop.
int64_t stringCharCount(const Node* n, const CodecDescriptor* codec)
{
    int64_t count = 0;
    for (const uint8_t* p = n->s; p < n->end; p += std::max(1, boundedCharLength(codec, p, n->end)))
        ++count;
    return count;
}

// Walks lists, alternatives and the single targets of groups, quantifiers and anchors,
// asking hit() of every node on the way; other nodes end their branch.
template <typename Hit>
bool anyReachableNode(const Node* node, const Hit& hit)
{
    // Recurses for car and loops along cdr and target, so a long list costs no stack depth.
    while (node) {
        if (hit(node))
            return true;
        switch (node->kind) {
        case NodeList:
        case NodeAlt:
            if (anyReachableNode(node->car, hit))
                return true;
            node = node->cdr;
            continue;
        case NodeEnclosure:
        case NodeQuantifier:
        case NodeAnchor:
            node = node->target;
            continue;
        // Calls end here as well: the body of the called group is not searched, which also keeps a
        // recursive pattern from sending this walk round in circles.
        default:
            return false;
        }
    }
    return false;
}

bool containsCapture(const Node* node)
{
    return anyReachableNode(node, [](const Node* n) {
        return n->kind == NodeEnclosure && n->enclosureType == EnclosureCapture;
    });
}

// Relies on StateCalled, which bindCalls sets, so the answer means something only after
// resolveCalls has run.
bool containsCalledGroup(const Node* node)
{
    return anyReachableNode(node, [](const Node* n) {
        return n->kind == NodeEnclosure && n->enclosureType == EnclosureCapture && (n->state & StateCalled);
    });
}

// Relies on the mark that markRecursiveCalls leaves on the call nodes.
bool containsRecursiveCall(const Node* node)
{
    return anyReachableNode(node, [](const Node* n) {
        return n->kind == NodeCall && (n->state & StateRecursion);
    });
}

// ---- Renumbering ------------------------------------------------------------------

struct Renumber {
    std::vector<int> map; // old -> new (0 = gone)
    int error = 0;
};

// Applies the map to the tree and removes unnamed groups. In (a)(?<n>b) the map is {0, 0, 1}: the
// first group is replaced by its body, and the second becomes group 1. Working through the address
// of the parent's pointer makes the replacement a single assignment.
int renumberWalk(Node** np, Renumber& rn, ParseEnv* env)
{
    while (*np) {
        Node* node = *np;
        switch (node->kind) {
        case NodeList:
        case NodeAlt: {
            const int r = renumberWalk(&node->car, rn, env);
            if (r < 0)
                return r;
            np = &node->cdr;
            continue;
        }
        case NodeBackref: {
            // Numbers in the pattern text counted the unnamed groups too, so they would point at
            // the wrong group once those are gone; only references by name can be carried over.
            if (!(node->state & StateNameRef))
                return ErrorNumberedBackrefOrCallNotAllowed;
            int* groups = node->backHeap ? node->backHeap : node->backInline;
            // A number outside the map, or one whose group is gone, becomes 0, which prepareWalk
            // later rejects as an invalid back-reference.
            for (int i = 0; i < node->backCount; ++i)
                groups[i] = groups[i] < static_cast<int>(rn.map.size()) ? rn.map[groups[i]] : 0;
            return 0;
        }
        case NodeCall:
            // Calls by name pass unchanged, as bindCalls looks up their number later in the
            // renamed table. Group 0 may still be called by number, because renumbering does not
            // move it.
            if (!(node->state & StateNameRef) && node->groupNumber > 0)
                return ErrorNumberedBackrefOrCallNotAllowed;
            return 0;
        case NodeEnclosure:
            if (node->enclosureType == EnclosureCapture && node->groupNumber > 0) {
                if (!(node->state & StateNamedGroup)) {
                    // An unnamed group gives way to its body.
                    *np = node->target;
                    // freeNode works recursively, so the body has to be detached first or it would
                    // be freed along with the group. The loop then goes on with the body, which
                    // now sits in the same slot and may itself be an unnamed group.
                    node->target = nullptr;
                    freeNode(node);
                    continue;
                }
                node->groupNumber = rn.map[node->groupNumber];
            } else if (node->enclosureType == EnclosureCondition) {
                if (!(node->state & StateNameRef))
                    return ErrorNumberedBackrefOrCallNotAllowed;
                node->groupNumber = node->groupNumber < static_cast<int>(rn.map.size())
                                        ? rn.map[node->groupNumber]
                                        : 0;
            }
            np = &node->target;
            continue;
        case NodeQuantifier:
        case NodeAnchor:
            np = &node->target;
            continue;
        default:
            return 0;
        }
    }
    return 0;
}

// Rewrites in place the numbers stored for one name, which can stand for several groups. Without
// this, lookups by name would still give the old numbers.
int renameVisitor(HashWord, HashWord value, void* data)
{
    auto* rn = static_cast<Renumber*>(data);
    auto* e = reinterpret_cast<NameEntry*>(value);
    for (int i = 0; i < e->groupCount; ++i)
        e->groups[i] = rn->map[e->groups[i]];
    return HashContinue;
}

// ---- Calls --------------------------------------------------------------------------

int bindCalls(Node* node, ParseEnv* env)
{
    for (; node; ) {
        switch (node->kind) {
        case NodeList:
        case NodeAlt: {
            const int r = bindCalls(node->car, env);
            if (r < 0)
                return r;
            node = node->cdr;
            continue;
        }
        case NodeEnclosure:
        case NodeQuantifier:
        case NodeAnchor:
            node = node->target;
            continue;
        case NodeCall: {
            int group = node->groupNumber;
            // With named groups present and the syntax bit set, calls by number are refused unless
            // ForcePlainCapture is on. Group 0 is exempt from this in the test below.
            const bool onlyNamed = env->namedGroupCount > 0
                                   && (env->syntax->behavior & CaptureOnlyNamedGroup)
                                   && !(env->options & ForcePlainCapture);
            if (!(node->state & StateNameRef)) {
                if (onlyNamed && group > 0)
                    return ErrorNumberedBackrefOrCallNotAllowed;
                if (group > env->groupCount) {
                    // The environment keeps the place in the pattern where the name or number
                    // stands, so that the error can quote it.
                    env->errorText = node->nameStart;
                    env->errorTextEnd = node->nameEnd;
                    return ErrorUndefinedGroupReference;
                }
            } else {
                const int* numbers = nullptr;
                const int count = nameToGroupNumbers(env->regex, node->nameStart, node->nameEnd, &numbers);
                if (count <= 0) {
                    env->errorText = node->nameStart;
                    env->errorTextEnd = node->nameEnd;
                    return ErrorUndefinedNameReference;
                }
                // A call needs one body to run, so a name shared by several groups is refused
                // here, although a back-reference node can hold several numbers.
                if (count > 1) {
                    env->errorText = node->nameStart;
                    env->errorTextEnd = node->nameEnd;
                    return ErrorMultiplexDefinitionNameCall;
                }
                group = numbers[0];
                node->groupNumber = group;
            }
            Node* target = groupNode(env, group);
            if (!target)
                return ErrorUndefinedGroupReference;
            // From here on the call is followed through this pointer: the recursion search and the
            // length functions use it and do not look at the number again.
            node->callTarget = target;
            target->state |= StateCalled;
            env->btMemStart |= groupBit(group);
            return 0;
        }
        default:
            return 0;
        }
    }
    return 0;
}

// Whether the body can reach a call of the group (for recursion marking).
bool reachesCall(Node* node, Node* group, std::vector<Node*>& visiting)
{
    for (; node; ) {
        switch (node->kind) {
        case NodeList:
        case NodeAlt:
            if (reachesCall(node->car, group, visiting))
                return true;
            node = node->cdr;
            continue;
        case NodeEnclosure:
        case NodeQuantifier:
        case NodeAnchor:
            node = node->target;
            continue;
        case NodeCall: {
            if (node->callTarget == group)
                return true;
            Node* callee = node->callTarget;
            // The callees being searched form a stack. One that is already on it is being searched
            // further out, so giving up here loses nothing and ends cycles that do not include the
            // wanted group.
            if (!callee || std::find(visiting.begin(), visiting.end(), callee) != visiting.end())
                return false;
            visiting.push_back(callee);
            // Example: a calls b and b calls a. The search for a meets the call of b, pushes b and
            // finds the call of a in its body, so a is recursive; the search for b succeeds in the
            // same way.
            const bool found = reachesCall(callee->target, group, visiting);
            visiting.pop_back();
            return found;
        }
        default:
            return false;
        }
    }
    return false;
}

// Run from the root, so calls from outside the group are marked too. The length functions then do
// not follow these calls either: the minimum falls back to a stored value or 0, the maximum to
// infinite.
void markRecursiveCalls(Node* node, Node* group)
{
    for (; node; ) {
        switch (node->kind) {
        case NodeList:
        case NodeAlt:
            markRecursiveCalls(node->car, group);
            node = node->cdr;
            continue;
        case NodeEnclosure:
        case NodeQuantifier:
        case NodeAnchor:
            node = node->target;
            continue;
        case NodeCall:
            if (node->callTarget == group)
                node->state |= StateRecursion;
            return;
        default:
            return;
        }
    }
}

// Gathers capture groups in pattern order, an outer group before those inside it. Called groups
// are not entered through the call, so no group is listed twice.
void collectGroups(Node* node, std::vector<Node*>& out)
{
    for (; node; ) {
        switch (node->kind) {
        case NodeList:
        case NodeAlt:
            collectGroups(node->car, out);
            node = node->cdr;
            continue;
        case NodeEnclosure:
            if (node->enclosureType == EnclosureCapture)
                out.push_back(node);
            node = node->target;
            continue;
        case NodeQuantifier:
        case NodeAnchor:
            node = node->target;
            continue;
        default:
            return;
        }
    }
}

// Whether the group can reach a call of itself before consuming anything.
bool infiniteRecursion(Node* node, Node* group, bool head, std::vector<Node*>& visiting, ParseEnv* env)
{
    // The head argument says that nothing has had to be consumed since the group was entered. A
    // call counts only while it is true, because a call after consumed text at least moves
    // forward.
    if (!node)
        return false;
    switch (node->kind) {
    case NodeList:
        for (Node* x = node; x; x = x->cdr) {
            if (infiniteRecursion(x->car, group, head, visiting, env))
                return true;
            // In (?<a>x\g<a>) the x needs one byte, so head becomes false and the call is
            // accepted. In (?<a>x?\g<a>) the minimum is 0, head stays true and the recursion is
            // reported. The item itself is searched before its length is counted.
            if (head && nodeMinLength(x->car, env) != 0)
                head = false;
        }
        return false;
    // One branch that starts with the call is enough for a report, even if another branch could
    // end the recursion.
    case NodeAlt:
        for (Node* x = node; x; x = x->cdr) {
            if (infiniteRecursion(x->car, group, head, visiting, env))
                return true;
        }
        return false;
    case NodeQuantifier:
        // A body repeated zero times does not run, so calls inside it do not count.
        if (node->upper == 0)
            return false;
        return infiniteRecursion(node->target, group, head, visiting, env);
    case NodeEnclosure:
    case NodeAnchor:
        if (node->kind == NodeAnchor && (node->anchorType & (AnchorPrecReadNot | AnchorLookBehindNot)))
            return false;
        return infiniteRecursion(node->target, group, head, visiting, env);
    case NodeCall: {
        if (!head)
            return false;
        if (node->callTarget == group)
            return true;
        Node* callee = node->callTarget;
        if (!callee || std::find(visiting.begin(), visiting.end(), callee) != visiting.end())
            return false;
        visiting.push_back(callee);
        // Passing true is right, since a call with head false has already returned: the callee's
        // body starts at the same position as the group.
        const bool found = infiniteRecursion(callee->target, group, true, visiting, env);
        visiting.pop_back();
        return found;
    }
    default:
        return false;
    }
}

// ---- Head values and disjointness ---------------------------------------------------

Node* headValue(Node* node, bool exact)
{
    // Goes down to the node that has to match first, or gives null if none is certain. With exact
    // set, only a literal string will do; otherwise a class or character type is accepted too. The
    // result still belongs to the tree.
    while (node) {
        switch (node->kind) {
        case NodeString:
            if (node->s == node->end)
                return nullptr;
            // A folded string also matches other bytes than its own, so it cannot serve as exact
            // text.
            if (exact && (node->stringFlags & StringAmbiguous))
                return nullptr;
            return node;
        case NodeClass:
        case NodeCtype:
            return exact ? nullptr : node;
        case NodeQuantifier:
            // An optional body may be skipped, in which case whatever follows it comes first.
            if (node->lower == 0)
                return nullptr;
            if (node->headExact)
                return node->headExact;
            node = node->target;
            continue;
        case NodeEnclosure:
            node = node->target;
            continue;
        case NodeAnchor:
            // A positive look-ahead tests text at the current position, so its head also holds for
            // what comes next. Other anchors say nothing usable about the next character.
            if (node->anchorType != AnchorPrecRead)
                return nullptr;
            node = node->target;
            continue;
        case NodeList:
            node = node->car;
            continue;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

// Applies the negation: the result of classHasCode is turned round when the class is negated.
bool classHas(const Node* cc, int length, CodePoint code)
{
    return classHasCode(cc, length, code) != ((cc->classFlags & ClassNegated) != 0);
}

// With asciiOnly, codes from 128 up count as outside the type, and negation is applied afterwards.
// Code 0xE9 is therefore refused by the plain form and accepted by the negated one.
bool ctypeHas(const Node* type, CodePoint code, const CodecDescriptor* codec)
{
    bool in = type->asciiOnly ? (code < 128 && codec->isCodeInCtype(code, CtypeWord))
                              : codec->isCodeInCtype(code, CtypeWord);
    return in != type->negated;
}

// True means that no text can start with both x and y. False also covers cases that are not worked
// out; that merely forgoes the atomic group in nextSetup, while a wrong true would lose matches.
bool disjoint(const Node* x, const Node* y, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    // Ordering by kind (string 0, class 1, type 2) halves the cases: a mixed pair arrives in one
    // order.
    if (x->kind > y->kind)
        std::swap(x, y);
    if (x->kind == NodeString && y->kind == NodeString) {
        if ((x->stringFlags | y->stringFlags) & StringAmbiguous)
            return false;
        const int64_t n = std::min(stringLength(x), stringLength(y));
        // One differing byte within the common length is enough: "abc" and "abd" part at index 2.
        // "ab" and "abc" agree as far as both go, so the longer can begin where the shorter does
        // and the answer is false.
        for (int64_t i = 0; i < n; ++i) {
            if (x->s[i] != y->s[i])
                return true;
        }
        return false;
    }
    if (x->kind == NodeString) { // y is a class or a type
        if (x->stringFlags & StringAmbiguous)
            return false;
        // The first character of the string decides, because a class or type tests a single
        // character.
        const CodePoint code = codec->toCode(x->s, x->end);
        const int length = boundedCharLength(codec, x->s, x->end);
        if (y->kind == NodeClass)
            return !classHas(y, length, code);
        return !ctypeHas(y, code, codec);
    }
    if (x->kind == NodeClass && y->kind == NodeClass) {
        const bool multiByte = codec->maxCharLength > 1;
        // A negated class takes in characters beyond the 256 bits, so in a multi-byte encoding the
        // bits cannot prove that it is disjoint from another.
        if (multiByte && ((x->classFlags | y->classFlags) & ClassNegated))
            return false;
        // Two range lists are not compared with each other. If just one class has ranges, the two
        // can meet only in the single-byte part, which the loop checks in full.
        if (multiByte && (x->ranges || x->staticRanges) && (y->ranges || y->staticRanges))
            return false;
        for (int b = 0; b < 256; ++b) {
            if (classHas(x, 1, static_cast<CodePoint>(b)) && classHas(y, 1, static_cast<CodePoint>(b)))
                return false;
        }
        return true;
    }
    if (x->kind == NodeClass && y->kind == NodeCtype) {
        // Here the bits must describe the whole class, so negation or a range list ends in the
        // cautious answer.
        if ((x->classFlags & ClassNegated) || x->ranges || x->staticRanges)
            return false;
        for (int b = 0; b < 256; ++b) {
            if (bitsetAt(x->bits, b) && ctypeHas(y, static_cast<CodePoint>(b), codec))
                return false;
        }
        return true;
    }
    // A type and its own negation share no character. If one is limited to ASCII and the other is
    // not, they may overlap, so both must agree on that.
    if (x->kind == NodeCtype && y->kind == NodeCtype)
        return x->negated != y->negated && x->asciiOnly == y->asciiOnly;
    return false;
}

bool isSimpleTarget(const Node* t)
{
    return t->kind == NodeString || t->kind == NodeClass || t->kind == NodeCtype || t->kind == NodeAnyChar
           || t->kind == NodeBackref;
}

// Whether one test of the target can accept a character at which "$" or
// "\\Z" may hold: a line end of any kind the encodings know, or a CR that
// starts a CR LF pair.
bool canMatchLineEnd(const Node* t, const ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    static constexpr CodePoint lineEnds[] = {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029};
    for (CodePoint c : lineEnds) {
        // Kinds and types not examined below count as accepting line ends. The caller needs a sure
        // no before it may make a repeat atomic, so the doubtful case has to be yes.
        bool in = true;
        if (t->kind == NodeClass) {
            in = codeInClass(codec, c, t);
        } else if (t->kind == NodeCtype && t->ctype == CtypeWord) {
            in = (!t->asciiOnly || c < 0x80) && codec->isCodeInCtype(c, CtypeWord);
            if (t->negated)
                in = !in;
        }
        if (in)
            return true;
    }
    return false;
}

// Whether the node holds only where the text ends or a line end follows.
bool isEndAnchor(const Node* n)
{
    return n->kind == NodeAnchor
           && (n->anchorType == AnchorEndLine || n->anchorType == AnchorSemiEndBuf || n->anchorType == AnchorEndBuf);
}

// Uses what follows a greedy endless repeat to spare it useless backtracking. In a*b, giving back
// an a cannot help, since b does not match at an a; the repeat becomes (?>a*)b. Both nodes must
// have been prepared already.
int nextSetup(Node* node, Node* next, ParseEnv* env)
{
    Node* q = node;
    // Captures are looked through because they do not change what text is matched; the quantifier
    // inside is then altered while the group stays around it.
    while (q->kind == NodeEnclosure && q->enclosureType == EnclosureCapture)
        q = q->target;
    if (q->kind != NodeQuantifier || !q->greedy || q->upper != QuantifierInfinite)
        return 0;
    // Points into the neighbour, which keeps ownership. Strings have been folded by now, so text
    // that can match in another case is refused as not exact.
    Node* exact = headValue(next, true);
    if (exact && exact->kind == NodeString && exact->s[0] != 0)
        q->nextHeadExact = exact;
    // The new group gets StateSimpleRepeat, so the limits match those in the atomic case of
    // prepareWalk: at most one required turn, a simple body, and at least one byte per turn.
    // Without the last, the loop could turn without moving.
    if (q->lower <= 1 && isSimpleTarget(q->target) && q->target->kind != NodeAnyChar
        && q->target->kind != NodeBackref && nodeMinLength(q->target, env) > 0) {
        const Node* a = headValue(q->target, false);
        const Node* b = headValue(next, false);
        // Before an end anchor, a run of one test that never accepts a line
        // end can stop only where it cannot go on: every shorter run stops
        // before a character of the run, where the anchor fails.
        const bool beforeEnd = isEndAnchor(next) && (q->target->kind == NodeClass || q->target->kind == NodeCtype)
                               && !canMatchLineEnd(q->target, env);
        if (beforeEnd || (a && b && disjoint(a, b, env))) {
            // Turn q into an atomic group around a copy of itself.
            Node* copy = newNode(NodeQuantifier);
            if (!copy)
                return ErrorMemory;
            // The copy takes over the whole record except its own next pointer, which memcpy would
            // overwrite with that of q.
            Node* link = copy->next;
            std::memcpy(copy, q, sizeof(Node));
            copy->next = link;
            copy->nextHeadExact = nullptr;
            // q is rebuilt in place, since a list cell or a capture around it points to it.
            // Clearing the record drops the fields that now belong to the copy, above all the
            // target, so that the body has one owner.
            std::memset(q, 0, sizeof(Node));
            q->kind = NodeEnclosure;
            q->enclosureType = EnclosureAtomic;
            q->callAddress = -1;
            q->anchorCharLength = -1;
            q->state = StateSimpleRepeat;
            q->target = copy;
        }
    }
    return 0;
}

// ---- Case folding of strings --------------------------------------------------------

// Whether other text folds as the string does: a character with another
// case, or one that begins a sequence written otherwise (a sharp s). A
// string that folding left as it was and that has none (digits and signs)
// stays an exact string, which the search looks for by its bytes.
bool hasOtherCases(const uint8_t* s, const uint8_t* end, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    CaseFoldItem items[64];
    for (const uint8_t* p = s; p < end; p += std::max(1, boundedCharLength(codec, p, end))) {
        // An error code also counts as having other cases. The string then stays ambiguous, which
        // is the cautious answer.
        if (codec->caseFoldsOfString(static_cast<int>(env->caseFoldFlags), p, end, items) != 0)
            return true;
    }
    return false;
}

// Replaces the text by its folded form and decides whether it has to be compared with folding.
// "123" folds to itself and has no other cases, so it stays exact; "abc" also folds to itself, but
// "ABC" folds to the same text, so it becomes ambiguous.
int foldString(Node* node, ParseEnv* env)
{
    const CodecDescriptor* codec = env->codec;
    std::vector<uint8_t> folded;
    folded.reserve(static_cast<size_t>(stringLength(node)) * 2 + 8);
    const uint8_t* p = node->s;
    while (p < node->end) {
        uint8_t buf[32];
        const uint8_t* before = p;
        // foldCase moves p past what it has read. The result is gathered apart from the node, so
        // an error here leaves the old text untouched.
        const int n = codec->foldCase(static_cast<int>(env->caseFoldFlags), &p, node->end, buf);
        if (n < 0)
            return n;
        // Forces a step of one byte if foldCase did not advance, or the loop would not end.
        if (p <= before)
            p = before + 1;
        folded.insert(folded.end(), buf, buf + n);
    }
    const int flags = node->stringFlags;
    // Has to be compared before stringClear, while the node still holds the old bytes; the flags
    // are saved first for the same reason.
    const bool unchanged = folded.size() == static_cast<size_t>(stringLength(node))
                           && std::equal(folded.begin(), folded.end(), node->s);
    stringClear(node);
    const int r = stringAppend(node, folded.data(), folded.data() + folded.size());
    if (r < 0 || !unchanged || hasOtherCases(node->s, node->end, env))
        node->stringFlags = (flags & ~StringRaw) | StringAmbiguous;
    else
        node->stringFlags = flags & ~StringRaw;
    return r;
}

// ---- Look-behind --------------------------------------------------------------------

bool lookBehindAllowed(const Node* node, bool negative)
{
    // Decides by kind alone whether a body may stand in a look-behind. Lengths are judged later by
    // nodeCharLength, once the body has been prepared.
    for (; node; ) {
        switch (node->kind) {
        case NodeList:
        case NodeAlt:
            if (!lookBehindAllowed(node->car, negative))
                return false;
            node = node->cdr;
            continue;
        case NodeBackref:
        case NodeCall:
            return false;
        case NodeQuantifier:
            node = node->target;
            continue;
        case NodeEnclosure:
            if (node->enclosureType == EnclosureCapture) {
                // A negative look-behind succeeds when its body fails, so a group inside it would
                // have no text to keep.
                if (negative)
                    return false;
            } else if (node->enclosureType != EnclosureOption) {
                return false;
            }
            node = node->target;
            continue;
        case NodeAnchor: {
            const int allowed = AnchorBeginBuf | AnchorBeginLine | AnchorBeginPosition | AnchorEndLine
                                | AnchorWordBound | AnchorNotWordBound | AnchorWordBegin | AnchorWordEnd
                                | AnchorLookBehind | AnchorLookBehindNot | AnchorKeep;
            // Look-ahead is missing from the list and so refused, as are AnchorSemiEndBuf and
            // AnchorEndBuf. Look-behinds may be nested, and their bodies are checked by the same
            // loop.
            if (!(node->anchorType & allowed))
                return false;
            node = node->target;
            continue;
        }
        default:
            return true;
        }
    }
    return true;
}

// Declared ahead because the walk and the two functions for look-behinds and quantifiers call one
// another.
int prepareWalk(Node** np, int state, ParseEnv* env);

// Finds how many characters a look-behind steps back and stores it in the anchor. If the branches
// differ in length and the syntax permits it, each branch gets an anchor of its own: for (?<=a|bc)
// the stored lengths are 1 and 2.
int prepareLookBehind(Node** np, int state, ParseEnv* env)
{
    Node* node = *np;
    const bool negative = node->anchorType == AnchorLookBehindNot;
    if (!lookBehindAllowed(node->target, negative))
        return ErrorInvalidLookBehindPattern;
    // The body is prepared before it is measured, because folding can change its number of
    // characters.
    int r = prepareWalk(&node->target, state | (negative ? InNegLook : 0), env);
    if (r < 0)
        return r;
    const int64_t length = nodeCharLength(node->target, env);
    if (length >= 0) {
        node->anchorCharLength = static_cast<int>(std::min<int64_t>(length, INT32_MAX));
        return 0;
    }
    // The length -2 comes only from an alternation that is itself the whole body; any node around
    // one turns it into -1. The target is therefore known to be an alternation below, and
    // something like (?<=x(a|bc)) is refused.
    if (length != -2 || !(env->syntax->behavior & DifferentLenAltLookBehind))
        return ErrorInvalidLookBehindPattern;
    // (?<=a|bc) becomes (?<=a)|(?<=bc); the negative form a list of negatives.
    Node* branches = node->target;
    // The branches are detached so that freeing the anchor at the end does not take them along.
    node->target = nullptr;
    Node* head = nullptr;
    Node** tail = &head;
    for (Node* alt = branches; alt; ) {
        // Both links are saved and cleared before the cell is freed, since freeNode would
        // otherwise follow them into the body and the remaining branches.
        Node* next = alt->cdr;
        Node* body = alt->car;
        alt->car = nullptr;
        alt->cdr = nullptr;
        freeNode(alt);
        const int64_t bodyLength = nodeCharLength(body, env);
        Node* look = newAnchorNode(node->anchorType);
        // For the positive form one matching branch is enough, hence alternatives. For the
        // negative form no branch may match, hence a list in which all the anchors must hold at
        // the same position.
        Node* cell = look ? (negative ? newListNode(look, nullptr) : newAltNode(look, nullptr)) : nullptr;
        if (!cell || bodyLength < 0) {
            freeNode(look);
            freeNode(body);
            // Branches not yet converted hang only on this local chain, so they are released here
            // one cell at a time.
            for (Node* rest = next; rest;) {
                Node* after = rest->cdr;
                rest->cdr = nullptr;
                freeNode(rest);
                rest = after;
            }
            freeNode(head);
            return cell ? ErrorInvalidLookBehindPattern : ErrorMemory;
        }
        look->target = body;
        look->anchorCharLength = static_cast<int>(std::min<int64_t>(bodyLength, INT32_MAX));
        *tail = cell;
        tail = &cell->cdr;
        alt = next;
    }
    // The old anchor can go only now, because the loop reads its type for the new ones.
    freeNode(node);
    *np = head;
    return 0;
}

// ---- The walk -----------------------------------------------------------------------

int prepareQuantifier(Node** np, int state, ParseEnv* env)
{
    Node* node = *np;
    if (state & InRepeat)
        node->state |= StateInRepeat;
    // "(?<name>...){0}" defines a group only to be called: its code must exist.
    if (node->upper == 0)
        node->isReferred = containsCalledGroup(node->target);
    // Grades a body that can match nothing: 1 in general, 2 if it holds a capture, 3 if it holds a
    // recursive call, which takes precedence. Repeats of {0} are left out, as their body does not
    // run.
    if ((node->upper == QuantifierInfinite || node->upper > 0) && nodeMinLength(node->target, env) == 0) {
        node->emptyKind = 1;
        if (containsRecursiveCall(node->target))
            node->emptyKind = 3;
        else if (containsCapture(node->target))
            node->emptyKind = 2;
    }
    int inner = state | InRepeat;
    // A fixed count such as {3} does not set the bit; {2,5} or an endless repeat does, and
    // captures inside then get their bit in btMemStart.
    if (node->lower != node->upper)
        inner |= InVarRepeat;
    int r = prepareWalk(&node->target, inner, env);
    if (r < 0)
        return r;
    Node* target = node->target;
    // Writes required turns of a string out as literal text. "ab"{3} becomes "ababab"; "ab"{2,}
    // becomes "abab" followed by "ab"{0,}. It comes after the body was walked, so the copied text
    // is already folded.
    if (target->kind == NodeString && node->lower > 1 && stringLength(target) > 0) {
        const int64_t length = stringLength(target);
        int copies = 1;
        // Example: "abc"{40} gets 33 copies, as 33 * 3 = 99 fits and 34 * 3 = 102 does not. The
        // other 7 turns stay in the quantifier.
        while (copies < node->lower && (copies + 1) * length <= MaxUnrolledBytes)
            ++copies;
        {
            // Taken before the first append, because the target grows with it: copying from the
            // target itself would double the text instead of adding one copy.
            std::vector<uint8_t> original(target->s, target->end);
            for (int i = 1; i < copies; ++i) {
                r = stringAppend(target, original.data(), original.data() + original.size());
                if (r < 0)
                    return r;
            }
            // The copies cover the whole repeat, so the string takes the quantifier's place. The
            // target is detached before the quantifier is freed, as it is now in use by the
            // parent.
            if (node->upper != QuantifierInfinite && copies >= node->upper) {
                *np = target;
                node->target = nullptr;
                freeNode(node);
                return 0;
            }
            Node* repeat = newStringNode(original.data(), original.data() + original.size());
            if (!repeat)
                return ErrorMemory;
            // A new node is made from bytes alone. Without the flags, the remaining turns of a
            // folded string would be compared exactly.
            repeat->stringFlags = target->stringFlags;
            // Both bounds drop by the turns written out; an endless upper bound is a marker and
            // must not be changed.
            node->lower -= copies;
            if (node->upper != QuantifierInfinite)
                node->upper -= copies;
            node->target = repeat;
            Node* second = newListNode(node, nullptr);
            Node* first = second ? newListNode(target, second) : nullptr;
            if (!first) {
                freeNode(second);
                return ErrorMemory;
            }
            *np = first;
            // One remaining turn needs no loop. A string of 60 bytes with {2} gets here: a second
            // copy would make 120 bytes, so one turn is left over and stands as a plain string in
            // the second cell.
            if (node->lower == 1 && node->upper == 1) {
                second->car = repeat;
                node->target = nullptr;
                freeNode(node);
                return 0;
            }
            node = second->car;
        }
    }
    if (node->greedy && node->emptyKind != 0) {
        // Records the literal text with which a turn has to begin. The pointer is borrowed from
        // the body, and one already found for a nested quantifier is reused.
        Node* t = node->target;
        if (t->kind == NodeQuantifier && t->headExact)
            node->headExact = t->headExact;
        else
            node->headExact = headValue(t, true);
        if (node->headExact && node->headExact->kind != NodeString)
            node->headExact = nullptr;
    }
    return 0;
}

// Prepares a node and all below it. Where a node has a single child, np simply moves on to it; the
// quantifier and look-behind helpers get np itself, because they may put another node in its
// place.
int prepareWalk(Node** np, int state, ParseEnv* env)
{
    while (*np) {
        Node* node = *np;
        switch (node->kind) {
        case NodeString:
            if ((env->options & IgnoreCase) && !(node->stringFlags & (StringRaw | StringAmbiguous))
                && node->s != node->end)
                return foldString(node, env);
            return 0;
        case NodeBackref: {
            const int* groups = backrefGroups(node);
            for (int i = 0; i < node->backCount; ++i) {
                const int g = groups[i];
                if (g <= 0 || g > env->groupCount)
                    return ErrorInvalidBackref;
                env->backrefedGroups |= groupBit(g);
                env->btMemStart |= groupBit(g);
                if (node->state & StateNestLevel)
                    env->btMemEnd |= groupBit(g);
                // The group is found through the table, so it is marked whether it stands before
                // or after the reference.
                if (Node* group = groupNode(env, g))
                    group->state |= StateBackrefed;
            }
            return 0;
        }
        case NodeQuantifier:
            return prepareQuantifier(np, state, env);
        case NodeEnclosure:
            switch (node->enclosureType) {
            case EnclosureCapture: {
                // A group that is only inside a fixed repeat or a positive look-ahead is not
                // marked by this; it still gets the bit if something refers back to it or calls
                // it.
                if (state & (InAlt | InNegLook | InVarRepeat))
                    env->btMemStart |= groupBit(node->groupNumber);
                np = &node->target;
                continue;
            }
            case EnclosureOption: {
                // Options hold only inside their group, so the old ones are put back before
                // returning, on an error too.
                const unsigned previous = env->options;
                env->options = node->options;
                const int r = prepareWalk(&node->target, state, env);
                env->options = previous;
                return r;
            }
            case EnclosureAtomic: {
                const int r = prepareWalk(&node->target, state, env);
                if (r < 0)
                    return r;
                // Looked at after the walk, since preparing the body may have replaced it. Groups
                // that nextSetup creates set this bit themselves, as the walk has already passed
                // them by then.
                const Node* t = node->target;
                // Each turn of the simple loop must consume something, or it would never end.
                if (t && t->kind == NodeQuantifier && t->greedy && t->upper == QuantifierInfinite && t->lower <= 1
                    && isSimpleTarget(t->target) && nodeMinLength(t->target, env) > 0)
                    node->state |= StateSimpleRepeat;
                return 0;
            }
            case EnclosureCondition: {
                const bool onlyNamed = env->namedGroupCount > 0
                                       && (env->syntax->behavior & CaptureOnlyNamedGroup)
                                       && !(env->options & ForcePlainCapture);
                if (onlyNamed && !(node->state & StateNameRef))
                    return ErrorNumberedBackrefOrCallNotAllowed;
                np = &node->target;
                // The body may be skipped or run in part, so groups inside it are treated like
                // those in an alternative.
                state |= InAlt;
                continue;
            }
            default:
                return ErrorTypeBug;
            }
        case NodeAnchor:
            switch (node->anchorType) {
            case AnchorPrecRead:
                np = &node->target;
                continue;
            case AnchorPrecReadNot:
                np = &node->target;
                state |= InNegLook;
                continue;
            case AnchorLookBehind:
            case AnchorLookBehindNot:
                return prepareLookBehind(np, state, env);
            default:
                return 0;
            }
        case NodeList: {
            Node* previous = nullptr;
            for (Node* cell = node; cell; cell = cell->cdr) {
                // The walk may put another node into the cell, so cell->car is read again
                // afterwards. nextSetup runs once both neighbours are in their final place, and
                // looks at a pair from left to right.
                const int r = prepareWalk(&cell->car, state, env);
                if (r < 0)
                    return r;
                if (previous) {
                    const int s = nextSetup(previous, cell->car, env);
                    if (s < 0)
                        return s;
                }
                previous = cell->car;
            }
            return 0;
        }
        case NodeAlt:
            for (Node* cell = node; cell; cell = cell->cdr) {
                const int r = prepareWalk(&cell->car, state | InAlt, env);
                if (r < 0)
                    return r;
            }
            return 0;
        default:
            return 0;
        }
    }
    return 0;
}

} // namespace

// Gives the named groups of a mixed pattern numbers without gaps and drops the unnamed ones. For
// (a)(?<x>b)(c)(?<y>d) the map is {0, 0, 1, 0, 2} and the group count falls from 4 to 2.
int renumberNamedGroups(Node** root, ParseEnv* env)
{
    const bool allNamed = env->namedGroupCount == env->groupCount;
    Renumber rn;
    rn.map.assign(static_cast<size_t>(env->groupCount) + 1, 0);
    int next = 0;
    for (int g = 1; g <= env->groupCount; ++g) {
        Node* group = env->groupTable()[g];
        if (group && (group->state & StateNamedGroup))
            rn.map[static_cast<size_t>(g)] = ++next;
    }
    if (allNamed) {
        // With named groups alone the numbers stay as they are and the tree needs no walk, but
        // references by number are still refused.
        if (env->hasBackrefByNumber || env->hasCallByNumber || env->hasNumberedCondition)
            return ErrorNumberedBackrefOrCallNotAllowed;
        return 0;
    }
    const int r = renumberWalk(root, rn, env);
    if (r < 0)
        return r;
    if (env->regex->nameTable)
        foreachHashEntry(env->regex->nameTable, renameVisitor, &rn);
    // The group table follows the new numbers.
    std::vector<Node*> groups;
    // Uses the map and not the nodes to choose the entries: the unnamed groups have been freed by
    // the walk, so their pointers in the table must not be followed.
    for (int g = 1; g <= env->groupCount; ++g) {
        if (rn.map[static_cast<size_t>(g)])
            groups.push_back(env->groupTable()[g]);
    }
    for (size_t i = 0; i < groups.size(); ++i)
        env->groupTable()[i + 1] = groups[i];
    // Clears the entries behind the last group, which would otherwise repeat moved groups or point
    // to freed ones.
    for (int g = static_cast<int>(groups.size()) + 1; g <= env->groupCount; ++g)
        env->groupTable()[g] = nullptr;
    env->groupCount = next;
    env->regex->groupCount = next;
    return 0;
}

// Binds the calls, marks the recursive ones and rejects recursion that consumes nothing. It has to
// run before prepareTree, which relies on the call targets and on the marks set here.
int resolveCalls(Node* root, ParseEnv* env)
{
    int r = bindCalls(root, env);
    if (r < 0)
        return r;
    std::vector<Node*> groups;
    if (root->kind == NodeEnclosure && root->enclosureType == EnclosureCapture)
        groups.push_back(root);
    // A root group has been added above, so the search starts at its body. A root enclosure of
    // another type is no capture, and skipping it loses nothing.
    collectGroups(root->kind == NodeEnclosure ? root->target : root, groups);
    for (Node* group : groups) {
        if (!(group->state & StateCalled))
            continue;
        std::vector<Node*> visiting{group};
        if (reachesCall(group->target, group, visiting)) {
            group->state |= StateRecursion;
            markRecursiveCalls(root, group);
        }
    }
    // A second loop is needed because infiniteRecursion measures lengths, and nodeMinLength stores
    // them in the groups. All recursive calls must carry their mark before the first length is
    // taken.
    for (Node* group : groups) {
        if (!(group->state & StateRecursion))
            continue;
        std::vector<Node*> visiting{group};
        if (infiniteRecursion(group->target, group, true, visiting, env))
            return ErrorNeverEndingRecursion;
    }
    return 0;
}

// Runs the walk from the root with no context bits, then looks at the start of the pattern, where
// the walk may have changed the nodes.
int prepareTree(Node** root, ParseEnv* env)
{
    const unsigned options = env->options;
    int r = prepareWalk(root, 0, env);
    env->options = options;
    if (r < 0)
        return r;
    // A leading ".*" can match only from a line start or the search start.
    Node* top = *root;
    if (top && top->kind == NodeList && top->cdr) {
        Node* first = top->car;
        if (first->kind == NodeQuantifier && first->greedy && first->upper == QuantifierInfinite
            && first->target && first->target->kind == NodeAnyChar && !(options & DotMatchesNewline)) {
            // The anchor goes in front of the repeat and does not replace it: [.*, x] becomes
            // [anchor, .*, x]. The first cell is reused for the anchor, so the root pointer stays
            // valid.
            Node* anchor = newAnchorNode(AnchorAnycharStar);
            Node* cell = anchor ? newListNode(first, top->cdr) : nullptr;
            if (!cell) {
                freeNode(anchor);
                return ErrorMemory;
            }
            top->car = anchor;
            top->cdr = cell;
        }
    }
    return 0;
}

// Gives a lower bound in bytes. Callers read a value above 0 as proof that text is consumed, so
// whatever cannot be determined counts as 0.
int64_t nodeMinLength(Node* node, ParseEnv* env)
{
    if (!node)
        return 0;
    switch (node->kind) {
    // The division rounds up, so a string that is not empty keeps at least 1: a folded "ss" gives
    // (2 + 2) / 3 = 1.
    case NodeString:
        // A folded string may stand for shorter text: one character can fold
        // to three, and in a code page one byte to two (sharp s to "ss").
        if (node->stringFlags & StringAmbiguous)
            return (stringLength(node) + 2) / 3;
        return stringLength(node);
    case NodeClass:
    case NodeCtype:
    case NodeAnyChar:
        return 1;
    case NodeBackref: {
        if (node->state & StateRecursion)
            return 0;
        // Without regard to case, the repeated text may be shorter than what the group matched, so
        // no minimum is promised.
        if (env->options & IgnoreCase)
            return 0;
        int64_t best = LengthInfinite;
        const int* groups = backrefGroups(node);
        for (int i = 0; i < node->backCount; ++i) {
            Node* group = groupNode(env, groups[i]);
            if (!group)
                return 0;
            best = std::min(best, nodeMinLength(group, env));
        }
        // With no group to measure, best is still the starting value and must not be passed on as
        // a length.
        return best >= LengthInfinite ? 0 : best;
    }
    case NodeQuantifier:
        if (node->lower == 0)
            return 0;
        return multiplyLength(nodeMinLength(node->target, env), node->lower);
    case NodeEnclosure:
        if (node->enclosureType == EnclosureCapture) {
            if (node->state & StateMinFixed)
                return node->minLength;
            // The mark is set while the group is being measured. Meeting it again means that the
            // group refers to itself, and 0 is a bound that holds in any case.
            if (node->state & StateMark)
                return 0;
            node->state |= StateMark;
            const int64_t length = nodeMinLength(node->target, env);
            node->state &= ~StateMark;
            node->minLength = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
            node->state |= StateMinFixed;
            return length;
        }
        if (node->enclosureType == EnclosureCondition) {
            // Either branch may run.
            return nodeMinLength(node->target, env);
        }
        return nodeMinLength(node->target, env);
    case NodeAnchor:
        return 0;
    case NodeList: {
        int64_t sum = 0;
        for (Node* x = node; x; x = x->cdr)
            sum = addLengths(sum, nodeMinLength(x->car, env));
        return sum;
    }
    case NodeAlt: {
        int64_t best = LengthInfinite;
        for (Node* x = node; x; x = x->cdr)
            best = std::min(best, nodeMinLength(x->car, env));
        return best;
    }
    case NodeCall:
        // A recursive call is not followed, as that would lead back to the same group. The stored
        // minimum is used if there is one.
        if (node->state & StateRecursion)
            return (node->callTarget && (node->callTarget->state & StateMinFixed)) ? node->callTarget->minLength : 0;
        return node->callTarget ? nodeMinLength(node->callTarget, env) : 0;
    default:
        return 0;
    }
}

// Gives an upper bound in bytes, the counterpart of nodeMinLength: what cannot be determined
// counts as LengthInfinite here.
int64_t nodeMaxLength(Node* node, ParseEnv* env)
{
    if (!node)
        return 0;
    switch (node->kind) {
    case NodeString:
        // Mirrors the division by 3 in nodeMinLength: the text matched may be up to three times as
        // long as its folded form.
        return stringLength(node) * ((node->stringFlags & StringAmbiguous) ? 3 : 1);
    case NodeClass:
    case NodeCtype:
    case NodeAnyChar:
        return env->codec->maxCharLength;
    case NodeBackref: {
        if (node->state & StateRecursion)
            return LengthInfinite;
        int64_t best = 0;
        const int* groups = backrefGroups(node);
        for (int i = 0; i < node->backCount; ++i) {
            Node* group = groupNode(env, groups[i]);
            if (!group)
                return LengthInfinite;
            best = std::max(best, nodeMaxLength(group, env));
        }
        return (env->options & IgnoreCase) ? multiplyLength(best, 3) : best;
    }
    case NodeQuantifier: {
        if (node->upper == 0)
            return 0;
        const int64_t t = nodeMaxLength(node->target, env);
        // A body that matches only empty text adds nothing, however often it runs.
        if (node->upper == QuantifierInfinite)
            return t == 0 ? 0 : LengthInfinite;
        return multiplyLength(t, node->upper);
    }
    case NodeEnclosure:
        if (node->enclosureType == EnclosureCapture) {
            // Lengths are cut to 32 bits when stored, so the largest value stands for infinite and
            // is turned back here. A finite length above that is also read as infinite, which is
            // still an upper bound.
            if (node->state & StateMaxFixed)
                return node->maxLength == INT32_MAX ? LengthInfinite : node->maxLength;
            if (node->state & StateMark)
                return LengthInfinite;
            node->state |= StateMark;
            const int64_t length = nodeMaxLength(node->target, env);
            node->state &= ~StateMark;
            node->maxLength = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
            node->state |= StateMaxFixed;
            return length;
        }
        return nodeMaxLength(node->target, env);
    case NodeAnchor:
        return 0;
    case NodeList: {
        int64_t sum = 0;
        for (Node* x = node; x; x = x->cdr)
            sum = addLengths(sum, nodeMaxLength(x->car, env));
        return sum;
    }
    case NodeAlt: {
        int64_t best = 0;
        for (Node* x = node; x; x = x->cdr)
            best = std::max(best, nodeMaxLength(x->car, env));
        return best;
    }
    case NodeCall:
        if (node->state & StateRecursion)
            return LengthInfinite;
        return node->callTarget ? nodeMaxLength(node->callTarget, env) : LengthInfinite;
    default:
        return 0;
    }
}

// Bounds how many bytes after its start a node may look at, whether it consumes them or not. In
// a(?=bcd) with one-byte characters, a gives 1 + 2 = 3 and the look-ahead 3 + 2 = 5; as it starts
// after one byte, the list reaches 1 + 5 = 6.
int64_t nodeMaxReach(Node* node, ParseEnv* env)
{
    if (!node)
        return 0;
    // Anchors look at up to two characters after the position (CR LF).
    const int64_t peek = 2 * static_cast<int64_t>(env->codec->maxCharLength);
    switch (node->kind) {
    case NodeString:
    case NodeClass:
    case NodeCtype:
    case NodeAnyChar:
    case NodeBackref:
        return addLengths(nodeMaxLength(node, env), peek);
    case NodeQuantifier: {
        if (node->upper == 0)
            return 0;
        const int64_t t = nodeMaxReach(node->target, env);
        // If the body consumes nothing, its turns all start at the same place and reach no further
        // than one of them.
        if (node->upper == QuantifierInfinite)
            return nodeMaxLength(node->target, env) == 0 ? t : LengthInfinite;
        // Counts the extra look of every turn, so the result can be too high: "ab"{3} gives 3 * 4
        // = 12. That is acceptable for an upper bound.
        return multiplyLength(t, node->upper);
    }
    case NodeEnclosure:
        return nodeMaxReach(node->target, env);
    case NodeAnchor:
        if (node->anchorType == AnchorPrecRead || node->anchorType == AnchorPrecReadNot)
            return std::max(nodeMaxReach(node->target, env), peek);
        return peek;
    case NodeList: {
        int64_t before = 0;
        int64_t reach = 0;
        for (Node* x = node; x; x = x->cdr) {
            // An item starts where the longest match of those before it ends, so its reach is
            // added to that sum before its own length is.
            reach = std::max(reach, addLengths(before, nodeMaxReach(x->car, env)));
            before = addLengths(before, nodeMaxLength(x->car, env));
        }
        return reach;
    }
    case NodeAlt: {
        int64_t reach = 0;
        for (Node* x = node; x; x = x->cdr)
            reach = std::max(reach, nodeMaxReach(x->car, env));
        return reach;
    }
    // Calls end up here and are not followed, so recursion needs no special care.
    default:
        return LengthInfinite;
    }
}

// Gives the exact number of characters, not bytes, that the node matches. It is -1 if there is no
// single number and -2 if an alternation has branches of fixed but differing lengths, which
// prepareLookBehind can split.
int64_t nodeCharLength(Node* node, ParseEnv* env)
{
    if (!node)
        return 0;
    switch (node->kind) {
    case NodeString:
        return stringCharCount(node, env->codec);
    case NodeClass:
    case NodeCtype:
    case NodeAnyChar:
        return 1;
    case NodeQuantifier: {
        // Only an exact count has a fixed length: a body of two characters with {3} gives 6, while
        // {2,3} gives -1.
        if (node->lower != node->upper)
            return -1;
        const int64_t t = nodeCharLength(node->target, env);
        if (t < 0)
            return -1;
        return multiplyLength(t, node->lower);
    }
    case NodeEnclosure:
        if (node->enclosureType == EnclosureCapture) {
            // Only a fixed length is stored; a failure is worked out again. No mark against cycles
            // is needed as in the byte lengths, because calls and back-references give -1 without
            // being followed.
            if (node->state & StateCharLenFixed)
                return node->charLength;
            const int64_t t = nodeCharLength(node->target, env);
            if (t >= 0) {
                node->charLength = static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
                node->state |= StateCharLenFixed;
            }
            return t < 0 ? -1 : t;
        }
        if (node->enclosureType == EnclosureCondition)
            return nodeCharLength(node->target, env) < 0 ? -1 : nodeCharLength(node->target, env);
        {
            const int64_t t = nodeCharLength(node->target, env);
            return t < 0 ? -1 : t;
        }
    case NodeAnchor:
        return 0;
    case NodeList: {
        int64_t sum = 0;
        for (Node* x = node; x; x = x->cdr) {
            const int64_t t = nodeCharLength(x->car, env);
            if (t < 0)
                return -1;
            sum = addLengths(sum, t);
        }
        return sum;
    }
    case NodeAlt: {
        // Means that no branch has been seen yet. It differs from real lengths and from the codes
        // -1 and -2.
        int64_t common = -3;
        bool differ = false;
        for (Node* x = node; x; x = x->cdr) {
            const int64_t t = nodeCharLength(x->car, env);
            // A branch without a fixed length spoils the whole alternation. That includes a nested
            // alternation with differing branches, whose -2 becomes -1 here.
            if (t < 0)
                return -1;
            if (common == -3)
                common = t;
            else if (common != t)
                differ = true;
        }
        return differ ? -2 : common;
    }
    default:
        return -1;
    }
}
