/* Packages: each interpreter's table of provided and available versions, version rules,
 * the provide, require and present functions, the package command and its unknown handler. */
#include "kelInt.h"

#include <cstring>

namespace {

/* One version that a script can load, in the order first declared. */
typedef struct PackageAvail {
    char *version;
    char *script; /* freed with Kel_EventuallyFree: it may be running */
    struct PackageAvail *nextPtr;
} PackageAvail;

// Value of one packageTable entry. A record with neither a version nor an available list can
// exist, because FindPackage creates one for any name it is asked about.
typedef struct Package {
    char *version; /* provided version, NULL until provided */
    PackageAvail *availPtr;
    // Pointer from the provider, handed back by Kel_PkgRequireEx; FreePackage leaves it alone.
    ClientData clientData;
} Package;

// The copy includes the terminating null. The caller owns it: version texts go back through
// Kel_Free, package scripts through Kel_EventuallyFree.
char *CopyString(const char *string)
{
    size_t length = strlen(string);
    char *copy = Kel_Alloc((unsigned int)length + 1);
    memcpy(copy, string, length + 1);
    return copy;
}

// Creates an empty record when the name is new, so the result is never null. Pure queries use
// LookupPackage instead, to keep the table from growing.
Package *FindPackage(Kel_Interp *interp, const char *name)
{
    Interp *iPtr = (Interp *)interp;
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&iPtr->packageTable, name, &isNew);
    if (isNew) {
        Package *pkgPtr = (Package *)Kel_Alloc(sizeof(Package));
        pkgPtr->version = NULL;
        pkgPtr->availPtr = NULL;
        pkgPtr->clientData = NULL;
        Kel_SetHashValue(hPtr, pkgPtr);
        return pkgPtr;
    }
    return (Package *)Kel_GetHashValue(hPtr);
}

// Returns NULL for an unknown name and leaves the table as it was.
Package *LookupPackage(Kel_Interp *interp, const char *name)
{
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&((Interp *)interp)->packageTable, name);
    return hPtr == NULL ? NULL : (Package *)Kel_GetHashValue(hPtr);
}

// Releases the record and all it owns, but not its hash entry: the caller must delete that entry
// or the whole table afterwards.
void FreePackage(Package *pkgPtr)
{
    if (pkgPtr->version != NULL) {
        Kel_Free(pkgPtr->version);
    }
    // The head is unlinked before it is freed, so nextPtr is read while the node still exists.
    while (pkgPtr->availPtr != NULL) {
        PackageAvail *availPtr = pkgPtr->availPtr;
        pkgPtr->availPtr = availPtr->nextPtr;
        Kel_Free(availPtr->version);
        Kel_EventuallyFree((ClientData)availPtr->script, KEL_DYNAMIC);
        Kel_Free((char *)availPtr);
    }
    Kel_Free((char *)pkgPtr);
}

/* 1 for valid version text (digits separated by single dots); else 0 with the error. */
int CheckVersion(Kel_Interp *interp, const char *string)
{
    const char *p = string;
    // The first character must be a digit, which rejects an empty string as well as ".1".
    if (*p < '0' || *p > '9') {
        goto error;
    }
    for (p++; *p != '\0'; p++) {
        if (*p == '.') {
            // Looking one character ahead rejects "1..2" and "1."; any other character after the
            // dot is tested on the next turn of the loop.
            if (p[1] == '.' || p[1] == '\0') {
                goto error;
            }
        } else if (*p < '0' || *p > '9') {
            goto error;
        }
    }
    return 1;
error:
    Kel_AppendResult(interp, "expected version number but got \"", string, "\"", (char *)NULL);
    return 0;
}

/* Compares two numbers of a version given as digit runs, as integers of any size. */
int CompareNumbers(const char *a, size_t aLength, const char *b, size_t bLength)
{
    // Leading zeros are dropped so that "007" equals "7". A run of zeros shrinks to length 0 and
    // so equals a missing number.
    while (aLength > 0 && *a == '0') {
        a++;
        aLength--;
    }
    while (bLength > 0 && *b == '0') {
        b++;
        bLength--;
    }
    // Without leading zeros the longer run is the larger number: 10 beats 9 by length alone. For
    // equal lengths byte order is numeric order, so nothing is converted and no integer can
    // overflow.
    if (aLength != bLength) {
        return aLength > bLength ? 1 : -1;
    }
    int cmp = memcmp(a, b, aLength);
    return cmp > 0 ? 1 : (cmp < 0 ? -1 : 0);
}

