/* The load command and static packages: the process-wide list of loaded libraries and
 * declared packages, each interpreter's list of what it has initialised, and info loaded. */
#include "kelInt.h"

#include <cstring>

namespace {

/* One loaded library or statically declared package, for the whole process. */
typedef struct LoadedPackage {
    // Private copy, freed in KelFinalizeLoad. Static packages share the empty name, so for them
    // FindOrLoad has to decide by package name.
    char *fileName;    /* empty for a static package */
    // Title-cased by FindOrLoad for a loaded library but kept as the caller spelled it for a
    // static package, which is why FindOrLoad compares lower-case copies.
    char *packageName;
    Kel_LoadHandle loadHandle; /* NULL for a static package */
    Kel_PackageInitProc *initProc;
    // May be NULL: Kel_LoadObjCmd then refuses the package in a safe interpreter but still accepts
    // it in others.
    Kel_PackageInitProc *safeInitProc;
    struct LoadedPackage *nextPtr;
} LoadedPackage;

/* A package initialised in one interpreter. */
typedef struct InterpPackage {
    // Borrowed from the process-wide list: deleting the interpreter frees the link and leaves the
    // record alone.
    LoadedPackage *pkgPtr;
    struct InterpPackage *nextPtr;
} InterpPackage;

// Guarded by packageMutex except in KelFinalizeLoad. Records are added at the head and freed
// nowhere but in KelFinalizeLoad, so a record found under the lock can still be used after
// unlocking.
LoadedPackage *firstPackagePtr = NULL; /* newest first */
Kel_Mutex packageMutex;

const char *const kLoadKey = "kelLoad";

char *CopyString(const char *string)
{
    size_t length = strlen(string);
    char *copy = Kel_Alloc((unsigned int)length + 1);
    memcpy(copy, string, length + 1);
    return copy;
}

// Receives the head of one interpreter's list, as registered by AddToInterp. The next pointer is
// read before the link that holds it is freed.
void LoadedListDeleteProc(ClientData clientData, Kel_Interp *)
{
    InterpPackage *ipPtr = (InterpPackage *)clientData;
    while (ipPtr != NULL) {
        InterpPackage *nextPtr = ipPtr->nextPtr;
        Kel_Free((char *)ipPtr);
        ipPtr = nextPtr;
    }
}

/* Pushes a record on the interpreter's list of initialised packages. */
void AddToInterp(Kel_Interp *interp, LoadedPackage *pkgPtr)
{
    // A NULL head counts as an empty list and simply becomes the end of the new one. Storing the
    // new link under the same key makes it the head.
    InterpPackage *first = (InterpPackage *)Kel_GetAssocData(interp, kLoadKey, NULL);
    InterpPackage *ipPtr = (InterpPackage *)Kel_Alloc(sizeof(InterpPackage));
    ipPtr->pkgPtr = pkgPtr;
    ipPtr->nextPtr = first;
    Kel_SetAssocData(interp, kLoadKey, LoadedListDeleteProc, (ClientData)ipPtr);
}

// Both names are copied, so the caller may free its strings. nextPtr is left unset: the caller
// must set it when linking the record under packageMutex.
LoadedPackage *NewRecord(const char *fileName, const char *packageName, Kel_LoadHandle handle,
                         Kel_PackageInitProc *initProc, Kel_PackageInitProc *safeInitProc)
{
    LoadedPackage *pkgPtr = (LoadedPackage *)Kel_Alloc(sizeof(LoadedPackage));
    pkgPtr->fileName = CopyString(fileName);
    pkgPtr->packageName = CopyString(packageName);
    pkgPtr->loadHandle = handle;
    pkgPtr->initProc = initProc;
    pkgPtr->safeInitProc = safeInitProc;
    return pkgPtr;
}

// Digits, dots, hyphens and non-ASCII bytes end a guessed name, which cuts off version and suffix:
// "foo2.1.so" gives "foo".
bool IsNameChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

/* Finds or loads the library, returning its record: KEL_OK with *pkgPtrPtr, or an error. */
int FindOrLoad(Kel_Interp *interp, const char *fullFileName, const char *packageName,
               LoadedPackage **pkgPtrPtr)
{
    // The lock covers the search alone. It is released before the interpreter result is touched
    // and taken again for loading and for linking the new record.
    Kel_MutexLock(&packageMutex);
    LoadedPackage *found = NULL, *defaultPtr = NULL;
    for (LoadedPackage *pkgPtr = firstPackagePtr; pkgPtr != NULL; pkgPtr = pkgPtr->nextPtr) {
        int namesMatch = 0;
        if (packageName != NULL) {
            Kel_DString given, recorded;
            Kel_DStringInit(&given);
            Kel_DStringInit(&recorded);
            Kel_DStringAppend(&given, packageName, -1);
            Kel_DStringAppend(&recorded, pkgPtr->packageName, -1);
            // Lower-casing both copies lets "foo" find a package recorded as "Foo", while the
            // record keeps its own spelling for messages.
            Kel_UtfToLower(Kel_DStringValue(&given));
            Kel_UtfToLower(Kel_DStringValue(&recorded));
            namesMatch = strcmp(Kel_DStringValue(&given), Kel_DStringValue(&recorded)) == 0;
            Kel_DStringFree(&given);
            Kel_DStringFree(&recorded);
        }
        int filesMatch = strcmp(pkgPtr->fileName, fullFileName) == 0;
        // With an empty file name this matches a static package of the given name, which therefore
        // wins over a library of that name remembered in defaultPtr.
        if (filesMatch && (namesMatch || packageName == NULL)) {
            found = pkgPtr;
            break;
        }
        // A name without a file may also mean a package that came from a library. The search goes
        // on in case a static one follows, and a later match replaces an earlier one.
        if (namesMatch && fullFileName[0] == '\0') {
            defaultPtr = pkgPtr;
        }
        // One file stands for one package: asking for it under another name is an error. The empty
        // name is exempt because static packages share it.
        if (filesMatch && !namesMatch && fullFileName[0] != '\0') {
            Kel_MutexUnlock(&packageMutex);
            Kel_AppendResult(interp, "file \"", fullFileName, "\" is already loaded for package \"",
                             pkgPtr->packageName, "\"", (char *)NULL);
            return KEL_ERROR;
        }
    }
    Kel_MutexUnlock(&packageMutex);
    if (found == NULL) {
        found = defaultPtr;
    }
    if (found != NULL) {
        *pkgPtrPtr = found;
        return KEL_OK;
    }

    // Nothing is left to load without a file. packageName is not NULL here, since Kel_LoadObjCmd
    // rejects a call that gives neither name.
    if (fullFileName[0] == '\0') {
        Kel_AppendResult(interp, "package \"", packageName, "\" isn't loaded statically",
                         (char *)NULL);
        return KEL_ERROR;
    }

    Kel_DString pkgName;
    Kel_DStringInit(&pkgName);
    if (packageName != NULL) {
        Kel_DStringAppend(&pkgName, packageName, -1);
    } else if (!KelGuessPackageName(fullFileName, &pkgName)) {
        int splitArgc;
        char **splitArgv;
        // Fallback guess from the last path component: for "/x/libfoo1.2.so" it is "libfoo1.2.so",
        // then "foo1.2.so" without the prefix, and the scan stops at the digit, leaving "foo".
        Kel_SplitPath(fullFileName, &splitArgc, &splitArgv);
        const char *guess = splitArgc > 0 ? splitArgv[splitArgc - 1] : "";
        if (strncmp(guess, "lib", 3) == 0) {
            guess += 3;
        }
        const char *end = guess;
        while (IsNameChar((unsigned char)*end)) {
            end++;
        }
        if (end == guess) {
            Kel_Free((char *)splitArgv);
            Kel_DStringFree(&pkgName);
            Kel_AppendResult(interp, "couldn't figure out package name for ", fullFileName,
                             (char *)NULL);
            return KEL_ERROR;
        }
        // guess points into splitArgv, so the name must be copied before the array is freed.
        Kel_DStringAppend(&pkgName, guess, (int)(end - guess));
        Kel_Free((char *)splitArgv);
    }
    // Title case fixes the spelling of the procedure names: "foo" becomes "Foo", giving "Foo_Init"
    // and "Foo_SafeInit". The conversion works in place and may change the byte length, so the
    // string's length is set again.
    Kel_UtfToTitle(Kel_DStringValue(&pkgName));
    Kel_DStringSetLength(&pkgName, (int)strlen(Kel_DStringValue(&pkgName)));

    Kel_DString initName, safeInitName;
    Kel_DStringInit(&initName);
    Kel_DStringAppend(&initName, Kel_DStringValue(&pkgName), -1);
    Kel_DStringAppend(&initName, "_Init", 5);
    Kel_DStringInit(&safeInitName);
    Kel_DStringAppend(&safeInitName, Kel_DStringValue(&pkgName), -1);
    Kel_DStringAppend(&safeInitName, "_SafeInit", 9);

    Kel_PackageInitProc *initProc = NULL, *safeInitProc = NULL;
    Kel_LoadHandle handle = NULL;
    // Holding the mutex makes these loads run one at a time. The package's own initialisation is
    // not run here: Kel_LoadObjCmd calls it later, without the lock.
    Kel_MutexLock(&packageMutex);
    int code = KelpLoadFile(interp, fullFileName, Kel_DStringValue(&initName),
                            Kel_DStringValue(&safeInitName), &initProc, &safeInitProc, &handle);
    Kel_MutexUnlock(&packageMutex);
    // Only the ordinary procedure is required. A missing safe one stays NULL in the record and
    // matters when a safe interpreter asks for the package.
    if (code == KEL_OK && initProc == NULL) {
        Kel_AppendResult(interp, "couldn't find procedure ", Kel_DStringValue(&initName),
                         (char *)NULL);
        KelpUnloadFile(handle);
        code = KEL_ERROR;
    }
    if (code == KEL_OK) {
        LoadedPackage *pkgPtr = NewRecord(fullFileName, Kel_DStringValue(&pkgName), handle,
                                          initProc, safeInitProc);
        Kel_MutexLock(&packageMutex);
        pkgPtr->nextPtr = firstPackagePtr;
        firstPackagePtr = pkgPtr;
        Kel_MutexUnlock(&packageMutex);
        *pkgPtrPtr = pkgPtr;
    }
    Kel_DStringFree(&initName);
    Kel_DStringFree(&safeInitName);
    Kel_DStringFree(&pkgName);
    return code;
}

} // namespace

