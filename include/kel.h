/* Public interface of the interpreter library kel83: values, memory, tables,
 * results, threads and the other calls that programs and extensions make. */
#ifndef KEL_H
#define KEL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KEL_VERSION "8.3"
#define KEL_PATCH_LEVEL "8.3.5"
#define KEL_MAJOR_VERSION 8
#define KEL_MINOR_VERSION 3

typedef void *ClientData;

/* ---------------------------------------------------------------- completion codes */
#define KEL_OK 0
#define KEL_ERROR 1
#define KEL_RETURN 2
#define KEL_BREAK 3
#define KEL_CONTINUE 4

#define KEL_RESULT_SIZE 200

/* ---------------------------------------------------------------- interpreter (public view) */
typedef void(Kel_FreeProc)(char *blockPtr);

typedef struct Kel_Interp {
    char *result;
    Kel_FreeProc *freeProc;
    int errorLine;
} Kel_Interp;

/* String-result free modes; any other value is a procedure called with the string. */
#define KEL_STATIC ((Kel_FreeProc *)0)
#define KEL_VOLATILE ((Kel_FreeProc *)1)
#define KEL_DYNAMIC ((Kel_FreeProc *)3)

/* ---------------------------------------------------------------- value objects */
struct Kel_Obj;

typedef void(Kel_FreeInternalRepProc)(struct Kel_Obj *objPtr);
typedef void(Kel_DupInternalRepProc)(struct Kel_Obj *srcPtr, struct Kel_Obj *dupPtr);
typedef void(Kel_UpdateStringProc)(struct Kel_Obj *objPtr);
typedef int(Kel_SetFromAnyProc)(Kel_Interp *interp, struct Kel_Obj *objPtr);

typedef struct Kel_ObjType {
    const char *name;
    Kel_FreeInternalRepProc *freeIntRepProc;
    Kel_DupInternalRepProc *dupIntRepProc;
    Kel_UpdateStringProc *updateStringProc;
    Kel_SetFromAnyProc *setFromAnyProc;
} Kel_ObjType;

typedef struct Kel_Obj {
    int refCount;
    char *bytes;
    int length;
    Kel_ObjType *typePtr;
    union {
        long longValue; /* always holds a value wrapped to 32 bits */
        double doubleValue;
        void *otherValuePtr;
        struct {
            void *ptr1;
            void *ptr2;
        } twoPtrValue;
    } internalRep;
} Kel_Obj;

extern char *kelEmptyStringRep;
extern Kel_ObjType kelIntType;
extern Kel_ObjType kelDoubleType;
extern Kel_ObjType kelBooleanType;
extern Kel_ObjType kelIndexType;

void Kel_RegisterObjType(Kel_ObjType *typePtr);
Kel_ObjType *Kel_GetObjType(const char *typeName);
int Kel_AppendAllObjTypes(Kel_Interp *interp, Kel_Obj *objPtr);
int Kel_ConvertToType(Kel_Interp *interp, Kel_Obj *objPtr, Kel_ObjType *typePtr);

Kel_Obj *Kel_NewObj(void);
Kel_Obj *Kel_DbNewObj(const char *file, int line);
Kel_Obj *Kel_DuplicateObj(Kel_Obj *objPtr);
char *Kel_GetString(Kel_Obj *objPtr);
char *Kel_GetStringFromObj(Kel_Obj *objPtr, int *lengthPtr);
void Kel_InvalidateStringRep(Kel_Obj *objPtr);

void Kel_DbIncrRefCount(Kel_Obj *objPtr, const char *file, int line);
void Kel_DbDecrRefCount(Kel_Obj *objPtr, const char *file, int line);
int Kel_DbIsShared(Kel_Obj *objPtr, const char *file, int line);
void KelFreeObj(Kel_Obj *objPtr);

#define Kel_IncrRefCount(objPtr) (++(objPtr)->refCount)
#define Kel_DecrRefCount(objPtr)                                                                   \
    do {                                                                                           \
        Kel_Obj *kelObjTmp_ = (objPtr);                                                            \
        if (--kelObjTmp_->refCount <= 0) {                                                         \
            KelFreeObj(kelObjTmp_);                                                                \
        }                                                                                          \
    } while (0)
#define Kel_IsShared(objPtr) ((objPtr)->refCount > 1)

Kel_Obj *Kel_NewIntObj(int intValue);
Kel_Obj *Kel_NewLongObj(long longValue);
Kel_Obj *Kel_DbNewLongObj(long longValue, const char *file, int line);
Kel_Obj *Kel_NewDoubleObj(double doubleValue);
Kel_Obj *Kel_DbNewDoubleObj(double doubleValue, const char *file, int line);
Kel_Obj *Kel_NewBooleanObj(int boolValue);
Kel_Obj *Kel_DbNewBooleanObj(int boolValue, const char *file, int line);
void Kel_SetIntObj(Kel_Obj *objPtr, int intValue);
void Kel_SetLongObj(Kel_Obj *objPtr, long longValue);
void Kel_SetDoubleObj(Kel_Obj *objPtr, double doubleValue);
void Kel_SetBooleanObj(Kel_Obj *objPtr, int boolValue);
int Kel_GetIntFromObj(Kel_Interp *interp, Kel_Obj *objPtr, int *intPtr);
int Kel_GetLongFromObj(Kel_Interp *interp, Kel_Obj *objPtr, long *longPtr);
int Kel_GetDoubleFromObj(Kel_Interp *interp, Kel_Obj *objPtr, double *doublePtr);
int Kel_GetBooleanFromObj(Kel_Interp *interp, Kel_Obj *objPtr, int *boolPtr);

int Kel_GetInt(Kel_Interp *interp, const char *string, int *intPtr);
int Kel_GetDouble(Kel_Interp *interp, const char *string, double *doublePtr);
int Kel_GetBoolean(Kel_Interp *interp, const char *string, int *boolPtr);

/* ---------------------------------------------------------------- memory and fatal errors */
char *Kel_Alloc(unsigned int size);
char *Kel_Realloc(char *ptr, unsigned int size);
void Kel_Free(char *ptr);
char *Kel_DbCkalloc(unsigned int size, const char *file, int line);
char *Kel_DbCkrealloc(char *ptr, unsigned int size, const char *file, int line);
int Kel_DbCkfree(char *ptr, const char *file, int line);
void Kel_InitMemory(Kel_Interp *interp);
int Kel_DumpActiveMemory(const char *fileName);
void Kel_ValidateAllMemory(const char *file, int line);

#define ckalloc(size) Kel_Alloc(size)
#define ckrealloc(ptr, size) Kel_Realloc((char *)(ptr), (size))
#define ckfree(ptr) Kel_Free((char *)(ptr))

/* The procedure gets the format and its arguments as a va_list. */
typedef void(Kel_PanicProc)(const char *format, va_list argList);
extern Kel_PanicProc *panicProc;
void Kel_SetPanicProc(Kel_PanicProc *proc);
void Kel_Panic(const char *format, ...);
void Kel_PanicVA(const char *format, va_list argList);

/* ---------------------------------------------------------------- hash tables */
#define KEL_SMALL_HASH_TABLE 4
#define KEL_STRING_KEYS 0
#define KEL_ONE_WORD_KEYS 1

struct Kel_HashTable;

typedef struct Kel_HashEntry {
    struct Kel_HashEntry *nextPtr;
    struct Kel_HashTable *tablePtr;
    struct Kel_HashEntry **bucketPtr;
    ClientData clientData;
    union {
        char *oneWordValue;
        int words[1];
        char string[4];
    } key;
} Kel_HashEntry;

typedef struct Kel_HashTable {
    Kel_HashEntry **buckets;
    Kel_HashEntry *staticBuckets[KEL_SMALL_HASH_TABLE];
    int numBuckets;
    int numEntries;
    int rebuildSize;
    int downShift;
    int mask;
    int keyType;
    Kel_HashEntry *(*findProc)(struct Kel_HashTable *tablePtr, const char *key);
    Kel_HashEntry *(*createProc)(struct Kel_HashTable *tablePtr, const char *key, int *newPtr);
} Kel_HashTable;

typedef struct Kel_HashSearch {
    Kel_HashTable *tablePtr;
    int nextIndex;
    Kel_HashEntry *nextEntryPtr;
} Kel_HashSearch;

void Kel_InitHashTable(Kel_HashTable *tablePtr, int keyType);
void Kel_DeleteHashEntry(Kel_HashEntry *entryPtr);
void Kel_DeleteHashTable(Kel_HashTable *tablePtr);
Kel_HashEntry *Kel_FirstHashEntry(Kel_HashTable *tablePtr, Kel_HashSearch *searchPtr);
Kel_HashEntry *Kel_NextHashEntry(Kel_HashSearch *searchPtr);
char *Kel_HashStats(Kel_HashTable *tablePtr);

