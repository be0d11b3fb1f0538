// The bucket allocator: 13 free lists of power-of-two blocks and two of 24 and 48 bytes cut
// from 32 KB chunks, larger blocks taken from the system one by one, and a page table and an
// index for ownership checks.
#include "kelInt.h"

#if !defined(KEL_SYSTEM_MALLOC)

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

constexpr int kNumBuckets = 13;
/* Two more classes for the sizes most values and hash entries ask for, which would leave a
 * quarter of a 32- or 64-byte bucket block unused: index 13 holds 24-byte blocks, 14 48-byte
 * ones. Their headers carry that index where a bucket block has its bucket. */
constexpr int kNumClasses = 15;
constexpr int kClass24 = 13;
constexpr int kClass48 = 14;
static_assert(kClass24 == kNumBuckets && kNumClasses == kClass48 + 1, "classes follow the buckets");
constexpr size_t kBucketHeader = 8;   /* marker bytes 0, 1 (bucket index), 3 */
constexpr size_t kMaxBucketRequest = 0x7FFF; /* request + header above this is a big block */
constexpr size_t kChunkData = 32768;
constexpr unsigned char kMagic = 0xEF;
constexpr unsigned char kBigIndex = 0xFF;

/* A big block: the list links, then the marker word just before the caller's bytes. */
struct BigBlock {
    BigBlock *nextPtr;
    BigBlock *prevPtr;
    unsigned char marker[8];
};
constexpr size_t kBigHeader = sizeof(BigBlock);

/* A chunk is 32 KB of blocks on whole system pages of its own, without a header. */
constexpr int kPageShift = 12;
constexpr size_t kChunkPages = kChunkData >> kPageShift;
static_assert(kChunkData % (size_t(1) << kPageShift) == 0, "chunks are whole pages");
static_assert(kChunkPages <= 8, "a page's place in its chunk fits three bits");

char *freeLists[kNumClasses]; /* a free block's first word links to the next one */

/* The newest chunk of each bucket is cut into blocks only as they are taken: its blocks from
 * carveNext up to carveEnd are the free list's tail, in address order, not yet linked. So a
 * chunk's pages are first written when its blocks are used, not all at the refill. */
char *carveNext[kNumClasses];
char *carveEnd[kNumClasses];
BigBlock bigList = {&bigList, &bigList, {}};

/* One lock for the free lists, the page table and the indexes. */
std::mutex allocLock;

/* Set when the process ends after the next finalisation: its memory is not handed back. */
std::atomic<bool> processEnding{false};

/* The page table: for every system page that holds chunk data a byte with bit 7 set, the
 * chunk's bucket in bits 0-3 and the page's place in its chunk in bits 4-6; 0 for every
 * other page. Two levels over 48-bit addresses, leaves made when first needed. */
constexpr int kLeafBits = 18;
constexpr int kTopBits = 48 - kPageShift - kLeafBits;
constexpr unsigned char kOwnedPage = 0x80;
unsigned char *pageTable[size_t(1) << kTopBits];

unsigned char PageEntry(uintptr_t page) {
    if (page >> (kTopBits + kLeafBits) != 0) {
        return 0;
    }
    /* read without the lock: a leaf is published whole and never freed, and an entry is set
     * before any block of its chunk is handed out */
    const unsigned char *leaf = __atomic_load_n(&pageTable[page >> kLeafBits], __ATOMIC_ACQUIRE);
    return leaf != nullptr
               ? __atomic_load_n(&leaf[page & ((uintptr_t(1) << kLeafBits) - 1)], __ATOMIC_RELAXED)
               : 0;
}

