/* Value objects: the object pool, the registry of object types, duplication, string
 * generation, reference counting and the scalar types "int", "double" and "boolean". */
#include "kelInt.h"
#include "kelCompile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kelParseNum.h"

/* Objects are taken from the pool in blocks of this many: as many as fill an 8 KB allocator
 * block with its 8-byte header (170; a block of 100 left 40% of one unused). */
static const int OBJS_TO_ALLOC_EACH_TIME = (int)((8192 - 8) / sizeof(Kel_Obj));

/* Room for the text of any long integer and of any double. */
static const int INT_TEXT_SPACE = 24;
static const int DOUBLE_TEXT_SPACE = 40;

static char emptyString[1] = {0};
char *kelEmptyStringRep = emptyString;

Kel_Obj *kelFreeObjList = NULL;

static Kel_Mutex objMutex;       /* guards kelFreeObjList */
static std::atomic<unsigned> poolGeneration{1};  /* see the per-thread caches below */
static Kel_Mutex tableMutex;     /* guards objTypeTable and typeTableInitialized */
static Kel_HashTable objTypeTable;
static int typeTableInitialized = 0;

static void UpdateStringOfInt(Kel_Obj *objPtr);
static int SetIntFromAny(Kel_Interp *interp, Kel_Obj *objPtr);
static void UpdateStringOfDouble(Kel_Obj *objPtr);
static int SetDoubleFromAny(Kel_Interp *interp, Kel_Obj *objPtr);
static void UpdateStringOfBoolean(Kel_Obj *objPtr);
static int SetBooleanFromAny(Kel_Interp *interp, Kel_Obj *objPtr);

Kel_ObjType kelBooleanType = {"boolean", NULL, NULL, UpdateStringOfBoolean, SetBooleanFromAny};
Kel_ObjType kelDoubleType = {"double", NULL, NULL, UpdateStringOfDouble, SetDoubleFromAny};
Kel_ObjType kelIntType = {"int", NULL, NULL, UpdateStringOfInt, SetIntFromAny};

/* ---------------------------------------------------------------- type registry */

/* Creates the type table if it does not exist yet; the caller holds tableMutex. */
static void EnsureTypeTable(void)
{
    if (!typeTableInitialized) {
        Kel_InitHashTable(&objTypeTable, KEL_STRING_KEYS);
        typeTableInitialized = 1;
    }
}

void KelInitObjSubsystem(void)
{
    /* objects cached by threads before a finalisation are not reused */
    poolGeneration.fetch_add(1, std::memory_order_acq_rel);
    Kel_MutexLock(&tableMutex);
    EnsureTypeTable();
    Kel_MutexUnlock(&tableMutex);

    Kel_RegisterObjType(&kelBooleanType);
    Kel_RegisterObjType(&kelByteArrayType);
    Kel_RegisterObjType(&kelDoubleType);
    Kel_RegisterObjType(&kelIntType);
    Kel_RegisterObjType(&kelStringType);
    Kel_RegisterObjType(&kelListType);
    Kel_RegisterObjType(&kelByteCodeType);
    Kel_RegisterObjType(&kelProcBodyType);
}

void KelFinalizeCompExecEnv(void)
{
    Kel_MutexLock(&tableMutex);
    if (typeTableInitialized) {
        Kel_DeleteHashTable(&objTypeTable);
        typeTableInitialized = 0;
    }
    Kel_MutexUnlock(&tableMutex);

    /* The blocks themselves go away with the allocator. */
    Kel_MutexLock(&objMutex);
    kelFreeObjList = NULL;
    poolGeneration.fetch_add(1, std::memory_order_acq_rel);
    Kel_MutexUnlock(&objMutex);

    KelFinalizeCompilation();
    KelFinalizeExecution();
}

void Kel_RegisterObjType(Kel_ObjType *typePtr)
{
    Kel_MutexLock(&tableMutex);
    EnsureTypeTable();
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&objTypeTable, typePtr->name);
    if (hPtr != NULL) {
        Kel_DeleteHashEntry(hPtr);
    }
    int isNew;
    hPtr = Kel_CreateHashEntry(&objTypeTable, typePtr->name, &isNew);
    Kel_SetHashValue(hPtr, typePtr);
    Kel_MutexUnlock(&tableMutex);
}

