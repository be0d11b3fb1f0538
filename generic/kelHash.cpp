/* Chained hash tables with string keys, one-word keys and keys of several words:
 * lookup, creation, deletion, growth, searches and statistics. */
#include "kelInt.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

/* Tables grow when they hold this many entries per bucket. */
static const int REBUILD_MULTIPLIER = 3;

// Each kind of key has its own find and create pair. Kel_InitHashTable stores the matching pair in
// findProc and createProc, and Kel_DeleteHashTable swaps in the Bogus pair, so a lookup in a
// deleted table panics instead of walking freed chains.
static Kel_HashEntry *StringFind(Kel_HashTable *tablePtr, const char *key);
static Kel_HashEntry *StringCreate(Kel_HashTable *tablePtr, const char *key, int *newPtr);
static Kel_HashEntry *OneWordFind(Kel_HashTable *tablePtr, const char *key);
static Kel_HashEntry *OneWordCreate(Kel_HashTable *tablePtr, const char *key, int *newPtr);
static Kel_HashEntry *ArrayFind(Kel_HashTable *tablePtr, const char *key);
static Kel_HashEntry *ArrayCreate(Kel_HashTable *tablePtr, const char *key, int *newPtr);
static Kel_HashEntry *BogusFind(Kel_HashTable *tablePtr, const char *key);
static Kel_HashEntry *BogusCreate(Kel_HashTable *tablePtr, const char *key, int *newPtr);
static void RebuildTable(Kel_HashTable *tablePtr);

/* ---------------------------------------------------------------- hash functions */

/* Bytes count as signed 8-bit values; the sum wraps in 32 bits. */
static uint32_t HashString(const char *string)
{
    // Worked example: "ab" gives 97, then 97 * 9 + 98 = 971. The low bits pick the bucket, so 971
    // & 3 is bucket 3 in a table of four and 971 & 15 is bucket 11 after one growth.
    uint32_t result = 0;
    for (const char *p = string; *p != '\0'; p++) {
        result = result * 9u + (uint32_t)(int32_t)(signed char)*p;
    }
    return result;
}

/* Scrambles a 32-bit key and selects a bucket by its high bits. */
static int RandomIndex(const Kel_HashTable *tablePtr, uint32_t key)
{
    // The product wraps in 32 bits and the good bits end up high, which is why the index is
    // shifted down. Key 10 becomes 0x91BF1042: shift 28 with mask 3 gives bucket 1, shift 26 with
    // mask 15 gives bucket 4. The sign bits that the shift brings in are cut off by the mask.
    int32_t scrambled = (int32_t)(key * 1103515245u);
    return (int)((scrambled >> tablePtr->downShift) & tablePtr->mask);
}

// Where pointers are wider than 32 bits only the low half is hashed. Keys that differ above it
// share a bucket, and OneWordFind tells them apart by comparing the whole pointer.
static uint32_t WordOf(const char *key) { return (uint32_t)(uintptr_t)key; }

// The sum ignores the order of the words, so {1, 2} and {2, 1} land in the same bucket and
// ArrayFind separates them with memcmp.
static uint32_t SumOfWords(const char *key, int count)
{
    const int *words = (const int *)key;
    uint32_t sum = 0;
    for (int i = 0; i < count; i++) {
        sum += (uint32_t)words[i];
    }
    return sum;
}

/* The key stored in an entry: string and array keys run past the declared size of the key
 * field into the rest of the entry's block, so they are reached through a pointer to it. */
static inline char *KeyBytes(Kel_HashEntry *hPtr) { return reinterpret_cast<char *>(&hPtr->key); }
static inline const char *KeyBytes(const Kel_HashEntry *hPtr)
{
    return reinterpret_cast<const char *>(&hPtr->key);
}

/* Bucket of a key under the table's current parameters. */
static int BucketIndex(const Kel_HashTable *tablePtr, const Kel_HashEntry *hPtr)
{
    // This must choose the same hash as the find and create functions do. Otherwise an entry moved
    // by RebuildTable would sit in a bucket where no lookup searches for it.
    switch (tablePtr->keyType) {
    case KEL_STRING_KEYS:
        return (int)(HashString(KeyBytes(hPtr)) & (uint32_t)tablePtr->mask);
    case KEL_ONE_WORD_KEYS:
        return RandomIndex(tablePtr, WordOf(hPtr->key.oneWordValue));
    default:
        // For array keys keyType is itself the number of ints in the key.
        return RandomIndex(tablePtr, SumOfWords(KeyBytes(hPtr), tablePtr->keyType));
    }
}

/* ---------------------------------------------------------------- tables */

