// EMX thread calls on POSIX threads: detached threads with a chosen stack size, each with
// its OS/2 thread ordinal from the start and one per-thread pointer.
#include "emxthread.h"

#include "../dos/dosThread.h"

#include <climits>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace {

struct StartRecord {
    void (*start)(void *);
    void *arg;
    TID tid;
};

/* In the static TLS block: the pointer is read on every thread-data access. */
__attribute__((tls_model("initial-exec"))) thread_local void *threadStore = nullptr;

void *ThreadMain(void *data) {
    StartRecord record = *static_cast<StartRecord *>(data);
    delete static_cast<StartRecord *>(data);
    host::AdoptTid(record.tid);
    record.start(record.arg);
    return nullptr;
}

} // namespace

extern "C" {

int _beginthread(void (*start)(void *arg), void *stack, unsigned stack_size, void *arg) {
    (void)stack;
    if (start == nullptr) {
        return -1;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return -1;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = (static_cast<size_t>(stack_size) + page - 1) / page * page;
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) {
        size = static_cast<size_t>(PTHREAD_STACK_MIN);
    }
    pthread_attr_setstacksize(&attr, size);
    auto *record = new (std::nothrow) StartRecord{start, arg, host::NewTid()};
    if (record == nullptr) {
        pthread_attr_destroy(&attr);
        return -1;
    }
    int tid = static_cast<int>(record->tid);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, record);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete record;
        return -1;
    }
    return tid;
}

void _endthread(void) { pthread_exit(nullptr); }

int _gettid(void) { return static_cast<int>(host::CurrentTid()); }

void **_threadstore(void) { return &threadStore; }

} // extern "C"
