/* Internal declarations of the OS/2 layer of the interpreter library: the records behind
 * mutexes, conditions and thread-data keys, the key table and the last OS/2 return code. */
#ifndef KEL_OS2_INT_H
#define KEL_OS2_INT_H

#include "kelInt.h"

#include <os2.h>
#include <os2handle.h>

#include <atomic>

/* ---------------------------------------------------------------- OS/2 return codes */
/* The return code of the latest OS/2 call of this layer. */
extern std::atomic<unsigned long> kelOS2LastRc;

extern "C" char *KelOS2NoBackslash(char *path);

/* ---------------------------------------------------------------- platform, PM and the notifier */
/* The globals lock, which guards the use-PM flag; made on first use, or by KelpInitPlatform. */
void KelOS2GlobalsLock(void);
void KelOS2GlobalsUnlock(void);
/* Closes the globals lock as the process ends. */
void KelOS2GlobalsClose(void);
/* Gives the desktop its pointer back in PM mode and ends the process. */
extern "C" void KelPlatformExit(int status);

/* ---------------------------------------------------------------- encodings */
/* The name of the encoding of an OS/2 code page: "utf-8" for 1208, the standard's name for
 * the ISO and other named code pages, else "cp" and the number. */
extern "C" void KelOS2CodePageEncoding(unsigned long codePage, char *buffer, size_t size);

/* ---------------------------------------------------------------- threads and locks */
struct Kel_Mutex_ {
    HMTX hmtx;
};

typedef struct ConditionWaiter {
    HEV hev;
    struct ConditionWaiter *nextPtr;
    struct ConditionWaiter *prevPtr;
    int state;
} ConditionWaiter;

#define WAITER_UNINITIALIZED 0
#define WAITER_IDLE 1
#define WAITER_WAITING 2
#define WAITER_FINALIZED 4

struct Kel_Condition_ {
    HMTX condHmtx;
    ConditionWaiter *firstWaiter;
    ConditionWaiter *lastWaiter;
};

/* A thread-data key: its slot in the key table, or KEL_OS2_KEY_SLOTS when none was free. */
typedef struct Kel_ThreadDataKey_ {
    int slot;
} ThreadDataKeyCell;

#define KEL_OS2_KEY_SLOTS 256

/* The word of a lazily created cell, read and written atomically. */
template <typename T> inline std::atomic<T *> &KelOS2AtomicWord(T **cellPtr) {
    static_assert(sizeof(std::atomic<T *>) == sizeof(T *), "atomic word must match the cell");
    static_assert(std::atomic<T *>::is_always_lock_free, "atomic word must be lock-free");
    return *reinterpret_cast<std::atomic<T *> *>(cellPtr);
}

/* ---------------------------------------------------------------- key table */
/* Each returns 0 or an errno value (EAGAIN, ENOMEM, EINVAL, EBUSY). */
int KelOS2KeyCreate(int *slotPtr);
int KelOS2KeySet(int slot, void *value);
void *KelOS2KeyGet(int slot);
int KelOS2KeyDelete(int slot);

/* The calling thread's key record, made when its per-thread pointer is still empty. */
extern "C" void *_thread_init(void);

/* ---------------------------------------------------------------- file, console and serial channels */
#include <os2async.h>

extern "C" {
/* The channel of each kind on an open handle; channelName receives its name (40 bytes). */
Kel_Channel KelOS2OpenFileChannel(HFILE handle, char *channelName, int permissions,
                                  int appendFlag);
Kel_Channel KelOS2OpenConsoleChannel(HFILE handle, char *channelName, int permissions);
Kel_Channel KelOS2OpenSerialChannel(HFILE handle, char *channelName, int permissions);
/* Writes the data of the calling thread's written file channels to disk. */
void KelOS2FlushDirtyChannels(void);
}

/* Moves a descriptor the library keeps for itself above the standard handles 0-2
 * (close-on-exec), so that a standard channel never wraps it when a process starts
 * with a standard handle closed. Returns the descriptor to use (-1 stays -1). */
int KelOS2KeepAboveStd(int fd);

/* The line-end translation "auto" and Ctrl-Z as the input end-of-file character, which the
 * platform's channels start with. */
void KelOS2SetChannelDefaults(Kel_Channel chan);

/* ---------------------------------------------------------------- waiting for a descriptor */
/* Called by an event source's setup procedure when a service thread of one of its channels
 * will alert the calling thread (Kel_ThreadAlert) once the channel is ready: the coming wait
 * without a time limit then has something to wait for. */
void KelOS2ExpectAlert(void);

/* The ready kinds (KEL_READABLE, KEL_WRITABLE, KEL_EXCEPTION) of a poll result as select
 * reports them: an error or hang-up is readable and writable, a descriptor that is not open
 * is ready in every kind. */
int KelOS2PollReadyKinds(short revents);

/* Waits until fd is ready for a kind in mask (KEL_READABLE, KEL_WRITABLE,
 * KEL_EXCEPTION) or timeout milliseconds pass; returns the ready kinds, 0 on timeout.
 * A negative timeout waits without limit, 0 polls once. */
extern "C" int KelOS2WaitForFile(int fd, int mask, int timeout);

/* ---------------------------------------------------------------- files, pipes and processes */
#define KEL_FILE_TEMP 1
#define KEL_FILE_HANDLE 2

/* A temporary file (with its name, from malloc) or a plain handle. */
struct KelFile_ {
    int type;
    HFILE handle;
    char *fname;
};

/* Records an OS/2 call's return code as the layer's last code and returns it. */
inline APIRET KelOS2KeepRc(APIRET rc) {
    kelOS2LastRc = rc;
    return rc;
}

/* A plain file record for a handle. */
extern "C" KelFile KelOS2MakeFile(HFILE handle);
/* Makes sure the calling thread's pipe-channel list and event source exist. */
void KelOS2PipeThreadInit(void);
/* Frees a file record, deleting a temporary file now or, when that fails, at exit; the
 * handle is not closed. */
void KelOS2ReleaseFile(KelFile file);
/* A temporary file that a channel took over (none, or a plain file, is left alone): the
 * channel's close deletes it, at exit too, where the thread's channels are closed after the
 * process exit handlers ran; so no exit handler frees the record under the channel. */
void KelOS2TakeTempFile(KelFile file);

/* ---------------------------------------------------------------- initialisation and the main loop */
/* The library's load entry (flag 0) and the module handle it records. */
extern "C" unsigned long _DLL_InitTerm(unsigned long hmod, unsigned long flag);
extern "C" void KelOS2Init(unsigned long hmod);
extern "C" unsigned long KelOS2GetKelInstance(void);
/* The main program's panic procedure: an error box on the desktop, then status 1. */
extern "C" void PanicMessageBox(const char *format, va_list argList);
/* The runtime's math-error hook: handled (1, errno ERANGE) while a math function runs. */
struct exception;
extern "C" int _matherr(struct exception *exceptionPtr);

/* ---------------------------------------------------------------- PM terminal window */
/* Creates the PM console window for the interpreter; the client window, or 0. */
extern "C" LHANDLE CreateTerminal(LHANDLE hab, Kel_Interp *interp);

/* ---------------------------------------------------------------- platform word */
/* The address of the exported platform word. */
extern "C" int *KelOS2GetPlatform(void);

/* ---------------------------------------------------------------- published function tables */
#include "kelIntPlatDecls.h"

#endif /* KEL_OS2_INT_H */