void Kel_InitHashTable(Kel_HashTable *tablePtr, int keyType)
{
    // The first buckets live inside the table structure, so a small table needs no allocation for
    // them. It also means the structure must not be copied or moved by plain assignment, since
    // buckets and the entries' bucketPtr point into it.
    tablePtr->buckets = tablePtr->staticBuckets;
    for (int i = 0; i < KEL_SMALL_HASH_TABLE; i++) {
        tablePtr->staticBuckets[i] = NULL;
    }
    tablePtr->numBuckets = KEL_SMALL_HASH_TABLE;
    tablePtr->numEntries = 0;
    tablePtr->rebuildSize = KEL_SMALL_HASH_TABLE * REBUILD_MULTIPLIER;
    // Shift and mask belong to a table of four buckets: mask 3 keeps two bits, taken from bits 28
    // and 29 of the scrambled key. They have to change together with numBuckets, as RebuildTable
    // does.
    tablePtr->downShift = 28;
    tablePtr->mask = 3;
    tablePtr->keyType = keyType;
    if (keyType == KEL_STRING_KEYS) {
        tablePtr->findProc = StringFind;
        tablePtr->createProc = StringCreate;
    } else if (keyType == KEL_ONE_WORD_KEYS) {
        tablePtr->findProc = OneWordFind;
        tablePtr->createProc = OneWordCreate;
    } else {
        tablePtr->findProc = ArrayFind;
        tablePtr->createProc = ArrayCreate;
    }
}

// Unlinks the entry by walking its chain from bucketPtr with a pointer to the link, so the head of
// the bucket needs no special case. The client data is not released, and the table never shrinks.
void Kel_DeleteHashEntry(Kel_HashEntry *entryPtr)
{
    Kel_HashEntry **linkPtr = entryPtr->bucketPtr;
    while (*linkPtr != entryPtr) {
        if (*linkPtr == NULL) {
            Kel_Panic("malformed bucket chain in Kel_DeleteHashEntry");
            return;
        }
        linkPtr = &(*linkPtr)->nextPtr;
    }
    *linkPtr = entryPtr->nextPtr;
    // The entry still supplies the table pointer here, so the count is lowered before the entry is
    // freed.
    entryPtr->tablePtr->numEntries--;
    Kel_Free((char *)entryPtr);
}

// Frees the entries and a bucket array that came from the heap, but neither the client data nor
// the table structure, which stay with the caller. The table must be initialised again before it
// can be reused.
void Kel_DeleteHashTable(Kel_HashTable *tablePtr)
{
    for (int i = 0; i < tablePtr->numBuckets; i++) {
        Kel_HashEntry *hPtr = tablePtr->buckets[i];
        while (hPtr != NULL) {
            // The link is read before the entry that holds it is freed.
            Kel_HashEntry *nextPtr = hPtr->nextPtr;
            Kel_Free((char *)hPtr);
            hPtr = nextPtr;
        }
    }
    if (tablePtr->buckets != tablePtr->staticBuckets) {
        Kel_Free((char *)tablePtr->buckets);
    }
    tablePtr->findProc = BogusFind;
    tablePtr->createProc = BogusCreate;
}

// Resets the search and takes its first step. The search record belongs to the caller and holds no
// allocation, so a search can be abandoned at any point.
Kel_HashEntry *Kel_FirstHashEntry(Kel_HashTable *tablePtr, Kel_HashSearch *searchPtr)
{
    searchPtr->tablePtr = tablePtr;
    searchPtr->nextIndex = 0;
    searchPtr->nextEntryPtr = NULL;
    return Kel_NextHashEntry(searchPtr);
}

// The successor is saved before an entry is handed out, so the caller may delete the entry just
// returned. Deleting a different entry may leave the saved pointer dangling, and creating one can
// rebuild the table and reorder what is still to come.
Kel_HashEntry *Kel_NextHashEntry(Kel_HashSearch *searchPtr)
{
    while (searchPtr->nextEntryPtr == NULL) {
        if (searchPtr->nextIndex >= searchPtr->tablePtr->numBuckets) {
            return NULL;
        }
        searchPtr->nextEntryPtr = searchPtr->tablePtr->buckets[searchPtr->nextIndex];
        searchPtr->nextIndex++;
    }
    Kel_HashEntry *hPtr = searchPtr->nextEntryPtr;
    searchPtr->nextEntryPtr = hPtr->nextPtr;
    return hPtr;
}

