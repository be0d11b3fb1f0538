/* Internal declarations shared by the files of the interpreter library: the interpreter
 * record and the functions that the library's parts call in one another. */
#ifndef KEL_INT_H
#define KEL_INT_H

#include "kel.h"

#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Script-visible integers are 32-bit with wrap-around; values live in `long` fields. */
static inline long KelWrap32(long value) { return (long)(int32_t)(uint32_t)(unsigned long)value; }

/* ---------------------------------------------------------------- interpreter record */
struct Namespace;
struct CallFrame;
struct VarTrace;
struct ActiveVarTrace;
struct Trace;
struct ResolverScheme;
struct ExecEnv;
struct Proc;
struct HandleRecord;

typedef struct HandleRecord *KelHandle;

typedef struct LiteralEntry {
    struct LiteralEntry *nextPtr;
    Kel_Obj *objPtr;
    int refCount;
} LiteralEntry;

typedef struct LiteralTable {
    LiteralEntry **buckets;
    LiteralEntry *staticBuckets[KEL_SMALL_HASH_TABLE];
    int numBuckets;
    int numEntries;
    int rebuildSize;
    int mask;
} LiteralTable;

typedef struct AssocData {
    void (*proc)(ClientData clientData, Kel_Interp *interp);
    ClientData clientData;
} AssocData;

typedef struct Interp {
    /* public view */
    char *result;
    Kel_FreeProc *freeProc;
    int errorLine;

    void *stubTable;
    KelHandle handle;
    struct Namespace *globalNsPtr;
    Kel_HashTable *hiddenCmdTablePtr;
    ClientData interpInfo;
    Kel_HashTable mathFuncTable;
    int numLevels;
    int maxNestingDepth;
    struct CallFrame *framePtr;
    struct CallFrame *varFramePtr;
    struct ActiveVarTrace *activeTracePtr;
    int returnCode;
    char *errorInfo;
    char *errorCode;
    char *appendResult;
    int appendAvl;
    int appendUsed;
    Kel_HashTable packageTable;
    char *packageUnknown;
    int cmdCount;
    int evalFlags;
    int termOffset;
    LiteralTable literalTable;
    int compileEpoch;
    struct Proc *compiledProcPtr;
    struct ResolverScheme *resolverPtr;
    char *scriptFile;
    int flags;
    long randSeed;
    struct Trace *tracePtr;
    Kel_HashTable *assocData;
    struct ExecEnv *execEnvPtr;
    Kel_Obj *emptyObjPtr;
    char resultSpace[KEL_RESULT_SIZE + 1];
    Kel_Obj *objResultPtr;
    Kel_ThreadId threadId;
    /* An empty, unshared value that a result replaced, kept (with one reference) as the next
     * fresh result, or NULL. */
    Kel_Obj *spareResultPtr;
} Interp;

/* Interp flags */
#define DELETED 0x1
#define ERR_IN_PROGRESS 0x2
#define ERR_ALREADY_LOGGED 0x4
#define ERROR_CODE_SET 0x8
#define DONT_COMPILE_CMDS_INLINE 0x20
#define RAND_SEED_INITIALIZED 0x40
#define SAFE_INTERP 0x80
#define USE_EVAL_DIRECT 0x100

/* One-shot evalFlags */
#define KEL_BRACKET_TERM 1
#define KEL_ALLOW_EXCEPTIONS 4

/* ---------------------------------------------------------------- objects and memory */
extern Kel_Obj *kelFreeObjList;
void KelInitObjSubsystem(void);
void KelFinalizeCompExecEnv(void);
void KelAllocateFreeObjects(void);
int KelGetLong(Kel_Interp *interp, const char *string, long *longPtr);
void KelFinalizeMemorySubsystem(void);
void KelDumpMemoryInfo(FILE *outFile);

void KelInitAlloc(void);
char *KelpAlloc(unsigned int size);
void KelpFree(char *ptr);
int KelpFreeIfAllocated(char *ptr); /* 0, freeing nothing, for a foreign pointer */
char *KelpRealloc(char *ptr, unsigned int size);
void KelFinalizeAllocSubsystem(void);
/* 1 when ptr is a live block handed out by the allocator; never reads memory it does not own. */
int KelpIsAllocated(const char *ptr);
/* Said by Kel_Exit before its finalisation: the process ends after it, so the allocator's
 * finalisation leaves the system memory for the process's end to return. */
void KelAllocProcessEnding(void);

/* ---------------------------------------------------------------- handles */
KelHandle KelHandleCreate(void *ptr);
void KelHandleFree(KelHandle handle);
KelHandle KelHandlePreserve(KelHandle handle);
void KelHandleRelease(KelHandle handle);

/* A handle's target: `object` becomes NULL once the target has been freed. */
typedef struct HandleRecord {
    void *object;
    int refCount;
} HandleRecord;

/* Frees a string or record by its free mode: KEL_STATIC (and KEL_VOLATILE) nothing,
 * KEL_DYNAMIC with Kel_Free, any other value is a procedure called with the pointer. */
void KelFreeWithMode(char *ptr, Kel_FreeProc *freeProc);

/* ---------------------------------------------------------------- thread data and locks */
void *KelThreadDataKeyGet(Kel_ThreadDataKey *keyPtr);
void KelThreadDataKeySet(Kel_ThreadDataKey *keyPtr, void *data);
void KelRememberDataKey(Kel_ThreadDataKey *keyPtr);
void KelRememberMutex(Kel_Mutex *mutexPtr);
void KelRememberCondition(Kel_Condition *condPtr);
void KelFinalizeThreadData(void);
void KelFinalizeSynchronization(void);
void KelFinalizePreserve(void);

void KelpInitLock(void);
void KelpInitUnlock(void);
void KelpMasterLock(void);
void KelpMasterUnlock(void);
void KelpFinalizeMutex(Kel_Mutex *mutexPtr);
void KelpFinalizeCondition(Kel_Condition *condPtr);
void KelpThreadDataKeyInit(Kel_ThreadDataKey *keyPtr);
void *KelpThreadDataKeyGet(Kel_ThreadDataKey *keyPtr);
void KelpThreadDataKeySet(Kel_ThreadDataKey *keyPtr, void *data);
void KelpFinalizeThreadData(Kel_ThreadDataKey *keyPtr);
void KelpFinalizeThreadDataKey(Kel_ThreadDataKey *keyPtr);
void KelpThreadExit(int status);

/* ---------------------------------------------------------------- system memory */
void *KelpSysAlloc(long size, int isBin);
unsigned long KelpSysFree(void *ptr);
void *KelpSysRealloc(void *ptr, unsigned int size);
int KelpCheckStackSpace(void);
/* The lowest address of the calling thread's stack that still leaves room for another level
 * of nesting, once KelpCheckStackSpace has asked the system for the thread's stack. */
extern __attribute__((tls_model("initial-exec"))) __thread const char *kelStackBound;
/* KelpCheckStackSpace in line once the thread's bound is known. */
static inline int KelStackHasRoom(void)
{
    const char *bound = kelStackBound;
    if (bound == NULL) {
        return KelpCheckStackSpace();
    }
    return (const char *)__builtin_frame_address(0) > bound;
}
void KelOS2ConvertError(unsigned long rc);

/* ---------------------------------------------------------------- life cycle */
void KelInitSubsystems(void);
int KelInExit(void);
/* Output that could not be written when its channel was closed at exit: Kel_Exit then ends
 * the process with a failure status instead of success. */
void KelNoteLostOutput(void);