/* Enters or clears the pages of a chunk; false when no leaf can be made. */
bool SetChunkPages(uintptr_t data, int bucket, bool owned) {
    uintptr_t first = data >> kPageShift;
    if ((first + kChunkPages - 1) >> (kTopBits + kLeafBits) != 0) {
        return false;
    }
    for (uintptr_t i = 0; i < kChunkPages; i++) {
        uintptr_t page = first + i;
        unsigned char *leaf = pageTable[page >> kLeafBits];
        if (leaf == nullptr) {
            if (!owned) {
                continue;
            }
            leaf = static_cast<unsigned char *>(calloc(size_t(1) << kLeafBits, 1));
            if (leaf == nullptr) {
                return false;
            }
            __atomic_store_n(&pageTable[page >> kLeafBits], leaf, __ATOMIC_RELEASE);
        }
        __atomic_store_n(&leaf[page & ((uintptr_t(1) << kLeafBits) - 1)],
                         owned ? static_cast<unsigned char>(kOwnedPage | (i << 4) | bucket) : 0,
                         __ATOMIC_RELAXED);
    }
    return true;
}

/* The chunks, for finalisation; and the caller's addresses of live big blocks. */
std::vector<char *> &Chunks() {
    static auto *chunks = new std::vector<char *>();
    return *chunks;
}
std::set<uintptr_t> &BigIndex() {
    static auto *index = new std::set<uintptr_t>();
    return *index;
}

constexpr size_t kBlockSizes[kNumClasses] = {8,    16,   32,   64,    128,   256, 512, 1024,
                                              2048, 4096, 8192, 16384, 32768, 24,  48};

size_t BlockSize(int bucket) { return kBlockSizes[bucket]; }

/* The class of a block of needed bytes, header included (at most kMaxBucketRequest): the
 * smallest bucket that holds it, or the 24- or 48-byte class in place of the 32- and
 * 64-byte buckets when the block fits there. */
int ClassOf(size_t needed) {
    if (needed <= 8) {
        return 0;
    }
    int bucket = (64 - __builtin_clzll(static_cast<unsigned long long>(needed - 1))) - 3;
    if (bucket == 2 && needed <= 24) {
        return kClass24;
    }
    if (bucket == 3 && needed <= 48) {
        return kClass48;
    }
    return bucket;
}

/* The blocks a chunk of the class holds (a 24- or 48-byte class leaves a few bytes over). */
size_t BlocksPerChunk(int bucket) { return kChunkData / BlockSize(bucket); }

void WriteMarker(unsigned char *header, unsigned char index) {
    memset(header, 0, 8);
    header[0] = kMagic;
    header[1] = index;
    header[3] = kMagic;
}

bool HasMarker(const unsigned char *header) { return header[0] == kMagic && header[3] == kMagic; }

char *NextFree(char *block) {
    char *next;
    memcpy(&next, block, sizeof(next));
    return next;
}

void SetNextFree(char *block, char *next) { memcpy(block, &next, sizeof(next)); }

using AllocLock = std::unique_lock<std::mutex>;

bool Refill(int bucket) {
    char *data = static_cast<char *>(KelpSysAlloc(static_cast<long>(kChunkData), 0));
    if (data == nullptr) {
        return false;
    }
    uintptr_t start = reinterpret_cast<uintptr_t>(data);
    if ((start & ((uintptr_t(1) << kPageShift) - 1)) != 0 ||
        !SetChunkPages(start, bucket, true)) {
        KelpSysFree(data);
        return false;
    }
    Chunks().push_back(data);
    carveNext[bucket] = data;
    carveEnd[bucket] = data + BlocksPerChunk(bucket) * BlockSize(bucket);
    return true;
}

/* Links up to count blocks from the front of the shared list into a list of their own: from
 * its linked part, else cut from the newest chunk (at most a page of them, so that a page is
 * written when its blocks are wanted), refilling an empty bucket from a new chunk. *lastPtr
 * is the list's last block, its link is left to the caller. The number taken, 0 when no
 * memory is left. The caller holds the lock. */
int TakeShared(int bucket, int count, char **firstPtr, char **lastPtr) {
    char *first = freeLists[bucket];
    int taken = 0;
    char *last = nullptr;
    if (first != nullptr) {
        last = first;
        taken = 1;
        while (taken < count && NextFree(last) != nullptr) {
            last = NextFree(last);
            taken++;
        }
        freeLists[bucket] = NextFree(last);
    } else {
        if (carveNext[bucket] == carveEnd[bucket] && !Refill(bucket)) {
            return 0;
        }
        size_t size = BlockSize(bucket);
        size_t perPage = (size_t(1) << kPageShift) / size;
        if (perPage != 0 && static_cast<size_t>(count) > perPage) {
            count = static_cast<int>(perPage);
        }
        first = carveNext[bucket];
        while (taken < count && carveNext[bucket] != carveEnd[bucket]) {
            if (last != nullptr) {
                SetNextFree(last, carveNext[bucket]);
            }
            last = carveNext[bucket];
            carveNext[bucket] += size;
            taken++;
        }
    }
    *firstPtr = first;
    *lastPtr = last;
    return taken;
}

