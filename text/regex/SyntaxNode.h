#pragma once

#include <cstdint>

// Kinds of syntax-tree nodes.
enum NodeKind : int {
    NodeString = 0,
    NodeClass = 1,
    NodeCtype = 2,
    NodeAnyChar = 3,
    NodeBackref = 4,
    NodeQuantifier = 5,
    NodeEnclosure = 6,
    NodeAnchor = 7,
    NodeList = 8,
    NodeAlt = 9,
    NodeCall = 10,
};

// Node state bits.
enum NodeState : int {
    StateMinFixed = 0x1,
    StateMaxFixed = 0x2,
    StateCharLenFixed = 0x4,
    StateMark = 0x8,
    StateSimpleRepeat = 0x40,
    StateRecursion = 0x80,
    StateCalled = 0x100,
    StateAddrFixed = 0x200,
    StateNamedGroup = 0x400,
    StateNameRef = 0x800,
    StateInRepeat = 0x1000,
    StateNestLevel = 0x2000,
    StateByNumber = 0x4000, // quantifier written as an interval
    StateBackrefed = 0x20,
};

enum StringFlag : int {
    StringRaw = 1,
    StringAmbiguous = 2,
    StringDontGetOptInfo = 4,
};

enum ClassFlag : int {
    ClassNegated = 1,
    ClassShared = 2,
};

enum EnclosureType : int {
    EnclosureCapture = 1,
    EnclosureOption = 2,
    EnclosureAtomic = 4,
    EnclosureCondition = 8,
};

// Anchor types.
enum AnchorType : int {
    AnchorBeginBuf = 1,
    AnchorBeginLine = 2,
    AnchorBeginPosition = 4,
    AnchorEndBuf = 8,
    AnchorSemiEndBuf = 16,
    AnchorEndLine = 32,
    AnchorWordBound = 64,
    AnchorNotWordBound = 128,
    AnchorWordBegin = 256,
    AnchorWordEnd = 512,
    AnchorPrecRead = 0x400,
    AnchorPrecReadNot = 0x800,
    AnchorLookBehind = 0x1000,
    AnchorLookBehindNot = 0x2000,
    AnchorAnycharStar = 0x4000,
    AnchorAnycharStarMl = 0x8000,
    AnchorKeep = 0x10000,
};

constexpr int StringInlineSize = 24;
constexpr int BackrefInlineSize = 6;
constexpr int QuantifierInfinite = -1;

// The multi-byte half of a class: a growable code-range list (count, then
// sorted (low, high) pairs).
struct RangeBuffer {
    uint32_t* data; // data[0] = count, then pairs
    int capacity;   // in 32-bit words
};

// One record type for every node kind, so that a freed node serves any kind.
struct Node {
    int kind;
    int state;
    Node* next; // free-list link

    // String
    uint8_t* s;
    uint8_t* end;
    int stringFlags;
    int capacity;
    uint8_t buf[StringInlineSize];

    // Class
    int classFlags;
    uint32_t bits[8];
    RangeBuffer* ranges; // null: no multi-byte part; for a shared class a static list
    const uint32_t* staticRanges;

    // Ctype
    int ctype;
    bool negated;
    bool asciiOnly;

    // Back-reference
    int backCount;
    int backInline[BackrefInlineSize];
    int* backHeap;
    int nestLevel;

    // Quantifier
    Node* target;
    int lower;
    int upper;
    bool greedy;
    int emptyKind;
    Node* headExact;
    Node* nextHeadExact;
    bool isReferred;

    // Enclosure
    int enclosureType;
    int groupNumber;
    unsigned options;
    int callAddress;
    int32_t minLength;
    int32_t maxLength;
    int32_t charLength;
    int optCount;

    // Anchor
    int anchorType;
    int anchorCharLength;

    // List, alternation
    Node* car;
    Node* cdr;

    // Call
    const uint8_t* nameStart;
    const uint8_t* nameEnd;
    Node* callTarget;
};

// Nodes come from a process-wide pool (guarded by the engine lock).
Node* newNode(int kind);
void freeNode(Node* node); // recursively; shared classes are kept
void freeNodePool();       // returns the recycled nodes to the system

Node* newStringNode(const uint8_t* s, const uint8_t* end);
Node* newEmptyStringNode();
// Appends bytes; -5 when memory runs out.
int stringAppend(Node* node, const uint8_t* s, const uint8_t* end);
void stringClear(Node* node);
inline int64_t stringLength(const Node* n) { return n->end - n->s; }

Node* newClassNode();
Node* newCtypeNode(int ctype, bool negated, bool asciiOnly);
Node* newAnyCharNode();
Node* newQuantifierNode(int lower, int upper, bool byNumber);
Node* newEnclosureNode(int type);
Node* newCaptureNode(int groupNumber);
Node* newAnchorNode(int type);
Node* newListNode(Node* car, Node* cdr);
Node* newAltNode(Node* car, Node* cdr);
Node* newBackrefNode(int count, const int* groups, bool byName, bool hasLevel, int level);
Node* newCallNode(const uint8_t* name, const uint8_t* nameEnd, int groupNumber);

inline const int* backrefGroups(const Node* n) { return n->backHeap ? n->backHeap : n->backInline; }

// Class bitset helpers.
inline bool bitsetAt(const uint32_t* bits, int c) { return (bits[c >> 5] >> (c & 31)) & 1; }
inline void bitsetSet(uint32_t* bits, int c) { bits[c >> 5] |= 1u << (c & 31); }
inline void bitsetClear(uint32_t* bits, int c) { bits[c >> 5] &= ~(1u << (c & 31)); }