/* ---------------------------------------------------------------- events, timers and the notifier */
/* The calling thread's event queue: linked into the process-wide list, and taken out again. */
void KelInitNotifier(void);
void KelFinalizeNotifier(void);
/* Runs the idle callbacks queued before the call; 0 when there were none. */
int KelServiceIdle(void);
/* The notifier procedures in use: the platform's own until Kel_SetNotifier replaces them. */
extern Kel_NotifierProcs kelNotifierProcs;
/* The platform's start-up: the platform word and the globals lock. */
void KelpInitPlatform(void);
/* The calling thread's next number for an "after#%d" id. */
int KelNextAfterId(void);
int Kel_AfterObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_UpdateObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_VwaitObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* ---------------------------------------------------------------- environment */
/* (Re)builds the global array env of the interpreter from the process environment. */
void KelSetupEnv(Kel_Interp *interp);
/* Set and remove one process variable; names and values in UTF-8. */
void KelSetEnv(const char *name, const char *value);
void KelUnsetEnv(const char *name);
void KelFinalizeEnvironment(void);
/* The runtime's putenv with the platform's rules: a name matches an existing one without
 * regard to case, and NAME= removes the variable. The environment may keep the string. */
int KelpPutEnv(char *string);

/* ---------------------------------------------------------------- text, strings and lists */

/* Length of the UTF-8 sequence that each lead byte starts. */
extern const unsigned char totalBytes[256];

/* Quoting flags of the list-element scanner besides KEL_DONT_USE_BRACES. */
#define USE_BRACES 2
#define BRACES_UNMATCHED 4

int KelFindElement(Kel_Interp *interp, const char *list, int listLength, const char **elementPtr,
                   const char **nextPtr, int *sizePtr, int *bracePtr);
int KelCopyAndCollapse(int count, const char *src, char *dst);
int KelNeedSpace(const char *start, const char *end);
/* Kel_UtfBackslash for a counted text that ends at limit: bytes from limit on read as NUL. */
int KelUtfBackslashCounted(const char *src, const char *limit, int *readPtr, char *dst);

/* Internal form of a "string" value, one block with room for unicodeCapacity bytes of
 * characters and a 0 character; charCount -1 = not counted, unicodeCapacity 0 = no 16-bit form. */
typedef struct StringRep {
    int32_t charCount;
    uint32_t byteCapacity;
    uint32_t unicodeCapacity;
    Kel_UniChar characters[1];
} StringRep;

#define KEL_STRING_REP(objPtr) ((StringRep *)(objPtr)->internalRep.otherValuePtr)

/* Internal form of a "bytearray" value: `capacity` bytes of room, `length` in use. */
typedef struct ByteArray {
    int32_t length;
    int32_t capacity;
    unsigned char bytes[1];
} ByteArray;

#define KEL_BYTE_ARRAY(objPtr) ((ByteArray *)(objPtr)->internalRep.otherValuePtr)

/* Internal form of a "list" value; each element holds one reference. */
typedef struct ListRep {
    int maxElemCount;
    int elemCount;
    Kel_Obj **elements;
} ListRep;

#define KEL_LIST_REP(objPtr) ((ListRep *)(objPtr)->internalRep.otherValuePtr)

extern Kel_ObjType kelListType;

int KelFormatInt(char *buffer, long n);
int KelLooksLikeInt(const char *bytes, int length);
int KelGetIntForIndex(Kel_Interp *interp, Kel_Obj *objPtr, int endValue, int *indexPtr);
int KelCheckBadOctal(Kel_Interp *interp, const char *value);

/* The process-wide print precision behind kel_precision: the text is at most
 * KEL_PRECISION_SPACE bytes with its NUL; a new value is accepted when it is 1 to 17. */
#define KEL_PRECISION_SPACE 4
void KelGetPrecisionText(char *buffer);
int KelSetPrecisionText(const char *value);

/* ---------------------------------------------------------------- string, list, format and binary commands */

int Kel_StringObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ListObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_LlengthObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_LindexObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_LrangeObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_LinsertObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_LreplaceObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_LsearchObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_LsortObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_JoinObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_SplitObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ConcatObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_FormatObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ScanObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_BinaryObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
/* "string is" with the words of the whole string command. */
int KelStringIsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* Prefix conversions as the runtime library makes them with 32-bit longs: leading white space,
 * a sign, base 0 detecting "0x" and a leading "0". *endPtr is the text itself when nothing was
 * converted; on overflow the value saturates and *overflowPtr is set. */
unsigned long KelStrToUL32(const char *string, const char **endPtr, int base, int *overflowPtr);
long KelStrToL32(const char *string, const char **endPtr, int base, int *overflowPtr);
/* Decimal floating point only; *rangeErrorPtr is set when the value overflows or underflows
 * to zero. */
double KelStrToD(const char *string, const char **endPtr, int *rangeErrorPtr);

/* ---------------------------------------------------------------- encodings */

/* One registry entry; Kel_Encoding is its handle. hPtr is NULL once a newer encoding of
 * the same name took its place in the registry. */
typedef struct Encoding {
    char *name;
    Kel_EncodingConvertProc *toUtfProc;
    Kel_EncodingConvertProc *fromUtfProc;
    Kel_EncodingFreeProc *freeProc;
    int nullSize;
    ClientData clientData;
    int (*lengthProc)(const char *src);
    int refCount;
    Kel_HashEntry *hPtr;
} Encoding;

/* The running executable's full name in UTF-8, NULL until known. */
extern char *kelExecutableName;

/* Kel_UtfToUniChar for a counted text: a sequence cut by srcEnd is read without looking past
 * it, and so yields its lead byte as the character. */
int KelUtfToUniCharCounted(const char *src, const char *srcEnd, Kel_UniChar *chPtr);

void KelInitEncodingSubsystem(void);
void KelFinalizeEncodingSubsystem(void);
/* Frees the default encoding directory (process finalisation). */
void KelFreeDefaultEncodingDir(void);
/* 1 while the registry is being torn down: encodings then free no other encodings. */
int KelEncodingsFinalizing(void);
void KelFindEncodings(const char *argv0);
/* Loads the encoding file of that name from the library path and registers it; NULL with a
 * message in interp (when given) when there is no such file or it is not valid. */
Kel_Encoding KelLoadEncodingFile(Kel_Interp *interp, const char *name);
/* Whether the encoding is the built-in UTF-8 (which reads every byte 1 to 0x7F as itself
 * and keeps no state). */
int KelEncodingIsUtf8(Kel_Encoding encoding);

/* The encoding command. */
int Kel_EncodingObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* The calling thread's library-path list (no reference for the caller), or NULL. */
Kel_Obj *KelGetLibraryPath(void);
void KelSetLibraryPath(Kel_Obj *pathPtr);

/* Platform start-up steps of the encodings. */
const char *KelpFindExecutable(const char *argv0);
/* Frees the name KelpFindExecutable recorded (process finalisation). */
void KelpFreeExecutableName(void);
/* Reads the whole of a file named in UTF-8 into the string (initialised here): 1, or 0 when
 * it cannot be opened or read. */
int KelpReadFile(const char *name, Kel_DString *contentPtr);
/* Appends the names (UTF-8) of the files of a directory that match a pattern; the matching
 * is the platform's own, without regard to case. */
void KelpListFiles(const char *dir, const char *pattern, Kel_Obj *listPtr);
void KelpInitLibraryPath(const char *executablePath);
void KelpSetInitialEncodings(void);
/* Told of every encoding read from an encoding file, once registered. */
void KelpEncodingLoaded(Kel_Encoding encoding);

/* ---------------------------------------------------------------- interpreter state */

/* Commands: the record behind a Kel_Command token and its import references. */
struct Kel_Parse;
struct CompileEnv;
typedef int(CompileProc)(Kel_Interp *interp, struct Kel_Parse *parsePtr, struct CompileEnv *envPtr);

typedef struct ImportRef {
    struct Command *importedCmdPtr;
    struct ImportRef *nextPtr;
} ImportRef;