/* -1, 0 or 1 as v1 is older, equal or newer than v2 (a missing number counts as 0); when
 * satPtr is given, whether v1 satisfies v2: same major version and not older. */
int ComparePkgVersions(const char *v1, const char *v2, int *satPtr)
{
    int result = 0;
    int isMajor = 1;
    // Each turn compares one number from each version, and isMajor holds only during the first.
    // For 1.10 and 1.9 the first turn finds 1 equal to 1, the second finds 10 above 9, and the
    // result is 1.
    for (;; isMajor = 0) {
        size_t n1 = strcspn(v1, ".");
        size_t n2 = strcspn(v2, ".");
        result = CompareNumbers(v1, n1, v2, n2);
        v1 += n1;
        v2 += n2;
        if (result != 0) {
            break;
        }
        if (*v1 == '\0' && *v2 == '\0') {
            break;
        }
        // Step over the dot, but stay on the terminator of a version that has run out. Its next
        // number then has length 0, which makes 1 and 1.0.0 equal.
        if (*v1 != '\0') {
            v1++;
        }
        if (*v2 != '\0') {
            v2++;
        }
    }
    // A newer version satisfies only if the difference came after the first number: 1.4 satisfies
    // 1.2, while 2.0 does not, being decided while isMajor was still set.
    if (satPtr != NULL) {
        *satPtr = result == 0 || (result > 0 && !isMajor);
    }
    return result;
}

} // namespace