Kel_ObjType *Kel_GetObjType(const char *typeName)
{
    Kel_ObjType *typePtr = NULL;
    Kel_MutexLock(&tableMutex);
    EnsureTypeTable();
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&objTypeTable, typeName);
    if (hPtr != NULL) {
        typePtr = (Kel_ObjType *)Kel_GetHashValue(hPtr);
    }
    Kel_MutexUnlock(&tableMutex);
    return typePtr;
}

int Kel_AppendAllObjTypes(Kel_Interp *interp, Kel_Obj *objPtr)
{
    int result = KEL_OK;
    Kel_HashSearch search;
    Kel_MutexLock(&tableMutex);
    EnsureTypeTable();
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&objTypeTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Kel_ObjType *typePtr = (Kel_ObjType *)Kel_GetHashValue(hPtr);
        result = Kel_ListObjAppendElement(interp, objPtr, Kel_NewStringObj(typePtr->name, -1));
        if (result != KEL_OK) {
            break;
        }
    }
    Kel_MutexUnlock(&tableMutex);
    return result;
}

int Kel_ConvertToType(Kel_Interp *interp, Kel_Obj *objPtr, Kel_ObjType *typePtr)
{
    if (objPtr->typePtr == typePtr) {
        return KEL_OK;
    }
    if (typePtr->setFromAnyProc == NULL) {
        return KEL_ERROR;
    }
    return typePtr->setFromAnyProc(interp, objPtr);
}

/* ---------------------------------------------------------------- object pool */

/* Under AddressSanitizer an object on a free list is poisoned except for its link word, so
 * that a use after the object was freed is reported. */
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
[[maybe_unused]] static inline void PoisonFreeObj(Kel_Obj *objPtr)
{
    char *start = (char *)objPtr;
    char *link = (char *)&objPtr->internalRep.otherValuePtr;
    char *afterLink = link + sizeof(void *);
    ASAN_POISON_MEMORY_REGION(start, (size_t)(link - start));
    ASAN_POISON_MEMORY_REGION(afterLink, (size_t)(start + sizeof(Kel_Obj) - afterLink));
}
[[maybe_unused]] static inline void UnpoisonFreeObj(Kel_Obj *objPtr)
{
    ASAN_UNPOISON_MEMORY_REGION(objPtr, sizeof(Kel_Obj));
}
#else
[[maybe_unused]] static inline void PoisonFreeObj(Kel_Obj *objPtr) { (void)objPtr; }
[[maybe_unused]] static inline void UnpoisonFreeObj(Kel_Obj *objPtr) { (void)objPtr; }
#endif

void KelAllocateFreeObjects(void)
{
    size_t bytesToAlloc = OBJS_TO_ALLOC_EACH_TIME * sizeof(Kel_Obj);
    char *basePtr = Kel_Alloc((unsigned int)bytesToAlloc);
    memset(basePtr, 0, bytesToAlloc);

    /* Chain the block so that its last object becomes the head of the list. */
    Kel_Obj *prevPtr = kelFreeObjList;
    Kel_Obj *objPtr = (Kel_Obj *)basePtr;
    for (int i = 0; i < OBJS_TO_ALLOC_EACH_TIME; i++) {
        objPtr->internalRep.otherValuePtr = (void *)prevPtr;
        PoisonFreeObj(objPtr);
        prevPtr = objPtr;
        objPtr++;
    }
    kelFreeObjList = prevPtr;
}

#if !defined(KEL_SYSTEM_MALLOC)
/* Each thread keeps a short list of free objects in front of the shared list, so that taking
 * and returning objects needs the pool mutex only once per batch. A cache belongs to one
 * generation of the pool: when the pool forgets its list (finalisation) or starts again,
 * the generation changes and caches of the old one are dropped unread. */
static const int CACHE_BATCH = 64;  /* objects moved between a cache and the shared list */
static const int CACHE_LIMIT = 4 * CACHE_BATCH;