#define Kel_GetHashValue(h) ((h)->clientData)
#define Kel_SetHashValue(h, value) ((h)->clientData = (ClientData)(value))
#define Kel_GetHashKey(tablePtr, h)                                                                \
    ((char *)(((tablePtr)->keyType == KEL_ONE_WORD_KEYS) ? (h)->key.oneWordValue : (h)->key.string))
#define Kel_FindHashEntry(tablePtr, key) (*((tablePtr)->findProc))(tablePtr, (const char *)(key))
#define Kel_CreateHashEntry(tablePtr, key, newPtr)                                                 \
    (*((tablePtr)->createProc))(tablePtr, (const char *)(key), newPtr)

/* ---------------------------------------------------------------- preserve and release */
void Kel_Preserve(ClientData data);
void Kel_Release(ClientData data);
void Kel_EventuallyFree(ClientData data, Kel_FreeProc *freeProc);

/* ---------------------------------------------------------------- keyword tables */
int Kel_GetIndexFromObj(Kel_Interp *interp, Kel_Obj *objPtr, const char **tablePtr,
                        const char *msg, int flags, int *indexPtr);
int Kel_GetIndexFromObjStruct(Kel_Interp *interp, Kel_Obj *objPtr, const void *tablePtr,
                              int offset, const char *msg, int flags, int *indexPtr);
void Kel_WrongNumArgs(Kel_Interp *interp, int objc, Kel_Obj *const objv[], const char *message);

#define KEL_EXACT 1

/* ---------------------------------------------------------------- threads and locks */
typedef struct Kel_Mutex_ *Kel_Mutex;
typedef struct Kel_Condition_ *Kel_Condition;
typedef struct Kel_ThreadDataKey_ *Kel_ThreadDataKey;
typedef unsigned long Kel_ThreadId;

typedef struct Kel_Time {
    long sec;
    long usec;
} Kel_Time;

typedef void(Kel_ThreadCreateProc)(ClientData clientData);

#define KEL_THREAD_STACK_DEFAULT 0
#define KEL_THREAD_NOFLAGS 0

int Kel_CreateThread(Kel_ThreadId *idPtr, Kel_ThreadCreateProc *proc, ClientData clientData,
                     int stackSize, int flags);
Kel_ThreadId Kel_GetCurrentThread(void);
void Kel_MutexLock(Kel_Mutex *mutexPtr);
void Kel_MutexUnlock(Kel_Mutex *mutexPtr);
void Kel_MutexFinalize(Kel_Mutex *mutexPtr);
void Kel_ConditionWait(Kel_Condition *condPtr, Kel_Mutex *mutexPtr, Kel_Time *timePtr);
void Kel_ConditionNotify(Kel_Condition *condPtr);
void Kel_ConditionFinalize(Kel_Condition *condPtr);
void *Kel_GetThreadData(Kel_ThreadDataKey *keyPtr, int size);
void Kel_ExitThread(int status);
/* The allocator's mutex, for code that must hold it around its own allocations. */
Kel_Mutex *Kel_GetAllocMutex(void);

/* ---------------------------------------------------------------- exit handlers and life cycle */
typedef void(Kel_ExitProc)(ClientData clientData);

void Kel_CreateExitHandler(Kel_ExitProc *proc, ClientData clientData);
void Kel_DeleteExitHandler(Kel_ExitProc *proc, ClientData clientData);
void Kel_CreateThreadExitHandler(Kel_ExitProc *proc, ClientData clientData);
void Kel_DeleteThreadExitHandler(Kel_ExitProc *proc, ClientData clientData);
void Kel_Finalize(void);
void Kel_FinalizeThread(void);
void Kel_Exit(int status);

/* ---------------------------------------------------------------- events, timers and the notifier */

/* Kinds of events; a flag word that names no kind means every kind. */
#define KEL_DONT_WAIT (1 << 1)
#define KEL_WINDOW_EVENTS (1 << 2)
#define KEL_FILE_EVENTS (1 << 3)
#define KEL_TIMER_EVENTS (1 << 4)
#define KEL_IDLE_EVENTS (1 << 5)
#define KEL_ALL_EVENTS (~KEL_DONT_WAIT)

/* Readiness masks of file handlers. */
#define KEL_READABLE (1 << 1)
#define KEL_WRITABLE (1 << 2)
#define KEL_EXCEPTION (1 << 3)

/* The header of every queued event; each kind of event adds its own fields behind it. The
 * procedure returns 1 when it handled the event (which is then freed), 0 to leave it queued. */
typedef struct Kel_Event Kel_Event;
typedef int(Kel_EventProc)(Kel_Event *evPtr, int flags);
struct Kel_Event {
    Kel_EventProc *proc;
    struct Kel_Event *nextPtr;
};

typedef enum { KEL_QUEUE_TAIL, KEL_QUEUE_HEAD, KEL_QUEUE_MARK } Kel_QueuePosition;

#define KEL_SERVICE_NONE 0
#define KEL_SERVICE_ALL 1

typedef void(Kel_EventSetupProc)(ClientData clientData, int flags);
typedef void(Kel_EventCheckProc)(ClientData clientData, int flags);
typedef int(Kel_EventDeleteProc)(Kel_Event *evPtr, ClientData clientData);
typedef void(Kel_FileProc)(ClientData clientData, int mask);
typedef void(Kel_TimerProc)(ClientData clientData);
typedef void(Kel_IdleProc)(ClientData clientData);

/* A timer handler's token: its serial number. */
typedef struct Kel_TimerToken_ *Kel_TimerToken;

/* A replacement notifier (Kel_SetNotifier). */
typedef void(Kel_SetTimerProc)(Kel_Time *timePtr);
typedef int(Kel_WaitForEventProc)(Kel_Time *timePtr);
typedef void(Kel_CreateFileHandlerProc)(int fd, int mask, Kel_FileProc *proc,
                                        ClientData clientData);
typedef void(Kel_DeleteFileHandlerProc)(int fd);

typedef struct Kel_NotifierProcs {
    Kel_SetTimerProc *setTimerProc;
    Kel_WaitForEventProc *waitForEventProc;
    Kel_CreateFileHandlerProc *createFileHandlerProc;
    Kel_DeleteFileHandlerProc *deleteFileHandlerProc;
} Kel_NotifierProcs;

void Kel_SetNotifier(Kel_NotifierProcs *notifierProcPtr);
void Kel_CreateEventSource(Kel_EventSetupProc *setupProc, Kel_EventCheckProc *checkProc,
                           ClientData clientData);
void Kel_DeleteEventSource(Kel_EventSetupProc *setupProc, Kel_EventCheckProc *checkProc,
                           ClientData clientData);
void Kel_QueueEvent(Kel_Event *evPtr, Kel_QueuePosition position);
void Kel_ThreadQueueEvent(Kel_ThreadId threadId, Kel_Event *evPtr, Kel_QueuePosition position);
void Kel_ThreadAlert(Kel_ThreadId threadId);
void Kel_DeleteEvents(Kel_EventDeleteProc *proc, ClientData clientData);
int Kel_ServiceEvent(int flags);
int Kel_GetServiceMode(void);
int Kel_SetServiceMode(int mode);
void Kel_SetMaxBlockTime(Kel_Time *timePtr);
int Kel_DoOneEvent(int flags);
int Kel_ServiceAll(void);

Kel_TimerToken Kel_CreateTimerHandler(int milliseconds, Kel_TimerProc *proc,
                                      ClientData clientData);
void Kel_DeleteTimerHandler(Kel_TimerToken token);
void Kel_DoWhenIdle(Kel_IdleProc *proc, ClientData clientData);
void Kel_CancelIdleCall(Kel_IdleProc *proc, ClientData clientData);

/* The platform's notifier. */
ClientData Kel_InitNotifier(void);
void Kel_FinalizeNotifier(ClientData clientData);
void Kel_AlertNotifier(ClientData clientData);
void Kel_ServiceModeHook(int mode);
void Kel_SetTimer(Kel_Time *timePtr);
int Kel_WaitForEvent(Kel_Time *timePtr);
void Kel_Sleep(int milliseconds);
void Kel_CreateFileHandler(int fd, int mask, Kel_FileProc *proc, ClientData clientData);
void Kel_DeleteFileHandler(int fd);

/* Queues the interpreter's current error for the script command bgerror, run when the event
 * loop is idle, and resets the result. */
void Kel_BackgroundError(Kel_Interp *interp);

/* ---------------------------------------------------------------- environment */
/* Sets a process variable from NAME=value in the system encoding; always 0. */
int Kel_PutEnv(const char *string);