extern "C" {

// Records the version on the first call. A later call succeeds only with an equal version, and the
// text stored first is kept: after 1.0, providing 1 changes nothing. The text must already have
// the form CheckVersion accepts, since that test is made in the package command.
int Kel_PkgProvideEx(Kel_Interp *interp, const char *name, const char *version,
                     ClientData clientData)
{
    Package *pkgPtr = FindPackage(interp, name);
    if (pkgPtr->version == NULL) {
        pkgPtr->version = CopyString(version);
        pkgPtr->clientData = clientData;
        return KEL_OK;
    }
    if (ComparePkgVersions(pkgPtr->version, version, NULL) == 0) {
        // A null pointer on a repeated call does not erase the one stored earlier.
        if (clientData != NULL) {
            pkgPtr->clientData = clientData;
        }
        return KEL_OK;
    }
    Kel_AppendResult(interp, "conflicting versions provided for package \"", name, "\": ",
                     pkgPtr->version, ", then ", version, (char *)NULL);
    return KEL_ERROR;
}

int Kel_PkgProvide(Kel_Interp *interp, const char *name, const char *version)
{
    return Kel_PkgProvideEx(interp, name, version, NULL);
}

// Returns the provided version, loading the package if necessary, or NULL with a message or script
// error in the interpreter. The string belongs to the package record, so it is valid only until
// the package is forgotten or the table is freed.
const char *Kel_PkgRequireEx(Kel_Interp *interp, const char *name, const char *version,
                             int exact, ClientData *clientDataPtr)
{
    Interp *iPtr = (Interp *)interp;
    Package *pkgPtr = NULL;

    // At most two passes: the first may run the unknown handler, and the second looks again at
    // what the handler provided or declared.
    for (int pass = 1;; pass++) {
        pkgPtr = FindPackage(interp, name);
        if (pkgPtr->version != NULL) {
            break;
        }

        PackageAvail *bestPtr = NULL;
        // Picks the newest version that meets the request. With 1.1, 1.3 and 2.0 declared, a
        // request for 1.2 rejects 1.1 as older, takes 1.3, and rejects 2.0 for its major number;
        // with no version requested, 2.0 wins.
        for (PackageAvail *availPtr = pkgPtr->availPtr; availPtr != NULL;
             availPtr = availPtr->nextPtr) {
            if (bestPtr != NULL && ComparePkgVersions(availPtr->version, bestPtr->version, NULL) <= 0) {
                continue;
            }
            if (version != NULL) {
                int satisfies;
                int cmp = ComparePkgVersions(availPtr->version, version, &satisfies);
                if (!satisfies || (exact && cmp != 0)) {
                    continue;
                }
            }
            bestPtr = availPtr;
        }

        if (bestPtr != NULL) {
            char *script = bestPtr->script;
            // The script may forget its own package or declare it again, which passes this text to
            // Kel_EventuallyFree; the hold keeps it alive until evaluation ends.
            Kel_Preserve((ClientData)script);
            int code = Kel_GlobalEval(interp, script);
            Kel_Release((ClientData)script);
            if (code != KEL_OK) {
                if (code == KEL_ERROR) {
                    Kel_AddErrorInfo(interp, "\n    (\"package ifneeded\" script)");
                }
                return NULL;
            }
            Kel_ResetResult(interp);
            // The old record may have been freed by the script, so it is fetched again by name. If
            // the script succeeded without providing the package, the version is still NULL and
            // the error below reports it.
            pkgPtr = FindPackage(interp, name);
            break;
        }

        // The handler has had its turn and there is still nothing to load, so stop instead of
        // calling it again.
        if (pass > 1) {
            break;
        }
        if (iPtr->packageUnknown != NULL) {
            Kel_DString command;
            Kel_DStringInit(&command);
            Kel_DStringAppend(&command, iPtr->packageUnknown, -1);
            // The name is added as a list element so that it stays one word. A handler h asked for
            // exactly p 1.2 runs as "h p 1.2 -exact", and with no version as "h p {}".
            Kel_DStringAppendElement(&command, name);
            Kel_DStringAppend(&command, " ", 1);
            Kel_DStringAppend(&command, version != NULL ? version : "{}", -1);
            if (exact) {
                Kel_DStringAppend(&command, " -exact", 7);
            }
            int code = Kel_GlobalEval(interp, Kel_DStringValue(&command));
            // Freed before the code is tested, so the error return needs no cleanup of its own.
            Kel_DStringFree(&command);
            if (code != KEL_OK) {
                if (code == KEL_ERROR) {
                    Kel_AddErrorInfo(interp, "\n    (\"package unknown\" script)");
                }
                return NULL;
            }
            Kel_ResetResult(interp);
        }
    }

    if (pkgPtr->version == NULL) {
        Kel_AppendResult(interp, "can't find package ", name, (char *)NULL);
        if (version != NULL) {
            Kel_AppendResult(interp, " ", version, (char *)NULL);
        }
        return NULL;
    }

    // This applies to a package provided earlier as well as one just loaded. If 1.3 is present, a
    // request for 1.2 passes, but an exact request for 1.2 or any request for 2.0 is a conflict.
    if (version != NULL) {
        int satisfies;
        int cmp = ComparePkgVersions(pkgPtr->version, version, &satisfies);
        if (!((satisfies && !exact) || cmp == 0)) {
            Kel_AppendResult(interp, "version conflict for package \"", name, "\": have ",
                             pkgPtr->version, ", need ", version, (char *)NULL);
            return NULL;
        }
    }
    if (clientDataPtr != NULL) {
        *clientDataPtr = pkgPtr->clientData;
    }
    return pkgPtr->version;
}

const char *Kel_PkgRequire(Kel_Interp *interp, const char *name, const char *version, int exact)
{
    return Kel_PkgRequireEx(interp, name, version, exact, NULL);
}

// Works like require but never runs a script: a package not yet provided is an error, even if
// versions of it are available.
const char *Kel_PkgPresentEx(Kel_Interp *interp, const char *name, const char *version,
                             int exact, ClientData *clientDataPtr)
{
    Package *pkgPtr = LookupPackage(interp, name);
    if (pkgPtr != NULL && pkgPtr->version != NULL) {
        /* Provided already: require loads nothing and only checks the version. */
        return Kel_PkgRequireEx(interp, name, version, exact, clientDataPtr);
    }
    if (version != NULL) {
        Kel_AppendResult(interp, "package ", name, " ", version, " is not present", (char *)NULL);
    } else {
        Kel_AppendResult(interp, "package ", name, " is not present", (char *)NULL);
    }
    return NULL;
}

const char *Kel_PkgPresent(Kel_Interp *interp, const char *name, const char *version, int exact)
{
    return Kel_PkgPresentEx(interp, name, version, exact, NULL);
}

// Frees every record first and the table after, since the walk needs the entries. The handler
// pointer is cleared so that it does not dangle.
void KelFreePackageInfo(Interp *iPtr)
{
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&iPtr->packageTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        FreePackage((Package *)Kel_GetHashValue(hPtr));
    }
    Kel_DeleteHashTable(&iPtr->packageTable);
    if (iPtr->packageUnknown != NULL) {
        Kel_Free(iPtr->packageUnknown);
        iPtr->packageUnknown = NULL;
    }
}

