/* The "nsName" value type: a namespace name that caches the namespace it resolved to, with
 * the context and serial number that tell whether the cached answer still holds. */
#include "kelInt.h"

#include <cstring>

/* Shared by every value copied from the one that resolved the name; holds one reference on
 * the namespace record, which keeps a torn-down namespace's record from being freed. */
typedef struct ResolvedNsName {
    Namespace *nsPtr;
    long nsId;
    Namespace *refNsPtr;
    int refCount;
} ResolvedNsName;

static void FreeNsNameInternalRep(Kel_Obj *objPtr);
static void DupNsNameInternalRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr);
static void UpdateStringOfNsName(Kel_Obj *objPtr);
static int SetNsNameFromAny(Kel_Interp *interp, Kel_Obj *objPtr);

Kel_ObjType kelNsNameType = {"nsName", FreeNsNameInternalRep, DupNsNameInternalRep,
                             UpdateStringOfNsName, SetNsNameFromAny};

void KelInitNamespaceSubsystem(void) { Kel_RegisterObjType(&kelNsNameType); }

static inline ResolvedNsName *NsNameRep(Kel_Obj *objPtr)
{
    return (ResolvedNsName *)objPtr->internalRep.otherValuePtr;
}

static void FreeNsNameInternalRep(Kel_Obj *objPtr)
{
    ResolvedNsName *resNamePtr = NsNameRep(objPtr);
    if (resNamePtr != NULL) {
        resNamePtr->refCount--;
        if (resNamePtr->refCount == 0) {
            Namespace *nsPtr = resNamePtr->nsPtr;
            nsPtr->refCount--;
            if (nsPtr->refCount == 0 && (nsPtr->flags & NS_DEAD)) {
                KelNamespaceFree(nsPtr);
            }
            Kel_Free((char *)resNamePtr);
        }
    }
    objPtr->internalRep.otherValuePtr = NULL;
    objPtr->typePtr = NULL;
}

static void DupNsNameInternalRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr)
{
    ResolvedNsName *resNamePtr = NsNameRep(srcPtr);
    if (resNamePtr != NULL) {
        resNamePtr->refCount++;
    }
    copyPtr->internalRep.otherValuePtr = resNamePtr;
    copyPtr->typePtr = &kelNsNameType;
}

static int SetNsNameFromAny(Kel_Interp *interp, Kel_Obj *objPtr)
{
    /* Names resolve relative to an interpreter's current namespace: none, no answer. */
    if (interp == NULL) {
        return KEL_ERROR;
    }
    const char *name = Kel_GetString(objPtr);

    Namespace *nsPtr, *dummy1Ptr, *dummy2Ptr;
    const char *dummy;
    KelGetNamespaceForQualName(interp, name, NULL, FIND_ONLY_NS, &nsPtr, &dummy1Ptr, &dummy2Ptr,
                               &dummy);

    ResolvedNsName *resNamePtr = NULL;
    if (nsPtr != NULL) {
        nsPtr->refCount++;
        resNamePtr = (ResolvedNsName *)Kel_Alloc(sizeof(ResolvedNsName));
        resNamePtr->nsPtr = nsPtr;
        resNamePtr->nsId = nsPtr->nsId;
        resNamePtr->refNsPtr = (Namespace *)Kel_GetCurrentNamespace(interp);
        resNamePtr->refCount = 1;
    }

    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.otherValuePtr = resNamePtr;
    objPtr->internalRep.twoPtrValue.ptr2 = NULL;
    objPtr->typePtr = &kelNsNameType;
    return KEL_OK;
}

static void UpdateStringOfNsName(Kel_Obj *objPtr)
{
    ResolvedNsName *resNamePtr = NsNameRep(objPtr);
    const char *name = "";
    if (resNamePtr != NULL && resNamePtr->nsId == resNamePtr->nsPtr->nsId &&
        !(resNamePtr->nsPtr->flags & NS_DEAD)) {
        name = resNamePtr->nsPtr->fullName;
    }
    size_t length = strlen(name);
    if (length == 0) {
        objPtr->bytes = kelEmptyStringRep;
        objPtr->length = 0;
        return;
    }
    objPtr->bytes = Kel_Alloc((unsigned int)length + 1);
    memcpy(objPtr->bytes, name, length + 1);
    objPtr->length = (int)length;
}

/* The namespace a resolved record names, unless it was torn down. */
static Namespace *LiveNamespace(ResolvedNsName *resNamePtr)
{
    if (resNamePtr == NULL || (resNamePtr->nsPtr->flags & NS_DEAD)) {
        return NULL;
    }
    return resNamePtr->nsPtr;
}

int GetNamespaceFromNameObj(Kel_Interp *interp, Kel_Obj *objPtr, Kel_Namespace **nsPtrPtr)
{
    Namespace *currNsPtr = (Namespace *)Kel_GetCurrentNamespace(interp);

    if (objPtr->typePtr != &kelNsNameType) {
        if (SetNsNameFromAny(interp, objPtr) != KEL_OK) {
            *nsPtrPtr = NULL;
            return KEL_ERROR;
        }
    }

    /* The cached answer holds only for the same context and the same namespace. */
    ResolvedNsName *resNamePtr = NsNameRep(objPtr);
    Namespace *nsPtr = NULL;
    if (resNamePtr != NULL && resNamePtr->refNsPtr == currNsPtr &&
        resNamePtr->nsId == resNamePtr->nsPtr->nsId) {
        nsPtr = LiveNamespace(resNamePtr);
    }
    if (nsPtr == NULL) {
        if (SetNsNameFromAny(interp, objPtr) != KEL_OK) {
            *nsPtrPtr = NULL;
            return KEL_ERROR;
        }
        nsPtr = LiveNamespace(NsNameRep(objPtr));
    }
    *nsPtrPtr = (Kel_Namespace *)nsPtr;
    return KEL_OK;
}