extern "C" {

// Works in two stages: FindOrLoad gets the process-wide record, then the package is initialised in
// the target interpreter unless that one already lists it. Errors are reported in the calling
// interpreter.
int Kel_LoadObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc < 2 || objc > 4) {
        Kel_WrongNumArgs(interp, 1, objv, "fileName ?packageName? ?interp?");
        return KEL_ERROR;
    }
    Kel_DString fileString;
    const char *fullFileName = Kel_TranslateFileName(interp, Kel_GetString(objv[1]), &fileString);
    if (fullFileName == NULL) {
        return KEL_ERROR;
    }
    int code = KEL_ERROR;
    const char *packageName = NULL;
    if (objc >= 3) {
        packageName = Kel_GetString(objv[2]);
        // An empty package name counts as omitted, so a target interpreter can be given while the
        // name is still guessed from the file.
        if (packageName[0] == '\0') {
            packageName = NULL;
        }
    }
    Kel_Interp *target = interp;
    LoadedPackage *pkgPtr = NULL;

    if (fullFileName[0] == '\0' && packageName == NULL) {
        Kel_AppendResult(interp, "must specify either file name or package name", (char *)NULL);
        goto done;
    }
    if (objc == 4) {
        target = Kel_GetSlave(interp, Kel_GetString(objv[3]));
        if (target == NULL) {
            goto done;
        }
    }
    if (FindOrLoad(interp, fullFileName, packageName, &pkgPtr) != KEL_OK) {
        goto done;
    }

    for (InterpPackage *ipPtr = (InterpPackage *)Kel_GetAssocData(target, kLoadKey, NULL);
         ipPtr != NULL; ipPtr = ipPtr->nextPtr) {
        // Already initialised here: loading again succeeds without running the procedure a second
        // time.
        if (ipPtr->pkgPtr == pkgPtr) {
            code = KEL_OK;
            goto done;
        }
    }

    if (Kel_IsSafe(target) && pkgPtr->safeInitProc == NULL) {
        Kel_AppendResult(interp, "can't use package in a safe interpreter: ", "no ",
                         pkgPtr->packageName, "_SafeInit procedure", (char *)NULL);
        goto done;
    }
    /* The initialisation may delete the interpreter: it is kept until it has returned, and
     * a deleted one records nothing. */
    Kel_Preserve((ClientData)target);
    code = Kel_IsSafe(target) ? pkgPtr->safeInitProc(target) : pkgPtr->initProc(target);
    if (!Kel_InterpDeleted(target)) {
        // A failed initialisation is not recorded, so a later load runs it again, using the
        // library record that stays in the process list. A separate target's error is moved to the
        // caller, who would not see it otherwise.
        if (code != KEL_OK) {
            if (target != interp) {
                KelTransferResult(target, code, interp);
            }
        } else {
            AddToInterp(target, pkgPtr);
        }
    }
    Kel_Release((ClientData)target);