// Returns text in a block from Kel_Alloc that passes to the caller, who has to free it.
char *Kel_HashStats(Kel_HashTable *tablePtr)
{
    const int NUM_COUNTERS = 10;
    int count[NUM_COUNTERS] = {0};
    int overflow = 0;
    double average = 0.0;

    for (int i = 0; i < tablePtr->numBuckets; i++) {
        int j = 0;
        for (Kel_HashEntry *hPtr = tablePtr->buckets[i]; hPtr != NULL; hPtr = hPtr->nextPtr) {
            j++;
        }
        if (j < NUM_COUNTERS) {
            count[j]++;
        } else {
            overflow++;
        }
        /* An empty table has no search distance (0/0 would print as nan). */
        if (tablePtr->numEntries > 0) {
            double tmp = j;
            // A chain of j entries costs 1 + 2 + ... + j = j(j + 1) / 2 comparisons, divided here
            // by the number of entries. Chains of 3 and 1 in a table of 4 entries add 1.5 and
            // 0.25, a mean of 1.75 that prints as 1.8.
            average += (tmp + 1.0) * (tmp / tablePtr->numEntries) / 2.0;
        }
    }

    const size_t size = 900;
    char *result = Kel_Alloc((unsigned int)size);
    size_t used = (size_t)snprintf(result, size, "%d entries in table, %d buckets\n",
                                   tablePtr->numEntries, tablePtr->numBuckets);
    for (int i = 0; i < NUM_COUNTERS; i++) {
        used += (size_t)snprintf(result + used, size - used,
                                 "number of buckets with %d entries: %d\n", i, count[i]);
    }
    used += (size_t)snprintf(result + used, size - used,
                             "number of buckets with %d or more entries: %d\n", NUM_COUNTERS,
                             overflow);
    snprintf(result + used, size - used, "average search distance for entry: %.1f", average);
    return result;
}

/* ---------------------------------------------------------------- entries */

/* Allocates an entry with room for `keyBytes` bytes of key. */
static Kel_HashEntry *NewEntry(size_t keyBytes)
{
    size_t size = offsetof(Kel_HashEntry, key) + keyBytes;
    // Short keys still get a full structure, so that all declared fields lie inside the block. A
    // long key extends the block beyond it.
    if (size < sizeof(Kel_HashEntry)) {
        size = sizeof(Kel_HashEntry);
    }
    return (Kel_HashEntry *)Kel_Alloc((unsigned int)size);
}

/* Links a new entry at the head of its bucket and grows the table when it is full. */
static void LinkEntry(Kel_HashTable *tablePtr, Kel_HashEntry *hPtr, int index)
{
    hPtr->tablePtr = tablePtr;
    // The entry remembers the address of its bucket slot, which lets it be deleted without hashing
    // its key again. The address goes stale when the bucket array is replaced, so RebuildTable
    // sets it anew.
    hPtr->bucketPtr = &tablePtr->buckets[index];
    hPtr->nextPtr = *hPtr->bucketPtr;
    hPtr->clientData = NULL;
    *hPtr->bucketPtr = hPtr;
    tablePtr->numEntries++;
    // The new entry is already linked when the table grows, so it is moved with the others and the
    // caller's pointer to it stays good. With four buckets the first growth comes at the 12th
    // entry.
    if (tablePtr->numEntries >= tablePtr->rebuildSize) {
        RebuildTable(tablePtr);
    }
}

static Kel_HashEntry *StringFind(Kel_HashTable *tablePtr, const char *key)
{
    int index = (int)(HashString(key) & (uint32_t)tablePtr->mask);
    for (Kel_HashEntry *hPtr = tablePtr->buckets[index]; hPtr != NULL; hPtr = hPtr->nextPtr) {
        if (strcmp(KeyBytes(hPtr), key) == 0) {
            return hPtr;
        }
    }
    return NULL;
}

// Returns the existing entry with *newPtr 0, its client data untouched, or adds one with *newPtr 1
// and NULL client data. The key is copied with its terminator, so the caller's string need not
// outlive the call.
static Kel_HashEntry *StringCreate(Kel_HashTable *tablePtr, const char *key, int *newPtr)
{
    Kel_HashEntry *hPtr = StringFind(tablePtr, key);
    if (hPtr != NULL) {
        *newPtr = 0;
        return hPtr;
    }
    *newPtr = 1;
    size_t length = strlen(key);
    hPtr = NewEntry(length + 1);
    memcpy(KeyBytes(hPtr), key, length + 1);
    LinkEntry(tablePtr, hPtr, (int)(HashString(key) & (uint32_t)tablePtr->mask));
    return hPtr;
}