/* Each thread keeps short free lists of its own in front of the shared ones, so that most
 * allocations and frees take no lock. A list holds at most about 64 KB of blocks (and at
 * least 16); half of that moves to or from the shared list at once. The caches belong to one
 * generation of the allocator: finalisation starts a new one, and caches of the old one are
 * dropped unread. Plain data in the static block, as the library is linked by the programs. */
struct BlockCache {
    char *head[kNumClasses];
    int count[kNumClasses];
    unsigned generation;
    bool returnsAtExit;
};
__attribute__((tls_model("initial-exec"))) thread_local BlockCache blockCache;
std::atomic<unsigned> allocGeneration{1};

constexpr int CacheLimitOf(size_t blockSize) {
    return 65536 / blockSize < 16 ? 16 : static_cast<int>(65536 / blockSize);
}
constexpr int kCacheLimits[kNumClasses] = {
    CacheLimitOf(8),    CacheLimitOf(16),   CacheLimitOf(32),   CacheLimitOf(64),
    CacheLimitOf(128),  CacheLimitOf(256),  CacheLimitOf(512),  CacheLimitOf(1024),
    CacheLimitOf(2048), CacheLimitOf(4096), CacheLimitOf(8192), CacheLimitOf(16384),
    CacheLimitOf(32768), CacheLimitOf(24),  CacheLimitOf(48)};

int CacheLimit(int bucket) { return kCacheLimits[bucket]; }

/* Gives a thread's cached blocks back when it ends; armed when a thread first uses its cache. */
struct BlockCacheReturn {
    void Arm() {}
    ~BlockCacheReturn();
};
thread_local BlockCacheReturn blockCacheReturn;

BlockCache &CurrentCache() {
    BlockCache &cache = blockCache;
    unsigned generation = allocGeneration.load(std::memory_order_acquire);
    if (cache.generation != generation) {
        memset(cache.head, 0, sizeof(cache.head));
        memset(cache.count, 0, sizeof(cache.count));
        cache.generation = generation;
        if (!cache.returnsAtExit) {
            cache.returnsAtExit = true;
            blockCacheReturn.Arm();
        }
    }
    return cache;
}

/* Moves up to count blocks from the front of a cache list to the shared list, keeping their
 * order; the caller holds the lock. */
void SpillLocked(BlockCache &cache, int bucket, int count) {
    char *first = cache.head[bucket];
    if (first == nullptr || count <= 0) {
        return;
    }
    char *last = first;
    int moved = 1;
    while (moved < count && NextFree(last) != nullptr) {
        last = NextFree(last);
        moved++;
    }
    cache.head[bucket] = NextFree(last);
    cache.count[bucket] -= moved;
    SetNextFree(last, freeLists[bucket]);
    freeLists[bucket] = first;
}

BlockCacheReturn::~BlockCacheReturn() {
    BlockCache &cache = blockCache;
    if (cache.generation == allocGeneration.load(std::memory_order_acquire)) {
        AllocLock lock(allocLock);
        if (cache.generation == allocGeneration.load(std::memory_order_acquire)) {
            for (int bucket = 0; bucket < kNumClasses; bucket++) {
                SpillLocked(cache, bucket, cache.count[bucket]);
            }
        }
    }
    memset(cache.head, 0, sizeof(cache.head));
    memset(cache.count, 0, sizeof(cache.count));
}

/* Fills an empty cache list with blocks from the shared list (made from a new chunk when
 * it is empty); false when no memory is left. */
