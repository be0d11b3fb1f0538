// The process's table of semaphore handles: slots hold shared references so that a thread
// still waiting on a semaphore keeps it alive after another thread closed its handle.
#include "dosSemTable.h"

#include <mutex>
#include <vector>

namespace {

// Handles are slot numbers offset by this base, so that 0 is never a valid handle.
constexpr LHANDLE kHandleBase = 0x10000;
constexpr size_t kMaxSemaphores = 65535;

std::mutex tableLock;
std::vector<std::shared_ptr<host::Semaphore>> &Slots() {
    static auto *slots = new std::vector<std::shared_ptr<host::Semaphore>>();
    return *slots;
}

} // namespace

namespace host {

LHANDLE SemEnter(std::shared_ptr<Semaphore> sem) {
    std::lock_guard<std::mutex> guard(tableLock);
    auto &slots = Slots();
    for (size_t i = 0; i < slots.size(); i++) {
        if (!slots[i]) {
            slots[i] = std::move(sem);
            return kHandleBase + i;
        }
    }
    if (slots.size() >= kMaxSemaphores) {
        return 0;
    }
    slots.push_back(std::move(sem));
    return kHandleBase + slots.size() - 1;
}

std::shared_ptr<Semaphore> SemLookup(LHANDLE handle, Semaphore::Kind kind) {
    std::lock_guard<std::mutex> guard(tableLock);
    auto &slots = Slots();
    if (handle < kHandleBase || handle - kHandleBase >= slots.size()) {
        return nullptr;
    }
    const std::shared_ptr<Semaphore> &sem = slots[handle - kHandleBase];
    if (!sem || sem->kind != kind) {
        return nullptr;
    }
    return sem;
}

void SemRemove(LHANDLE handle) {
    std::lock_guard<std::mutex> guard(tableLock);
    auto &slots = Slots();
    if (handle >= kHandleBase && handle - kHandleBase < slots.size()) {
        slots[handle - kHandleBase].reset();
    }
}

} // namespace host
