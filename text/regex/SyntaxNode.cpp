/*
 * Creates, fills and frees the nodes of a pattern's syntax tree. Freed nodes go to a free list
 * that newNode draws from before it calls malloc, and freeNodePool returns that list to the
 * system. Each constructor starts from a zeroed node and sets only what differs from zero; null
 * means that memory ran out. A node owns its children and its heap parts, which freeNode releases.
 * The free list has no lock of its own.
 */
#include "text/regex/SyntaxNode.h"

#include "text/regex/ErrorCodes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Recycled nodes; only touched under the engine lock.
Node* freeList = nullptr;

// Frees only the memory a node holds besides itself; children are freeNode's task.
void releaseParts(Node* n)
{
    switch (n->kind) {
    case NodeString:
        // With capacity 0 the text lies in the node's own buf, which must not be passed to free.
        if (n->capacity > 0)
            std::free(n->s);
        break;
    case NodeClass:
        if (n->ranges) {
            std::free(n->ranges->data);
            std::free(n->ranges);
        }
        break;
    case NodeBackref:
        std::free(n->backHeap);
        break;
    default:
        break;
    }
}

} // namespace

Node* newNode(int kind)
{
    Node* n = freeList;
    if (n)
        freeList = n->next;
    else
        n = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (!n)
        return nullptr;
    // A recycled node still carries its old contents, so clearing is needed for both sources.
    // Zeroed pointers also let releaseParts run on a node that was only partly filled.
    std::memset(n, 0, sizeof(Node));
    n->kind = kind;
    n->callAddress = -1;
    n->anchorCharLength = -1;
    return n;
}

void freeNode(Node* node)
{
    // Lists and alternations are freed along their chains, never by recursion
    // on the chain, so that a pattern of any length cannot exhaust the stack.
    while (node) {
        Node* following = nullptr;
        // A shared class belongs to the cache. Returning loses nothing, as a class has no
        // following node.
        if (node->kind == NodeClass && (node->classFlags & ClassShared))
            return;
        switch (node->kind) {
        case NodeList:
        case NodeAlt:
            // Only car is visited by recursion, so the depth grows with the nesting of lists, not
            // with their length.
            freeNode(node->car);
            following = node->cdr;
            break;
        case NodeQuantifier:
        case NodeEnclosure:
        case NodeAnchor:
            following = node->target;
            break;
        default:
            break;
        }
        releaseParts(node);
        node->next = freeList;
        freeList = node;
        node = following;
    }
}

// Frees the recycled nodes only; nodes still in a tree must go through freeNode first.
void freeNodePool()
{
    while (freeList) {
        Node* next = freeList->next;
        std::free(freeList);
        freeList = next;
    }
}

Node* newStringNode(const uint8_t* s, const uint8_t* end)
{
    Node* n = newNode(NodeString);
    if (!n)
        return nullptr;
    n->s = n->buf;
    n->end = n->buf;
    n->buf[0] = 0;
    if (s != end && stringAppend(n, s, end) != 0) {
        freeNode(n);
        return nullptr;
    }
    return n;
}

Node* newEmptyStringNode()
{
    return newStringNode(nullptr, nullptr);
}

// Adds a copy of the bytes and keeps a zero after them. On failure the node's text is unchanged.
// The source must not lie in the node's own text, since realloc may move that.
int stringAppend(Node* n, const uint8_t* s, const uint8_t* end)
{
    const int64_t add = end - s;
    if (add <= 0)
        return 0;
    const int64_t length = n->end - n->s;
    const int64_t newLength = length + add;
    // The bound also keeps the capacity computed below within an int.
    if (newLength > INT32_MAX / 2)
        return ErrorMemory;
    // Text as long as the inline size goes to the heap, because the closing zero needs a byte too.
    // Once there, it stays until stringClear.
    if (newLength >= StringInlineSize || n->capacity > 0) {
        if (n->capacity < newLength + 1) {
            // The spare 16 bytes save reallocations: a length of 40 on the heap gets capacity 56,
            // which serves up to length 55.
            const int capacity = static_cast<int>(newLength + 16);
            uint8_t* p;
            if (n->capacity > 0) {
                p = static_cast<uint8_t*>(std::realloc(n->s, static_cast<size_t>(capacity) + 1));
            } else {
                p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity) + 1));
                if (p && length > 0)
                    std::memcpy(p, n->s, static_cast<size_t>(length));
            }
            if (!p)
                return ErrorMemory;
            n->s = p;
            n->capacity = capacity;
        }
    }
    std::memcpy(n->s + length, s, static_cast<size_t>(add));
    n->end = n->s + newLength;
    *n->end = 0;
    return 0;
}

