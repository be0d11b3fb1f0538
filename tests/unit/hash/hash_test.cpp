/* Tests of the hash tables: the three key kinds, growth points, iteration order,
 * deletion during a search, statistics and the panics of misuse. */
#include <gtest/gtest.h>

#include "kelInt.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

/* Bucket index of an entry. */
long BucketOf(Kel_HashTable *tablePtr, Kel_HashEntry *hPtr)
{
    // The subtraction is valid only while bucketPtr points into the current bucket array; after a
    // rebuild the index has to be worked out again.
    return hPtr->bucketPtr - tablePtr->buckets;
}

// Copies each key into its own string, so the list outlives later deletions. Keys are read as C
// strings, which suits tables of string keys only.
std::vector<std::string> KeysInSearchOrder(Kel_HashTable *tablePtr)
{
    std::vector<std::string> keys;
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(tablePtr, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        keys.push_back(Kel_GetHashKey(tablePtr, hPtr));
    }
    return keys;
}

/* The string hash with signed bytes, written out independently. */
uint32_t SignedByteHash(const std::string &key)
{
    int32_t h = 0;
    for (char c : key) {
        // Unsigned arithmetic keeps the wraparound defined. The cast to signed char makes byte
        // 0x80 count as -128 even where plain char is unsigned. "ab" gives 97 * 9 + 98 = 971.
        h = (int32_t)((uint32_t)h * 9u + (uint32_t)(int32_t)(signed char)c);
    }
    return (uint32_t)h;
}

/* A model of the specified layout: head insertion, growth by walking old buckets in
 * order and pushing each entry onto the head of its new chain. */
struct Model {
    std::vector<std::vector<std::string>> buckets = std::vector<std::vector<std::string>>(4);
    uint32_t mask = 3;
    // Growth comes at 3 entries per bucket, 4 * 3 = 12 at the start.
    size_t rebuildSize = 12;
    size_t entries = 0;

    // No check for a key already present, so a caller must add each key once.
    void Add(const std::string &key)
    {
        auto &chain = buckets[SignedByteHash(key) & mask];
        chain.insert(chain.begin(), key);
        // The test follows the insertion: the 12th key is first placed with mask 3 and then moved
        // with mask 15.
        if (++entries >= rebuildSize) {
            // A copy is needed because assign empties the chains before they are walked.
            std::vector<std::vector<std::string>> old = buckets;
            buckets.assign(old.size() * 4, {});
            rebuildSize *= 4;
            mask = mask * 4 + 3;
            for (auto &oldChain : old) {
                for (auto &k : oldChain) {
                    auto &chain2 = buckets[SignedByteHash(k) & mask];
                    // Head insertion reverses keys that stay together. "a" (97) and "q" (113) sit
                    // in chain 1 as q, a under mask 3; both go to chain 1 again under mask 15, now
                    // as a, q.
                    chain2.insert(chain2.begin(), k);
                }
            }
        }
    }
    std::vector<std::string> Order() const
    {
        std::vector<std::string> keys;
        for (auto &chain : buckets) {
            keys.insert(keys.end(), chain.begin(), chain.end());
        }
        return keys;
    }
};

} // namespace