// Every case returns by itself, so the panic at the end is reached only by an index that matches
// no case.
int Kel_PackageObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    static const char *pkgOptions[] = {"forget",  "ifneeded", "names",    "present",
                                       "provide", "require",  "unknown",  "vcompare",
                                       "versions", "vsatisfies", NULL};
    // The order must match pkgOptions, because the index found in that table is used directly as
    // the case value.
    enum {
        PKG_FORGET, PKG_IFNEEDED, PKG_NAMES, PKG_PRESENT, PKG_PROVIDE,
        PKG_REQUIRE, PKG_UNKNOWN, PKG_VCOMPARE, PKG_VERSIONS, PKG_VSATISFIES
    };
    Interp *iPtr = (Interp *)interp;

    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int optionIndex;
    if (Kel_GetIndexFromObj(interp, objv[1], pkgOptions, "option", 0, &optionIndex) != KEL_OK) {
        return KEL_ERROR;
    }

    switch (optionIndex) {
    case PKG_FORGET:
        // Unknown names are skipped without an error, and no names at all is valid too.
        for (int i = 2; i < objc; i++) {
            Kel_HashEntry *hPtr = Kel_FindHashEntry(&iPtr->packageTable, Kel_GetString(objv[i]));
            if (hPtr == NULL) {
                continue;
            }
            FreePackage((Package *)Kel_GetHashValue(hPtr));
            Kel_DeleteHashEntry(hPtr);
        }
        return KEL_OK;

    case PKG_IFNEEDED: {
        if (objc < 4 || objc > 5) {
            Kel_WrongNumArgs(interp, 2, objv, "package version ?script?");
            return KEL_ERROR;
        }
        const char *version = Kel_GetString(objv[3]);
        if (!CheckVersion(interp, version)) {
            return KEL_ERROR;
        }
        const char *name = Kel_GetString(objv[2]);
        Package *pkgPtr;
        // Four words ask for a script and five set one. Only setting may create the record, so a
        // query about an unknown package gives an empty result and leaves no trace.
        if (objc == 4) {
            pkgPtr = LookupPackage(interp, name);
            if (pkgPtr == NULL) {
                return KEL_OK;
            }
        } else {
            pkgPtr = FindPackage(interp, name);
        }
        PackageAvail *availPtr, *prevPtr = NULL;
        // Equality is by value, so 1.0 finds an entry declared as 1. When nothing matches, prevPtr
        // ends on the last node, or NULL for an empty list, which is where a new entry is
        // attached.
        for (availPtr = pkgPtr->availPtr; availPtr != NULL;
             prevPtr = availPtr, availPtr = availPtr->nextPtr) {
            if (ComparePkgVersions(availPtr->version, version, NULL) == 0) {
                break;
            }
        }
        if (objc == 4) {
            if (availPtr != NULL) {
                Kel_SetResult(interp, availPtr->script, KEL_VOLATILE);
            }
            return KEL_OK;
        }
        if (availPtr == NULL) {
            availPtr = (PackageAvail *)Kel_Alloc(sizeof(PackageAvail));
            availPtr->version = CopyString(version);
            availPtr->nextPtr = NULL;
            if (prevPtr == NULL) {
                pkgPtr->availPtr = availPtr;
            } else {
                prevPtr->nextPtr = availPtr;
            }
        } else {
            // Only the script of an existing entry is replaced; its version text and its place in
            // the list stay.
            Kel_EventuallyFree((ClientData)availPtr->script, KEL_DYNAMIC);
        }
        availPtr->script = CopyString(Kel_GetString(objv[4]));
        return KEL_OK;
    }

    case PKG_NAMES: {
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 2, objv, NULL);
            return KEL_ERROR;
        }
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&iPtr->packageTable, &search);
             hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
            Package *pkgPtr = (Package *)Kel_GetHashValue(hPtr);
            // Skips the empty records that a failed require leaves behind.
            if (pkgPtr->version != NULL || pkgPtr->availPtr != NULL) {
                Kel_AppendElement(interp, (const char *)Kel_GetHashKey(&iPtr->packageTable, hPtr));
            }
        }
        return KEL_OK;
    }

    case PKG_PRESENT:
    case PKG_REQUIRE: {
        int exact = 0;
        // A leading -exact shifts the other arguments by one, hence the "+ exact" in the counts
        // and indexes below.
        if (objc >= 3 && strcmp(Kel_GetString(objv[2]), "-exact") == 0) {
            exact = 1;
        }
        const char *version = NULL;
        // With -exact the version is mandatory: "-exact p 1.2" makes five words and passes, while
        // "-exact p" makes four and gets the usage message.
        if (objc == 4 + exact) {
            version = Kel_GetString(objv[3 + exact]);
            if (!CheckVersion(interp, version)) {
                return KEL_ERROR;
            }
        } else if (objc != 3 || exact) {
            Kel_WrongNumArgs(interp, 2, objv, "?-exact? package ?version?");
            return KEL_ERROR;
        }
        const char *name = Kel_GetString(objv[2 + exact]);
        const char *result = optionIndex == PKG_PRESENT
                                 ? Kel_PkgPresent(interp, name, version, exact)
                                 : Kel_PkgRequire(interp, name, version, exact);
        if (result == NULL) {
            return KEL_ERROR;
        }
        Kel_SetResult(interp, (char *)result, KEL_VOLATILE);
        return KEL_OK;
    }

    case PKG_PROVIDE: {
        if (objc != 3 && objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "package ?version?");
            return KEL_ERROR;
        }
        const char *name = Kel_GetString(objv[2]);
        if (objc == 3) {
            Package *pkgPtr = LookupPackage(interp, name);
            // A package that is only available, not provided, gives an empty result rather than an
            // error.
            if (pkgPtr != NULL && pkgPtr->version != NULL) {
                Kel_SetResult(interp, pkgPtr->version, KEL_VOLATILE);
            }
            return KEL_OK;
        }
        const char *version = Kel_GetString(objv[3]);
        if (!CheckVersion(interp, version)) {
            return KEL_ERROR;
        }
        return Kel_PkgProvide(interp, name, version);
    }

    case PKG_UNKNOWN: {
        if (objc == 2) {
            if (iPtr->packageUnknown != NULL) {
                Kel_SetResult(interp, iPtr->packageUnknown, KEL_VOLATILE);
            }
            return KEL_OK;
        }
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "?command?");
            return KEL_ERROR;
        }
        // The old handler can be freed even while it is running, because require evaluates a
        // separate string built from it.
        if (iPtr->packageUnknown != NULL) {
            Kel_Free(iPtr->packageUnknown);
            iPtr->packageUnknown = NULL;
        }
        const char *command = Kel_GetString(objv[2]);
        // An empty command removes the handler, leaving the pointer NULL, which require tests for.
        if (command[0] != '\0') {
            iPtr->packageUnknown = CopyString(command);
        }
        return KEL_OK;
    }

    case PKG_VCOMPARE:
    case PKG_VSATISFIES: {
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "version1 version2");
            return KEL_ERROR;
        }
        const char *v1 = Kel_GetString(objv[2]);
        const char *v2 = Kel_GetString(objv[3]);
        if (!CheckVersion(interp, v1) || !CheckVersion(interp, v2)) {
            return KEL_ERROR;
        }
        int satisfies;
        // One comparison serves both options: for 1.10 and 1.9 vcompare gives 1 and vsatisfies
        // gives 1; with the arguments swapped they give -1 and 0.
        int cmp = ComparePkgVersions(v1, v2, &satisfies);
        Kel_SetObjResult(interp, Kel_NewIntObj(optionIndex == PKG_VCOMPARE ? cmp : satisfies));
        return KEL_OK;
    }

    case PKG_VERSIONS: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "package");
            return KEL_ERROR;
        }
        Package *pkgPtr = LookupPackage(interp, Kel_GetString(objv[2]));
        if (pkgPtr != NULL) {
            // Versions come out in the order they were declared, not sorted, and an unknown
            // package gives an empty list.
            for (PackageAvail *availPtr = pkgPtr->availPtr; availPtr != NULL;
                 availPtr = availPtr->nextPtr) {
                Kel_AppendElement(interp, availPtr->version);
            }
        }
        return KEL_OK;
    }
    }
    Kel_Panic("Kel_PackageObjCmd: bad option index to pkgOptions");
    return KEL_ERROR;
}

} // extern "C"