bool RefillCache(BlockCache &cache, int bucket) {
    AllocLock lock(allocLock);
    char *first, *last;
    int taken = TakeShared(bucket, CacheLimit(bucket) / 2, &first, &last);
    if (taken == 0) {
        return false;
    }
    SetNextFree(last, nullptr);
    cache.head[bucket] = first;
    cache.count[bucket] = taken;
    return true;
}

/* A bucket block back to the calling thread's cache. */
void FreeBucketBlock(char *block, int bucket) {
    BlockCache &cache = CurrentCache();
    SetNextFree(block, cache.head[bucket]);
    cache.head[bucket] = block;
    if (++cache.count[bucket] > CacheLimit(bucket)) {
        AllocLock lock(allocLock);
        SpillLocked(cache, bucket, CacheLimit(bucket) / 2);
    }
}

/* Frees a block by its marker: a bucket block to the cache, a big block (under the lock) to
 * the system; without a marker nothing happens. */
void FreeMarked(char *ptr) {
    auto *header = reinterpret_cast<unsigned char *>(ptr) - kBucketHeader;
    if (!HasMarker(header)) {
        return;
    }
    if (header[1] == kBigIndex) {
        AllocLock lock(allocLock);
        auto *big = reinterpret_cast<BigBlock *>(ptr - kBigHeader);
        big->prevPtr->nextPtr = big->nextPtr;
        big->nextPtr->prevPtr = big->prevPtr;
        BigIndex().erase(reinterpret_cast<uintptr_t>(ptr));
        KelpSysFree(big);
    } else if (header[1] < kNumClasses) {
        FreeBucketBlock(reinterpret_cast<char *>(header), header[1]);
    }
}

} // namespace