typedef struct Command {
    Kel_HashEntry *hPtr;
    struct Namespace *nsPtr;
    int refCount;
    int cmdEpoch;
    CompileProc *compileProc;
    Kel_ObjCmdProc *objProc;
    ClientData objClientData;
    Kel_CmdProc *proc;
    ClientData clientData;
    Kel_CmdDeleteProc *deleteProc;
    ClientData deleteData;
    int deleted;
    ImportRef *importRefPtr;
} Command;

void KelCleanupCommand(Command *cmdPtr);
int KelInvokeStringCommand(ClientData clientData, Kel_Interp *interp, int objc,
                           Kel_Obj *const objv[]);
int KelInvokeObjectCommand(ClientData clientData, Kel_Interp *interp, int argc,
                           const char *argv[]);

/* Variables: scalars, arrays and links, in namespace tables, frame tables or compiled locals. */
typedef struct Var {
    union {
        Kel_Obj *objPtr;
        Kel_HashTable *tablePtr;
        struct Var *linkPtr;
    } value;
    char *name;
    struct Namespace *nsPtr;
    Kel_HashEntry *hPtr;
    struct VarTrace *tracePtr;
    struct ArraySearch *searchPtr;
    /* The two counts together: 56 bytes, which with the allocator's header fill a 64-byte
     * block. */
    int refCount;
    int flags;
} Var;

#define VAR_SCALAR 0x1
#define VAR_ARRAY 0x2
#define VAR_LINK 0x4
#define VAR_UNDEFINED 0x8
#define VAR_IN_HASHTABLE 0x10
#define VAR_TRACE_ACTIVE 0x20
#define VAR_ARRAY_ELEMENT 0x40
#define VAR_NAMESPACE_VAR 0x80

/* Flags of compiled locals (CompiledLocal.flags) beside VAR_SCALAR. */
#define VAR_ARGUMENT 0x100
#define VAR_TEMPORARY 0x200
#define VAR_RESOLVED 0x400

typedef struct VarTrace {
    Kel_VarTraceProc *traceProc;
    ClientData clientData;
    int flags;
    struct VarTrace *nextPtr;
} VarTrace;

typedef struct ActiveVarTrace {
    Var *varPtr;
    struct ActiveVarTrace *nextPtr;
    VarTrace *nextTracePtr;
} ActiveVarTrace;

typedef struct ArraySearch {
    int id;
    Var *varPtr;
    Kel_HashSearch search;
    Kel_HashEntry *nextEntry;
    struct ArraySearch *nextPtr;
} ArraySearch;

/* Procedures: the parts of the record that variable lookup reads. */
typedef struct CompiledLocal {
    struct CompiledLocal *nextPtr;
    int nameLength;
    int frameIndex;
    int flags;
    Kel_Obj *defValuePtr;
    Kel_ResolvedVarInfo *resolveInfo;
    char name[]; /* nameLength bytes and a NUL, allocated with the record */
} CompiledLocal;

typedef struct Proc {
    Interp *iPtr;
    int refCount;
    Command *cmdPtr;
    Kel_Obj *bodyPtr;
    int numArgs;
    int numCompiledLocals;
    CompiledLocal *firstLocalPtr;
    CompiledLocal *lastLocalPtr;
    /* PROC_* facts that keep a call off its short path (none: every formal takes one word
     * and no local is tied to a resolver). */
    int callFlags;
} Proc;

/* The last formal is "args". */
#define PROC_ARGS_LAST 0x1
/* A resolver has attached information to some local. */
#define PROC_RESOLVED_LOCALS 0x2

/* Namespaces and call frames. */
typedef struct Namespace {
    char *name;
    char *fullName;
    ClientData clientData;
    Kel_NamespaceDeleteProc *deleteProc;
    struct Namespace *parentPtr;
    Kel_HashTable childTable;
    long nsId;
    Kel_Interp *interp;
    int flags;
    int activationCount;
    int refCount;
    Kel_HashTable cmdTable;
    Kel_HashTable varTable;
    char **exportArrayPtr;
    int numExportPatterns;
    int maxExportPatterns;
    int cmdRefEpoch;
    int resolverEpoch;
    Kel_ResolveCmdProc *cmdResProc;
    Kel_ResolveVarProc *varResProc;
    Kel_ResolveCompiledVarProc *compiledVarResProc;
} Namespace;

#define NS_DYING 0x1
#define NS_DEAD 0x2
/* Teardown has begun: a nested deletion request is ignored. */
#define NS_KILLED 0x4

/* Flags of qualified-name resolution beside the lookup flags of kel.h. */
#define CREATE_NS_IF_UNKNOWN 0x800
#define FIND_ONLY_NS 0x1000

typedef struct CallFrame {
    Namespace *nsPtr;
    int isProcCallFrame;
    int objc;
    Kel_Obj *const *objv;
    struct CallFrame *callerPtr;
    struct CallFrame *callerVarPtr;
    int level;
    Proc *procPtr;
    Kel_HashTable *varTablePtr;
    int numCompiledLocals;
    Var *compiledLocals;
} CallFrame;

typedef struct ResolverScheme {
    char *name;
    Kel_ResolveCmdProc *cmdResProc;
    Kel_ResolveVarProc *varResProc;
    Kel_ResolveCompiledVarProc *compiledVarResProc;
    struct ResolverScheme *nextPtr;
} ResolverScheme;

Kel_Namespace *Kel_GetCurrentNamespace(Kel_Interp *interp);
Kel_Namespace *Kel_GetGlobalNamespace(Kel_Interp *interp);
int Kel_PushCallFrame(Kel_Interp *interp, Kel_CallFrame *framePtr, Kel_Namespace *namespacePtr,
                      int isProcCallFrame);
void Kel_PopCallFrame(Kel_Interp *interp);
/* The pushing part of Kel_PushCallFrame, in line; the caller has ruled out a dead namespace. */
static inline void KelPushCallFrame(Interp *iPtr, CallFrame *framePtr, Namespace *nsPtr,
                                    int isProcCallFrame)
{
    nsPtr->activationCount++;
    framePtr->nsPtr = nsPtr;
    framePtr->isProcCallFrame = isProcCallFrame;
    framePtr->objc = 0;
    framePtr->objv = NULL;
    framePtr->callerPtr = iPtr->framePtr;
    framePtr->callerVarPtr = iPtr->varFramePtr;
    framePtr->level = (iPtr->varFramePtr != NULL) ? iPtr->varFramePtr->level + 1 : 1;
    framePtr->procPtr = NULL;
    framePtr->varTablePtr = NULL;
    framePtr->numCompiledLocals = 0;
    framePtr->compiledLocals = NULL;
    iPtr->framePtr = framePtr;
    iPtr->varFramePtr = framePtr;
}
Kel_Namespace *Kel_CreateNamespace(Kel_Interp *interp, const char *name, ClientData clientData,
                                   Kel_NamespaceDeleteProc *deleteProc);
void Kel_DeleteNamespace(Kel_Namespace *namespacePtr);
void KelTeardownNamespace(Namespace *nsPtr);
void KelNamespaceFree(Namespace *nsPtr);
int KelGetNamespaceForQualName(Kel_Interp *interp, const char *qualName, Namespace *cxtNsPtr,
                               int flags, Namespace **nsPtrPtr, Namespace **altNsPtrPtr,
                               Namespace **actualCxtPtrPtr, const char **simpleNamePtr);
Kel_Namespace *Kel_FindNamespace(Kel_Interp *interp, const char *name,
                                 Kel_Namespace *contextNsPtr, int flags);
Kel_Command Kel_FindCommand(Kel_Interp *interp, const char *name, Kel_Namespace *contextNsPtr,
                            int flags);