/* ---------------------------------------------------------------- results and error codes */
Kel_Obj *Kel_GetObjResult(Kel_Interp *interp);
void Kel_SetObjResult(Kel_Interp *interp, Kel_Obj *resultObjPtr);
void Kel_ResetResult(Kel_Interp *interp);
void Kel_AppendResult(Kel_Interp *interp, ...);
void Kel_AppendResultVA(Kel_Interp *interp, va_list argList);
void Kel_SetResult(Kel_Interp *interp, char *string, Kel_FreeProc *freeProc);
const char *Kel_GetStringResult(Kel_Interp *interp);
void Kel_FreeResult(Kel_Interp *interp);
void Kel_SetErrorCode(Kel_Interp *interp, ...);
void Kel_SetErrorCodeVA(Kel_Interp *interp, va_list argList);
void Kel_SetObjErrorCode(Kel_Interp *interp, Kel_Obj *errorObjPtr);

/* A result put aside by Kel_SaveResult, owned by the caller. */
typedef struct SavedResultRecord {
    char *result;
    Kel_FreeProc *freeProc;
    Kel_Obj *objResultPtr;
    char *appendResult;
    int appendAvl;
    int appendUsed;
    char resultSpace[KEL_RESULT_SIZE + 1];
} Kel_SavedResult;

void Kel_SaveResult(Kel_Interp *interp, Kel_SavedResult *statePtr);
void Kel_RestoreResult(Kel_Interp *interp, Kel_SavedResult *statePtr);
void Kel_DiscardResult(Kel_SavedResult *statePtr);

/* ---------------------------------------------------------------- text, strings and lists */

/* 16-bit characters held as UTF-8 of one to three bytes. */
typedef unsigned short Kel_UniChar;
#define KEL_UTF_MAX 3

/* Growable byte string with an inline buffer for short texts. */
#define KEL_DSTRING_STATIC_SIZE 200
typedef struct Kel_DString {
    char *string;
    int length;
    int spaceAvl;
    char staticSpace[KEL_DSTRING_STATIC_SIZE];
} Kel_DString;

#define Kel_DStringLength(dsPtr) ((dsPtr)->length)
#define Kel_DStringValue(dsPtr) ((dsPtr)->string)
#define Kel_DStringTrunc Kel_DStringSetLength

void Kel_DStringInit(Kel_DString *dsPtr);
char *Kel_DStringAppend(Kel_DString *dsPtr, const char *string, int length);
char *Kel_DStringAppendElement(Kel_DString *dsPtr, const char *element);
void Kel_DStringSetLength(Kel_DString *dsPtr, int length);
void Kel_DStringStartSublist(Kel_DString *dsPtr);
void Kel_DStringEndSublist(Kel_DString *dsPtr);
void Kel_DStringFree(Kel_DString *dsPtr);
void Kel_DStringResult(Kel_Interp *interp, Kel_DString *dsPtr);
void Kel_DStringGetResult(Kel_Interp *interp, Kel_DString *dsPtr);

/* UTF-8 conversion and navigation. */
int Kel_UniCharToUtf(int ch, char *buf);
int Kel_UtfToUniChar(const char *src, Kel_UniChar *chPtr);
char *Kel_UniCharToUtfDString(const Kel_UniChar *wString, int numChars, Kel_DString *dsPtr);
Kel_UniChar *Kel_UtfToUniCharDString(const char *string, int length, Kel_DString *dsPtr);
int Kel_UtfCharComplete(const char *src, int length);
int Kel_NumUtfChars(const char *src, int length);
char *Kel_UtfFindFirst(const char *string, int ch);
char *Kel_UtfFindLast(const char *string, int ch);
char *Kel_UtfNext(const char *src);
char *Kel_UtfPrev(const char *src, const char *start);
Kel_UniChar Kel_UniCharAtIndex(const char *src, int index);
char *Kel_UtfAtIndex(const char *src, int index);
int Kel_UtfBackslash(const char *src, int *readPtr, char *dst);

/* Case mapping, comparison and character classes. */
int Kel_UtfToUpper(char *str);
int Kel_UtfToLower(char *str);
int Kel_UtfToTitle(char *str);
Kel_UniChar Kel_UniCharToUpper(int ch);
Kel_UniChar Kel_UniCharToLower(int ch);
Kel_UniChar Kel_UniCharToTitle(int ch);
int Kel_UtfNcmp(const char *cs, const char *ct, unsigned long n);
int Kel_UtfNcasecmp(const char *cs, const char *ct, unsigned long n);
int Kel_UniCharLen(const Kel_UniChar *str);
int Kel_UniCharNcmp(const Kel_UniChar *cs, const Kel_UniChar *ct, unsigned long n);
int Kel_UniCharIsAlnum(int ch);
int Kel_UniCharIsAlpha(int ch);
int Kel_UniCharIsControl(int ch);
int Kel_UniCharIsDigit(int ch);
int Kel_UniCharIsGraph(int ch);
int Kel_UniCharIsLower(int ch);
int Kel_UniCharIsPrint(int ch);
int Kel_UniCharIsPunct(int ch);
int Kel_UniCharIsSpace(int ch);
int Kel_UniCharIsUpper(int ch);
int Kel_UniCharIsWordChar(int ch);

/* List syntax: quoting one element, splitting, merging and concatenating. */
#define KEL_DONT_USE_BRACES 1

int Kel_SplitList(Kel_Interp *interp, const char *list, int *argcPtr, char ***argvPtr);
int Kel_ScanElement(const char *string, int *flagPtr);
int Kel_ScanCountedElement(const char *string, int length, int *flagPtr);
int Kel_ConvertElement(const char *src, char *dst, int flags);
int Kel_ConvertCountedElement(const char *src, int length, char *dst, int flags);
char *Kel_Merge(int argc, const char *const *argv);
char Kel_Backslash(const char *src, int *readPtr);
char *Kel_Concat(int argc, const char *const *argv);
Kel_Obj *Kel_ConcatObj(int objc, Kel_Obj *const objv[]);

/* Glob-style matching. */
int Kel_StringMatch(const char *string, const char *pattern);
int Kel_StringCaseMatch(const char *string, const char *pattern, int nocase);

/* String values: byte form plus cached character count and 16-bit form. */
extern Kel_ObjType kelStringType;

Kel_Obj *Kel_NewStringObj(const char *bytes, int length);
Kel_Obj *Kel_DbNewStringObj(const char *bytes, int length, const char *file, int line);
Kel_Obj *Kel_NewUnicodeObj(const Kel_UniChar *unicode, int numChars);
int Kel_GetCharLength(Kel_Obj *objPtr);
Kel_UniChar Kel_GetUniChar(Kel_Obj *objPtr, int index);
Kel_UniChar *Kel_GetUnicode(Kel_Obj *objPtr);
Kel_Obj *Kel_GetRange(Kel_Obj *objPtr, int first, int last);
void Kel_SetStringObj(Kel_Obj *objPtr, const char *bytes, int length);
void Kel_SetObjLength(Kel_Obj *objPtr, int length);
void Kel_SetUnicodeObj(Kel_Obj *objPtr, const Kel_UniChar *unicode, int numChars);
void Kel_AppendToObj(Kel_Obj *objPtr, const char *bytes, int length);
void Kel_AppendUnicodeToObj(Kel_Obj *objPtr, const Kel_UniChar *unicode, int length);
void Kel_AppendObjToObj(Kel_Obj *objPtr, Kel_Obj *appendObjPtr);
void Kel_AppendStringsToObj(Kel_Obj *objPtr, ...);
void Kel_AppendStringsToObjVA(Kel_Obj *objPtr, va_list argList);

/* Byte arrays: counted binary data, one character per byte in the string form. */
extern Kel_ObjType kelByteArrayType;

Kel_Obj *Kel_NewByteArrayObj(const unsigned char *bytes, int length);
Kel_Obj *Kel_DbNewByteArrayObj(const unsigned char *bytes, int length, const char *file, int line);
void Kel_SetByteArrayObj(Kel_Obj *objPtr, const unsigned char *bytes, int length);
unsigned char *Kel_GetByteArrayFromObj(Kel_Obj *objPtr, int *lengthPtr);
unsigned char *Kel_SetByteArrayLength(Kel_Obj *objPtr, int length);

