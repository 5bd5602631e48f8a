/*
 * Builds character classes on request and keeps them in a hash table keyed by encoding, character
 * type and negation, so that a repeated request gets the same node. A request takes the lock and
 * probes with a key on the stack; on a miss it allocates a key and a node, fills the node from the
 * range list and links both. The table owns them until freeSharedClasses, after which node
 * pointers handed out earlier are dangling. The helpers take no lock; their callers hold it.
 */
#include "text/regex/SharedClassCache.h"

#include "text/regex/HashTable.h"
#include "text/regex/SyntaxNode.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct ClassKey {
    HashWord codec;
    HashWord ctype;
    HashWord negated;
};

// Returns 0 for equal keys. It compares contents, not addresses, so a probe on the stack finds the
// key on the heap.
int compareKeys(HashWord a, HashWord b)
{
    const auto* x = reinterpret_cast<const ClassKey*>(a);
    const auto* y = reinterpret_cast<const ClassKey*>(b);
    return (x->codec == y->codec && x->ctype == y->ctype && x->negated == y->negated) ? 0 : 1;
}

uint32_t hashKey(HashWord k)
{
    const auto* key = reinterpret_cast<const ClassKey*>(k);
    uint64_t h = static_cast<uint64_t>(key->codec) * 0x9E3779B97F4A7C15ull;
    // Negation takes bit 0 and ctype the bits above it, so ctype 4 gives 8 plain and 9 negated.
    h ^= (static_cast<uint64_t>(key->ctype) << 1 | static_cast<uint64_t>(key->negated)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

const HashType classKeyType = {compareKeys, hashKey};

// Compilation already runs under the engine lock, but the cache keeps its
// own so that a caller compiling without it cannot race on first use.
std::mutex cacheMutex;
HashTable* cache = nullptr;

ClassKey keyOf(const CodecDescriptor* codec, int ctype, bool negated)
{
    return ClassKey{reinterpret_cast<HashWord>(codec), static_cast<HashWord>(ctype), negated ? 1u : 0u};
}

Node* lookup(const ClassKey& key)
{
    HashWord value = 0;
    if (cache && lookupHashEntry(cache, reinterpret_cast<HashWord>(&key), &value))
        return reinterpret_cast<Node*>(value);
    return nullptr;
}

int freeEntry(HashWord key, HashWord value, void*)
{
    std::free(reinterpret_cast<ClassKey*>(key));
    // Not freeNode: that keeps shared classes, and this node never goes back
    // to the pool.
    std::free(reinterpret_cast<Node*>(value));
    return HashContinue;
}

} // namespace

Node* sharedCtypeClass(const CodecDescriptor* codec, int ctype, bool negated, const uint32_t* staticRanges,
                       CodePoint singleByteLimit)
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    const ClassKey probe = keyOf(codec, ctype, negated);
    if (Node* found = lookup(probe))
        return found;
    if (!cache) {
        cache = createHashTable(&classKeyType, 10);
        if (!cache)
            return nullptr;
    }
    auto* key = static_cast<ClassKey*>(std::malloc(sizeof(ClassKey)));
    auto* cc = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (!key || !cc) {
        std::free(key);
        std::free(cc);
        return nullptr;
    }
    *key = probe;
    std::memset(cc, 0, sizeof(Node));
    cc->kind = NodeClass;
    cc->callAddress = -1;
    cc->anchorCharLength = -1;
    const uint32_t count = staticRanges[0];
    for (uint32_t i = 0; i < count; ++i) {
        const CodePoint low = staticRanges[1 + 2 * i];
        // Stopping here relies on ranges in ascending order. It also keeps singleByteLimit - 1
        // below from wrapping when the limit is 0.
        if (low >= singleByteLimit)
            break;
        CodePoint high = staticRanges[2 + 2 * i];
        if (high >= singleByteLimit)
            high = singleByteLimit - 1;
        // The loop below sets only bits 0 to 255. With a limit of 128, a range 100 to 200 sets
        // bits 100 to 127.
        if (high > 255)
            high = 255;
        for (CodePoint c = low; c <= high; ++c)
            bitsetSet(cc->bits, static_cast<int>(c));
    }
    cc->staticRanges = staticRanges;
    // Bits and ranges describe the type itself even for a negated class; only the flag tells them
    // apart.
    cc->classFlags = ClassShared | (negated ? ClassNegated : 0);
    addHashEntry(cache, reinterpret_cast<HashWord>(key), reinterpret_cast<HashWord>(cc));
    // The insertion's own result is not used; finding this very node again proves that the table
    // holds it.
    if (lookup(probe) != cc) { // the entry could not be linked
        std::free(key);
        std::free(cc);
        return nullptr;
    }
    return cc;
}

const Node* findSharedCtypeClass(const CodecDescriptor* codec, int ctype, bool negated)
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    return lookup(keyOf(codec, ctype, negated));
}

void freeSharedClasses()
{
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (!cache)
        return;
    foreachHashEntry(cache, freeEntry, nullptr);
    freeHashTable(cache);
    cache = nullptr;
}