namespace {
/* Plain data, so that reaching it costs no initialisation check; the library is linked
 * by the programs that use it, so its thread-local data can live in the static block. */
struct ObjCache {
    Kel_Obj *head;
    int count;
    unsigned generation;
    bool returnsAtExit;
};
__attribute__((tls_model("initial-exec"))) thread_local ObjCache objCache;

/* Gives the thread's cached objects back when the thread ends; made when a thread first
 * uses its cache. */
struct ObjCacheReturn {
    void Arm() {}
    ~ObjCacheReturn();
};
thread_local ObjCacheReturn objCacheReturn;
}  // namespace

/* The calling thread's cache, emptied first if it belongs to an earlier generation. */
static inline ObjCache &CurrentCache(void)
{
    ObjCache &cache = objCache;
    unsigned generation = poolGeneration.load(std::memory_order_acquire);
    if (cache.generation != generation) {
        cache.head = NULL;
        cache.count = 0;
        cache.generation = generation;
        if (!cache.returnsAtExit) {
            cache.returnsAtExit = true;
            objCacheReturn.Arm();
        }
    }
    return cache;
}

/* Moves up to count objects from the list at *headPtr to the head of the shared list,
 * keeping their order, and returns how many moved; the caller holds objMutex. */
static int SpillObjs(Kel_Obj **headPtr, int count)
{
    if (*headPtr == NULL || count <= 0) {
        return 0;
    }
    Kel_Obj *first = *headPtr;
    Kel_Obj *last = first;
    int moved = 1;
    while (moved < count && last->internalRep.otherValuePtr != NULL) {
        last = (Kel_Obj *)last->internalRep.otherValuePtr;
        moved++;
    }
    *headPtr = (Kel_Obj *)last->internalRep.otherValuePtr;
    last->internalRep.otherValuePtr = (void *)kelFreeObjList;
    kelFreeObjList = first;
    return moved;
}

/* A thread that ends gives its cached objects back to the shared list. */
ObjCacheReturn::~ObjCacheReturn()
{
    ObjCache &cache = objCache;
    if (cache.head != NULL && cache.generation == poolGeneration.load(std::memory_order_acquire)) {
        Kel_MutexLock(&objMutex);
        SpillObjs(&cache.head, cache.count);
        Kel_MutexUnlock(&objMutex);
    }
    cache.head = NULL;
    cache.count = 0;
}

/* Fills an empty cache with a batch from the head of the shared list, in list order. */
static void RefillCache(ObjCache &cache)
{
    Kel_MutexLock(&objMutex);
    if (kelFreeObjList == NULL) {
        KelAllocateFreeObjects();
    }
    Kel_Obj *first = kelFreeObjList;
    Kel_Obj *last = first;
    int taken = 1;
    while (taken < CACHE_BATCH && last->internalRep.otherValuePtr != NULL) {
        last = (Kel_Obj *)last->internalRep.otherValuePtr;
        taken++;
    }
    kelFreeObjList = (Kel_Obj *)last->internalRep.otherValuePtr;
    Kel_MutexUnlock(&objMutex);
    last->internalRep.otherValuePtr = NULL;
    cache.head = first;
    cache.count = taken;
}
#endif /* !KEL_SYSTEM_MALLOC */

/* Pops an object from the pool and gives it an empty string form and no type. */
static Kel_Obj *TakeObj(void)
{
#if defined(KEL_SYSTEM_MALLOC)
    /* Sanitizer builds: each value is a malloc block of its own, so that the sanitizers see
     * use after free and leaks of values. */
    Kel_Obj *objPtr = (Kel_Obj *)malloc(sizeof(Kel_Obj));
    if (objPtr == NULL) {
        Kel_Panic("unable to alloc %d bytes", (int)sizeof(Kel_Obj));
    }
    objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    objPtr->internalRep.twoPtrValue.ptr2 = NULL;
#else
    ObjCache &cache = CurrentCache();
    if (cache.head == NULL) {
        RefillCache(cache);
    }
    Kel_Obj *objPtr = cache.head;
    UnpoisonFreeObj(objPtr);
    cache.head = (Kel_Obj *)objPtr->internalRep.otherValuePtr;
    cache.count--;
#endif
    objPtr->refCount = 0;
    objPtr->bytes = kelEmptyStringRep;
    objPtr->length = 0;
    objPtr->typePtr = NULL;
    return objPtr;
}