/* List values: an array of element values. */
Kel_Obj *Kel_NewListObj(int objc, Kel_Obj *const objv[]);
Kel_Obj *Kel_DbNewListObj(int objc, Kel_Obj *const objv[], const char *file, int line);
void Kel_SetListObj(Kel_Obj *objPtr, int objc, Kel_Obj *const objv[]);
int Kel_ListObjGetElements(Kel_Interp *interp, Kel_Obj *listPtr, int *objcPtr, Kel_Obj ***objvPtr);
int Kel_ListObjLength(Kel_Interp *interp, Kel_Obj *listPtr, int *intPtr);
int Kel_ListObjIndex(Kel_Interp *interp, Kel_Obj *listPtr, int index, Kel_Obj **objPtrPtr);
int Kel_ListObjAppendElement(Kel_Interp *interp, Kel_Obj *listPtr, Kel_Obj *objPtr);
int Kel_ListObjAppendList(Kel_Interp *interp, Kel_Obj *listPtr, Kel_Obj *elemListPtr);
int Kel_ListObjReplace(Kel_Interp *interp, Kel_Obj *listPtr, int first, int count, int objc,
                       Kel_Obj *const objv[]);

/* Number formatting: room for the longest text Kel_PrintDouble writes, NUL included. */
#define KEL_DOUBLE_SPACE 27
void Kel_PrintDouble(Kel_Interp *interp, double value, char *dst);

/* ---------------------------------------------------------------- encodings */

/* A registered encoding, converting between an external byte form and internal UTF-8. */
typedef struct Kel_Encoding_ *Kel_Encoding;
/* One word of conversion state kept by the caller between calls of one conversion. */
typedef struct Kel_EncodingState_ *Kel_EncodingState;

typedef int(Kel_EncodingConvertProc)(ClientData clientData, const char *src, int srcLen,
                                     int flags, Kel_EncodingState *statePtr, char *dst,
                                     int dstLen, int *srcReadPtr, int *dstWrotePtr,
                                     int *dstCharsPtr);
typedef void(Kel_EncodingFreeProc)(ClientData clientData);

typedef struct Kel_EncodingType {
    const char *encodingName;
    Kel_EncodingConvertProc *toUtfProc;
    Kel_EncodingConvertProc *fromUtfProc;
    Kel_EncodingFreeProc *freeProc;
    ClientData clientData;
    int nullSize; /* 1 or 2: bytes of the terminator in the external form */
} Kel_EncodingType;

/* Conversion flags. */
#define KEL_ENCODING_START 1
#define KEL_ENCODING_END 2
#define KEL_ENCODING_STOPONERROR 4

/* Conversion results besides KEL_OK. */
#define KEL_CONVERT_MULTIBYTE -1
#define KEL_CONVERT_SYNTAX -2
#define KEL_CONVERT_UNKNOWN -3
#define KEL_CONVERT_NOSPACE -4

/* A NULL encoding stands for the system encoding. */
Kel_Encoding Kel_CreateEncoding(const Kel_EncodingType *typePtr);
Kel_Encoding Kel_GetEncoding(Kel_Interp *interp, const char *name);
void Kel_FreeEncoding(Kel_Encoding encoding);
const char *Kel_GetEncodingName(Kel_Encoding encoding);
void Kel_GetEncodingNames(Kel_Interp *interp);
int Kel_SetSystemEncoding(Kel_Interp *interp, const char *name);
void Kel_SetDefaultEncodingDir(const char *path);
const char *Kel_GetDefaultEncodingDir(void);
int Kel_ExternalToUtf(Kel_Interp *interp, Kel_Encoding encoding, const char *src, int srcLen,
                      int flags, Kel_EncodingState *statePtr, char *dst, int dstLen,
                      int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr);
int Kel_UtfToExternal(Kel_Interp *interp, Kel_Encoding encoding, const char *src, int srcLen,
                      int flags, Kel_EncodingState *statePtr, char *dst, int dstLen,
                      int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr);
char *Kel_ExternalToUtfDString(Kel_Encoding encoding, const char *src, int srcLen,
                               Kel_DString *dsPtr);
char *Kel_UtfToExternalDString(Kel_Encoding encoding, const char *src, int srcLen,
                               Kel_DString *dsPtr);
void Kel_FindExecutable(const char *argv0);

/* ---------------------------------------------------------------- parsing */

/* One token of a parsed command or expression; it refers to the text by position and size. */
typedef struct Kel_Token {
    int type;
    const char *start;
    int size;
    int numComponents;
} Kel_Token;

#define KEL_TOKEN_WORD 1
#define KEL_TOKEN_SIMPLE_WORD 2
#define KEL_TOKEN_TEXT 4
#define KEL_TOKEN_BS 8
#define KEL_TOKEN_COMMAND 16
#define KEL_TOKEN_VARIABLE 32
#define KEL_TOKEN_SUB_EXPR 64
#define KEL_TOKEN_OPERATOR 128

/* Why a parse failed (the errorType field). */
#define KEL_PARSE_SUCCESS 0
#define KEL_PARSE_QUOTE_EXTRA 1
#define KEL_PARSE_BRACE_EXTRA 2
#define KEL_PARSE_MISSING_BRACE 3
#define KEL_PARSE_MISSING_BRACKET 4
#define KEL_PARSE_MISSING_PAREN 5
#define KEL_PARSE_MISSING_QUOTE 6
#define KEL_PARSE_MISSING_VAR_BRACE 7
#define KEL_PARSE_SYNTAX 8
#define KEL_PARSE_BAD_NUMBER 9
/* Brackets, array indices or expression levels nested deeper than the parsers go. */
#define KEL_PARSE_TOO_DEEP 10

#define NUM_STATIC_TOKENS 20

/* The caller-owned result of parsing one command, expression or variable reference. */
typedef struct Kel_Parse {
    const char *commentStart;
    int commentSize;
    const char *commandStart;
    int commandSize;
    int numWords;
    Kel_Token *tokenPtr;
    int numTokens;
    int tokensAvailable;
    int errorType;
    const char *string;
    const char *end;
    Kel_Interp *interp;
    const char *term;
    int incomplete;
    Kel_Token staticTokens[NUM_STATIC_TOKENS];
} Kel_Parse;

/* The parsers read a counted text only up to its count and never write into it. */
int Kel_ParseCommand(Kel_Interp *interp, const char *string, int numBytes, int nested,
                     Kel_Parse *parsePtr);
int Kel_ParseVarName(Kel_Interp *interp, const char *string, int numBytes, Kel_Parse *parsePtr,
                     int append);
int Kel_ParseBraces(Kel_Interp *interp, const char *string, int numBytes, Kel_Parse *parsePtr,
                    int append, const char **termPtr);
int Kel_ParseQuotedString(Kel_Interp *interp, const char *string, int numBytes,
                          Kel_Parse *parsePtr, int append, const char **termPtr);
const char *Kel_ParseVar(Kel_Interp *interp, const char *string, const char **termPtr);
void Kel_FreeParse(Kel_Parse *parsePtr);
int Kel_CommandComplete(const char *cmd);
int Kel_ParseExpr(Kel_Interp *interp, const char *string, int numBytes, Kel_Parse *parsePtr);

/* ---------------------------------------------------------------- interpreters and commands */

/* Interpreter life cycle and the data other parts attach to an interpreter. */
typedef void(Kel_InterpDeleteProc)(ClientData clientData, Kel_Interp *interp);

Kel_Interp *Kel_CreateInterp(void);
void Kel_DeleteInterp(Kel_Interp *interp);
int Kel_InterpDeleted(Kel_Interp *interp);
void Kel_SetAssocData(Kel_Interp *interp, const char *name, Kel_InterpDeleteProc *proc,
                      ClientData clientData);
ClientData Kel_GetAssocData(Kel_Interp *interp, const char *name, Kel_InterpDeleteProc **procPtr);
void Kel_DeleteAssocData(Kel_Interp *interp, const char *name);
void Kel_CallWhenDeleted(Kel_Interp *interp, Kel_InterpDeleteProc *proc, ClientData clientData);
void Kel_DontCallWhenDeleted(Kel_Interp *interp, Kel_InterpDeleteProc *proc,
                             ClientData clientData);

void Kel_AppendElement(Kel_Interp *interp, const char *string);

/* Commands: opaque tokens and the procedures a command is made of. */
typedef struct Kel_Command_ *Kel_Command;
typedef int(Kel_CmdProc)(ClientData clientData, Kel_Interp *interp, int argc, const char *argv[]);
typedef int(Kel_ObjCmdProc)(ClientData clientData, Kel_Interp *interp, int objc,
                            Kel_Obj *const objv[]);
typedef void(Kel_CmdDeleteProc)(ClientData clientData);

int Kel_DeleteCommandFromToken(Kel_Interp *interp, Kel_Command command);

