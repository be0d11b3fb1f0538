// The bucket allocator: 13 free lists of power-of-two blocks cut from 32 KB chunks, larger
// blocks taken from the system one by one, and an index of both for ownership checks.
#include "kelInt.h"

#if !defined(KEL_SYSTEM_MALLOC)

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

namespace {

constexpr int kNumBuckets = 13;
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

/* A chunk: its link in the chunk list and a word that carries nothing, then the blocks. */
struct Chunk {
    Chunk *nextPtr;
    void *unused;
};
constexpr size_t kChunkHeader = sizeof(Chunk);

static_assert(kBigHeader == 24, "two links and the marker word");
static_assert(kChunkHeader == 16, "two words");

char *freeLists[kNumBuckets]; /* a free block's first word links to the next one */
Chunk *chunkList;
BigBlock bigList = {&bigList, &bigList, {}};

Kel_Mutex *allocMutexPtr;
std::once_flag allocInitialized;
std::atomic<bool> allocReady{false};

/* Where the allocator's own memory lies: for every system page that chunk data covers, the
 * address where that chunk's data starts and its bucket (chunks are whole pages of their
 * own, so a page belongs to one chunk at most); and the caller's addresses of live big
 * blocks. */
constexpr int kPageShift = 12;
struct ChunkPlace {
    uintptr_t data;
    int bucket;
};
std::unordered_map<uintptr_t, ChunkPlace> &ChunkIndex() {
    static auto *index = new std::unordered_map<uintptr_t, ChunkPlace>();
    return *index;
}
std::set<uintptr_t> &BigIndex() {
    static auto *index = new std::set<uintptr_t>();
    return *index;
}

size_t BlockSize(int bucket) { return static_cast<size_t>(8) << bucket; }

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

class AllocLock {
  public:
    AllocLock() {
        KelInitAlloc();
        Kel_MutexLock(allocMutexPtr);
        locked_ = true;
    }
    ~AllocLock() { Unlock(); }
    void Unlock() {
        if (locked_) {
            locked_ = false;
            Kel_MutexUnlock(allocMutexPtr);
        }
    }
    AllocLock(const AllocLock &) = delete;
    AllocLock &operator=(const AllocLock &) = delete;

  private:
    bool locked_ = false;
};

bool Refill(int bucket) {
    auto *chunk = static_cast<Chunk *>(KelpSysAlloc(static_cast<long>(kChunkHeader + kChunkData), 0));
    if (chunk == nullptr) {
        return false;
    }
    chunk->nextPtr = chunkList;
    chunk->unused = nullptr;
    chunkList = chunk;
    char *data = reinterpret_cast<char *>(chunk) + kChunkHeader;
    size_t size = BlockSize(bucket);
    size_t count = kChunkData / size;
    for (size_t i = 0; i < count; i++) {
        char *block = data + i * size;
        SetNextFree(block, i + 1 < count ? block + size : nullptr);
    }
    freeLists[bucket] = data;
    uintptr_t start = reinterpret_cast<uintptr_t>(data);
    for (uintptr_t page = start >> kPageShift; page <= (start + kChunkData - 1) >> kPageShift;
         page++) {
        ChunkIndex()[page] = ChunkPlace{start, bucket};
    }
    return true;
}

/* Caller holds the lock. */
void FreeLocked(char *ptr) {
    auto *header = reinterpret_cast<unsigned char *>(ptr) - kBucketHeader;
    if (!HasMarker(header)) {
        return;
    }
    if (header[1] == kBigIndex) {
        auto *big = reinterpret_cast<BigBlock *>(ptr - kBigHeader);
        big->prevPtr->nextPtr = big->nextPtr;
        big->nextPtr->prevPtr = big->prevPtr;
        BigIndex().erase(reinterpret_cast<uintptr_t>(ptr));
        KelpSysFree(big);
    } else if (header[1] < kNumBuckets) {
        int bucket = header[1];
        char *block = reinterpret_cast<char *>(header);
        SetNextFree(block, freeLists[bucket]);
        freeLists[bucket] = block;
    }
}

} // namespace

