// Memory objects: DosAllocMem and DosAllocSharedMem map whole pages (committed or only reserved),
// DosFreeMem returns a whole object by its base address, DosQueryMem reports the pages.
#include "os2.h"

#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One entry per mapping, stored in the map under its base address.
struct MemoryObject {
    size_t size;  /* bytes mapped, whole pages */
    ULONG flags;  /* access flags and PAG_COMMIT as allocated */
};

std::mutex objectsLock;
// The map is created on first use and never destroyed, so it can still be used while static
// objects are torn down at exit. Callers must hold objectsLock.
std::map<uintptr_t, MemoryObject> &Objects() {
    static auto *objects = new std::map<uintptr_t, MemoryObject>();
    return *objects;
}

size_t PageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

constexpr ULONG kAccess = PAG_READ | PAG_WRITE | PAG_EXECUTE;

// Pages that are only reserved get no access at all, so touching them faults. Write or execute
// access also brings read access: PAG_COMMIT with PAG_WRITE gives PROT_READ and PROT_WRITE.
int Protection(ULONG flags) {
    if ((flags & PAG_COMMIT) == 0) {
        return PROT_NONE;
    }
    int prot = 0;
    if (flags & (PAG_READ | PAG_WRITE | PAG_EXECUTE)) {
        prot |= PROT_READ;
    }
    if (flags & PAG_WRITE) {
        prot |= PROT_WRITE;
    }
    if (flags & PAG_EXECUTE) {
        prot |= PROT_EXEC;
    }
    return prot;
}

// Shared by both allocation calls. extra names further flags the caller may pass, and kept is
// added to the recorded flags whatever was asked for. At least one access flag is required.
APIRET AllocObject(PPVOID ppb, ULONG cb, ULONG flag, ULONG extra, ULONG kept) {
    if (ppb == nullptr || cb == 0 || (flag & kAccess) == 0 ||
        (flag & ~(kAccess | PAG_GUARD | PAG_COMMIT | OBJ_TILE | extra)) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    size_t page = PageSize();
    // Keeps the rounding below from overflowing. With pages of 4096 bytes, cb 5000 becomes (5000 +
    // 4095) / 4096 = 2 pages, or 8192 bytes.
    if (cb > SIZE_MAX - page) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    size_t size = (static_cast<size_t>(cb) + page - 1) / page * page;
    void *base = mmap(nullptr, size, Protection(flag), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    {
        std::lock_guard<std::mutex> guard(objectsLock);
        Objects()[reinterpret_cast<uintptr_t>(base)] = MemoryObject{size, (flag & (kAccess | PAG_COMMIT)) | kept};
    }
    *ppb = base;
    return NO_ERROR;
}

} // namespace

extern "C" {

APIRET DosAllocMem(PPVOID ppb, ULONG cb, ULONG flag) { return AllocObject(ppb, cb, flag, 0, 0); }

APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag) {
    if (pszName != nullptr && std::strncmp(pszName, "\\SHAREMEM\\", 10) != 0) {
        return ERROR_INVALID_NAME;
    }
    return AllocObject(ppb, cb, flag, OBJ_GIVEABLE | OBJ_GETTABLE, PAG_SHARED);
}

APIRET DosFreeMem(PVOID pb) {
    size_t size;
    {
        std::lock_guard<std::mutex> guard(objectsLock);
        auto &objects = Objects();
        auto it = objects.find(reinterpret_cast<uintptr_t>(pb));
        // Only the exact base address is found; an address inside an object is refused, as is one
        // already freed.
        if (it == objects.end()) {
            return ERROR_INVALID_ADDRESS;
        }
        size = it->second.size;
        // The entry goes before the memory is unmapped. Otherwise another thread could be given
        // the same address in between, and its new entry would be erased here.
        objects.erase(it);
    }
    munmap(pb, size);
    return NO_ERROR;
}

APIRET DosQueryMem(PVOID pb, PULONG pcb, PULONG pFlag) {
    if (pcb == nullptr || pFlag == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    uintptr_t address = reinterpret_cast<uintptr_t>(pb);
    std::lock_guard<std::mutex> guard(objectsLock);
    auto &objects = Objects();
    // Finds the first object above the address, so the one before it is the only candidate. If
    // there is none before it, the address lies below every object or the map is empty.
    auto it = objects.upper_bound(address);
    if (it == objects.begin()) {
        return ERROR_INVALID_ADDRESS;
    }
    --it;
    uintptr_t base = it->first;
    if (address >= base + it->second.size) {
        return ERROR_INVALID_ADDRESS;
    }
    // Counts from the start of the page that holds the address. For base 0x10000, size 0x3000 and
    // address 0x11234 the page is 0x11000 and 0x2000 bytes remain. On entry *pcb limits the
    // result, and 0 means no limit.
    uintptr_t page = address / PageSize() * PageSize();
    ULONG limit = *pcb;
    ULONG size = static_cast<ULONG>(base + it->second.size - page);
    *pcb = (limit != 0 && limit < size) ? limit : size;
    *pFlag = it->second.flags | (page == base ? static_cast<ULONG>(PAG_BASE) : 0);
    return NO_ERROR;
}

} // extern "C"