Kel_Obj *Kel_NewObj(void) { return TakeObj(); }

Kel_Obj *Kel_DbNewObj(const char *file, int line)
{
    (void)file;
    (void)line;
    return TakeObj();
}

/* Freeing a value frees the values its internal form holds, and those may hold more: lists
 * nest to any depth. Beyond FREE_DEPTH_LIMIT nested frees the values wait on the thread's
 * list of pending frees instead, which the outermost free works off, so that the stack
 * stays shallow however deep the values nest. */
static const int FREE_DEPTH_LIMIT = 64;

namespace {
struct PendingFrees {
    Kel_Obj **objs; /* malloc block, only while values wait */
    int count;
    int size;
    int depth; /* frees of internal forms running in this thread */
};
__attribute__((tls_model("initial-exec"))) thread_local PendingFrees pendingFrees;
}  // namespace

static void FreeObjNow(Kel_Obj *objPtr);

static void DeferFree(PendingFrees &pending, Kel_Obj *objPtr)
{
    if (pending.count == pending.size) {
        int size = pending.size == 0 ? 256 : pending.size * 2;
        Kel_Obj **objs = (Kel_Obj **)realloc(pending.objs, (size_t)size * sizeof(Kel_Obj *));
        if (objs == NULL) {
            Kel_Panic("unable to alloc %d bytes", (int)((size_t)size * sizeof(Kel_Obj *)));
        }
        pending.objs = objs;
        pending.size = size;
    }
    pending.objs[pending.count++] = objPtr;
}

void KelFreeObj(Kel_Obj *objPtr)
{
    Kel_ObjType *typePtr = objPtr->typePtr;
    if (typePtr == NULL || typePtr->freeIntRepProc == NULL) {
        FreeObjNow(objPtr);
        return;
    }
    PendingFrees &pending = pendingFrees;
    if (pending.depth >= FREE_DEPTH_LIMIT) {
        DeferFree(pending, objPtr);
        return;
    }
    pending.depth++;
    FreeObjNow(objPtr);
    if (pending.depth == 1 && pending.objs != NULL) {
        while (pending.count > 0) {
            FreeObjNow(pending.objs[--pending.count]);
        }
        free(pending.objs);
        pending.objs = NULL;
        pending.size = 0;
    }
    pending.depth--;
}

static void FreeObjNow(Kel_Obj *objPtr)
{
    Kel_ObjType *typePtr = objPtr->typePtr;
    if (typePtr != NULL && typePtr->freeIntRepProc != NULL) {
        typePtr->freeIntRepProc(objPtr);
    }
    Kel_InvalidateStringRep(objPtr);
    objPtr->typePtr = NULL;

#if defined(KEL_SYSTEM_MALLOC)
    free(objPtr);
#else
    ObjCache &cache = CurrentCache();
    objPtr->internalRep.otherValuePtr = (void *)cache.head;
    cache.head = objPtr;
    PoisonFreeObj(objPtr);
    if (++cache.count > CACHE_LIMIT) {
        /* keep the most recently freed objects, give back the batch behind them */
        Kel_Obj *keep = cache.head;
        for (int i = 1; i < CACHE_LIMIT - CACHE_BATCH; i++) {
            keep = (Kel_Obj *)keep->internalRep.otherValuePtr;
        }
        Kel_Obj *rest = (Kel_Obj *)keep->internalRep.otherValuePtr;
        keep->internalRep.otherValuePtr = NULL;
        Kel_MutexLock(&objMutex);
        SpillObjs(&rest, cache.count - (CACHE_LIMIT - CACHE_BATCH));
        Kel_MutexUnlock(&objMutex);
        cache.count = CACHE_LIMIT - CACHE_BATCH;
    }
#endif
}