/* Lookup and trace flags of the variable, trace and namespace interfaces. */
#define KEL_GLOBAL_ONLY 0x1
#define KEL_NAMESPACE_ONLY 0x2
#define KEL_APPEND_VALUE 0x4
#define KEL_LIST_ELEMENT 0x8
#define KEL_TRACE_READS 0x10
#define KEL_TRACE_WRITES 0x20
#define KEL_TRACE_UNSETS 0x40
#define KEL_TRACE_DESTROYED 0x80
#define KEL_INTERP_DESTROYED 0x100
#define KEL_LEAVE_ERR_MSG 0x200
#define KEL_TRACE_ARRAY 0x800

/* Variables. */
typedef struct Kel_Var_ *Kel_Var;

Kel_Obj *Kel_GetVar2Ex(Kel_Interp *interp, const char *part1, const char *part2, int flags);
Kel_Obj *Kel_ObjGetVar2(Kel_Interp *interp, Kel_Obj *part1Ptr, Kel_Obj *part2Ptr, int flags);
const char *Kel_GetVar(Kel_Interp *interp, const char *varName, int flags);
const char *Kel_GetVar2(Kel_Interp *interp, const char *part1, const char *part2, int flags);
Kel_Obj *Kel_SetVar2Ex(Kel_Interp *interp, const char *part1, const char *part2,
                       Kel_Obj *newValuePtr, int flags);
Kel_Obj *Kel_ObjSetVar2(Kel_Interp *interp, Kel_Obj *part1Ptr, Kel_Obj *part2Ptr,
                        Kel_Obj *newValuePtr, int flags);
const char *Kel_SetVar(Kel_Interp *interp, const char *varName, const char *newValue, int flags);
const char *Kel_SetVar2(Kel_Interp *interp, const char *part1, const char *part2,
                        const char *newValue, int flags);
int Kel_UnsetVar(Kel_Interp *interp, const char *varName, int flags);
int Kel_UnsetVar2(Kel_Interp *interp, const char *part1, const char *part2, int flags);
int Kel_UpVar(Kel_Interp *interp, const char *frameName, const char *varName,
              const char *localName, int flags);
int Kel_UpVar2(Kel_Interp *interp, const char *frameName, const char *part1, const char *part2,
               const char *localName, int flags);

/* Variable traces: the procedure returns NULL or a message that makes the operation fail. */
typedef const char *(Kel_VarTraceProc)(ClientData clientData, Kel_Interp *interp,
                                       const char *part1, const char *part2, int flags);

int Kel_TraceVar(Kel_Interp *interp, const char *varName, int flags, Kel_VarTraceProc *proc,
                 ClientData clientData);
int Kel_TraceVar2(Kel_Interp *interp, const char *part1, const char *part2, int flags,
                  Kel_VarTraceProc *proc, ClientData clientData);
void Kel_UntraceVar(Kel_Interp *interp, const char *varName, int flags, Kel_VarTraceProc *proc,
                    ClientData clientData);
void Kel_UntraceVar2(Kel_Interp *interp, const char *part1, const char *part2, int flags,
                     Kel_VarTraceProc *proc, ClientData clientData);
ClientData Kel_VarTraceInfo(Kel_Interp *interp, const char *varName, int flags,
                            Kel_VarTraceProc *proc, ClientData prevClientData);
ClientData Kel_VarTraceInfo2(Kel_Interp *interp, const char *part1, const char *part2, int flags,
                             Kel_VarTraceProc *proc, ClientData prevClientData);

/* Variables linked to memory cells of the calling program. */
#define KEL_LINK_INT 1
#define KEL_LINK_DOUBLE 2
#define KEL_LINK_BOOLEAN 3
#define KEL_LINK_STRING 4
#define KEL_LINK_READ_ONLY 0x80

int Kel_LinkVar(Kel_Interp *interp, const char *varName, char *addr, int type);
void Kel_UnlinkVar(Kel_Interp *interp, const char *varName);
void Kel_UpdateLinkedVar(Kel_Interp *interp, const char *varName);
extern char *kelDummyLinkVarPtr;

/* Namespaces and call frames (the calls on them are internal). */
typedef void(Kel_NamespaceDeleteProc)(ClientData clientData);

typedef struct Kel_Namespace {
    char *name;
    char *fullName;
    ClientData clientData;
    Kel_NamespaceDeleteProc *deleteProc;
    struct Kel_Namespace *parentPtr;
} Kel_Namespace;

/* Storage for a call frame; callers own it and never look inside. */
typedef struct Kel_CallFrame {
    Kel_Namespace *nsPtr;
    int dummy1;
    int dummy2;
    char *dummy3;
    char *dummy4;
    char *dummy5;
    int dummy6;
    char *dummy7;
    char *dummy8;
    int dummy9;
    char *dummy10;
} Kel_CallFrame;

/* Name resolvers that extensions install per namespace or per interpreter. */
typedef struct Kel_ResolvedVarInfo Kel_ResolvedVarInfo;
typedef Kel_Var(Kel_ResolveRuntimeVarProc)(Kel_Interp *interp, Kel_ResolvedVarInfo *vinfoPtr);
typedef void(Kel_ResolveVarDeleteProc)(Kel_ResolvedVarInfo *vinfoPtr);

struct Kel_ResolvedVarInfo {
    Kel_ResolveRuntimeVarProc *fetchProc;
    Kel_ResolveVarDeleteProc *deleteProc;
};

typedef int(Kel_ResolveCompiledVarProc)(Kel_Interp *interp, const char *name, int length,
                                        Kel_Namespace *context, Kel_ResolvedVarInfo **rPtr);
typedef int(Kel_ResolveVarProc)(Kel_Interp *interp, const char *name, Kel_Namespace *context,
                                int flags, Kel_Var *rPtr);
typedef int(Kel_ResolveCmdProc)(Kel_Interp *interp, const char *name, Kel_Namespace *context,
                                int flags, Kel_Command *rPtr);

typedef struct Kel_ResolverInfo {
    Kel_ResolveCmdProc *cmdResProc;
    Kel_ResolveVarProc *varResProc;
    Kel_ResolveCompiledVarProc *compiledVarResProc;
} Kel_ResolverInfo;

/* ---------------------------------------------------------------- evaluation, commands and invocation */

/* Flags of Kel_EvalEx, Kel_EvalObjEx and Kel_EvalObjv. */
#define KEL_EVAL_GLOBAL 0x20000
#define KEL_EVAL_DIRECT 0x40000

int Kel_EvalObjEx(Kel_Interp *interp, Kel_Obj *objPtr, int flags);
int Kel_EvalObj(Kel_Interp *interp, Kel_Obj *objPtr);
int Kel_GlobalEvalObj(Kel_Interp *interp, Kel_Obj *objPtr);
int Kel_EvalEx(Kel_Interp *interp, const char *script, int numBytes, int flags);
int Kel_Eval(Kel_Interp *interp, const char *script);
int Kel_GlobalEval(Kel_Interp *interp, const char *script);
int Kel_VarEvalVA(Kel_Interp *interp, va_list argList);
int Kel_VarEval(Kel_Interp *interp, ...);
int Kel_EvalObjv(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int flags);
Kel_Obj *Kel_EvalTokens(Kel_Interp *interp, Kel_Token *tokenPtr, int count);
int Kel_SetRecursionLimit(Kel_Interp *interp, int depth);
void Kel_AllowExceptions(Kel_Interp *interp);
void Kel_GetVersion(int *majorV, int *minorV, int *patchLevelV, int *type);

/* Error information: the errorInfo trace of the error being reported. */
void Kel_AddErrorInfo(Kel_Interp *interp, const char *message);
void Kel_AddObjErrorInfo(Kel_Interp *interp, const char *message, int length);
void Kel_LogCommandInfo(Kel_Interp *interp, const char *script, const char *command,
                        int length);

/* Command-execution traces, called before each command up to their nesting level. */
typedef struct Kel_Trace_ *Kel_Trace;
typedef void(Kel_CmdTraceProc)(ClientData clientData, Kel_Interp *interp, int level,
                               const char *command, Kel_CmdProc *proc, ClientData cmdClientData,
                               int argc, const char *argv[]);

Kel_Trace Kel_CreateTrace(Kel_Interp *interp, int level, Kel_CmdTraceProc *proc,
                          ClientData clientData);
void Kel_DeleteTrace(Kel_Interp *interp, Kel_Trace trace);

/* Creating, deleting, describing and hiding commands. */
typedef struct Kel_CommandInfo {
    int objProcIsNative;
    Kel_ObjCmdProc *objProc;
    ClientData objClientData;
    Kel_CmdProc *proc;
    ClientData clientData;
    Kel_CmdDeleteProc *deleteProc;
    ClientData deleteData;
    Kel_Namespace *nsPtr;
} Kel_CommandInfo;

Kel_Command Kel_CreateCommand(Kel_Interp *interp, const char *cmdName, Kel_CmdProc *proc,
                              ClientData clientData, Kel_CmdDeleteProc *deleteProc);