extern "C" {

void KelInitAlloc(void) {
    if (!allocReady.load(std::memory_order_acquire)) {
        std::call_once(allocInitialized, [] {
            allocMutexPtr = Kel_GetAllocMutex();
            allocReady.store(true, std::memory_order_release);
        });
    }
}

char *KelpAlloc(unsigned int size) {
    AllocLock lock;
    if (static_cast<size_t>(size) + kBucketHeader > kMaxBucketRequest) {
        auto *big = static_cast<BigBlock *>(KelpSysAlloc(static_cast<long>(size) + static_cast<long>(kBigHeader), 0));
        if (big == nullptr) {
            return nullptr;
        }
        big->nextPtr = bigList.nextPtr;
        big->prevPtr = &bigList;
        bigList.nextPtr->prevPtr = big;
        bigList.nextPtr = big;
        WriteMarker(big->marker, kBigIndex);
        char *ptr = reinterpret_cast<char *>(big) + kBigHeader;
        BigIndex().insert(reinterpret_cast<uintptr_t>(ptr));
        return ptr;
    }
    int bucket = 0;
    while (BlockSize(bucket) < static_cast<size_t>(size) + kBucketHeader) {
        bucket++;
    }
    if (freeLists[bucket] == nullptr && !Refill(bucket)) {
        return nullptr;
    }
    char *block = freeLists[bucket];
    freeLists[bucket] = NextFree(block);
    WriteMarker(reinterpret_cast<unsigned char *>(block), static_cast<unsigned char>(bucket));
    return block + kBucketHeader;
}

void KelpFree(char *ptr) {
    if (ptr == nullptr) {
        return;
    }
    AllocLock lock;
    FreeLocked(ptr);
}

char *KelpRealloc(char *ptr, unsigned int size) {
    if (ptr == nullptr) {
        return KelpAlloc(size);
    }
    AllocLock lock;
    auto *header = reinterpret_cast<unsigned char *>(ptr) - kBucketHeader;
    if (!HasMarker(header)) {
        return nullptr;
    }
    int index = header[1];
    if (index < kNumBuckets) {
        size_t blockSize = BlockSize(index);
        size_t needed = static_cast<size_t>(size) + kBucketHeader;
        if (needed <= blockSize && (needed >= blockSize / 2 || index == 0)) {
            return ptr;
        }
        lock.Unlock();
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

/* Whether ptr is the caller's address of a live block; the caller holds the lock. Only the
 * index is consulted before a block's own header, so foreign memory is never read. */
bool IsAllocatedLocked(const char *ptr) {
    uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if (address >= kBucketHeader) {
        uintptr_t block = address - kBucketHeader;
        auto &chunks = ChunkIndex();
        auto it = chunks.find(block >> kPageShift);
        if (it != chunks.end()) {
            uintptr_t data = it->second.data;
            int bucket = it->second.bucket;
            if (block < data || block - data >= kChunkData ||
                (block - data) % BlockSize(bucket) != 0) {
                return false;
            }
            const auto *header = reinterpret_cast<const unsigned char *>(block);
            return HasMarker(header) && header[1] == bucket;
        }
    }
    return BigIndex().count(address) != 0;
}

} // namespace

int KelpIsAllocated(const char *ptr) {
    if (ptr == nullptr) {
        return 0;
    }
    AllocLock lock;
    return IsAllocatedLocked(ptr) ? 1 : 0;
}

int KelpFreeIfAllocated(char *ptr) {
    if (ptr == nullptr) {
        return 1;
    }
    AllocLock lock;
    if (!IsAllocatedLocked(ptr)) {
        return 0;
    }
    FreeLocked(ptr);
    return 1;
}

void KelFinalizeAllocSubsystem(void) {
    AllocLock lock;
    while (chunkList != nullptr) {
        Chunk *next = chunkList->nextPtr;
        KelpSysFree(chunkList);
        chunkList = next;
    }
    BigBlock *big = bigList.nextPtr;
    while (big != &bigList) {
        BigBlock *next = big->nextPtr;
        KelpSysFree(big);
        big = next;
    }
    bigList.nextPtr = &bigList;
    bigList.prevPtr = &bigList;
    for (char *&list : freeLists) {
        list = nullptr;
    }
    ChunkIndex().clear();
    BigIndex().clear();
}

} // extern "C"

#endif /* !KEL_SYSTEM_MALLOC */