done:
    Kel_DStringFree(&fileString);
    return code;
}

// Declares a package linked into the program. Search and insertion happen under one lock, so two
// threads declaring the same name and procedures cannot both add a record.
void Kel_StaticPackage(Kel_Interp *interp, const char *pkgName, Kel_PackageInitProc *initProc,
                       Kel_PackageInitProc *safeInitProc)
{
    Kel_MutexLock(&packageMutex);
    for (LoadedPackage *pkgPtr = firstPackagePtr; pkgPtr != NULL; pkgPtr = pkgPtr->nextPtr) {
        if (pkgPtr->initProc == initProc && pkgPtr->safeInitProc == safeInitProc &&
            strcmp(pkgPtr->packageName, pkgName) == 0) {
            Kel_MutexUnlock(&packageMutex);
            return;
        }
    }
    LoadedPackage *pkgPtr = NewRecord("", pkgName, NULL, initProc, safeInitProc);
    pkgPtr->nextPtr = firstPackagePtr;
    firstPackagePtr = pkgPtr;
    Kel_MutexUnlock(&packageMutex);

    // Giving an interpreter states that the package is already initialised there: it is listed
    // without calling initProc, and a later load returns at once. With NULL the package is merely
    // made available to load.
    if (interp != NULL) {
        AddToInterp(interp, pkgPtr);
    }
}