/* The "proc" command. */
int Kel_ProcObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
Kel_Command Kel_CreateObjCommand(Kel_Interp *interp, const char *cmdName, Kel_ObjCmdProc *proc,
                                 ClientData clientData, Kel_CmdDeleteProc *deleteProc);
int Kel_DeleteCommand(Kel_Interp *interp, const char *cmdName);
int Kel_GetCommandInfo(Kel_Interp *interp, const char *cmdName, Kel_CommandInfo *infoPtr);
int Kel_SetCommandInfo(Kel_Interp *interp, const char *cmdName, const Kel_CommandInfo *infoPtr);
const char *Kel_GetCommandName(Kel_Interp *interp, Kel_Command command);
void Kel_GetCommandFullName(Kel_Interp *interp, Kel_Command command, Kel_Obj *objPtr);
int Kel_HideCommand(Kel_Interp *interp, const char *cmdName, const char *hiddenCmdToken);
int Kel_ExposeCommand(Kel_Interp *interp, const char *hiddenCmdToken, const char *cmdName);

/* Math functions that expressions call by name. */
typedef enum { KEL_INT, KEL_DOUBLE, KEL_EITHER } Kel_ValueType;

typedef struct Kel_Value {
    Kel_ValueType type;
    long intValue;
    double doubleValue;
} Kel_Value;

typedef int(Kel_MathProc)(ClientData clientData, Kel_Interp *interp, Kel_Value *args,
                          Kel_Value *resultPtr);

void Kel_CreateMathFunc(Kel_Interp *interp, const char *name, int numArgs,
                        Kel_ValueType *argTypes, Kel_MathProc *proc, ClientData clientData);

/* Asynchronous handlers: marked from anywhere (a signal handler included), run later by the
 * thread that created them. */
typedef struct Kel_AsyncHandler_ *Kel_AsyncHandler;
typedef int(Kel_AsyncProc)(ClientData clientData, Kel_Interp *interp, int code);

Kel_AsyncHandler Kel_AsyncCreate(Kel_AsyncProc *proc, ClientData clientData);
void Kel_AsyncMark(Kel_AsyncHandler async);
int Kel_AsyncInvoke(Kel_Interp *interp, int code);
int Kel_AsyncReady(void);
void Kel_AsyncDelete(Kel_AsyncHandler async);

/* ---------------------------------------------------------------- channels */

/* A channel layer; every layer of a stack shares one state with the name and the buffers. */
typedef struct Kel_Channel_ *Kel_Channel;

/* The version slot of a driver record: KEL_CHANNEL_VERSION_2, or in an old record the
 * block-mode procedure itself. */
typedef struct Kel_ChannelTypeVersion_ *Kel_ChannelTypeVersion;
#define KEL_CHANNEL_VERSION_1 ((Kel_ChannelTypeVersion)0x1)
#define KEL_CHANNEL_VERSION_2 ((Kel_ChannelTypeVersion)0x2)

/* Blocking modes, half-close flags and the kinds of standard channel. */
#define KEL_MODE_BLOCKING 0
#define KEL_MODE_NONBLOCKING 1
#define KEL_CLOSE_READ (1 << 1)
#define KEL_CLOSE_WRITE (1 << 2)
#define KEL_STDIN (1 << 1)
#define KEL_STDOUT (1 << 2)
#define KEL_STDERR (1 << 3)

/* Line-end translations of a direction. */
typedef enum Kel_EolTranslation {
    KEL_TRANSLATE_AUTO,
    KEL_TRANSLATE_CR,
    KEL_TRANSLATE_LF,
    KEL_TRANSLATE_CRLF
} Kel_EolTranslation;

/* Driver procedures: counts or -1 with an errno value in *errorCodePtr; close procedures
 * return 0 or an errno value. */
typedef int(Kel_DriverBlockModeProc)(ClientData instanceData, int mode);
typedef int(Kel_DriverCloseProc)(ClientData instanceData, Kel_Interp *interp);
typedef int(Kel_DriverClose2Proc)(ClientData instanceData, Kel_Interp *interp, int flags);
typedef int(Kel_DriverInputProc)(ClientData instanceData, char *buf, int toRead,
                                 int *errorCodePtr);
typedef int(Kel_DriverOutputProc)(ClientData instanceData, const char *buf, int toWrite,
                                  int *errorCodePtr);
typedef int(Kel_DriverSeekProc)(ClientData instanceData, long offset, int mode,
                                int *errorCodePtr);
typedef int(Kel_DriverSetOptionProc)(ClientData instanceData, Kel_Interp *interp,
                                     const char *optionName, const char *value);
typedef int(Kel_DriverGetOptionProc)(ClientData instanceData, Kel_Interp *interp,
                                     const char *optionName, Kel_DString *dsPtr);
typedef void(Kel_DriverWatchProc)(ClientData instanceData, int mask);
typedef int(Kel_DriverGetHandleProc)(ClientData instanceData, int direction,
                                     ClientData *handlePtr);
typedef int(Kel_DriverFlushProc)(ClientData instanceData);
typedef int(Kel_DriverHandlerProc)(ClientData instanceData, int interestMask);

/* A channel driver. closeProc KEL_CLOSE2PROC means that close2Proc closes the channel. */
typedef struct Kel_ChannelType {
    const char *typeName;
    Kel_ChannelTypeVersion version;
    Kel_DriverCloseProc *closeProc;
    Kel_DriverInputProc *inputProc;
    Kel_DriverOutputProc *outputProc;
    Kel_DriverSeekProc *seekProc;
    Kel_DriverSetOptionProc *setOptionProc;
    Kel_DriverGetOptionProc *getOptionProc;
    Kel_DriverWatchProc *watchProc;
    Kel_DriverGetHandleProc *getHandleProc;
    Kel_DriverClose2Proc *close2Proc;
    Kel_DriverBlockModeProc *blockModeProc;
    Kel_DriverFlushProc *flushProc;
    Kel_DriverHandlerProc *handlerProc;
} Kel_ChannelType;

#define KEL_CLOSE2PROC ((Kel_DriverCloseProc *)1)

/* Channel handlers (readiness) and close callbacks. */
typedef void(Kel_ChannelProc)(ClientData clientData, int mask);
typedef void(Kel_CloseProc)(ClientData data);

/* Records, stacking and registration. */
Kel_Channel Kel_CreateChannel(Kel_ChannelType *typePtr, const char *chanName,
                              ClientData instanceData, int mask);
Kel_Channel Kel_StackChannel(Kel_Interp *interp, Kel_ChannelType *typePtr,
                             ClientData instanceData, int mask, Kel_Channel prevChan);
int Kel_UnstackChannel(Kel_Interp *interp, Kel_Channel chan);
Kel_Channel Kel_GetStackedChannel(Kel_Channel chan);
Kel_Channel Kel_GetTopChannel(Kel_Channel chan);
ClientData Kel_GetChannelInstanceData(Kel_Channel chan);
Kel_ChannelType *Kel_GetChannelType(Kel_Channel chan);
int Kel_GetChannelMode(Kel_Channel chan);
const char *Kel_GetChannelName(Kel_Channel chan);
int Kel_GetChannelHandle(Kel_Channel chan, int direction, ClientData *handlePtr);
void Kel_RegisterChannel(Kel_Interp *interp, Kel_Channel chan);
int Kel_UnregisterChannel(Kel_Interp *interp, Kel_Channel chan);
Kel_Channel Kel_GetChannel(Kel_Interp *interp, const char *chanName, int *modePtr);
int Kel_GetChannelNames(Kel_Interp *interp);
int Kel_GetChannelNamesEx(Kel_Interp *interp, const char *pattern);
Kel_Channel Kel_GetStdChannel(int type);
void Kel_SetStdChannel(Kel_Channel channel, int type);
void Kel_CreateCloseHandler(Kel_Channel chan, Kel_CloseProc *proc, ClientData clientData);
void Kel_DeleteCloseHandler(Kel_Channel chan, Kel_CloseProc *proc, ClientData clientData);