static Kel_HashEntry *OneWordFind(Kel_HashTable *tablePtr, const char *key)
{
    int index = RandomIndex(tablePtr, WordOf(key));
    for (Kel_HashEntry *hPtr = tablePtr->buckets[index]; hPtr != NULL; hPtr = hPtr->nextPtr) {
        if (hPtr->key.oneWordValue == key) {
            return hPtr;
        }
    }
    return NULL;
}

static Kel_HashEntry *OneWordCreate(Kel_HashTable *tablePtr, const char *key, int *newPtr)
{
    Kel_HashEntry *hPtr = OneWordFind(tablePtr, key);
    if (hPtr != NULL) {
        *newPtr = 0;
        return hPtr;
    }
    *newPtr = 1;
    hPtr = NewEntry(sizeof(hPtr->key.oneWordValue));
    // The pointer value itself is the key. Nothing behind it is read or copied.
    hPtr->key.oneWordValue = (char *)key;
    LinkEntry(tablePtr, hPtr, RandomIndex(tablePtr, WordOf(key)));
    return hPtr;
}

// Keys are compared byte for byte over keyType ints, so the caller must pass at least that many.
static Kel_HashEntry *ArrayFind(Kel_HashTable *tablePtr, const char *key)
{
    int count = tablePtr->keyType;
    int index = RandomIndex(tablePtr, SumOfWords(key, count));
    size_t bytes = (size_t)count * sizeof(int);
    for (Kel_HashEntry *hPtr = tablePtr->buckets[index]; hPtr != NULL; hPtr = hPtr->nextPtr) {
        if (memcmp(KeyBytes(hPtr), key, bytes) == 0) {
            return hPtr;
        }
    }
    return NULL;
}

static Kel_HashEntry *ArrayCreate(Kel_HashTable *tablePtr, const char *key, int *newPtr)
{
    Kel_HashEntry *hPtr = ArrayFind(tablePtr, key);
    if (hPtr != NULL) {
        *newPtr = 0;
        return hPtr;
    }
    *newPtr = 1;
    int count = tablePtr->keyType;
    size_t bytes = (size_t)count * sizeof(int);
    hPtr = NewEntry(bytes);
    memcpy(KeyBytes(hPtr), key, bytes);
    LinkEntry(tablePtr, hPtr, RandomIndex(tablePtr, SumOfWords(key, count)));
    return hPtr;
}

static Kel_HashEntry *BogusFind(Kel_HashTable *tablePtr, const char *key)
{
    (void)tablePtr;
    (void)key;
    Kel_Panic("called Kel_FindHashEntry on deleted table");
    return NULL;
}

static Kel_HashEntry *BogusCreate(Kel_HashTable *tablePtr, const char *key, int *newPtr)
{
    (void)tablePtr;
    (void)key;
    (void)newPtr;
    Kel_Panic("called Kel_CreateHashEntry on deleted table");
    return NULL;
}

/* ---------------------------------------------------------------- growth */

static void RebuildTable(Kel_HashTable *tablePtr)
{
    int oldSize = tablePtr->numBuckets;
    Kel_HashEntry **oldBuckets = tablePtr->buckets;

    // Buckets, growth limit and mask move in step: 4 buckets, limit 12, shift 28 and mask 3 become
    // 16, 48, 26 and 15. All of them must be set before the loop below calls BucketIndex.
    tablePtr->numBuckets *= 4;
    size_t bytes = (size_t)tablePtr->numBuckets * sizeof(Kel_HashEntry *);
    tablePtr->buckets = (Kel_HashEntry **)Kel_Alloc((unsigned int)bytes);
    memset(tablePtr->buckets, 0, bytes);
    tablePtr->rebuildSize *= 4;
    tablePtr->downShift -= 2;
    tablePtr->mask = (tablePtr->mask << 2) + 3;

    for (int i = 0; i < oldSize; i++) {
        // Entries are relinked rather than copied, so pointers to them held elsewhere survive.
        // Each is pushed at the head of its new bucket, which can reverse the order within a
        // chain.
        while (oldBuckets[i] != NULL) {
            Kel_HashEntry *hPtr = oldBuckets[i];
            oldBuckets[i] = hPtr->nextPtr;
            int index = BucketIndex(tablePtr, hPtr);
            hPtr->bucketPtr = &tablePtr->buckets[index];
            hPtr->nextPtr = *hPtr->bucketPtr;
            *hPtr->bucketPtr = hPtr;
        }
    }
    // The first array is part of the table structure and must not go to Kel_Free. Later ones came
    // from the heap.
    if (oldBuckets != tablePtr->staticBuckets) {
        Kel_Free((char *)oldBuckets);
    }
}