Kel_Var Kel_FindNamespaceVar(Kel_Interp *interp, const char *name, Kel_Namespace *contextNsPtr,
                             int flags);
void KelResetShadowedCmdRefs(Kel_Interp *interp, Command *newCmdPtr);

void Kel_AddInterpResolvers(Kel_Interp *interp, const char *name, Kel_ResolveCmdProc *cmdProc,
                            Kel_ResolveVarProc *varProc,
                            Kel_ResolveCompiledVarProc *compiledVarProc);
int Kel_GetInterpResolvers(Kel_Interp *interp, const char *name, Kel_ResolverInfo *resInfoPtr);
int Kel_RemoveInterpResolvers(Kel_Interp *interp, const char *name);
void Kel_SetNamespaceResolvers(Kel_Namespace *namespacePtr, Kel_ResolveCmdProc *cmdProc,
                               Kel_ResolveVarProc *varProc,
                               Kel_ResolveCompiledVarProc *compiledVarProc);
int Kel_GetNamespaceResolvers(Kel_Namespace *namespacePtr, Kel_ResolverInfo *resInfoPtr);

/* Variable access used across the library. */
Var *KelLookupVar(Kel_Interp *interp, const char *part1, const char *part2, int flags,
                  const char *msg, int createPart1, int createPart2, Var **arrayPtrPtr);
void ReportVarError(Kel_Interp *interp, const char *part1, const char *part2,
                    const char *operation, const char *reason);
const char *RunVarTraces(Interp *iPtr, Var *arrayPtr, Var *varPtr, const char *part1,
                         const char *part2, int flags);
void ReleaseUnusedVar(Var *varPtr, Var *arrayPtr);
/* To be called whenever a variable of a table may leave it or be freed: names that keep the
 * variable they found look it up again. */
void KelVarTablesChanged(void);
/* To be called as a procedure record is freed: names that keep a compiled local by procedure
 * look it up again. */
void KelProcFreed(void);
/* The value of the variable a name value kept from an earlier look-up, when it is a defined
 * scalar without traces (not an array element) and nothing else holds the value: such a
 * value may be rewritten in place (KelSetUnsharedString) instead of being replaced. NULL
 * otherwise. */
Kel_Obj *KelKeptUnsharedScalarValue(Kel_Interp *interp, Kel_Obj *namePtr);
/* Makes an unshared value the string of length bytes (which may lie in its own string),
 * without internal form; its byte storage is used again when the string fits in it. */
void KelSetUnsharedString(Kel_Obj *objPtr, const char *bytes, int length);
/* Kel_SetObjResult(interp, Kel_NewLongObj(value)), done in the result value itself when
 * nothing else holds it. */
void KelSetIntResult(Kel_Interp *interp, long value);
/* Appends the strings of objc values to the variable a name value kept, when it is a defined
 * scalar without traces (not an array element), as that many appends one after the other
 * would; its value comes back. NULL, with nothing done, otherwise. */
Kel_Obj *KelAppendToKeptScalar(Kel_Interp *interp, Kel_Obj *namePtr, int objc,
                               Kel_Obj *const objv[]);
Var *KelVarTraceExists(Kel_Interp *interp, const char *varName);
Kel_Obj *KelIncrVar2(Kel_Interp *interp, Kel_Obj *part1Ptr, Kel_Obj *part2Ptr, long incrAmount,
                     int flags);
Kel_Obj *KelGetIndexedScalar(Kel_Interp *interp, int localIndex, int leaveErrorMsg);
Kel_Obj *KelGetElementOfIndexedArray(Kel_Interp *interp, int localIndex, Kel_Obj *elemPtr,
                                     int leaveErrorMsg);
Kel_Obj *KelSetIndexedScalar(Kel_Interp *interp, int localIndex, Kel_Obj *objPtr,
                             int leaveErrorMsg);
Kel_Obj *KelSetElementOfIndexedArray(Kel_Interp *interp, int localIndex, Kel_Obj *elemPtr,
                                     Kel_Obj *objPtr, int leaveErrorMsg);
Kel_Obj *KelIncrIndexedScalar(Kel_Interp *interp, int localIndex, long incrAmount);
Kel_Obj *KelIncrElementOfIndexedArray(Kel_Interp *interp, int localIndex, Kel_Obj *elemPtr,
                                      long incrAmount);

/* Links between variables and deletion of whole tables. */
int LinkToOtherVar(Interp *iPtr, CallFrame *framePtr, const char *otherP1, const char *otherP2,
                   int otherFlags, const char *myName, int myFlags);
void Kel_GetVariableFullName(Kel_Interp *interp, Kel_Var variable, Kel_Obj *objPtr);
void KelDeleteVars(Interp *iPtr, Kel_HashTable *tablePtr);
void KelDeleteCompiledLocalVars(Interp *iPtr, CallFrame *framePtr);
void DeleteArrayElements(Interp *iPtr, const char *arrayName, Var *varPtr, int flags);
void DeleteSearches(Var *arrayVarPtr);
int KelGetFrame(Kel_Interp *interp, const char *string, CallFrame **framePtrPtr);

void KelTransferResult(Kel_Interp *sourceInterp, int result, Kel_Interp *targetInterp);

/* The trace that shows and sets the process-wide print precision through kel_precision. */
const char *KelPrecTraceProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                             const char *name2, int flags);

/* ---------------------------------------------------------------- variable and namespace commands */

int Kel_AppendObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ArrayObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_GlobalObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_LappendObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_NamespaceObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                        Kel_Obj *const objv[]);
int Kel_SetObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_UnsetObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_UpvarObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_VariableObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                       Kel_Obj *const objv[]);

/* Hides every built-in command that is not safe, under its own name; 1 for no interpreter. */
int KelHideUnsafeCommands(Kel_Interp *interp);

/* Fills an array from a list of names and values; a NULL list makes it an empty array. */
int KelArraySet(Kel_Interp *interp, Kel_Obj *arrayNameObj, Kel_Obj *arrayElemObj);

/* "nsName" values: a namespace name with the namespace it resolved to. */
extern Kel_ObjType kelNsNameType;
void KelInitNamespaceSubsystem(void);
int GetNamespaceFromNameObj(Kel_Interp *interp, Kel_Obj *objPtr, Kel_Namespace **nsPtrPtr);

/* Export patterns and imported commands. */
int Kel_Export(Kel_Interp *interp, Kel_Namespace *namespacePtr, const char *pattern,
               int resetListFirst);
int Kel_AppendExportList(Kel_Interp *interp, Kel_Namespace *namespacePtr, Kel_Obj *objPtr);
int Kel_Import(Kel_Interp *interp, Kel_Namespace *namespacePtr, const char *pattern,
               int allowOverwrite);
int Kel_ForgetImport(Kel_Interp *interp, Kel_Namespace *namespacePtr, const char *pattern);
Kel_Command KelGetOriginalCommand(Kel_Command command);

/* ---------------------------------------------------------------- parsing and evaluation */

/* How deep brackets, array indices and expression levels may nest in one parse, and command
 * substitutions in one evaluation, before the C stack would be at risk. */
#define KEL_MAX_PARSE_DEPTH 1000

void KelExpandTokenArray(Kel_Parse *parsePtr);
int KelObjCommandComplete(Kel_Obj *cmdObjPtr);
int KelIsLocalScalar(const char *src, int len);

/* Reports a failed floating-point operation from errno and the value it produced. */
void KelExprFloatError(Kel_Interp *interp, double value);

/* A command-execution trace, handed out as a Kel_Trace token. */
typedef struct Trace {
    int level;
    Kel_CmdTraceProc *proc;
    ClientData clientData;
    struct Trace *nextPtr;
} Trace;

/* Invocation: the direct calls with their flags, and the bridge for one command's words. */
#define KEL_INVOKE_HIDDEN 1
#define KEL_INVOKE_NO_UNKNOWN 2
#define KEL_INVOKE_NO_TRACEBACK 4