void stringClear(Node* n)
{
    if (n->capacity > 0)
        std::free(n->s);
    n->capacity = 0;
    n->s = n->buf;
    n->end = n->buf;
    n->buf[0] = 0;
    n->stringFlags = 0;
}

Node* newClassNode()
{
    return newNode(NodeClass);
}

Node* newCtypeNode(int ctype, bool negated, bool asciiOnly)
{
    Node* n = newNode(NodeCtype);
    if (n) {
        n->ctype = ctype;
        n->negated = negated;
        n->asciiOnly = asciiOnly;
    }
    return n;
}

Node* newAnyCharNode()
{
    return newNode(NodeAnyChar);
}

Node* newQuantifierNode(int lower, int upper, bool byNumber)
{
    Node* n = newNode(NodeQuantifier);
    if (n) {
        n->lower = lower;
        n->upper = upper;
        // Clearing the node left this false, so the greedy default has to be set.
        n->greedy = true;
        if (byNumber)
            n->state |= StateByNumber;
    }
    return n;
}

Node* newEnclosureNode(int type)
{
    Node* n = newNode(NodeEnclosure);
    if (n) {
        n->enclosureType = type;
        n->groupNumber = 0;
        n->callAddress = -1;
    }
    return n;
}

Node* newCaptureNode(int groupNumber)
{
    Node* n = newEnclosureNode(EnclosureCapture);
    if (n)
        n->groupNumber = groupNumber;
    return n;
}

Node* newAnchorNode(int type)
{
    Node* n = newNode(NodeAnchor);
    if (n)
        n->anchorType = type;
    return n;
}

// Takes over car and cdr only on success; when null comes back, they are still the caller's to
// free.
Node* newListNode(Node* car, Node* cdr)
{
    Node* n = newNode(NodeList);
    if (n) {
        n->car = car;
        n->cdr = cdr;
    }
    return n;
}

Node* newAltNode(Node* car, Node* cdr)
{
    Node* n = newNode(NodeAlt);
    if (n) {
        n->car = car;
        n->cdr = cdr;
    }
    return n;
}

Node* newBackrefNode(int count, const int* groups, bool byName, bool hasLevel, int level)
{
    Node* n = newNode(NodeBackref);
    if (!n)
        return nullptr;
    n->backCount = count;
    if (byName)
        n->state |= StateNameRef;
    if (hasLevel) {
        n->state |= StateNestLevel;
        n->nestLevel = level;
    }
    // The group numbers are copied in both cases, so the caller keeps its array. Short lists leave
    // backHeap null, and releaseParts then frees nothing.
    if (count <= BackrefInlineSize) {
        for (int i = 0; i < count; ++i)
            n->backInline[i] = groups[i];
    } else {
        n->backHeap = static_cast<int*>(std::malloc(sizeof(int) * static_cast<size_t>(count)));
        if (!n->backHeap) {
            freeNode(n);
            return nullptr;
        }
        for (int i = 0; i < count; ++i)
            n->backHeap[i] = groups[i];
    }
    return n;
}

// Stores the name's pointers without copying the text, so the name must stay in place as long as
// the node's name is read.
Node* newCallNode(const uint8_t* name, const uint8_t* nameEnd, int groupNumber)
{
    Node* n = newNode(NodeCall);
    if (n) {
        n->nameStart = name;
        n->nameEnd = nameEnd;
        n->groupNumber = groupNumber;
    }
    return n;
}
