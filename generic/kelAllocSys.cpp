// The allocator of sanitizer builds: every block is a malloc block of exactly the size asked
// for, so that the sanitizers see overruns, use after free and leaks inside the interpreter.
#include "kelInt.h"

#if defined(KEL_SYSTEM_MALLOC)

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

/* The live blocks and their sizes, keyed by address. The keys are kept disguised so that the
 * leak checker does not take the index for a reference to the blocks: a block that nothing
 * else points to is reported as a leak. */
constexpr uintptr_t kDisguise = ~static_cast<uintptr_t>(0);

uintptr_t Key(const void *ptr) { return reinterpret_cast<uintptr_t>(ptr) ^ kDisguise; }

std::unordered_map<uintptr_t, size_t> &LiveIndex() {
    static auto *index = new std::unordered_map<uintptr_t, size_t>();
    return *index;
}

Kel_Mutex *allocMutexPtr;
std::once_flag allocInitialized;
std::atomic<bool> allocReady{false};

class AllocLock {
  public:
    AllocLock() {
        KelInitAlloc();
        Kel_MutexLock(allocMutexPtr);
    }
    ~AllocLock() { Kel_MutexUnlock(allocMutexPtr); }
    AllocLock(const AllocLock &) = delete;
    AllocLock &operator=(const AllocLock &) = delete;
};

/* A block of size bytes (a request of 0 still gets a distinct block). */
char *SystemBlock(size_t size) {
    void *block = malloc(size);
    if (block == nullptr && size == 0) {
        block = malloc(1);
    }
    return static_cast<char *>(block);
}

/* Size of a live block, or -1 for a pointer the allocator did not hand out; lock held. */
long LiveSizeLocked(const char *ptr) {
    auto &index = LiveIndex();
    auto it = index.find(Key(ptr));
    return it == index.end() ? -1 : static_cast<long>(it->second);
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
    char *ptr = SystemBlock(size);
    if (ptr != nullptr) {
        AllocLock lock;
        LiveIndex()[Key(ptr)] = size;
    }
    return ptr;
}

int KelpFreeIfAllocated(char *ptr) {
    if (ptr == nullptr) {
        return 1;
    }
    {
        AllocLock lock;
        if (LiveIndex().erase(Key(ptr)) == 0) {
            return 0;
        }
    }
    free(ptr);
    return 1;
}

void KelpFree(char *ptr) { (void)KelpFreeIfAllocated(ptr); }

/* Always moves the block, so that a caller still holding the old address is caught. */
char *KelpRealloc(char *ptr, unsigned int size) {
    if (ptr == nullptr) {
        return KelpAlloc(size);
    }
    long oldSize;
    {
        AllocLock lock;
        oldSize = LiveSizeLocked(ptr);
    }
    if (oldSize < 0) {
        return nullptr;
    }
    char *newPtr = KelpAlloc(size);
    if (newPtr == nullptr) {
        return nullptr;
    }
    memcpy(newPtr, ptr, static_cast<size_t>(oldSize) < size ? static_cast<size_t>(oldSize) : size);
    KelpFree(ptr);
    return newPtr;
}

int KelpIsAllocated(const char *ptr) {
    if (ptr == nullptr) {
        return 0;
    }
    AllocLock lock;
    return LiveSizeLocked(ptr) >= 0 ? 1 : 0;
}

/* The blocks still live are forgotten, not freed: whatever nobody else refers to any more is
 * then reported by the leak checker at exit instead of vanishing here. */
void KelFinalizeAllocSubsystem(void) {
    AllocLock lock;
    LiveIndex().clear();
}

/* Nothing is kept for the process's end: the leak checker still sees every block. */
void KelAllocProcessEnding(void) {}

} // extern "C"

#endif /* KEL_SYSTEM_MALLOC */