int KelObjInvoke(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int flags);
int KelInvoke(Kel_Interp *interp, int argc, const char *argv[], int flags);
int KelObjInvokeGlobal(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int flags);
int KelGlobalInvoke(Kel_Interp *interp, int argc, const char *argv[], int flags);
/* Invokes one command from its words; command and length are its text for traces. */
int KelEvalObjvInternal(Kel_Interp *interp, int objc, Kel_Obj *const objv[], const char *command,
                        int length, int flags);
/* Runs the commands of a script text; nested stops at the "]" that ends a bracketed script. */
int KelEvalScriptText(Kel_Interp *interp, const char *script, int numBytes, int nested);
/* The code that a return asked for, with its stored errorInfo and errorCode. */
int KelUpdateReturnInfo(Interp *iPtr);

/* Renaming and the client data of a command that forwards to an imported one. */
int KelRenameCommand(Kel_Interp *interp, const char *oldName, const char *newName);

typedef struct ImportedCmdRecord {
    struct Command *realCmdPtr;
    struct Command *selfPtr;
} ImportedCmdRecord;

/* "cmdName" values: a command name with the command it resolved to, and the context that
 * tells whether the answer still holds. */
typedef struct ResolvedCmdName {
    struct Command *cmdPtr;
    struct Namespace *refNsPtr;
    long refNsId;
    int refNsCmdEpoch;
    int cmdEpoch;
    int refCount;
    /* kelCmdNameEpoch when the answer was last found to hold. */
    unsigned int checkedEpoch;
} ResolvedCmdName;

/* Raised whenever a namespace id, a namespace's cmdRefEpoch or a command's cmdEpoch changes,
 * in any interpreter: while it keeps the value a cached answer was checked at, the answer
 * still holds for the same namespace without comparing the epochs themselves. */
extern std::atomic<unsigned int> kelCmdNameEpoch;
static inline void KelCmdNamesChanged(void)
{
    kelCmdNameEpoch.fetch_add(1, std::memory_order_relaxed);
}

extern Kel_ObjType kelCmdNameType;
Kel_Command Kel_GetCommandFromObj(Kel_Interp *interp, Kel_Obj *objPtr);
/* Kel_GetCommandFromObj with a cached answer that nothing can have changed taken in line. */
static inline struct Command *KelGetCommandFromObj(Interp *iPtr, Kel_Obj *objPtr)
{
    if (objPtr->typePtr == &kelCmdNameType) {
        ResolvedCmdName *resPtr = (ResolvedCmdName *)objPtr->internalRep.twoPtrValue.ptr1;
        struct Namespace *currNsPtr =
            (iPtr->varFramePtr != NULL) ? iPtr->varFramePtr->nsPtr : iPtr->globalNsPtr;
        if (resPtr != NULL && resPtr->refNsPtr == currNsPtr &&
            resPtr->checkedEpoch == kelCmdNameEpoch.load(std::memory_order_relaxed)) {
            return resPtr->cmdPtr;
        }
    }
    return (struct Command *)Kel_GetCommandFromObj((Kel_Interp *)iPtr, objPtr);
}
void KelSetCmdNameObj(Kel_Interp *interp, Kel_Obj *objPtr, struct Command *cmdPtr);

/* Math functions registered in an interpreter's mathFuncTable. */
#define MAX_MATH_ARGS 5

typedef struct MathFunc {
    int builtinFuncIndex;
    int numArgs;
    Kel_ValueType argTypes[MAX_MATH_ARGS];
    Kel_MathProc *proc;
    ClientData clientData;
} MathFunc;

/* Asynchronous handlers: finalisation of the calling thread's, and the wake-up that marking
 * sends to the owning thread, safe to call from a signal handler. */
void KelFinalizeAsync(void);
void KelpAsyncWakeInit(void);
void KelpAsyncWake(Kel_ThreadId threadId);
/* True when the calling thread has asynchronous handlers, which a signal may mark. */
int KelAsyncHandlersExist(void);

/* ---------------------------------------------------------------- channels */

/* The calling thread's channel records: made at start-up, closed at thread exit. */
void KelInitIOSubsystem(void);
void KelFinalizeIOSubsystem(void);

/* The channel commands. */
int Kel_PutsObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_FlushObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_GetsObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ReadObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_SeekObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_TellObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_CloseObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_FconfigureObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                         Kel_Obj *const objv[]);
int Kel_EofObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_FblockedObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                       Kel_Obj *const objv[]);
int Kel_FileEventObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                        Kel_Obj *const objv[]);
int Kel_FcopyObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_SourceObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_OpenObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* Copies between channels (a background copy when cmdPtr is given), the script-driven
 * transform layer, and the channel handler that runs a fileevent script. */
int KelCopyChannel(Kel_Interp *interp, Kel_Channel inChan, Kel_Channel outChan, int toRead,
                   Kel_Obj *cmdPtr);
int KelChannelTransform(Kel_Interp *interp, Kel_Channel chan, Kel_Obj *cmdObjPtr);
void KelChannelEventScriptInvoker(ClientData clientData, int mask);

/* Open flags in the runtime library's numbering, as KelGetOpenMode returns them. */
#define KEL_O_RDONLY 0
#define KEL_O_WRONLY 1
#define KEL_O_RDWR 2
#define KEL_O_NONBLOCK 0x4
#define KEL_O_APPEND 0x8
#define KEL_O_CREAT 0x200
#define KEL_O_TRUNC 0x400
#define KEL_O_EXCL 0x800
#define KEL_O_NOCTTY 0x4000
#define KEL_O_ACCMODE 3

int KelGetOpenMode(Kel_Interp *interp, const char *string, int *seekFlagPtr);

/* File opening through replaceable procedures, the newest asked first; the platform's own
 * procedure ends the list. */
typedef Kel_Channel(KelOpenFileChannelProc)(Kel_Interp *interp, const char *fileName,
                                            const char *modeString, int permissions);
int KelOpenFileChannelInsertProc(KelOpenFileChannelProc *proc);
int KelOpenFileChannelDeleteProc(KelOpenFileChannelProc *proc);

/* The platform's file channels and its default standard channels. */
Kel_Channel KelpOpenFileChannel(Kel_Interp *interp, const char *fileName, const char *modeString,
                                int permissions);
Kel_Channel KelpGetDefaultStdChannel(int type);

/* Socket helpers: a port by number or service name, and minimum buffer sizes. */
int KelSockGetPort(Kel_Interp *interp, const char *string, const char *proto, int *portPtr);
int KelSockMinimumBuffers(int sock, int size);

/* The socket command, and the platform's answer whether sockets can be used. */
int Kel_SocketObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int KelpHasSockets(Kel_Interp *interp);

/* ---------------------------------------------------------------- pipelines and child processes */

/* The platform's file record: a temporary file or a plain handle. */
typedef struct KelFile_ *KelFile;

/* Open flags of redirection files, in the runtime's numbering. */
#define KEL_REDIRECT_READ KEL_O_RDONLY
#define KEL_REDIRECT_WRITE (KEL_O_WRONLY | KEL_O_CREAT | KEL_O_TRUNC)
#define KEL_REDIRECT_APPEND (KEL_O_WRONLY | KEL_O_CREAT)

/* Pipelines: words with their redirections in, children and their ends out. */
int KelCreatePipeline(Kel_Interp *interp, int argc, char **argv, Kel_Pid **pidArrayPtr,
                      KelFile *inPipePtr, KelFile *outPipePtr, KelFile *errFilePtr);
int KelCleanupChildren(Kel_Interp *interp, int numPids, Kel_Pid *pidPtr,
                       Kel_Channel errorChan);