/* The slots of a driver record. */
const char *Kel_ChannelName(Kel_ChannelType *chanTypePtr);
Kel_ChannelTypeVersion Kel_ChannelVersion(Kel_ChannelType *chanTypePtr);
Kel_DriverBlockModeProc *Kel_ChannelBlockModeProc(Kel_ChannelType *chanTypePtr);
Kel_DriverCloseProc *Kel_ChannelCloseProc(Kel_ChannelType *chanTypePtr);
Kel_DriverClose2Proc *Kel_ChannelClose2Proc(Kel_ChannelType *chanTypePtr);
Kel_DriverInputProc *Kel_ChannelInputProc(Kel_ChannelType *chanTypePtr);
Kel_DriverOutputProc *Kel_ChannelOutputProc(Kel_ChannelType *chanTypePtr);
Kel_DriverSeekProc *Kel_ChannelSeekProc(Kel_ChannelType *chanTypePtr);
Kel_DriverSetOptionProc *Kel_ChannelSetOptionProc(Kel_ChannelType *chanTypePtr);
Kel_DriverGetOptionProc *Kel_ChannelGetOptionProc(Kel_ChannelType *chanTypePtr);
Kel_DriverWatchProc *Kel_ChannelWatchProc(Kel_ChannelType *chanTypePtr);
Kel_DriverGetHandleProc *Kel_ChannelGetHandleProc(Kel_ChannelType *chanTypePtr);
Kel_DriverFlushProc *Kel_ChannelFlushProc(Kel_ChannelType *chanTypePtr);
Kel_DriverHandlerProc *Kel_ChannelHandlerProc(Kel_ChannelType *chanTypePtr);

/* Output, flushing and closing. */
int Kel_Write(Kel_Channel chan, const char *src, int srcLen);
int Kel_WriteRaw(Kel_Channel chan, const char *src, int srcLen);
int Kel_WriteChars(Kel_Channel chan, const char *src, int srcLen);
int Kel_WriteObj(Kel_Channel chan, Kel_Obj *objPtr);
int Kel_Flush(Kel_Channel chan);
int Kel_Close(Kel_Interp *interp, Kel_Channel chan);

/* Input. */
int Kel_GetsObj(Kel_Channel chan, Kel_Obj *objPtr);
int Kel_Gets(Kel_Channel chan, Kel_DString *dsPtr);
int Kel_Read(Kel_Channel chan, char *bufPtr, int toRead);
int Kel_ReadChars(Kel_Channel chan, Kel_Obj *objPtr, int toRead, int appendFlag);
int Kel_ReadRaw(Kel_Channel chan, char *bufPtr, int toRead);
int Kel_Ungets(Kel_Channel chan, const char *str, int len, int atEnd);

/* Options, seek and status. */
int Kel_GetChannelOption(Kel_Interp *interp, Kel_Channel chan, const char *optionName,
                         Kel_DString *dsPtr);
int Kel_SetChannelOption(Kel_Interp *interp, Kel_Channel chan, const char *optionName,
                         const char *newValue);
int Kel_BadChannelOption(Kel_Interp *interp, const char *optionName, const char *optionList);
int Kel_Seek(Kel_Channel chan, int offset, int mode);
int Kel_Tell(Kel_Channel chan);
int Kel_Eof(Kel_Channel chan);
int Kel_InputBlocked(Kel_Channel chan);
int Kel_InputBuffered(Kel_Channel chan);
int Kel_ChannelBuffered(Kel_Channel chan);
void Kel_SetChannelBufferSize(Kel_Channel chan, int sz);
int Kel_GetChannelBufferSize(Kel_Channel chan);

/* Events. */
void Kel_CreateChannelHandler(Kel_Channel chan, int mask, Kel_ChannelProc *proc,
                              ClientData clientData);
void Kel_DeleteChannelHandler(Kel_Channel chan, Kel_ChannelProc *proc, ClientData clientData);
void Kel_NotifyChannel(Kel_Channel channel, int mask);

/* Script files and the file-opening hook. */
int Kel_EvalFile(Kel_Interp *interp, const char *fileName);
Kel_Channel Kel_OpenFileChannel(Kel_Interp *interp, const char *fileName,
                                const char *modeString, int permissions);

/* TCP channels: clients (optionally connecting in the background and bound to a local
 * address), servers that hand each accepted connection to a procedure, and channels over
 * an already connected socket. */
typedef void(Kel_TcpAcceptProc)(ClientData callbackData, Kel_Channel chan, char *address,
                                int port);
Kel_Channel Kel_OpenTcpClient(Kel_Interp *interp, int port, const char *host,
                              const char *myaddr, int myport, int async);
Kel_Channel Kel_OpenTcpServer(Kel_Interp *interp, int port, const char *host,
                              Kel_TcpAcceptProc *acceptProc, ClientData callbackData);
Kel_Channel Kel_MakeTcpClientChannel(ClientData sock);

/* ---------------------------------------------------------------- child processes and pipelines */

/* A child process id as the platform hands it out. */
typedef struct Kel_Pid_ *Kel_Pid;

/* Flag of Kel_OpenCommandChannel besides KEL_STDIN, KEL_STDOUT and KEL_STDERR: refuse a
 * pipeline whose wanted ends were redirected. */
#define KEL_ENFORCE_MODE (1 << 4)

/* Builds a command pipeline and wraps its ends in a "pipe" channel; NULL with a message. */
Kel_Channel Kel_OpenCommandChannel(Kel_Interp *interp, int argc, char **argv, int flags);
/* Children nobody waits for: remembered, and reaped once they end. */
void Kel_DetachPids(int numPids, Kel_Pid *pidPtr);
void Kel_ReapDetachedProcs(void);
/* Waits for a child with the runtime's waitpid (options 1 = do not block); the child's id,
 * 0 when it has not ended, or -1 with errno. */
Kel_Pid Kel_WaitPid(Kel_Pid pid, int *statPtr, int options);
/* Wraps a platform handle in the channel of its kind; mode is KEL_READABLE|KEL_WRITABLE. */
Kel_Channel Kel_MakeFileChannel(ClientData handle, int mode);

/* ---------------------------------------------------------------- expressions */

/* Evaluates an expression; on success *resultPtrPtr holds the value with one reference for
 * the caller. */
int Kel_ExprObj(Kel_Interp *interp, Kel_Obj *objPtr, Kel_Obj **resultPtrPtr);
int Kel_ExprLongObj(Kel_Interp *interp, Kel_Obj *objPtr, long *ptr);
int Kel_ExprDoubleObj(Kel_Interp *interp, Kel_Obj *objPtr, double *ptr);
int Kel_ExprBooleanObj(Kel_Interp *interp, Kel_Obj *objPtr, int *ptr);
int Kel_ExprLong(Kel_Interp *interp, const char *string, long *ptr);
int Kel_ExprDouble(Kel_Interp *interp, const char *string, double *ptr);
int Kel_ExprBoolean(Kel_Interp *interp, const char *string, int *ptr);
/* Leaves the value of the expression as the string result. */
int Kel_ExprString(Kel_Interp *interp, const char *string);

/* ---------------------------------------------------------------- info, history and host */

/* Recording a command in the history (the script command "history") and evaluating it. */
#define KEL_NO_EVAL 0x10000

int Kel_RecordAndEvalObj(Kel_Interp *interp, Kel_Obj *cmdPtr, int flags);
int Kel_RecordAndEval(Kel_Interp *interp, const char *cmd, int flags);

/* The executable's full name as recorded at start-up, or NULL; this host's name, empty when
 * it cannot be found. */
const char *Kel_GetNameOfExecutable(void);
const char *Kel_GetHostName(void);

/* ---------------------------------------------------------------- regular expressions */
/* Compile flags: the syntax (0x0003 advanced, 0x0001 extended, neither basic, or literal)
 * and the options. */
#define REG_EXTENDED_SYNTAX 0x0001
#define REG_ADVANCED_FEATURES 0x0002
#define REG_LITERAL 0x0004
#define REG_NOCASE 0x0008
#define REG_NOSUBEXPR 0x0010
#define REG_EXPANDED_FORM 0x0020
#define REG_NEWLINE_STOP 0x0040
#define REG_NEWLINE_ANCHOR 0x0080
#define REG_DETAILS 0x0200
#define REG_BOS_ONLY 0x0400
#define REG_DUMP_HOOK 0x0800
#define REG_TEST_EQUIV 0x1000
#define REG_TRACE_COMPILE 0x2000

/* Execution flags. */
#define REG_NOT_BOL 0x01
#define REG_NOT_EOL 0x02
#define REG_SMALL_CACHE 0x20

/* Result codes of the engine. Codes 1 to 13 share their names and values with the system's
 * POSIX matcher, so a program may include both headers. 101 and 102 are requests of the
 * message function, not results. */
