// The process's table of 256 thread-data slots and each thread's array of slot values,
// hung on the runtime's per-thread pointer; the operations hold asynchronous signals.
#include "kelOS2Int.h"

#include <emxthread.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

/* 0 free, otherwise 1 + the number of threads holding a value in the slot. */
std::atomic<int> slotCounters[KEL_OS2_KEY_SLOTS];
std::mutex slotLock;

/* Sections of key-table code in progress, in every thread. */
std::atomic<int> mustCompleteCount{0};

struct KeyRecord {
    void **values; /* KEL_OS2_KEY_SLOTS entries, made on the first store */
    int count;     /* non-empty entries */
};

class MustComplete {
  public:
    MustComplete() {
        ULONG nesting;
        DosEnterMustComplete(&nesting);
        mustCompleteCount++;
    }
    ~MustComplete() {
        ULONG nesting;
        mustCompleteCount--;
        DosExitMustComplete(&nesting);
    }
    MustComplete(const MustComplete &) = delete;
    MustComplete &operator=(const MustComplete &) = delete;
};

bool SlotInUse(int slot) {
    return slot >= 0 && slot < KEL_OS2_KEY_SLOTS && slotCounters[slot].load() != 0;
}

/* Returns an ended thread's record and its values' shares of the slots. The process's first
 * thread keeps its record until the process ends, for finalisation run at exit. */
class RecordReleaser {
  public:
    RecordReleaser() = default;
    RecordReleaser(const RecordReleaser &) = delete;
    RecordReleaser &operator=(const RecordReleaser &) = delete;
    ~RecordReleaser() {
        void **store = _threadstore();
        auto *record = static_cast<KeyRecord *>(*store);
        if (record == nullptr) {
            return;
        }
        MustComplete section;
        if (record->values != nullptr) {
            for (int slot = 0; slot < KEL_OS2_KEY_SLOTS; slot++) {
                if (record->values[slot] != nullptr) {
                    slotCounters[slot]--;
                }
            }
            free(record->values);
        }
        free(record);
        *store = nullptr;
    }
    void Arm() {}
};

thread_local RecordReleaser releaser;

} // namespace

extern "C" void *_thread_init(void) {
    void **store = _threadstore();
    if (*store == nullptr) {
        auto *record = static_cast<KeyRecord *>(calloc(1, sizeof(KeyRecord)));
        if (record == nullptr) {
            return nullptr;
        }
        *store = record;
        if (_gettid() != 1) {
            releaser.Arm();
        }
    }
    return *store;
}

int KelOS2KeyCreate(int *slotPtr) {
    MustComplete section;
    std::lock_guard<std::mutex> guard(slotLock);
    for (int slot = 0; slot < KEL_OS2_KEY_SLOTS; slot++) {
        if (slotCounters[slot].load() == 0) {
            slotCounters[slot] = 1;
            *slotPtr = slot;
            return 0;
        }
    }
    return EAGAIN;
}

int KelOS2KeySet(int slot, void *value) {
    MustComplete section;
    auto *record = static_cast<KeyRecord *>(_thread_init());
    if (record == nullptr) {
        return ENOMEM;
    }
    if (record->values == nullptr) {
        record->values = static_cast<void **>(calloc(KEL_OS2_KEY_SLOTS, sizeof(void *)));
        if (record->values == nullptr) {
            return ENOMEM;
        }
    }
    if (!SlotInUse(slot)) {
        return EINVAL;
    }
    void *old = record->values[slot];
    if (old == nullptr && value != nullptr) {
        record->count++;
        slotCounters[slot]++;
    } else if (old != nullptr && value == nullptr) {
        record->count--;
        slotCounters[slot]--;
    }
    record->values[slot] = value;
    return 0;
}

/* A get only reads the calling thread's own array, so it needs no must-complete section. */
void *KelOS2KeyGet(int slot) {
    auto *record = static_cast<KeyRecord *>(*_threadstore());
    if (record == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    if (!SlotInUse(slot) || record->values == nullptr) {
        return nullptr;
    }
    return record->values[slot];
}

int KelOS2KeyDelete(int slot) {
    MustComplete section;
    std::lock_guard<std::mutex> guard(slotLock);
    if (!SlotInUse(slot)) {
        return EINVAL;
    }
    if (slotCounters[slot].load() > 1) {
        return EBUSY;
    }
    slotCounters[slot] = 0;
    return 0;
}

extern "C" {

void KelpThreadDataKeyInit(Kel_ThreadDataKey *keyPtr) {
    std::atomic<ThreadDataKeyCell *> &word = KelOS2AtomicWord(keyPtr);
    if (word.load() != nullptr) {
        return;
    }
    KelpMasterLock();
    if (word.load() == nullptr) {
        auto *cell = static_cast<ThreadDataKeyCell *>(malloc(sizeof(ThreadDataKeyCell)));
        if (cell == nullptr) {
            KelpMasterUnlock();
            Kel_Panic("unable to alloc %d bytes", static_cast<int>(sizeof(ThreadDataKeyCell)));
            return;
        }
        if (KelOS2KeyCreate(&cell->slot) != 0) {
            cell->slot = KEL_OS2_KEY_SLOTS;
        }
        word.store(cell);
        KelRememberDataKey(keyPtr);
    }
    KelpMasterUnlock();
}

void *KelpThreadDataKeyGet(Kel_ThreadDataKey *keyPtr) {
    ThreadDataKeyCell *cell = KelOS2AtomicWord(keyPtr).load();
    if (cell == nullptr) {
        return nullptr;
    }
    return KelOS2KeyGet(cell->slot);
}

void KelpThreadDataKeySet(Kel_ThreadDataKey *keyPtr, void *data) {
    ThreadDataKeyCell *cell = KelOS2AtomicWord(keyPtr).load();
    if (cell != nullptr) {
        KelOS2KeySet(cell->slot, data);
    }
}

void KelpFinalizeThreadData(Kel_ThreadDataKey *keyPtr) {
    ThreadDataKeyCell *cell = KelOS2AtomicWord(keyPtr).load();
    if (cell == nullptr) {
        return;
    }
    void *data = KelOS2KeyGet(cell->slot);
    if (data != nullptr) {
        Kel_Free(static_cast<char *>(data));
        KelOS2KeySet(cell->slot, nullptr);
    }
}

void KelpFinalizeThreadDataKey(Kel_ThreadDataKey *keyPtr) {
    std::atomic<ThreadDataKeyCell *> &word = KelOS2AtomicWord(keyPtr);
    ThreadDataKeyCell *cell = word.load();
    if (cell != nullptr) {
        /* The slot becomes free again only when no thread still holds a value in it. */
        KelOS2KeyDelete(cell->slot);
        free(cell);
        word.store(nullptr);
    }
}

} // extern "C"