Kel_Obj *Kel_DuplicateObj(Kel_Obj *objPtr)
{
    Kel_Obj *dupPtr = TakeObj();

    if (objPtr->bytes == NULL) {
        dupPtr->bytes = NULL;
    } else if (objPtr->bytes != kelEmptyStringRep && objPtr->length > 0) {
        int len = objPtr->length;
        dupPtr->bytes = Kel_Alloc((unsigned int)len + 1);
        memcpy(dupPtr->bytes, objPtr->bytes, (size_t)len);
        dupPtr->bytes[len] = '\0';
        dupPtr->length = len;
    }

    Kel_ObjType *typePtr = objPtr->typePtr;
    if (typePtr != NULL) {
        if (typePtr->dupIntRepProc != NULL) {
            typePtr->dupIntRepProc(objPtr, dupPtr);
        } else {
            dupPtr->internalRep = objPtr->internalRep;
            dupPtr->typePtr = typePtr;
        }
    }
    return dupPtr;
}

char *Kel_GetString(Kel_Obj *objPtr) { return Kel_GetStringFromObj(objPtr, NULL); }

char *Kel_GetStringFromObj(Kel_Obj *objPtr, int *lengthPtr)
{
    if (objPtr->bytes == NULL) {
        Kel_ObjType *typePtr = objPtr->typePtr;
        if (typePtr == NULL || typePtr->updateStringProc == NULL) {
            Kel_Panic("UpdateStringProc should not be invoked for type %s",
                      typePtr != NULL ? typePtr->name : "(none)");
        }
        typePtr->updateStringProc(objPtr);
    }
    if (lengthPtr != NULL) {
        *lengthPtr = objPtr->length;
    }
    return objPtr->bytes;
}

void Kel_InvalidateStringRep(Kel_Obj *objPtr)
{
    if (objPtr->bytes != NULL) {
        if (objPtr->bytes != kelEmptyStringRep) {
            Kel_Free(objPtr->bytes);
        }
        objPtr->bytes = NULL;
    }
}

void Kel_DbIncrRefCount(Kel_Obj *objPtr, const char *file, int line)
{
    (void)file;
    (void)line;
    ++objPtr->refCount;
}

void Kel_DbDecrRefCount(Kel_Obj *objPtr, const char *file, int line)
{
    (void)file;
    (void)line;
    if (--objPtr->refCount <= 0) {
        KelFreeObj(objPtr);
    }
}

int Kel_DbIsShared(Kel_Obj *objPtr, const char *file, int line)
{
    (void)file;
    (void)line;
    return objPtr->refCount > 1;
}

/* ---------------------------------------------------------------- scalar constructors and setters */

/* Frees the internal form of an object through its current type. */
static void FreeIntRep(Kel_Obj *objPtr)
{
    Kel_ObjType *typePtr = objPtr->typePtr;
    if (typePtr != NULL && typePtr->freeIntRepProc != NULL) {
        typePtr->freeIntRepProc(objPtr);
    }
}

static Kel_Obj *NewLong(long value, Kel_ObjType *typePtr)
{
    Kel_Obj *objPtr = TakeObj();
    objPtr->bytes = NULL;
    objPtr->internalRep.longValue = KelWrap32(value);
    objPtr->typePtr = typePtr;
    return objPtr;
}

static Kel_Obj *NewDouble(double value)
{
    Kel_Obj *objPtr = TakeObj();
    objPtr->bytes = NULL;
    objPtr->internalRep.doubleValue = value;
    objPtr->typePtr = &kelDoubleType;
    return objPtr;
}

Kel_Obj *Kel_NewIntObj(int intValue) { return NewLong(intValue, &kelIntType); }

Kel_Obj *Kel_NewLongObj(long longValue) { return NewLong(longValue, &kelIntType); }

Kel_Obj *Kel_DbNewLongObj(long longValue, const char *file, int line)
{
    (void)file;
    (void)line;
    return NewLong(longValue, &kelIntType);
}

Kel_Obj *Kel_NewDoubleObj(double doubleValue) { return NewDouble(doubleValue); }

