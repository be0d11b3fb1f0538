/* The internal platform function table of the interpreter library (OS/2 files, processes and
 * channels) and, for libraries built with KEL_USE_STUBS, the macros that route those calls. */
#ifndef KEL_INT_PLAT_DECLS_H
#define KEL_INT_PLAT_DECLS_H

#include "kelOS2Int.h"

/* Only the tags are introduced here; both records stay incomplete, so code that sees no more than
   this can pass pointers to them but not look inside. */
struct KelFile_;
struct Kel_Pid_;

#ifdef __cplusplus
extern "C" {
#endif

/* Slot order is a binary contract: a client built with the macros below fetches each function from
   a fixed offset, so entries may not be moved or removed. The number beside an entry counts slots
   after magic and hooks. With 4-byte pointers, slot 0 sits at byte 8 and slot 8 at byte 8 + 8 * 4
   = 40. */
typedef struct KelIntPlatStubs {
    unsigned int magic;
    const void *hooks;

    void (*kelOS2ConvertError)(unsigned long rc); /* 0 */
    /* Reserved entries only hold their places, keeping the numbers of the later slots unchanged;
       slots 1 to 3 here put the next function at 4. */
    void *reserved1;
    void *reserved2;
    void *reserved3;
    unsigned long (*kelOS2GetKelInstance)(void); /* 4 */
    void *reserved5;
    void *reserved6;
    void *reserved7;
    unsigned long (*kelpGetPid)(Kel_Pid pid); /* 8 */
    void *reserved9;
    void *reserved10;
    void (*kelGetAndDetachPids)(Kel_Interp *interp, Kel_Channel chan); /* 11 */
    int (*kelpCloseFile)(KelFile file); /* 12 */
    /* The process ids come as an array at pidPtr with numPids entries. */
    Kel_Channel (*kelpCreateCommandChannel)(KelFile readFile, KelFile writeFile, KelFile errorFile,
        int numPids, Kel_Pid *pidPtr); /* 13 */
    int (*kelpCreatePipe)(KelFile *readPipe, KelFile *writePipe); /* 14 */
    int (*kelpCreateProcess)(Kel_Interp *interp, int argc, char **argv, KelFile inputFile,
        KelFile outputFile, KelFile errorFile, Kel_Pid *pidPtr); /* 15 */
    void *reserved16;
    void *reserved17;
    KelFile (*kelpMakeFile)(Kel_Channel channel, int direction); /* 18 */
    KelFile (*kelpOpenFile)(const char *fname, int mode); /* 19 */
    void *reserved20;
    void *reserved21;
    KelFile (*kelpCreateTempFile)(const char *contents); /* 22 */
    const char *(*kelpGetTZName)(int dst); /* 23 */
    char *(*kelOS2NoBackslash)(char *path); /* 24 */
    int *(*kelOS2GetPlatform)(void); /* 25 */
    void *reserved26;
    void (*kelOS2FlushDirtyChannels)(void); /* 27 */
    KelFile (*kelOS2MakeFile)(HFILE handle); /* 28 */
    /* The name is an output: the console opener formats it into channelName with a limit of 40
       bytes, so the caller supplies a writable buffer of at least that size. */
    Kel_Channel (*kelOS2OpenConsoleChannel)(HFILE handle, char *channelName,
        int permissions); /* 29 */
    Kel_Channel (*kelOS2OpenFileChannel)(HFILE handle, char *channelName, int permissions,
        int appendFlag); /* 30 */
    Kel_Channel (*kelOS2OpenSerialChannel)(HFILE handle, char *channelName,
        int permissions); /* 31 */
    /* A timeout of 0 asks without waiting; console input takes a result of 0 to mean that nothing
       is ready. */
    int (*kelOS2WaitForFile)(int fd, int mask, int timeout); /* 32 */
} KelIntPlatStubs;

/* The table is constant, so its entries are fixed when the library is built and can be shared by
   all clients. */
extern const KelIntPlatStubs kelIntPlatStubs;

#ifdef __cplusplus
}
#endif

#ifdef KEL_USE_STUBS
/* Each macro replaces the plain name wherever it appears and reads through kelIntPlatStubsPtr, so
   that pointer must be set before the first call. A source that defines one of these functions
   can't be compiled with KEL_USE_STUBS, because the name in its definition would expand too. */
#define KelOS2ConvertError (kelIntPlatStubsPtr->kelOS2ConvertError)
#define KelOS2GetKelInstance (kelIntPlatStubsPtr->kelOS2GetKelInstance)
#define KelpGetPid (kelIntPlatStubsPtr->kelpGetPid)
#define KelGetAndDetachPids (kelIntPlatStubsPtr->kelGetAndDetachPids)
#define KelpCloseFile (kelIntPlatStubsPtr->kelpCloseFile)
#define KelpCreateCommandChannel (kelIntPlatStubsPtr->kelpCreateCommandChannel)
#define KelpCreatePipe (kelIntPlatStubsPtr->kelpCreatePipe)
#define KelpCreateProcess (kelIntPlatStubsPtr->kelpCreateProcess)
#define KelpMakeFile (kelIntPlatStubsPtr->kelpMakeFile)
#define KelpOpenFile (kelIntPlatStubsPtr->kelpOpenFile)
#define KelpCreateTempFile (kelIntPlatStubsPtr->kelpCreateTempFile)
#define KelpGetTZName (kelIntPlatStubsPtr->kelpGetTZName)
#define KelOS2NoBackslash (kelIntPlatStubsPtr->kelOS2NoBackslash)
#define KelOS2GetPlatform (kelIntPlatStubsPtr->kelOS2GetPlatform)
#define KelOS2FlushDirtyChannels (kelIntPlatStubsPtr->kelOS2FlushDirtyChannels)
#define KelOS2MakeFile (kelIntPlatStubsPtr->kelOS2MakeFile)
#define KelOS2OpenConsoleChannel (kelIntPlatStubsPtr->kelOS2OpenConsoleChannel)
#define KelOS2OpenFileChannel (kelIntPlatStubsPtr->kelOS2OpenFileChannel)
#define KelOS2OpenSerialChannel (kelIntPlatStubsPtr->kelOS2OpenSerialChannel)
#define KelOS2WaitForFile (kelIntPlatStubsPtr->kelOS2WaitForFile)
#endif /* KEL_USE_STUBS */

#endif /* KEL_INT_PLAT_DECLS_H */
