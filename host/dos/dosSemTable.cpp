// The process's table of semaphore handles. A handle holds a slot index (bits 0-15), the
// slot's generation (bits 16-30) and the kind (bit 31); lookups take no lock.
#include "dosSemTable.h"

#include <vector>

namespace {

constexpr LHANDLE kIndexBits = 16;
constexpr LHANDLE kIndexMask = (1UL << kIndexBits) - 1;
constexpr LHANDLE kGenerationMask = 0x7FFF;
// An event semaphore in slot 5 with generation 1 gets 0x80000000 | 0x00010000 | 5 = 0x80010005.
constexpr LHANDLE kEventBit = 1UL << 31;
constexpr size_t kSlots = 1UL << kIndexBits; /* slot 0 is never used */

// A slot keeps its record once it has one, so lookups can follow the pointer without a lock.
std::atomic<host::Semaphore *> slots[kSlots];
unsigned short generations[kSlots];

std::mutex allocLock; /* guards the free slots, the generations and nextFresh */
// Kept on the heap and not destroyed, so a semaphore closed during static destruction still finds
// the list.
std::vector<size_t> &FreeSlots() {
    static auto *freeSlots = new std::vector<size_t>();
    return *freeSlots;
}
size_t nextFresh = 1;

} // namespace

namespace host {

// Prepares a record but leaves its handle at 0, so lookups fail until the caller has set the rest
// and calls SemPublish.
Semaphore *SemCreate(SemKind kind, LHANDLE *handlePtr) {
    size_t index;
    LHANDLE generation;
    {
        std::lock_guard<std::mutex> guard(allocLock);
        auto &freeSlots = FreeSlots();
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else if (nextFresh < kSlots) {
            index = nextFresh++;
        } else {
            return nullptr;
        }
        // Runs from 1 to 32767 and back to 1, skipping 0: 32767 % 32767 + 1 = 1. A reused slot
        // thus gives a different handle, and a stale one stops matching until the count comes
        // round.
        generations[index] = static_cast<unsigned short>(generations[index] % kGenerationMask + 1);
        generation = generations[index];
    }
    Semaphore *sem = slots[index].load(std::memory_order_acquire);
    // The index belongs to this thread alone by now, so two threads cannot both create the record.
    // The release store pairs with the acquire load in SemLookup.
    if (sem == nullptr) {
        sem = new Semaphore();
        slots[index].store(sem, std::memory_order_release);
    }
    {
        // A reused record may still be held by a thread with an old handle, so the reset needs the
        // lock.
        std::lock_guard<std::mutex> guard(sem->lock);
        sem->postCount = 0;
        sem->generation = 0;
        sem->waiters = 0;
    }
    *handlePtr = (kind == SemKind::Event ? kEventBit : 0) | (generation << kIndexBits) | index;
    return sem;
}

void SemPublish(Semaphore *sem, LHANDLE handle) { sem->handle.store(handle, std::memory_order_release); }

Semaphore *SemLookup(LHANDLE handle, SemKind kind) {
    if (((handle & kEventBit) != 0) != (kind == SemKind::Event) || handle > 0xFFFFFFFFUL) {
        return nullptr;
    }
    size_t index = handle & kIndexMask;
    if (index == 0) {
        return nullptr;
    }
    Semaphore *sem = slots[index].load(std::memory_order_acquire);
    if (sem == nullptr || sem->handle.load(std::memory_order_acquire) != handle) {
        return nullptr;
    }
    return sem;
}

// The handle is cleared before the wake-up, so woken threads see the change. The slot is freed
// last, or a new semaphore could take the record while it still carried the old handle.
void SemClose(Semaphore *sem) {
    LHANDLE handle = sem->handle.load(std::memory_order_relaxed);
    sem->handle.store(0, std::memory_order_release);
    sem->wake.notify_all();
    // Taken while the caller holds the record's lock. SemCreate releases allocLock before it locks
    // a record, so the two orders cannot deadlock; keep it that way.
    std::lock_guard<std::mutex> guard(allocLock);
    FreeSlots().push_back(handle & kIndexMask);
}

} // namespace host