Kel_Obj *Kel_DbNewDoubleObj(double doubleValue, const char *file, int line)
{
    (void)file;
    (void)line;
    return NewDouble(doubleValue);
}

Kel_Obj *Kel_NewBooleanObj(int boolValue) { return NewLong(boolValue != 0, &kelBooleanType); }

Kel_Obj *Kel_DbNewBooleanObj(int boolValue, const char *file, int line)
{
    (void)file;
    (void)line;
    return NewLong(boolValue != 0, &kelBooleanType);
}

static void SetLong(Kel_Obj *objPtr, long value, Kel_ObjType *typePtr, const char *who)
{
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("%s called with shared object", who);
    }
    FreeIntRep(objPtr);
    objPtr->internalRep.longValue = KelWrap32(value);
    objPtr->typePtr = typePtr;
    Kel_InvalidateStringRep(objPtr);
}

void Kel_SetIntObj(Kel_Obj *objPtr, int intValue)
{
    SetLong(objPtr, intValue, &kelIntType, "Kel_SetIntObj");
}

void Kel_SetLongObj(Kel_Obj *objPtr, long longValue)
{
    SetLong(objPtr, longValue, &kelIntType, "Kel_SetLongObj");
}

void Kel_SetBooleanObj(Kel_Obj *objPtr, int boolValue)
{
    SetLong(objPtr, boolValue != 0, &kelBooleanType, "Kel_SetBooleanObj");
}

void Kel_SetDoubleObj(Kel_Obj *objPtr, double doubleValue)
{
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("%s called with shared object", "Kel_SetDoubleObj");
    }
    FreeIntRep(objPtr);
    objPtr->internalRep.doubleValue = doubleValue;
    objPtr->typePtr = &kelDoubleType;
    Kel_InvalidateStringRep(objPtr);
}

/* ---------------------------------------------------------------- reading values */

int Kel_GetIntFromObj(Kel_Interp *interp, Kel_Obj *objPtr, int *intPtr)
{
    if (objPtr->typePtr != &kelIntType) {
        int result = SetIntFromAny(interp, objPtr);
        if (result != KEL_OK) {
            return result;
        }
    }
    *intPtr = (int)objPtr->internalRep.longValue;
    return KEL_OK;
}

int Kel_GetLongFromObj(Kel_Interp *interp, Kel_Obj *objPtr, long *longPtr)
{
    if (objPtr->typePtr != &kelIntType) {
        int result = SetIntFromAny(interp, objPtr);
        if (result != KEL_OK) {
            return result;
        }
    }
    *longPtr = objPtr->internalRep.longValue;
    return KEL_OK;
}

int Kel_GetDoubleFromObj(Kel_Interp *interp, Kel_Obj *objPtr, double *doublePtr)
{
    if (objPtr->typePtr != &kelDoubleType) {
        int result = SetDoubleFromAny(interp, objPtr);
        if (result != KEL_OK) {
            return result;
        }
    }
    *doublePtr = objPtr->internalRep.doubleValue;
    return KEL_OK;
}

int Kel_GetBooleanFromObj(Kel_Interp *interp, Kel_Obj *objPtr, int *boolPtr)
{
    int result = SetBooleanFromAny(interp, objPtr);
    if (result == KEL_OK) {
        *boolPtr = (int)objPtr->internalRep.longValue;
    }
    return result;
}

/* ---------------------------------------------------------------- the scalar types */

/* Sets the result to "<prefix>\"<first 50 bytes of string>\"" after resetting it. */
static void SetParseError(Kel_Interp *interp, const char *prefix, const char *string)
{
    char buf[100 + 50];
    snprintf(buf, sizeof(buf), "%s\"%.50s\"", prefix, string);
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, buf, (char *)NULL);
}

static void UpdateStringOfInt(Kel_Obj *objPtr)
{
    char buffer[INT_TEXT_SPACE];
    int len = KelFormatInt(buffer, objPtr->internalRep.longValue);
    objPtr->bytes = Kel_Alloc((unsigned int)len + 1);
    memcpy(objPtr->bytes, buffer, (size_t)len + 1);
    objPtr->length = len;
}