#define REG_OKAY 0
#ifndef REG_NOMATCH
#define REG_NOMATCH 1
#endif
#ifndef REG_BADPAT
#define REG_BADPAT 2
#endif
#ifndef REG_ECOLLATE
#define REG_ECOLLATE 3
#endif
#ifndef REG_ECTYPE
#define REG_ECTYPE 4
#endif
#ifndef REG_EESCAPE
#define REG_EESCAPE 5
#endif
#ifndef REG_ESUBREG
#define REG_ESUBREG 6
#endif
#ifndef REG_EBRACK
#define REG_EBRACK 7
#endif
#ifndef REG_EPAREN
#define REG_EPAREN 8
#endif
#ifndef REG_EBRACE
#define REG_EBRACE 9
#endif
#ifndef REG_BADBR
#define REG_BADBR 10
#endif
#ifndef REG_ERANGE
#define REG_ERANGE 11
#endif
#ifndef REG_ESPACE
#define REG_ESPACE 12
#endif
#ifndef REG_BADRPT
#define REG_BADRPT 13
#endif
#define REG_ASSERT 15
#define REG_INVARG 16
#define REG_MIXED 17
#define REG_BADOPT 18
#define REG_ATOI 101
#define REG_ITOA 102

/* Information bits of a compiled pattern. */
#define REG_UBACKREF 0x0001
#define REG_ULOOKAHEAD 0x0002
#define REG_UBOUNDS 0x0004
#define REG_UBRACES 0x0008
#define REG_UBSALNUM 0x0010
#define REG_UPBOTCH 0x0020
#define REG_UBBS 0x0040
#define REG_UNONPOSIX 0x0080
#define REG_UUNSPEC 0x0100
#define REG_UUNPORT 0x0200
#define REG_ULOCALE 0x0400
#define REG_UEMPTYMATCH 0x0800
#define REG_UIMPOSSIBLE 0x1000
#define REG_USHORTEST 0x2000

/* One match range in characters from the start of the text matched; -1, -1 when the
 * subexpression took no part. */
typedef struct ReMatch {
    int start;
    int end;
} ReMatch;

/* The range over which a match could extend (patterns compiled with REG_DETAILS). */
typedef struct ReMatchDetails {
    ReMatch extension;
} ReMatchDetails;

/* A compiled regular expression. */
typedef struct Kel_RegExp_ *Kel_RegExp;

typedef struct RegExpInfoRecord {
    int subexprCount;
    ReMatch *ranges;
    int extensionStart;
} RegExpInfoRecord;

/* The "regexp" type: a compiled pattern cached in the pattern's object. */
extern Kel_ObjType kelRegexpType;

Kel_RegExp Kel_RegExpCompile(Kel_Interp *interp, const char *string);
int Kel_RegExpExec(Kel_Interp *interp, Kel_RegExp regexp, const char *string, const char *start);
int Kel_RegExpMatch(Kel_Interp *interp, const char *string, const char *pattern);
void Kel_RegExpRange(Kel_RegExp regexp, int index, const char **startPtr, const char **endPtr);
int Kel_RegExpExecObj(Kel_Interp *interp, Kel_RegExp regexp, Kel_Obj *objPtr, int offset,
                      int nmatches, int flags);
int Kel_RegExpMatchObj(Kel_Interp *interp, Kel_Obj *stringObj, Kel_Obj *patternObj);
void Kel_RegExpGetInfo(Kel_RegExp regexp, RegExpInfoRecord *infoPtr);
Kel_RegExp Kel_GetRegExpFromObj(Kel_Interp *interp, Kel_Obj *objPtr, int flags);
int Kel_RegexpObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
int Kel_RegsubObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

/* ---------------------------------------------------------------- time */

/* ---------------------------------------------------------------- file system */

/* Kinds of paths: with a fixed start, relative to the current directory, or relative to the
 * current drive or the current directory of a named drive. */
typedef enum Kel_PathType {
    KEL_PATH_ABSOLUTE = 0,
    KEL_PATH_RELATIVE = 1,
    KEL_PATH_VOLUME_RELATIVE = 2
} Kel_PathType;

Kel_PathType Kel_GetPathType(const char *path);
/* The components in one block from Kel_Alloc, freed by the caller with one Kel_Free. */
void Kel_SplitPath(const char *path, int *argcPtr, char ***argvPtr);
char *Kel_JoinPath(int argc, char **argv, Kel_DString *resultPtr);
char *Kel_TranslateFileName(Kel_Interp *interp, const char *name, Kel_DString *bufferPtr);

struct stat;
int Kel_Stat(const char *path, struct stat *bufPtr);
int Kel_Access(const char *path, int mode);
char *Kel_GetCwd(Kel_Interp *interp, Kel_DString *cwdPtr);
int Kel_Chdir(const char *dirName);

/* Error numbers (the runtime library's numbering) and signal numbers as text. */
int Kel_GetErrno(void);
void Kel_SetErrno(int err);
const char *Kel_ErrnoId(void);
const char *Kel_ErrnoMsg(int err);
const char *Kel_SignalId(int sig);
const char *Kel_SignalMsg(int sig);
const char *Kel_PosixError(Kel_Interp *interp);

/* ---------------------------------------------------------------- slave and safe interpreters */
/* Slaves are named by paths: lists of slave names from an interpreter (empty: itself). */
Kel_Interp *Kel_CreateSlave(Kel_Interp *interp, const char *slavePath, int isSafe);
/* The interpreter named by a path, or NULL with "could not find interpreter ..." in the result. */
Kel_Interp *Kel_GetSlave(Kel_Interp *interp, const char *slavePath);
Kel_Interp *Kel_GetMaster(Kel_Interp *interp);
/* Appends the names from askingInterp down to slaveInterp to askingInterp's result; 1 when
 * slaveInterp is not a descendant. */
int Kel_GetInterpPath(Kel_Interp *askingInterp, Kel_Interp *slaveInterp);
int Kel_IsSafe(Kel_Interp *interp);
int Kel_MakeSafe(Kel_Interp *interp);

/* Aliases: a command in slaveInterp whose calls run targetCmd with the prefix words in
 * targetInterp. Kel_GetAlias allocates argv (Kel_Free); Kel_GetAliasObj points into the alias. */
int Kel_CreateAlias(Kel_Interp *slaveInterp, const char *slaveCmd, Kel_Interp *targetInterp,
                    const char *targetCmd, int argc, const char *const *argv);
int Kel_CreateAliasObj(Kel_Interp *slaveInterp, const char *slaveCmd, Kel_Interp *targetInterp,
                       const char *targetCmd, int objc, Kel_Obj *const objv[]);
int Kel_GetAlias(Kel_Interp *interp, const char *aliasName, Kel_Interp **targetInterpPtr,
                 const char **targetCmdPtr, int *argcPtr, const char ***argvPtr);
int Kel_GetAliasObj(Kel_Interp *interp, const char *aliasName, Kel_Interp **targetInterpPtr,
                    const char **targetCmdPtr, int *objcPtr, Kel_Obj ***objvPtr);

/* ---------------------------------------------------------------- packages and loading */
int Kel_PkgProvideEx(Kel_Interp *interp, const char *name, const char *version,
                     ClientData clientData);
int Kel_PkgProvide(Kel_Interp *interp, const char *name, const char *version);
/* The provided version (owned by the package table), or NULL with the error in the result. */
const char *Kel_PkgRequireEx(Kel_Interp *interp, const char *name, const char *version,
                             int exact, ClientData *clientDataPtr);
const char *Kel_PkgRequire(Kel_Interp *interp, const char *name, const char *version, int exact);
const char *Kel_PkgPresentEx(Kel_Interp *interp, const char *name, const char *version,
                             int exact, ClientData *clientDataPtr);
const char *Kel_PkgPresent(Kel_Interp *interp, const char *name, const char *version, int exact);

/* An extension's initialisation procedure, called with the interpreter to set up. */
typedef int(Kel_PackageInitProc)(Kel_Interp *interp);
void Kel_StaticPackage(Kel_Interp *interp, const char *pkgName, Kel_PackageInitProc *initProc,
                       Kel_PackageInitProc *safeInitProc);

/* ---------------------------------------------------------------- initialisation and the main loop */
/* An application's initialisation procedure, run by Kel_Main on the new interpreter. */
typedef int(Kel_AppInitProc)(Kel_Interp *interp);
/* A main loop that takes over from Kel_Main's own (a toolkit's event loop). */
typedef void(Kel_MainLoopProc)(void);

/* Sets kel_libPath and sources init.kel from the first usable library directory. */
int Kel_Init(Kel_Interp *interp);
/* Sources the file named by kel_rcFileName when it can be read; its errors are shown. */
void Kel_SourceRCFile(Kel_Interp *interp);
/* The console shells' main program: a script file and its arguments, or interactive commands;
 * ends the process (returns only when the PM console window cannot be made). */
void Kel_Main(int argc, char **argv, Kel_AppInitProc *appInitProc);
/* The main loop that Kel_Main runs after its own set-up; consumed when called. */
void Kel_SetMainLoop(Kel_MainLoopProc *proc);

/* ---------------------------------------------------------------- published function tables */
#ifdef __cplusplus
}
#endif

#include "kelDecls.h"

#endif /* KEL_H */