void KelGetAndDetachPids(Kel_Interp *interp, Kel_Channel chan);

/* The platform's files, pipes and processes. */
KelFile KelpMakeFile(Kel_Channel channel, int direction);
KelFile KelpOpenFile(const char *fname, int mode);
KelFile KelpCreateTempFile(const char *contents);
int KelpCreatePipe(KelFile *readPipe, KelFile *writePipe);
int KelpCloseFile(KelFile file);
int KelpCreateProcess(Kel_Interp *interp, int argc, char **argv, KelFile inputFile,
                      KelFile outputFile, KelFile errorFile, Kel_Pid *pidPtr);
unsigned long KelpGetPid(Kel_Pid pid);
Kel_Channel KelpCreateCommandChannel(KelFile readFile, KelFile writeFile, KelFile errorFile,
                                     int numPids, Kel_Pid *pidPtr);

int Kel_ExecObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_PidObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* ---------------------------------------------------------------- execution engine */
struct ByteCode;

/* The evaluation stack of one interpreter; every value on it holds one reference. While
 * commands invoked by executions read their words from the array (numHolds of them), an array
 * that growth replaces is kept among the retired ones, freed once no invocation is left. */
typedef struct ExecEnv {
    Kel_Obj **stackPtr;
    int stackTop;
    int stackEnd;
    int numHolds;
    int numRetired;
    int retiredSpace;
    Kel_Obj ***retired;
    /* Number objects that executions released, without references or string forms, kept
     * for the next numeric results of any execution of this environment. */
    Kel_Obj *spareNumbers[8];
    int numSpareNumbers;
    /* Fresh empty results (one reference each) kept beside the interpreter's own spare, for
     * the resets of results that the engine holds. */
    Kel_Obj *spareResults[8];
    int numSpareResults;
} ExecEnv;

/* Drops one reference to a value, as Kel_DecrRefCount does, except that a number nobody
 * holds any more goes to the environment's spare numbers when there is room. */
static inline void KelReleaseValue(ExecEnv *eePtr, Kel_Obj *objPtr)
{
    if (--objPtr->refCount > 0) {
        return;
    }
    const int capacity = (int)(sizeof(eePtr->spareNumbers) / sizeof(eePtr->spareNumbers[0]));
    if ((objPtr->typePtr == &kelIntType || objPtr->typePtr == &kelDoubleType) &&
        eePtr->numSpareNumbers < capacity) {
        if (objPtr->bytes != NULL) {
            Kel_InvalidateStringRep(objPtr);
        }
        objPtr->refCount = 0;
        eePtr->spareNumbers[eePtr->numSpareNumbers++] = objPtr;
    } else {
        KelFreeObj(objPtr);
    }
}

/* Debug level of the engine, linked to kel_traceExec: 2 traces invocations, 3 instructions. */
extern int kelTraceExec;

ExecEnv *KelCreateExecEnv(Kel_Interp *interp);
void KelDeleteExecEnv(ExecEnv *eePtr);
void KelFinalizeExecution(void);
/* Doubles the stack; the old array stays valid while an invocation holds it. */
void GrowExecStack(ExecEnv *eePtr);
/* Frees the arrays that growth replaced once no invocation holds one. */
void KelFreeRetiredStacks(ExecEnv *eePtr);
int KelExecuteByteCode(Kel_Interp *interp, struct ByteCode *codePtr);
/* KelExecuteByteCode for a caller that knows kel_traceExec is 0. */
int KelExecuteUntracedByteCode(Kel_Interp *interp, struct ByteCode *codePtr);

/* Runs the operator instruction opCode on the values at the top of the stack, whose topmost
 * slot is tosPtr: a binary operator leaves its result in tosPtr[-1] and releases tosPtr[0], a
 * unary one or "tryCvtToNumeric" replaces tosPtr[0]. On KEL_ERROR (message in the result) the
 * operands are still in their slots for the caller to release. */
int KelExecOperator(Kel_Interp *interp, unsigned int opCode, Kel_Obj **tosPtr);
/* The message for an operand that the operator instruction opCode cannot use. */
void IllegalOperandTypeError(Kel_Interp *interp, unsigned int opCode, Kel_Obj *opndPtr);

/* Built-in math functions: each replaces its arguments at the top of eePtr's stack by its
 * result, popping them in every case. */
typedef int(CallBuiltinFuncProc)(Kel_Interp *interp, ExecEnv *eePtr, ClientData clientData);

typedef struct BuiltinFunc {
    const char *name;
    int numArgs;
    Kel_ValueType argTypes[MAX_MATH_ARGS];
    CallBuiltinFuncProc *proc;
    ClientData clientData;
} BuiltinFunc;

#define NUM_BUILTIN_FUNCS 25
extern BuiltinFunc builtinFuncTable[];

/* Calls a function registered by name: objv[0] is the name, the arguments follow, all on top
 * of the stack; on success they are replaced by the result. */
int ExprCallMathFunc(Kel_Interp *interp, ExecEnv *eePtr, int objc, Kel_Obj **objv);
/* Makes a math-function argument an "int" or "double" value. */
int VerifyMathArgNumeric(Kel_Interp *interp, Kel_Obj *objPtr);
/* The calling thread's count of math functions running, and its counter. */
int KelMathInProgress(void);
int *KelMathInProgressCounter(void);

/* ---------------------------------------------------------------- procedures and control flow */

int KelCreateProc(Kel_Interp *interp, Namespace *nsPtr, const char *procName, Kel_Obj *argsPtr,
                  Kel_Obj *bodyPtr, Proc **procPtrPtr);