static int SetIntFromAny(Kel_Interp *interp, Kel_Obj *objPtr)
{
    const char *string = Kel_GetStringFromObj(objPtr, NULL);
    long value;
    int status = KelParseInt32(string, &value);
    if (status == KEL_NUM_OVERFLOW) {
        if (interp != NULL) {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "integer value too large to represent", (char *)NULL);
            Kel_SetErrorCode(interp, "ARITH", "IOVERFLOW", "integer value too large to represent",
                             (char *)NULL);
        }
        return KEL_ERROR;
    }
    if (status != KEL_NUM_OK) {
        if (interp != NULL) {
            SetParseError(interp, "expected integer but got ", string);
            KelCheckBadOctal(interp, string);
        }
        return KEL_ERROR;
    }
    FreeIntRep(objPtr);
    objPtr->internalRep.longValue = value;
    objPtr->typePtr = &kelIntType;
    return KEL_OK;
}

static void UpdateStringOfDouble(Kel_Obj *objPtr)
{
    char buffer[DOUBLE_TEXT_SPACE];
    Kel_PrintDouble(NULL, objPtr->internalRep.doubleValue, buffer);
    size_t len = strlen(buffer);
    objPtr->bytes = Kel_Alloc((unsigned int)len + 1);
    memcpy(objPtr->bytes, buffer, len + 1);
    objPtr->length = (int)len;
}

static int SetDoubleFromAny(Kel_Interp *interp, Kel_Obj *objPtr)
{
    const char *string = Kel_GetStringFromObj(objPtr, NULL);
    double value;
    int rangeError;
    int status = KelParseDouble(string, &value, &rangeError);
    if (rangeError) {
        if (interp != NULL) {
            KelExprFloatError(interp, value);
        }
        return KEL_ERROR;
    }
    if (status != KEL_NUM_OK) {
        if (interp != NULL) {
            SetParseError(interp, "expected floating-point number but got ", string);
        }
        return KEL_ERROR;
    }
    FreeIntRep(objPtr);
    objPtr->internalRep.doubleValue = value;
    objPtr->typePtr = &kelDoubleType;
    return KEL_OK;
}

static void UpdateStringOfBoolean(Kel_Obj *objPtr)
{
    objPtr->bytes = Kel_Alloc(2);
    objPtr->bytes[0] = (char)(objPtr->internalRep.longValue != 0 ? '1' : '0');
    objPtr->bytes[1] = '\0';
    objPtr->length = 1;
}

static int SetBooleanFromAny(Kel_Interp *interp, Kel_Obj *objPtr)
{
    int length;
    const char *string = Kel_GetStringFromObj(objPtr, &length);
    int value = -1;

    /* A non-ASCII byte among the first letters can never start a boolean word. */
    bool nonAscii = false;
    for (int i = 0; i < length && i < 9; i++) {
        if ((unsigned char)string[i] >= 128) {
            nonAscii = true;
            break;
        }
    }
    if (!nonAscii) {
        value = KelBooleanWord(string, length);
        if (value == KEL_BOOL_NOT_WORD) {
            /* Any number that is followed by nothing but white space. */
            long longValue;
            double doubleValue;
            int rangeError;
            int status = KelParseInt32(string, &longValue);
            if (status == KEL_NUM_OK || status == KEL_NUM_OVERFLOW) {
                value = (status == KEL_NUM_OVERFLOW || longValue != 0);
            } else if (KelParseDouble(string, &doubleValue, &rangeError) == KEL_NUM_OK) {
                value = (doubleValue != 0.0);
            } else {
                value = -1;
            }
        } else if (value == KEL_BOOL_BAD) {
            value = -1;
        }
    }
    if (value < 0) {
        if (interp != NULL) {
            SetParseError(interp, "expected boolean value but got ", string);
        }
        return KEL_ERROR;
    }
    FreeIntRep(objPtr);
    objPtr->internalRep.longValue = value;
    objPtr->typePtr = &kelBooleanType;
    return KEL_OK;
}