int KelGetLoadedPackages(Kel_Interp *interp, const char *targetName)
{
    // Opens each sublist; after the first it becomes " {", so a space separates the entries and
    // none comes before the first.
    const char *prefix = "{";
    if (targetName == NULL) {
        Kel_MutexLock(&packageMutex);
        for (LoadedPackage *pkgPtr = firstPackagePtr; pkgPtr != NULL; pkgPtr = pkgPtr->nextPtr) {
            Kel_AppendResult(interp, prefix, (char *)NULL);
            Kel_AppendElement(interp, pkgPtr->fileName);
            Kel_AppendElement(interp, pkgPtr->packageName);
            Kel_AppendResult(interp, "}", (char *)NULL);
            prefix = " {";
        }
        Kel_MutexUnlock(&packageMutex);
        return KEL_OK;
    }
    Kel_Interp *target = Kel_GetSlave(interp, targetName);
    if (target == NULL) {
        return KEL_ERROR;
    }
    // This list belongs to one interpreter and is not covered by packageMutex; the records it
    // points to last until KelFinalizeLoad.
    for (InterpPackage *ipPtr = (InterpPackage *)Kel_GetAssocData(target, kLoadKey, NULL);
         ipPtr != NULL; ipPtr = ipPtr->nextPtr) {
        Kel_AppendResult(interp, prefix, (char *)NULL);
        Kel_AppendElement(interp, ipPtr->pkgPtr->fileName);
        Kel_AppendElement(interp, ipPtr->pkgPtr->packageName);
        Kel_AppendResult(interp, "}", (char *)NULL);
        prefix = " {";
    }
    return KEL_OK;
}

// Leaves the list empty, so a second call does nothing. Interpreter lists still point at the freed
// records, so they must not be read afterwards.
void KelFinalizeLoad(void)
{
    /* Runs during finalisation, alone, after the mutexes are gone: no locking here. */
    while (firstPackagePtr != NULL) {
        LoadedPackage *pkgPtr = firstPackagePtr;
        firstPackagePtr = pkgPtr->nextPtr;
        // Static packages have an empty file name and no handle to unload.
        if (pkgPtr->fileName[0] != '\0') {
            KelpUnloadFile(pkgPtr->loadHandle);
        }
        Kel_Free(pkgPtr->fileName);
        Kel_Free(pkgPtr->packageName);
        Kel_Free((char *)pkgPtr);
    }
}

} // extern "C"