TEST(HashTable, InitialState)
{
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    // A small table uses the array inside the structure itself, so the variable must not be copied
    // or moved while in use.
    EXPECT_EQ(table.buckets, table.staticBuckets);
    EXPECT_EQ(table.numBuckets, 4);
    EXPECT_EQ(table.numEntries, 0);
    EXPECT_EQ(table.rebuildSize, 12);
    EXPECT_EQ(table.downShift, 28);
    EXPECT_EQ(table.mask, 3);
    EXPECT_EQ(table.keyType, KEL_STRING_KEYS);
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, StringKeysCreateFindDelete)
{
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    int isNew = -1;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&table, "alpha", &isNew);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(Kel_GetHashValue(hPtr), nullptr);
    EXPECT_EQ(hPtr->tablePtr, &table);
    Kel_SetHashValue(hPtr, 42);
    EXPECT_EQ(Kel_CreateHashEntry(&table, "alpha", &isNew), hPtr);
    EXPECT_EQ(isNew, 0);
    EXPECT_EQ(Kel_FindHashEntry(&table, "alpha"), hPtr);
    EXPECT_STREQ(Kel_GetHashKey(&table, hPtr), "alpha");
    EXPECT_EQ(Kel_FindHashEntry(&table, "alph"), nullptr);
    EXPECT_EQ(Kel_FindHashEntry(&table, "alphax"), nullptr);

    /* Keys end at their NUL. */
    EXPECT_EQ(Kel_FindHashEntry(&table, "alpha\0one"), hPtr);

    Kel_HashEntry *emptyPtr = Kel_CreateHashEntry(&table, "", &isNew);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(table.numEntries, 2);
    // hPtr is dangling from here on, so the checks go by key. The other entry must keep its
    // address.
    Kel_DeleteHashEntry(hPtr);
    EXPECT_EQ(table.numEntries, 1);
    EXPECT_EQ(Kel_FindHashEntry(&table, "alpha"), nullptr);
    EXPECT_EQ(Kel_FindHashEntry(&table, ""), emptyPtr);
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, GrowthPoints)
{
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    // Each step multiplies the buckets by 4: rebuildSize stays at 3 per bucket, downShift falls by
    // the 2 bits gained, and mask is buckets - 1. The rows for 11 and 12 lie on either side of the
    // first step, those for 47 and 48 on either side of the second.
    struct {
        int entries, buckets, rebuildSize, downShift, mask;
    } expected[] = {{11, 4, 12, 28, 3}, {12, 16, 48, 26, 15}, {47, 16, 48, 26, 15},
                    {48, 64, 192, 24, 63}, {192, 256, 768, 22, 255}};
    int added = 0;
    // The rows share one table and the count carries over, so they must stand in ascending order
    // of entries.
    for (const auto &e : expected) {
        while (added < e.entries) {
            int isNew;
            Kel_CreateHashEntry(&table, ("key" + std::to_string(added)).c_str(), &isNew);
            added++;
        }
        SCOPED_TRACE(e.entries);
        EXPECT_EQ(table.numEntries, e.entries);
        EXPECT_EQ(table.numBuckets, e.buckets);
        EXPECT_EQ(table.rebuildSize, e.rebuildSize);
        EXPECT_EQ(table.downShift, e.downShift);
        EXPECT_EQ(table.mask, e.mask);
    }
    for (int i = 0; i < added; i++) {
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&table, ("key" + std::to_string(i)).c_str());
        ASSERT_NE(hPtr, nullptr);
        EXPECT_EQ(*hPtr->bucketPtr != NULL, true);
    }
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, SearchOrderFollowsBucketsAndHeadInsertion)
{
    /* "a" and "e" share bucket 1, "b" is in bucket 2: the later key comes first. */
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    int isNew;
    // A key of one character hashes to its byte value: 97 & 3 is 1, 98 & 3 is 2 and 101 & 3 is 1.
    for (const char *key : {"a", "b", "e"}) {
        Kel_CreateHashEntry(&table, key, &isNew);
    }
    EXPECT_EQ(KeysInSearchOrder(&table), (std::vector<std::string>{"e", "a", "b"}));
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, SearchOrderAcrossRebuilds)
{
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    Model model;
    for (int i = 0; i < 60; i++) {
        std::string key = "k" + std::to_string(i * 7);
        int isNew;
        Kel_CreateHashEntry(&table, key.c_str(), &isNew);
        model.Add(key);
        // The order is compared at 11 entries, just before growth, at 12 and 48, just after a
        // rebuild, and at 60, when new keys stand ahead of moved ones.
        if (i == 10 || i == 11 || i == 47 || i == 59) {
            SCOPED_TRACE(i);
            EXPECT_EQ(KeysInSearchOrder(&table), model.Order());
        }
    }
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, BytesAbove127HashAsNegative)
{
    /* Signed and unsigned bytes differ by multiples of 256: fill to 1024 buckets. */
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    int isNew;
    // The step to 1024 buckets comes with entry 768, 3 for each of 256 buckets. The next needs
    // 3072, so the two keys added below cause no rebuild.
    for (int i = 0; table.numBuckets < 1024; i++) {
        Kel_CreateHashEntry(&table, ("fill" + std::to_string(i)).c_str(), &isNew);
    }
    ASSERT_EQ(table.mask, 1023);
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&table, "\x80", &isNew);
    // With mask 255 both readings of the byte would give 128, so a smaller table could not tell
    // them apart.
    EXPECT_EQ(BucketOf(&table, hPtr), (long)(0xFFFFFF80u & 1023u)); /* 896, not 128 */
    hPtr = Kel_CreateHashEntry(&table, "a\xff", &isNew);
    // Signed, the hash is 97 * 9 - 1 = 872. Unsigned, it would be 873 + 255 = 1128, which masks to
    // 104.
    EXPECT_EQ(BucketOf(&table, hPtr), (long)(SignedByteHash("a\xff") & 1023u));
    EXPECT_NE(BucketOf(&table, hPtr), (long)((97u * 9u + 255u) & 1023u));
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, OneWordKeys)
{
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_ONE_WORD_KEYS);
    int isNew;
    // The pointer value itself is the key and nothing is read through it.
    Kel_HashEntry *onePtr = Kel_CreateHashEntry(&table, (char *)1, &isNew);
    EXPECT_EQ(isNew, 1);
    /* (1 * 1103515245) >> 28 is 4; AND 3 gives bucket 0. */
    EXPECT_EQ(BucketOf(&table, onePtr), 0);
    EXPECT_EQ(Kel_GetHashKey(&table, onePtr), (char *)1);

    /* Whole words are compared; only the low 32 bits are hashed. */
    char *high = (char *)(uintptr_t)((uint64_t)1 << 32 | 1);
    Kel_HashEntry *highPtr = Kel_CreateHashEntry(&table, high, &isNew);
    EXPECT_EQ(isNew, 1);
    EXPECT_NE(highPtr, onePtr);
    EXPECT_EQ(highPtr->bucketPtr, onePtr->bucketPtr);
    EXPECT_EQ(Kel_FindHashEntry(&table, high), highPtr);
    EXPECT_EQ(Kel_FindHashEntry(&table, (char *)1), onePtr);
    EXPECT_EQ(Kel_FindHashEntry(&table, (char *)2), nullptr);

    // With the two entries above this makes 102, past the growth points 12 and 48 but short of
    // 192.
    for (uintptr_t i = 100; i < 200; i++) {
        Kel_CreateHashEntry(&table, (char *)i, &isNew);
    }
    EXPECT_EQ(table.numBuckets, 64);
    for (uintptr_t i = 100; i < 200; i++) {
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&table, (char *)i);
        ASSERT_NE(hPtr, nullptr);
        // The product wraps modulo 2^32, and its bits 24 to 29 choose the bucket. For 100 it is
        // 2977342100; shifted by 24 and masked with 63 that gives bucket 49, with or without sign
        // extension.
        uint32_t scrambled = (uint32_t)i * 1103515245u;
        EXPECT_EQ(BucketOf(&table, hPtr), (long)(((int32_t)scrambled >> 24) & 63));
    }
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, ArrayKeys)
{
    Kel_HashTable table;
    // A plain number as key type is the count of ints in each key.
    Kel_InitHashTable(&table, 3);
    int k1[3] = {1, 2, 3};
    int k2[3] = {3, 2, 1};
    int k3[3] = {1, 2, 3};
    int isNew;
    Kel_HashEntry *h1 = Kel_CreateHashEntry(&table, k1, &isNew);
    EXPECT_EQ(isNew, 1);
    Kel_HashEntry *h2 = Kel_CreateHashEntry(&table, k2, &isNew);
    EXPECT_EQ(isNew, 1);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(h1->bucketPtr, h2->bucketPtr); /* same sum, same bucket */
    // k3 is a separate array with the contents of k1, so the match shows that keys are compared by
    // value and not by address.
    EXPECT_EQ(Kel_CreateHashEntry(&table, k3, &isNew), h1);
    EXPECT_EQ(isNew, 0);
    EXPECT_EQ(h1->key.words[2], 3);
    // h2 is on the same chain, and unlinking h1 must leave it reachable.
    Kel_DeleteHashEntry(h1);
    EXPECT_EQ(Kel_FindHashEntry(&table, k3), nullptr);
    EXPECT_EQ(Kel_FindHashEntry(&table, k2), h2);
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, DeletingEachEntryDuringASearchVisitsAll)
{
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    int isNew;
    // 30 entries in 16 buckets force at least one chain to hold several, so deletion is also tried
    // within a chain.
    for (int i = 0; i < 30; i++) {
        Kel_CreateHashEntry(&table, std::to_string(i).c_str(), &isNew);
    }
    std::vector<std::string> expected = KeysInSearchOrder(&table);
    std::vector<std::string> visited;
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&table, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        // The key is copied first because the entry is gone after the next statement.
        visited.push_back(Kel_GetHashKey(&table, hPtr));
        // Removes just the entry last returned. The search has to go on from what it keeps in its
        // own record, since the entry can no longer be read.
        Kel_DeleteHashEntry(hPtr);
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(visited.size(), 30u);
    EXPECT_EQ(table.numEntries, 0);
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, StatsText)
{
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    std::string zeros;
    for (int j = 1; j < 10; j++) {
        zeros += "number of buckets with " + std::to_string(j) + " entries: 0\n";
    }
    // The caller owns the text and releases it with Kel_Free. An empty table reports a distance of
    // 0.0 instead of dividing by its zero entries.
    char *stats = Kel_HashStats(&table);
    EXPECT_EQ(std::string(stats), "0 entries in table, 4 buckets\n"
                                  "number of buckets with 0 entries: 4\n" +
                                      zeros +
                                      "number of buckets with 10 or more entries: 0\n"
                                      "average search distance for entry: 0.0");
    Kel_Free(stats);

    int isNew;
    for (const char *key : {"a", "e", "b"}) {
        Kel_CreateHashEntry(&table, key, &isNew);
    }
    stats = Kel_HashStats(&table);
    // "a" and "e" share bucket 1 and "b" is alone in bucket 2. Finding them takes 1, 2 and 1
    // steps; 4 / 3 is printed as 1.3.
    EXPECT_EQ(std::string(stats), "3 entries in table, 4 buckets\n"
                                  "number of buckets with 0 entries: 2\n"
                                  "number of buckets with 1 entries: 1\n"
                                  "number of buckets with 2 entries: 1\n"
                                  "number of buckets with 3 entries: 0\n"
                                  "number of buckets with 4 entries: 0\n"
                                  "number of buckets with 5 entries: 0\n"
                                  "number of buckets with 6 entries: 0\n"
                                  "number of buckets with 7 entries: 0\n"
                                  "number of buckets with 8 entries: 0\n"
                                  "number of buckets with 9 entries: 0\n"
                                  "number of buckets with 10 or more entries: 0\n"
                                  "average search distance for entry: 1.3");
    Kel_Free(stats);
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, StatsCountLongChains)
{
    /* Array keys with equal sums all land in one bucket. */
    Kel_HashTable table;
    Kel_InitHashTable(&table, 2);
    int isNew;
    // 11 is the most entries that 4 buckets take; one more would rebuild the table and change the
    // counts below.
    for (int i = 0; i < 11; i++) {
        int key[2] = {i, -i};
        Kel_CreateHashEntry(&table, key, &isNew);
    }
    char *stats = Kel_HashStats(&table);
    std::string text(stats);
    Kel_Free(stats);
    EXPECT_NE(text.find("number of buckets with 0 entries: 3\n"), std::string::npos);
    EXPECT_NE(text.find("number of buckets with 10 or more entries: 1\n"), std::string::npos);
    // The steps 1 to 11 add up to 66, and 66 / 11 is 6.0.
    EXPECT_NE(text.find("average search distance for entry: 6.0"), std::string::npos);
    Kel_DeleteHashTable(&table);
}

