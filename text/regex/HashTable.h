#pragma once

#include <cstdint>

// The engine's keyed tables (group names, case-unfold tables, shared class
// tables): a separate-chaining hash table of opaque key and value words. It
// never owns what keys and values point to, and it has no lock.

using HashWord = uintptr_t;

struct HashType {
    int (*compare)(HashWord a, HashWord b); // 0 when equal
    uint32_t (*hash)(HashWord key);
};

struct HashEntry {
    uint32_t hash;
    HashWord key;
    HashWord value;
    HashEntry* next;
};

struct HashTable {
    const HashType* type;
    int binCount;
    int entryCount;
    HashEntry** bins;
};

// Keys that are numbers, C strings, or pointers to two or three code points.
extern const HashType numberHashType;
extern const HashType stringHashType;
extern const HashType codePairHashType;
extern const HashType codeTripleHashType;

// Visitor answers of foreachHashEntry.
enum HashVisit : int {
    HashContinue = 0,
    HashStop = 1,
    HashDelete = 2,
    HashCheck = 3,
};
using HashVisitor = int (*)(HashWord key, HashWord value, void* data);

// The bin count for a wanted capacity, or -1 when the capacity is too large.
int hashTableSizeFor(int capacity);

// Null when memory runs out or the capacity is too large.
HashTable* createHashTable(const HashType* type, int capacity);
HashTable* createNumberTable(int capacity = 0);
HashTable* createStringTable(int capacity = 0);
void freeHashTable(HashTable* table);

// 1 and the value when the key is there, else 0.
int lookupHashEntry(const HashTable* table, HashWord key, HashWord* value);
// Replaces the value of an equal key (1), or adds the entry (0).
int insertHashEntry(HashTable* table, HashWord key, HashWord value);
// Adds without looking for an equal key.
void addHashEntry(HashTable* table, HashWord key, HashWord value);
HashTable* copyHashTable(const HashTable* table);
// Removes the entry of the key: 1, its stored key through key and its value; else 0.
int deleteHashEntry(HashTable* table, HashWord* key, HashWord* value);
// During a walk: marks the entry of the key with the tombstone as key and value.
int deleteHashEntrySafe(HashTable* table, HashWord* key, HashWord* value, HashWord tombstone);
// Unlinks the entries that deleteHashEntrySafe marked.
void cleanupHashTable(HashTable* table, HashWord tombstone);
// 0 after a complete walk, 1 when a check answer found the table changed.
int foreachHashEntry(HashTable* table, HashVisitor visitor, void* data);
