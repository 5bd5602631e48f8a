/*
 * Maps opaque words to opaque words with chained bins: an entry keeps the full 32-bit hash of its
 * key and sits in bin hash modulo binCount. Lookups and replacing inserts search through
 * findEntry, while new entries go in through linkNew, which first tries to grow the bin array when
 * chains get long. The table's HashType supplies hash and compare, and keys that compare equal
 * must hash alike. Removal during a walk can take two steps: deleteHashEntrySafe marks entries,
 * and cleanupHashTable unlinks them once the walk is over.
 */
#include "text/regex/HashTable.h"

#include <cstdlib>
#include <cstring>

namespace {

// Entry i is a prime just above 8 * 2^i (11 above 8, 19 above 16), a pairing that hashTableSizeFor
// relies on. The final 0 ends its loop.
const int primes[] = {11,       19,       37,        67,        131,       283,      521,      1033,
                      2053,     4099,     8219,      16427,     32771,     65581,    131101,   262147,
                      524309,   1048583,  2097169,   4194319,   8388617,   16777259, 33554467,
                      67108879, 134217757, 268435459, 536870923, 1073741909, 0};

int compareNumbers(HashWord a, HashWord b) { return a != b; }
// Where HashWord has 64 bits the cast drops the upper half, so keys 1 and 2^32 + 1 share a hash
// and compareNumbers tells them apart.
uint32_t hashNumber(HashWord key) { return static_cast<uint32_t>(key); }

int compareStrings(HashWord a, HashWord b)
{
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

// Bytes count as signed, so the result does not depend on whether plain char is signed. For "ab":
// 97 * 997 + 98 = 96807, plus 96807 >> 5 = 3025, gives 99832.
uint32_t hashString(HashWord key)
{
    // Wrapping signed arithmetic, done in unsigned to stay defined.
    uint32_t h = 0;
    for (const char* s = reinterpret_cast<const char*>(key); *s; ++s)
        h = h * 997u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
    const int32_t signedH = static_cast<int32_t>(h);
    return h + static_cast<uint32_t>(signedH >> 5);
}

// Answers equal or different, not an order. The key must point to at least N code points.
template <int N>
int compareCodes(HashWord a, HashWord b)
{
    const uint32_t* x = reinterpret_cast<const uint32_t*>(a);
    const uint32_t* y = reinterpret_cast<const uint32_t*>(b);
    for (int i = 0; i < N; ++i) {
        if (x[i] != y[i])
            return 1;
    }
    return 0;
}

// A plain sum ignores order: {1, 2} and {2, 1} both hash to 3 and share a bin, and compareCodes
// separates them.
template <int N>
uint32_t hashCodes(HashWord key)
{
    const uint32_t* x = reinterpret_cast<const uint32_t*>(key);
    uint32_t sum = 0;
    for (int i = 0; i < N; ++i)
        sum += x[i];
    return sum;
}

// The stored hash filters out most strangers before the costlier compare, and identical key words
// skip compare altogether.
bool sameKey(const HashTable* table, const HashEntry* entry, uint32_t hash, HashWord key)
{
    return entry->hash == hash && (entry->key == key || table->type->compare(entry->key, key) == 0);
}

HashEntry* findEntry(const HashTable* table, uint32_t hash, HashWord key)
{
    for (HashEntry* e = table->bins[hash % static_cast<uint32_t>(table->binCount)]; e; e = e->next) {
        if (sameKey(table, e, hash, key))
            return e;
    }
    return nullptr;
}

// Moves to the next larger prime: 11 bins ask for capacity 12 and get 19. The entries are
// relinked, not reallocated, so pointers to them stay valid, but their order within a chain
// changes.
void rehash(HashTable* table)
{
    const int newCount = hashTableSizeFor(table->binCount + 1);
    if (newCount <= 0)
        return;
    auto** newBins = static_cast<HashEntry**>(std::calloc(static_cast<size_t>(newCount), sizeof(HashEntry*)));
    if (!newBins)
        return; // keep the longer chains; lookups stay correct
    for (int i = 0; i < table->binCount; ++i) {
        HashEntry* e = table->bins[i];
        while (e) {
            // Saved first, because relinking overwrites e->next.
            HashEntry* next = e->next;
            const uint32_t bin = e->hash % static_cast<uint32_t>(newCount);
            e->next = newBins[bin];
            newBins[bin] = e;
            e = next;
        }
    }
    std::free(table->bins);
    table->bins = newBins;
    table->binCount = newCount;
}

void linkNew(HashTable* table, uint32_t hash, HashWord key, HashWord value)
{
    // Integer division: with 11 bins, 65 entries still give 5, while 66 give 6 and trigger growth.
    // The bin is computed afterwards, since rehash may change binCount.
    if (table->entryCount / table->binCount > 5)
        rehash(table);
    auto* entry = static_cast<HashEntry*>(std::malloc(sizeof(HashEntry)));
    if (!entry)
        return;
    const uint32_t bin = hash % static_cast<uint32_t>(table->binCount);
    entry->hash = hash;
    entry->key = key;
    entry->value = value;
    entry->next = table->bins[bin];
    table->bins[bin] = entry;
    ++table->entryCount;
}

} // namespace

const HashType numberHashType = {compareNumbers, hashNumber};
const HashType stringHashType = {compareStrings, hashString};
const HashType codePairHashType = {compareCodes<2>, hashCodes<2>};
const HashType codeTripleHashType = {compareCodes<3>, hashCodes<3>};

int hashTableSizeFor(int capacity)
{
    // 64 bits wide because the last doubling reaches 2^31. Capacity 0 yields 11 bins, capacity 8
    // yields 19, and 2^30 or more runs off the list to -1.
    int64_t power = 8;
    for (int i = 0; primes[i] != 0; ++i, power *= 2) {
        if (power > capacity)
            return primes[i];
    }
    return -1;
}

HashTable* createHashTable(const HashType* type, int capacity)
{
    const int count = hashTableSizeFor(capacity);
    if (count <= 0)
        return nullptr;
    auto* table = static_cast<HashTable*>(std::malloc(sizeof(HashTable)));
    if (!table)
        return nullptr;
    // Zeroed bins are empty chains. The table keeps the type pointer itself, so the HashType must
    // outlive it.
    table->bins = static_cast<HashEntry**>(std::calloc(static_cast<size_t>(count), sizeof(HashEntry*)));
    if (!table->bins) {
        std::free(table);
        return nullptr;
    }
    table->type = type;
    table->binCount = count;
    table->entryCount = 0;
    return table;
}

HashTable* createNumberTable(int capacity)
{
    return createHashTable(&numberHashType, capacity);
}

HashTable* createStringTable(int capacity)
{
    return createHashTable(&stringHashType, capacity);
}

void freeHashTable(HashTable* table)
{
    if (!table)
        return;
    for (int i = 0; i < table->binCount; ++i) {
        HashEntry* e = table->bins[i];
        while (e) {
            HashEntry* next = e->next;
            std::free(e);
            e = next;
        }
    }
    std::free(table->bins);
    std::free(table);
}

int lookupHashEntry(const HashTable* table, HashWord key, HashWord* value)
{
    const HashEntry* e = findEntry(table, table->type->hash(key), key);
    if (!e)
        return 0;
    if (value)
        *value = e->value;
    return 1;
}

// With an equal key the stored key word stays and just the value changes, so on a result of 1 the
// table has not taken the caller's key.
int insertHashEntry(HashTable* table, HashWord key, HashWord value)
{
    const uint32_t hash = table->type->hash(key);
    if (HashEntry* e = findEntry(table, hash, key)) {
        e->value = value;
        return 1;
    }
    linkNew(table, hash, key, value);
    return 0;
}

void addHashEntry(HashTable* table, HashWord key, HashWord value)
{
    linkNew(table, table->type->hash(key), key, value);
}

// Keeps the bin count and chain order. Key and value words are copied as they are, so both tables
// refer to the same pointed-to data.
HashTable* copyHashTable(const HashTable* table)
{
    auto* copy = static_cast<HashTable*>(std::malloc(sizeof(HashTable)));
    if (!copy)
        return nullptr;
    copy->bins = static_cast<HashEntry**>(std::calloc(static_cast<size_t>(table->binCount), sizeof(HashEntry*)));
    if (!copy->bins) {
        std::free(copy);
        return nullptr;
    }
    copy->type = table->type;
    copy->binCount = table->binCount;
    copy->entryCount = table->entryCount;
    for (int i = 0; i < table->binCount; ++i) {
        HashEntry** tail = &copy->bins[i];
        for (const HashEntry* e = table->bins[i]; e; e = e->next) {
            auto* c = static_cast<HashEntry*>(std::malloc(sizeof(HashEntry)));
            if (!c) {
                freeHashTable(copy);
                return nullptr;
            }
            *c = *e;
            // Ends the partial chain at once, so freeHashTable can release an unfinished copy when
            // a later allocation fails.
            c->next = nullptr;
            *tail = c;
            tail = &c->next;
        }
    }
    return copy;
}

// Hands back the stored key word, which may be a different pointer from the one passed in, so the
// caller can release what it points to.
int deleteHashEntry(HashTable* table, HashWord* key, HashWord* value)
{
    const uint32_t hash = table->type->hash(*key);
    HashEntry** link = &table->bins[hash % static_cast<uint32_t>(table->binCount)];
    if (!*link) {
        if (value)
            *value = 0;
        return 0;
    }
    for (; *link; link = &(*link)->next) {
        HashEntry* e = *link;
        if (sameKey(table, e, hash, *key)) {
            *link = e->next;
            *key = e->key;
            if (value)
                *value = e->value;
            std::free(e);
            --table->entryCount;
            return 1;
        }
    }
    return 0;
}

// The entry stays linked and allocated, so a walk standing on it can still follow its next
// pointer. The tombstone must be a word that no live entry uses as key or value.
int deleteHashEntrySafe(HashTable* table, HashWord* key, HashWord* value, HashWord tombstone)
{
    const uint32_t hash = table->type->hash(*key);
    for (HashEntry* e = table->bins[hash % static_cast<uint32_t>(table->binCount)]; e; e = e->next) {
        // A marked entry keeps its old hash, so the tombstone test comes first; otherwise compare
        // could treat the tombstone as a real key.
        if (e->key != tombstone && sameKey(table, e, hash, *key)) {
            *key = e->key;
            if (value)
                *value = e->value;
            e->key = tombstone;
            e->value = tombstone;
            --table->entryCount;
            return 1;
        }
    }
    return 0;
}

void cleanupHashTable(HashTable* table, HashWord tombstone)
{
    for (int i = 0; i < table->binCount; ++i) {
        HashEntry** link = &table->bins[i];
        while (*link) {
            HashEntry* e = *link;
            // Marked entries are recognised by value. entryCount is left alone because
            // deleteHashEntrySafe already lowered it.
            if (e->value == tombstone) {
                *link = e->next;
                std::free(e);
            } else {
                link = &e->next;
            }
        }
    }
}

// After HashContinue the walk follows the current entry's next pointer, so the visitor must not
// free that entry itself; it answers HashDelete instead. HashStop also returns 0, like a complete
// walk.
int foreachHashEntry(HashTable* table, HashVisitor visitor, void* data)
{
    for (int i = 0; i < table->binCount; ++i) {
        HashEntry** link = &table->bins[i];
        while (*link) {
            HashEntry* e = *link;
            const int answer = visitor(e->key, e->value, data);
            switch (answer) {
            case HashStop:
                return 0;
            case HashDelete:
                *link = e->next;
                std::free(e);
                --table->entryCount;
                continue;
            case HashCheck: {
                if (i >= table->binCount)
                    return 1;
                bool present = false;
                // Compares addresses without reading e, which the visitor may have freed; its next
                // pointer is followed just when it is still in this bin.
                for (const HashEntry* x = table->bins[i]; x; x = x->next)
                    present = present || x == e;
                if (!present)
                    return 1;
                break;
            }
            default:
                break;
            }
            link = &e->next;
        }
    }
    return 0;
}
