/*
 * Checks the hash table with number keys for sizing and growth, with pointer keys compared by
 * content, and with walks whose callback answer decides what happens next. Keys and values both
 * travel as HashWord, so a pointer key is cast to an integer and the memory it points to has to
 * stay readable while the table uses it. Each test builds its own tables, held by TablePtr, and
 * shares no state with the others.
 */
#include "text/regex/HashTable.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_HashTableTests {

namespace {

// An ASSERT that fails leaves the test early; the deleter still releases the table then.
struct TableDeleter {
    void operator()(HashTable* table) const { freeHashTable(table); }
};
using TablePtr = std::unique_ptr<HashTable, TableDeleter>;

} // namespace

TEST(HashTable, SizesAndGrowth)
{
    EXPECT_EQ(TablePtr(createNumberTable(0))->binCount, 11);
    EXPECT_EQ(TablePtr(createNumberTable(8))->binCount, 19);
    EXPECT_EQ(TablePtr(createNumberTable(20))->binCount, 37);
    EXPECT_EQ(hashTableSizeFor(2000000000), -1);

    TablePtr table(createNumberTable());
    // 66 entries in 11 bins are six per bin, and the table must not have grown yet. The 67th takes
    // it to 19 bins, after which each key is looked up again to show that rehashing lost none.
    for (HashWord key = 1; key <= 66; ++key)
        EXPECT_EQ(insertHashEntry(table.get(), key, key * 10), 0);
    EXPECT_EQ(table->binCount, 11);
    insertHashEntry(table.get(), 67, 670);
    EXPECT_EQ(table->binCount, 19);
    EXPECT_EQ(table->entryCount, 67);
    for (HashWord key = 1; key <= 67; ++key) {
        HashWord value = 0;
        ASSERT_EQ(lookupHashEntry(table.get(), key, &value), 1);
        EXPECT_EQ(value, key * 10);
    }
    EXPECT_EQ(lookupHashEntry(table.get(), 1000, nullptr), 0);
}

TEST(HashTable, StringKeysReplaceDeleteAndCopy)
{
    EXPECT_EQ(stringHashType.hash(reinterpret_cast<HashWord>("")), 0u);
    EXPECT_EQ(stringHashType.hash(reinterpret_cast<HashWord>("a")), 100u);

    TablePtr table(createStringTable());
    const char first[] = "name";
    const char second[] = "name"; // an equal key at another address
    insertHashEntry(table.get(), reinterpret_cast<HashWord>(first), 1);
    // The answer 1 says the key was already present: the value becomes 2, the count stays at 1,
    // and the stored key is still the address of first.
    EXPECT_EQ(insertHashEntry(table.get(), reinterpret_cast<HashWord>(second), 2), 1);
    EXPECT_EQ(table->entryCount, 1);
    HashWord key = reinterpret_cast<HashWord>(second);
    HashWord value = 0;

    // Copied before the deletion below, so the last lookup in the copy shows that it keeps its own
    // entries.
    TablePtr copy(copyHashTable(table.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->entryCount, 1);

    ASSERT_EQ(deleteHashEntry(table.get(), &key, &value), 1);
    EXPECT_EQ(key, reinterpret_cast<HashWord>(first)); // the stored key comes back
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(table->entryCount, 0);
    EXPECT_EQ(deleteHashEntry(table.get(), &key, &value), 0);
    EXPECT_EQ(lookupHashEntry(copy.get(), reinterpret_cast<HashWord>("name"), &value), 1);

    const uint32_t pair[2] = {3, 4};
    const uint32_t samePair[2] = {3, 4};
    TablePtr pairs(createHashTable(&codePairHashType, 0));
    insertHashEntry(pairs.get(), reinterpret_cast<HashWord>(pair), 7);
    EXPECT_EQ(lookupHashEntry(pairs.get(), reinterpret_cast<HashWord>(samePair), &value), 1);
    EXPECT_EQ(codeTripleHashType.hash(reinterpret_cast<HashWord>((const uint32_t[3]){1, 2, 3})), 6u);
}

TEST(HashTable, WalksDeleteAndCheck)
{
    TablePtr table(createNumberTable());
    for (HashWord key = 0; key < 40; ++key)
        addHashEntry(table.get(), key, key);
    int visited = 0;
    EXPECT_EQ(foreachHashEntry(table.get(), [](HashWord, HashWord, void* data) {
        ++*static_cast<int*>(data);
        return static_cast<int>(HashStop);
    }, &visited), 0);
    EXPECT_EQ(visited, 1);

    // Safe deletion during a walk, then the clean-up, counts the entry once.
    const HashWord tombstone = ~HashWord(0);
    HashWord key = 5;
    // The tombstone must differ from every real key; all ones is outside 0 to 39. The count drops
    // from 40 to 39 here, not at the clean-up.
    ASSERT_EQ(deleteHashEntrySafe(table.get(), &key, nullptr, tombstone), 1);
    EXPECT_EQ(table->entryCount, 39);
    key = 5;
    EXPECT_EQ(deleteHashEntrySafe(table.get(), &key, nullptr, tombstone), 0);
    cleanupHashTable(table.get(), tombstone);
    EXPECT_EQ(table->entryCount, 39);
    EXPECT_EQ(lookupHashEntry(table.get(), 5, nullptr), 0);

    struct Walk {
        HashTable* table;
        int seen;
    } walk{table.get(), 0};
    EXPECT_EQ(foreachHashEntry(table.get(), [](HashWord key, HashWord, void* data) {
        auto* w = static_cast<Walk*>(data);
        ++w->seen;
        // Removing the entry behind the walk's back is what a check answer detects.
        if (key == 7) {
            HashWord k = key;
            deleteHashEntry(w->table, &k, nullptr);
        }
        return static_cast<int>(HashCheck);
    }, &walk), 1);

    // Entry 5 and entry 7 are already gone, so this walk removes the remaining 38 and must leave
    // the table empty.
    EXPECT_EQ(foreachHashEntry(table.get(), [](HashWord, HashWord, void*) {
        return static_cast<int>(HashDelete);
    }, nullptr), 0);
    EXPECT_EQ(table->entryCount, 0);
}

} // namespace test_HashTableTests