int KelObjInterpProc(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
/* KelObjInterpProc for the engine, which has just reset the result (and changed nothing since):
 * the body run does not reset it again. */
int KelObjInterpProcAfterReset(ClientData clientData, Kel_Interp *interp, int objc,
                               Kel_Obj *const objv[]);
/* Kel_EvalObjEx(interp, bodyPtr, 0) for a procedure body run in its frame: current compiled
 * code runs without being checked again. */
int KelEvalProcBody(Kel_Interp *interp, Kel_Obj *bodyPtr);

/* Whether a value of type "string" counted its characters and has one byte for each, with no
 * 16-bit form built: its bytes are its characters' values. */
int KelIsOneByteText(Kel_Obj *objPtr);
/* The characters of a regular-expression subject, and in *oneBytePtr whether it is short text
 * of one byte a character (then its bytes are its characters and the matcher takes them
 * without a 16-bit form kept in the value, which may have no internal form at all). */
int KelRegExpSubjectLength(Kel_Obj *objPtr, int *oneBytePtr);

/* How many threads have their ready flag of asynchronous handlers set: while none has, the
 * check between commands needs no look-up of the thread's record. */
extern std::atomic<int> kelAsyncThreadsReady;
/* Kel_AsyncReady with the check for no marked thread at all in line. */
static inline int KelAsyncReady(void)
{
    return (kelAsyncThreadsReady.load() != 0) ? Kel_AsyncReady() : 0;
}

/* Kel_ResetResult for a result that is not empty, or not only an object. */
void KelResetFullResult(Interp *iPtr);
/* Kel_ResetResult with the most frequent case, a result that is empty already, done in line:
 * only the flags change then. */
static inline void KelResetResult(Interp *iPtr, bool mayReplaceNumber = false)
{
    Kel_Obj *objResultPtr = iPtr->objResultPtr;
    if (iPtr->freeProc == KEL_STATIC && iPtr->result == iPtr->resultSpace) {
        if (objResultPtr->refCount <= 1 && objResultPtr->bytes == kelEmptyStringRep &&
            objResultPtr->typePtr == NULL) {
            iPtr->resultSpace[0] = '\0';
            iPtr->flags &= ~(ERR_ALREADY_LOGGED | ERR_IN_PROGRESS | ERROR_CODE_SET);
            return;
        }
        ExecEnv *eePtr = iPtr->execEnvPtr;
        if (objResultPtr->refCount > 1 ||
            (mayReplaceNumber &&
             (objResultPtr->typePtr == &kelIntType || objResultPtr->typePtr == &kelDoubleType) &&
             eePtr != NULL &&
             eePtr->numSpareNumbers < (int)(sizeof(eePtr->spareNumbers) / sizeof(Kel_Obj *)))) {
            /* A result that someone else holds too (a value the engine pushed) is let go and
             * a kept empty value takes its place. So is, where the caller allows it (the
             * engine, which hands the result to no one), a number nobody else holds: it goes
             * to the spare numbers instead of being emptied in place. */
            Kel_Obj *spareResultPtr = iPtr->spareResultPtr;
            if (spareResultPtr != NULL) {
                iPtr->spareResultPtr = NULL;
            } else if (eePtr != NULL && eePtr->numSpareResults > 0) {
                spareResultPtr = eePtr->spareResults[--eePtr->numSpareResults];
            }
            if (spareResultPtr != NULL) {
                if (objResultPtr->refCount > 1) {
                    objResultPtr->refCount--;
                } else {
                    KelReleaseValue(eePtr, objResultPtr);
                }
                iPtr->objResultPtr = spareResultPtr;
                iPtr->resultSpace[0] = '\0';
                iPtr->flags &= ~(ERR_ALREADY_LOGGED | ERR_IN_PROGRESS | ERROR_CODE_SET);
                return;
            }
        }
    }
    KelResetFullResult(iPtr);
}
/* Lets go of a string result (freed unless static) and leaves the empty static one. */
static inline void KelDropStringResult(Interp *iPtr)
{
    if (iPtr->freeProc != KEL_STATIC) {
        KelFreeWithMode(iPtr->result, iPtr->freeProc);
        iPtr->freeProc = KEL_STATIC;
    }
    iPtr->result = iPtr->resultSpace;
    iPtr->resultSpace[0] = '\0';
}
/* Kel_SetObjResult in line. */
static inline void KelSetObjResult(Interp *iPtr, Kel_Obj *objPtr)
{
    Kel_Obj *oldObjResult = iPtr->objResultPtr;
    iPtr->objResultPtr = objPtr;
    Kel_IncrRefCount(objPtr);
    const int capacity = (int)(sizeof(iPtr->execEnvPtr->spareResults) / sizeof(Kel_Obj *));
    if (oldObjResult->refCount == 1 && oldObjResult->bytes == kelEmptyStringRep &&
        oldObjResult->typePtr == NULL && iPtr->spareResultPtr == NULL) {
        /* A fresh empty result that nothing else holds: kept for the next reset. */
        iPtr->spareResultPtr = oldObjResult;
    } else if (oldObjResult->refCount == 1 && oldObjResult->bytes == kelEmptyStringRep &&
               oldObjResult->typePtr == NULL && iPtr->execEnvPtr != NULL &&
               iPtr->execEnvPtr->numSpareResults < capacity) {
        iPtr->execEnvPtr->spareResults[iPtr->execEnvPtr->numSpareResults++] = oldObjResult;
    } else {
        Kel_DecrRefCount(oldObjResult);
    }
    KelDropStringResult(iPtr);
}
/* Forgets the errorInfo and errorCode that an earlier return stored. */
static inline void KelClearReturnOptions(Interp *iPtr)
{
    if (iPtr->errorInfo != NULL) {
        Kel_Free(iPtr->errorInfo);
        iPtr->errorInfo = NULL;
    }
    if (iPtr->errorCode != NULL) {
        Kel_Free(iPtr->errorCode);
        iPtr->errorCode = NULL;
    }
}
/* What "return value" does: no options, the value as result, completion code ok. */
static inline int KelReturnValue(Interp *iPtr, Kel_Obj *valuePtr)
{
    KelClearReturnOptions(iPtr);
    KelSetObjResult(iPtr, valuePtr);
    iPtr->returnCode = KEL_OK;
    return KEL_RETURN;
}
int KelProcInterpProc(ClientData clientData, Kel_Interp *interp, int argc, const char *argv[]);
int KelProcCompileProc(Kel_Interp *interp, Proc *procPtr, Kel_Obj *bodyPtr, Namespace *nsPtr,
                       const char *description, const char *procName);
void KelProcDeleteProc(ClientData clientData);
void KelProcCleanupProc(Proc *procPtr);
Proc *KelFindProc(Interp *iPtr, const char *procName);
Proc *KelIsProc(Command *cmdPtr);
Kel_CmdProc *KelGetInterpProc(void);
Kel_ObjCmdProc *KelGetObjInterpProc(void);

/* "procbody" values: an empty string form carrying a procedure with one reference. */
extern Kel_ObjType kelProcBodyType;
Kel_Obj *KelNewProcBodyObj(Proc *procPtr);

int Kel_UplevelObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_BreakObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_CaseObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_CatchObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ContinueObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                       Kel_Obj *const objv[]);
int Kel_ErrorObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ForObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ForeachObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_IfObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ReturnObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_SwitchObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_WhileObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* ---------------------------------------------------------------- info, trace and utility commands */

int Kel_EvalObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ExitObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_ExprObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_IncrObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_InfoObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_RenameObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_SubstObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_TimeObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_TraceObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* ---------------------------------------------------------------- regular expressions */
/* Sets the result to the subexpression count and the names of the pattern's information bits. */
int KelRegAbout(Kel_Interp *interp, Kel_RegExp regexp);
/* The character offsets of range index of the last match; -1 gives the extension range of a
 * pattern compiled with REG_DETAILS. */
void KelRegExpRangeUniChar(Kel_RegExp regexp, int index, int *startPtr, int *endPtr);
/* Sets the error result and errorCode for an engine code, after the message prefix. */
void KelRegError(Kel_Interp *interp, const char *msg, int status);
/* Take and drop a reference to a compiled pattern, so that it outlives cache eviction and the
 * shimmering of its object while a command that may run scripts still uses it. */
void KelRegExpPreserve(Kel_RegExp regexp);
void KelRegExpRelease(Kel_RegExp regexp);

/* ---------------------------------------------------------------- time */
/* Times are signed 32-bit counts of seconds since 1970-01-01 00:00:00 GMT, held in `long`. */
#include <time.h>

int Kel_ClockObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

struct DateInfo;

/* Free-form date text into seconds relative to a base time; zone in minutes west of
 * Greenwich, or -50000 for Greenwich without daylight-saving time. 0 and the time in
 * *timePtr, or -1 when the text cannot be parsed or converted. */
int KelGetDate(const char *p, long now, long zone, long *timePtr);
/* Parses the text at infoPtr->input into its fields: 0 accepted, 1 failed. */
int KelDateparse(struct DateInfo *infoPtr);

unsigned long KelpGetSeconds(void);
unsigned long KelpGetClicks(void);
void KelpGetTime(Kel_Time *timePtr);
int KelpGetTimeZone(unsigned long currentTime);
const char *KelpGetTZName(int dst);
/* Calendar fields of a time, local or Greenwich, in a record of the calling thread. */
struct tm *KelpGetDate(const time_t *timePtr, int useGMT);
struct tm *KelpGmtDate(const time_t *timePtr);
/* Formats calendar fields; the length without the NUL, or 0 when the text does not fit. */
size_t KelpStrftime(char *s, size_t maxsize, const char *format, const struct tm *t, int useGMT);

/* The clock command's services, each under the clock lock. */
int KelClockScan(const char *dateString, long base, int useGMT, long *secondsPtr);
size_t KelClockFormatSize(const char *format);
int KelClockFormat(long clockVal, const char *format, int useGMT, char *buffer,
                   size_t bufferSize, size_t *lengthPtr);