TEST(HashTable, ReinitialisedAfterDeletion)
{
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    int isNew;
    // 20 entries move the table from its built-in buckets to an array of 16, so both deletion and
    // the second initialisation start from a grown table.
    for (int i = 0; i < 20; i++) {
        Kel_CreateHashEntry(&table, std::to_string(i).c_str(), &isNew);
    }
    Kel_DeleteHashTable(&table);
    Kel_InitHashTable(&table, KEL_ONE_WORD_KEYS);
    Kel_CreateHashEntry(&table, (char *)5, &isNew);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(table.numEntries, 1);
    Kel_DeleteHashTable(&table);
}

TEST(HashTableDeathTest, MisusePanics)
{
    // In this style the child process runs the test program anew instead of going on from a fork,
    // which is sounder when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Kel_HashTable table;
    Kel_InitHashTable(&table, KEL_STRING_KEYS);
    Kel_DeleteHashTable(&table);
    int isNew;
    // The statement runs in a child process, so the panic ends that child and the tables here stay
    // as they are.
    EXPECT_DEATH(Kel_FindHashEntry(&table, "x"), "called Kel_FindHashEntry on deleted table");
    EXPECT_DEATH(Kel_CreateHashEntry(&table, "x", &isNew),
                 "called Kel_CreateHashEntry on deleted table");

    Kel_HashTable live;
    Kel_InitHashTable(&live, KEL_STRING_KEYS);
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&live, "x", &isNew);
    Kel_HashEntry stray = *hPtr; /* claims the same bucket but is not on its chain */
    // The entry is looked for on its chain by address. The copy has another address, so the walk
    // reaches the end of the chain and panics.
    EXPECT_DEATH(Kel_DeleteHashEntry(&stray), "malformed bucket chain in Kel_DeleteHashEntry");
    Kel_DeleteHashTable(&live);
}