extern "C" {

/* The lock is a native mutex that needs no setting up. */
void KelInitAlloc(void) {}

char *KelpAlloc(unsigned int size) {
    if (static_cast<size_t>(size) + kBucketHeader > kMaxBucketRequest) {
        auto *big = static_cast<BigBlock *>(KelpSysAlloc(static_cast<long>(size) + static_cast<long>(kBigHeader), 0));
        if (big == nullptr) {
            return nullptr;
        }
        AllocLock lock(allocLock);
        big->nextPtr = bigList.nextPtr;
        big->prevPtr = &bigList;
        bigList.nextPtr->prevPtr = big;
        bigList.nextPtr = big;
        WriteMarker(big->marker, kBigIndex);
        char *ptr = reinterpret_cast<char *>(big) + kBigHeader;
        BigIndex().insert(reinterpret_cast<uintptr_t>(ptr));
        return ptr;
    }
    int bucket = ClassOf(static_cast<size_t>(size) + kBucketHeader);
    BlockCache &cache = CurrentCache();
    if (cache.head[bucket] == nullptr && !RefillCache(cache, bucket)) {
        return nullptr;
    }
    char *block = cache.head[bucket];
    cache.head[bucket] = NextFree(block);
    cache.count[bucket]--;
    WriteMarker(reinterpret_cast<unsigned char *>(block), static_cast<unsigned char>(bucket));
    return block + kBucketHeader;
}

void KelpFree(char *ptr) {
    if (ptr == nullptr) {
        return;
    }
    FreeMarked(ptr);
}

char *KelpRealloc(char *ptr, unsigned int size) {
    if (ptr == nullptr) {
        return KelpAlloc(size);
    }
    auto *header = reinterpret_cast<unsigned char *>(ptr) - kBucketHeader;
    if (!HasMarker(header)) {
        return nullptr;
    }
    int index = header[1];
    if (index < kNumClasses) {
        size_t blockSize = BlockSize(index);
        size_t needed = static_cast<size_t>(size) + kBucketHeader;
        if (needed <= blockSize && (needed >= blockSize / 2 || index == 0)) {
            return ptr;
        }
        char *newPtr = KelpAlloc(size);
        if (newPtr == nullptr) {
            return nullptr;
        }
        size_t keep = blockSize - kBucketHeader;
        memcpy(newPtr, ptr, keep < size ? keep : size);
        KelpFree(ptr);
        return newPtr;
    }
    if (index != kBigIndex) {
        return nullptr;
    }
    if (size > UINT32_MAX - kBigHeader) {
        return nullptr;
    }
    AllocLock lock(allocLock);
    auto *big = reinterpret_cast<BigBlock *>(ptr - kBigHeader);
    auto *moved = static_cast<BigBlock *>(KelpSysRealloc(big, size + static_cast<unsigned int>(kBigHeader)));
    if (moved == nullptr) {
        return nullptr;
    }
    char *newPtr = reinterpret_cast<char *>(moved) + kBigHeader;
    if (moved != big) {
        moved->prevPtr->nextPtr = moved;
        moved->nextPtr->prevPtr = moved;
        BigIndex().erase(reinterpret_cast<uintptr_t>(ptr));
        BigIndex().insert(reinterpret_cast<uintptr_t>(newPtr));
    }
    return newPtr;
}

namespace {

/* What ptr is, by the page table and the block's own header, without the lock: the bucket of
 * a live bucket block; kNotInChunk when it lies on no chunk's pages (it may be a big block);
 * kNotABlock otherwise. Only the table is consulted before a block's header, so foreign
 * memory is never read. */
constexpr int kNotInChunk = -1;
constexpr int kNotABlock = -2;

int BucketBlockOf(const char *ptr) {
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if (address < kBucketHeader) {
        return kNotInChunk;
    }
    uintptr_t block = address - kBucketHeader;
    uintptr_t page = block >> kPageShift;
    unsigned char entry = PageEntry(page);
    if (!(entry & kOwnedPage)) {
        return kNotInChunk;
    }
    int bucket = entry & 0x0F;
    uintptr_t data = (page - ((entry >> 4) & 7)) << kPageShift;
    if (bucket >= kNumClasses || (block - data) % BlockSize(bucket) != 0 ||
        (block - data) / BlockSize(bucket) >= BlocksPerChunk(bucket)) {
        return kNotABlock;
    }
    const auto *header = reinterpret_cast<const unsigned char *>(block);
    return HasMarker(header) && header[1] == bucket ? bucket : kNotABlock;
}

} // namespace

int KelpIsAllocated(const char *ptr) {
    if (ptr == nullptr) {
        return 0;
    }
    int bucket = BucketBlockOf(ptr);
    if (bucket != kNotInChunk) {
        return bucket >= 0 ? 1 : 0;
    }
    AllocLock lock(allocLock);
    return BigIndex().count(reinterpret_cast<uintptr_t>(ptr)) != 0 ? 1 : 0;
}

int KelpFreeIfAllocated(char *ptr) {
    if (ptr == nullptr) {
        return 1;
    }
    int bucket = BucketBlockOf(ptr);
    if (bucket >= 0) {
        FreeBucketBlock(ptr - kBucketHeader, bucket);
        return 1;
    }
    if (bucket == kNotABlock) {
        return 0;
    }
    {
        AllocLock lock(allocLock);
        if (BigIndex().count(reinterpret_cast<uintptr_t>(ptr)) == 0) {
            return 0;
        }
    }
    FreeMarked(ptr);
    return 1;
}

void KelAllocProcessEnding(void) { processEnding = true; }

void KelFinalizeAllocSubsystem(void) {
    AllocLock lock(allocLock);
    /* every thread's cache belongs to the chunks freed here */
    allocGeneration.fetch_add(1, std::memory_order_acq_rel);
    bool keep = processEnding.load();
    for (char *data : Chunks()) {
        SetChunkPages(reinterpret_cast<uintptr_t>(data), 0, false);
        if (!keep) {
            KelpSysFree(data);
        }
    }
    Chunks().clear();
    BigBlock *big = bigList.nextPtr;
    while (big != &bigList) {
        BigBlock *next = big->nextPtr;
        if (!keep) {
            KelpSysFree(big);
        }
        big = next;
    }
    bigList.nextPtr = &bigList;
    bigList.prevPtr = &bigList;
    for (int bucket = 0; bucket < kNumClasses; bucket++) {
        freeLists[bucket] = nullptr;
        carveNext[bucket] = carveEnd[bucket] = nullptr;
    }
    BigIndex().clear();
}

} // extern "C"

#endif /* !KEL_SYSTEM_MALLOC */