/* ---------------------------------------------------------------- file system */

/* The platform word selects the path rules; this system uses the OS/2 rules only. */
#define KEL_PLATFORM_UNIX 0
#define KEL_PLATFORM_MAC 1
#define KEL_PLATFORM_WINDOWS 2
#define KEL_PLATFORM_OS2 3
extern int kelPlatform;

char *KelGetExtension(const char *name);
/* Expands "~" (user empty) or "~user" into the caller's dynamic string, which it initialises;
 * NULL with a message in the interpreter (when given) on failure. */
char *KelDoTildeSubst(Kel_Interp *interp, const char *user, Kel_DString *resultPtr);

/* One process variable in UTF-8, or NULL (the dynamic string then left untouched). */
extern Kel_Mutex kelEnvMutex;
char *KelGetEnv(const char *name, Kel_DString *valuePtr);
int KelpFindVariable(const char *name, int *lengthPtr);
/* Sets the kel_platform elements of a new interpreter and a default for env(HOME). */
void KelpSetVariables(Kel_Interp *interp);

/* File names and environment text between UTF-8 and the system encoding; each initialises
 * the caller's dynamic string. */
char *KelpExternalToUtfDString(const char *src, int length, Kel_DString *dsPtr);
char *KelpUtfToExternalDString(const char *src, int length, Kel_DString *dsPtr);

/* Status and access tests through replaceable procedures, the newest asked first. */
typedef int(KelStatProc)(const char *path, struct stat *buf);
typedef int(KelAccessProc)(const char *path, int mode);
int KelStat(const char *path, struct stat *buf);
int KelAccess(const char *path, int mode);
int KelStatInsertProc(KelStatProc *proc);
int KelStatDeleteProc(KelStatProc *proc);
int KelAccessInsertProc(KelAccessProc *proc);
int KelAccessDeleteProc(KelAccessProc *proc);

/* The platform's names and status: 0 or -1 (KelpStat, KelpAccess, KelpChdir) with errno set. */
int KelpStat(const char *path, struct stat *buf);
int KelpAccess(const char *path, int mode);
int KelpChdir(const char *dirName);
char *KelpGetCwd(Kel_Interp *interp, Kel_DString *bufferPtr);
char *KelpGetUserHome(const char *name, Kel_DString *bufferPtr);
int KelpListVolumes(Kel_Interp *interp);
/* Sets a file's access and modification times: 0, or -1 with errno set. */
int KelpSetFileTimes(const char *path, long accessTime, long modificationTime);

/* The platform's file operations: 0, or 1 with errno set. */
int KelpRenameFile(const char *source, const char *dest);
int KelpCopyFile(const char *source, const char *dest);
int KelpDeleteFile(const char *path);
int KelpCreateDirectory(const char *path);
int KelpCopyDirectory(const char *source, const char *dest, Kel_DString *errorPtr);
int KelpRemoveDirectory(const char *path, int recursive, Kel_DString *errorPtr);

/* The options of "file attributes" and their procedures, by the option's index. */
typedef struct KelFileAttrProcs {
    int (*getProc)(Kel_Interp *interp, int objIndex, const char *fileName, Kel_Obj **attrObjPtrPtr);
    int (*setProc)(Kel_Interp *interp, int objIndex, const char *fileName, Kel_Obj *attrObjPtr);
} KelFileAttrProcs;
extern const char *kelpFileAttrStrings[];
extern const KelFileAttrProcs kelpFileAttrProcs[];

/* The file command's back ends. */
int KelFileRenameCmd(Kel_Interp *interp, int argc, char **argv);
int KelFileCopyCmd(Kel_Interp *interp, int argc, char **argv);
int KelFileMakeDirsCmd(Kel_Interp *interp, int argc, char **argv);
int KelFileDeleteCmd(Kel_Interp *interp, int argc, char **argv);
int KelFileAttrsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* The file-system commands. */
int Kel_FileObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_GlobObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_CdObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_PwdObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* glob: flags, the -types filter and the walkers. */
#define KEL_GLOBMODE_NO_COMPLAIN 1
#define KEL_GLOBMODE_DIR 4

#define KEL_GLOB_TYPE_BLOCK 1
#define KEL_GLOB_TYPE_CHAR 2
#define KEL_GLOB_TYPE_DIR 4
#define KEL_GLOB_TYPE_PIPE 8
#define KEL_GLOB_TYPE_FILE 0x10
#define KEL_GLOB_TYPE_LINK 0x20
#define KEL_GLOB_TYPE_SOCK 0x40

#define KEL_GLOB_PERM_RONLY 1
#define KEL_GLOB_PERM_HIDDEN 2
#define KEL_GLOB_PERM_R 4
#define KEL_GLOB_PERM_W 8
#define KEL_GLOB_PERM_X 0x10

typedef struct GlobTypeData {
    int type;
    int perm;
    Kel_Obj *macType;
    Kel_Obj *macCreator;
} GlobTypeData;

int KelGlob(Kel_Interp *interp, char *pattern, char *unquotedPrefix, int globFlags,
            GlobTypeData *types);
int KelDoGlob(Kel_Interp *interp, char *separators, Kel_DString *headPtr, char *tail,
              GlobTypeData *types);
int KelpMatchFilesTypes(Kel_Interp *interp, char *separators, Kel_DString *dirPtr,
                        char *pattern, char *tail, GlobTypeData *types);
int KelpMatchFiles(Kel_Interp *interp, char *separators, Kel_DString *dirPtr, char *pattern,
                   char *tail);

/* ---------------------------------------------------------------- slave and safe interpreters */

/* Sets up an interpreter's slave machinery and its interp command; called at creation. */
int KelInterpInit(Kel_Interp *interp);
int Kel_InterpObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
/* 1 with the message in interp when following the aliases from cmd (a command of cmdInterp)
 * would come back to cmd; 0 otherwise. */
int KelPreventAliasLoop(Kel_Interp *interp, Kel_Interp *cmdInterp, Kel_Command cmd);

/* ---------------------------------------------------------------- packages and loading */
int Kel_PackageObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_LoadObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
/* Frees the package table and the unknown handler of an interpreter being deleted. */
void KelFreePackageInfo(Interp *iPtr);
/* Sets the result for "info loaded": every loaded package, or those of the named interpreter. */
int KelGetLoadedPackages(Kel_Interp *interp, const char *targetName);
/* Unloads the libraries and frees the records of the loaded packages at process end. */
void KelFinalizeLoad(void);
/* The platform's module loading: the library's two initialisation procedures (NULL when
 * missing) and its handle, or KEL_ERROR with a message. */
typedef void *Kel_LoadHandle;
int KelpLoadFile(Kel_Interp *interp, const char *fileName, const char *sym1, const char *sym2,
                 Kel_PackageInitProc **proc1Ptr, Kel_PackageInitProc **proc2Ptr,
                 Kel_LoadHandle *handlePtr);
void KelpUnloadFile(Kel_LoadHandle handle);
/* Guesses the package name of a library file into the caller's dynamic string: 1, or 0 for
 * no guess. */
int KelGuessPackageName(const char *fileName, Kel_DString *bufPtr);

/* ---------------------------------------------------------------- initialisation and the main loop */
/* The script Kel_Init evaluates first; returns the previous one. */
const char *KelSetPreInitScript(const char *string);
/* The script file of Kel_Main; when set before it, no argument is taken as the script. */
void KelSetStartupScriptFileName(const char *fileName);
const char *KelGetStartupScriptFileName(void);

#ifdef __cplusplus
}
#endif

/* ---------------------------------------------------------------- published function tables */
#include "kelIntDecls.h"

#endif /* KEL_INT_H */
