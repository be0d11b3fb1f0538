/* Command export and import: a namespace's export patterns, imported commands that forward
 * to the real ones, the import references that tie them together, and forgetting imports. */
#include "kelInt.h"

#include <cstring>
#include <string>
#include <vector>

// Lets one namespace offer commands by pattern and another take them in. An import is a new
// command whose client data, an ImportedCmdRecord, points to the real command, while the real
// command lists its imports through ImportRef nodes, so the two sides must be linked and unlinked
// together. Kel_Import creates an import for names that match both the caller's pattern and the
// source namespace's export list. Calls then go through InvokeImportedCmd, and deleting an import,
// from Kel_ForgetImport or elsewhere, runs DeleteImportedCmd, which takes both records apart.
static int InvokeImportedCmd(ClientData clientData, Kel_Interp *interp, int objc,
                             Kel_Obj *const objv[]);
// The address of this procedure is also the mark of an imported command: where deleteProc equals
// it, objClientData is read as an ImportedCmdRecord. The tests for imports below depend on that
// pairing.
static void DeleteImportedCmd(ClientData clientData);

static char *CopyString(const char *string)
{
    size_t length = strlen(string);
    char *copy = Kel_Alloc((unsigned int)length + 1);
    memcpy(copy, string, length + 1);
    return copy;
}

// The strings are freed before the array that holds them. The null pointer and zero counts left
// behind make Kel_Export allocate a fresh array at its next addition.
static void ClearExportPatterns(Namespace *nsPtr)
{
    if (nsPtr->exportArrayPtr != NULL) {
        for (int i = 0; i < nsPtr->numExportPatterns; i++) {
            Kel_Free(nsPtr->exportArrayPtr[i]);
        }
        Kel_Free((char *)nsPtr->exportArrayPtr);
        nsPtr->exportArrayPtr = NULL;
    }
    nsPtr->numExportPatterns = 0;
    nsPtr->maxExportPatterns = 0;
}

/* The names of a namespace's commands that match a simple pattern, taken before anything
 * runs that may change the command table. */
static std::vector<std::string> MatchingCommandNames(Namespace *nsPtr, const char *pattern)
{
    std::vector<std::string> names;
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&nsPtr->cmdTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        const char *cmdName = Kel_GetHashKey(&nsPtr->cmdTable, hPtr);
        if (Kel_StringMatch(cmdName, pattern)) {
            names.emplace_back(cmdName);
        }
    }
    return names;
}

static Command *FindInTable(Namespace *nsPtr, const char *cmdName)
{
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&nsPtr->cmdTable, cmdName);
    return (hPtr != NULL) ? (Command *)Kel_GetHashValue(hPtr) : NULL;
}

/* ---------------------------------------------------------------- export */

int Kel_Export(Kel_Interp *interp, Kel_Namespace *namespacePtr, const char *pattern,
               int resetListFirst)
{
    Namespace *nsPtr = (namespacePtr != NULL) ? (Namespace *)namespacePtr
                                              : (Namespace *)Kel_GetCurrentNamespace(interp);
    if (resetListFirst) {
        ClearExportPatterns(nsPtr);
    }

    /* The pattern names commands of this namespace only. */
    Namespace *exportNsPtr, *dummyPtr;
    const char *simplePattern;
    KelGetNamespaceForQualName(interp, pattern, nsPtr, KEL_LEAVE_ERR_MSG, &exportNsPtr,
                               &dummyPtr, &dummyPtr, &simplePattern);
    // Two tests are needed. The first rejects a pattern that resolves to another namespace, the
    // second a qualified one that leads back to this one: "::a::x*" given for ::a has the simple
    // pattern "x*", which differs from the full text.
    if (exportNsPtr != nsPtr || strcmp(pattern, simplePattern) != 0) {
        Kel_AppendResult(interp, "invalid export pattern \"", pattern,
                         "\": pattern can't specify a namespace", (char *)NULL);
        return KEL_ERROR;
    }

    for (int i = 0; i < nsPtr->numExportPatterns; i++) {
        if (strcmp(pattern, nsPtr->exportArrayPtr[i]) == 0) {
            return KEL_OK;
        }
    }

    if (nsPtr->exportArrayPtr == NULL) {
        const int initPatterns = 5;
        nsPtr->exportArrayPtr = (char **)Kel_Alloc((unsigned int)(initPatterns * sizeof(char *)));
        nsPtr->numExportPatterns = 0;
        nsPtr->maxExportPatterns = initPatterns;
    } else if (nsPtr->numExportPatterns >= nsPtr->maxExportPatterns) {
        // The array starts with 5 slots and doubles when full, so the sixth pattern moves the list
        // to 10 slots and the eleventh to 20. The strings stay where they are; their pointers pass
        // to the new array.
        int newMax = 2 * nsPtr->maxExportPatterns;
        char **newPtr = (char **)Kel_Alloc((unsigned int)(newMax * sizeof(char *)));
        memcpy(newPtr, nsPtr->exportArrayPtr, (size_t)nsPtr->numExportPatterns * sizeof(char *));
        Kel_Free((char *)nsPtr->exportArrayPtr);
        nsPtr->exportArrayPtr = newPtr;
        nsPtr->maxExportPatterns = newMax;
    }
    nsPtr->exportArrayPtr[nsPtr->numExportPatterns++] = CopyString(pattern);
    return KEL_OK;
}

int Kel_AppendExportList(Kel_Interp *interp, Kel_Namespace *namespacePtr, Kel_Obj *objPtr)
{
    Namespace *nsPtr = (namespacePtr != NULL) ? (Namespace *)namespacePtr
                                              : (Namespace *)Kel_GetCurrentNamespace(interp);
    for (int i = 0; i < nsPtr->numExportPatterns; i++) {
        Kel_Obj *strPtr = Kel_NewStringObj(nsPtr->exportArrayPtr[i], -1);
        // The reference is held across the append so that the release below frees the string if
        // the append failed and leaves it to the list otherwise.
        Kel_IncrRefCount(strPtr);
        int result = Kel_ListObjAppendElement(interp, objPtr, strPtr);
        Kel_DecrRefCount(strPtr);
        if (result != KEL_OK) {
            return result;
        }
    }
    return KEL_OK;
}

/* ---------------------------------------------------------------- import */

static bool IsExported(Namespace *nsPtr, const char *cmdName)
{
    for (int i = 0; i < nsPtr->numExportPatterns; i++) {
        if (Kel_StringMatch(cmdName, nsPtr->exportArrayPtr[i])) {
            return true;
        }
    }
    return false;
}

int Kel_Import(Kel_Interp *interp, Kel_Namespace *namespacePtr, const char *pattern,
               int allowOverwrite)
{
    Interp *iPtr = (Interp *)interp;
    Namespace *nsPtr = (namespacePtr != NULL) ? (Namespace *)namespacePtr
                                              : (Namespace *)Kel_GetCurrentNamespace(interp);

    /* A global auto_import command may first bring the commands in. */
    Kel_Command autoCmd = Kel_FindCommand(interp, "auto_import", NULL, KEL_GLOBAL_ONLY);
    if (autoCmd != NULL && ((Command *)autoCmd)->objProc != NULL) {
        Command *autoCmdPtr = (Command *)autoCmd;
        Kel_Obj *autoObjv[2];
        autoObjv[0] = Kel_NewStringObj("auto_import", -1);
        Kel_IncrRefCount(autoObjv[0]);
        autoObjv[1] = Kel_NewStringObj(pattern, -1);
        Kel_IncrRefCount(autoObjv[1]);
        // The procedure may delete or redefine auto_import while it runs, so a reference keeps the
        // command structure until KelCleanupCommand gives it up.
        autoCmdPtr->refCount++;
        int result = autoCmdPtr->objProc(autoCmdPtr->objClientData, interp, 2, autoObjv);
        KelCleanupCommand(autoCmdPtr);
        Kel_DecrRefCount(autoObjv[0]);
        Kel_DecrRefCount(autoObjv[1]);
        if (result != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_ResetResult(interp);
    }

    if (*pattern == '\0') {
        Kel_AppendResult(interp, "empty import pattern", (char *)NULL);
        return KEL_ERROR;
    }
    Namespace *importNsPtr, *dummyPtr;
    const char *simplePattern;
    KelGetNamespaceForQualName(interp, pattern, nsPtr, KEL_LEAVE_ERR_MSG, &importNsPtr,
                               &dummyPtr, &dummyPtr, &simplePattern);
    if (importNsPtr == NULL) {
        Kel_AppendResult(interp, "unknown namespace in import pattern \"", pattern, "\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    if (importNsPtr == nsPtr) {
        // Equal pointers mean that no qualifier was skipped: for "x*" the simple pattern begins
        // where the pattern does, for "::a::x*" it begins further in. Both cases name the target
        // as its own source and fail, with different messages.
        if (pattern == simplePattern) {
            Kel_AppendResult(interp, "no namespace specified in import pattern \"", pattern,
                             "\"", (char *)NULL);
        } else {
            Kel_AppendResult(interp, "import pattern \"", pattern,
                             "\" tries to import from namespace \"", importNsPtr->name,
                             "\" into itself", (char *)NULL);
        }
        return KEL_ERROR;
    }

    /* Creating commands may run delete procedures: the names are taken first and each
     * command is looked up again in its turn. */
    for (const std::string &name : MatchingCommandNames(importNsPtr, simplePattern)) {
        const char *cmdName = name.c_str();
        Command *cmdPtr = FindInTable(importNsPtr, cmdName);
        // A name may have gone since the list was taken, if an earlier import deleted it. A
        // command that the source does not export is passed over without an error.
        if (cmdPtr == NULL || !IsExported(importNsPtr, cmdName)) {
            continue;
        }
        // Without allowOverwrite, an earlier import of the very same command blocks the new one
        // too. Imports already made for names before this one stay in place.
        if (FindInTable(nsPtr, cmdName) != NULL && !allowOverwrite) {
            Kel_AppendResult(interp, "can't import command \"", cmdName, "\": already exists",
                             (char *)NULL);
            return KEL_ERROR;
        }

        std::string newName = nsPtr->fullName;
        if (nsPtr != iPtr->globalNsPtr) {
            newName += "::";
        }
        newName += name;

        /* A command that leads back to the one it would replace makes a loop. */
        if (cmdPtr->deleteProc == DeleteImportedCmd) {
            Command *realCmdPtr = (Command *)KelGetOriginalCommand((Kel_Command)cmdPtr);
            if (realCmdPtr != NULL && realCmdPtr->nsPtr == nsPtr &&
                FindInTable(nsPtr, cmdName) != NULL) {
                Kel_AppendResult(interp, "import pattern \"", pattern,
                                 "\" would create a loop containing command \"",
                                 newName.c_str(), "\"", (char *)NULL);
                return KEL_ERROR;
            }
        }

        ImportedCmdRecord *dataPtr = (ImportedCmdRecord *)Kel_Alloc(sizeof(ImportedCmdRecord));
        dataPtr->realCmdPtr = cmdPtr;
        // The token is not known until the command exists. It must be filled in before the import
        // is deleted, because DeleteImportedCmd searches for it.
        dataPtr->selfPtr = NULL;
        /* Replacing an old command may delete commands: hold the real one meanwhile. */
        cmdPtr->refCount++;
        Kel_Command importedCmd = Kel_CreateObjCommand(interp, newName.c_str(), InvokeImportedCmd,
                                                       (ClientData)dataPtr, DeleteImportedCmd);
        // A deleted command shows itself by a null objProc, and the reference taken above keeps
        // the structure readable for this test.
        bool realGone = (cmdPtr->objProc == NULL);
        if (importedCmd == NULL || realGone) {
            if (importedCmd != NULL) {
                /* The real command went while the new one was made: so does the import. */
                dataPtr->selfPtr = (Command *)importedCmd;
                // DeleteImportedCmd panics when the real command has no reference back to the
                // import, so one is linked in just for the deletion below to find, unlink and free
                // along with the record.
                ImportRef *refPtr = (ImportRef *)Kel_Alloc(sizeof(ImportRef));
                refPtr->importedCmdPtr = (Command *)importedCmd;
                refPtr->nextPtr = NULL;
                cmdPtr->importRefPtr = refPtr;
                Kel_DeleteCommandFromToken(interp, importedCmd);
            } else {
                // No command took over the record, so no delete procedure will free it later.
                Kel_Free((char *)dataPtr);
            }
            KelCleanupCommand(cmdPtr);
            continue;
        }
        dataPtr->selfPtr = (Command *)importedCmd;
        // The import gets the compile procedure that the real command has at this moment; a later
        // change to the real command is not followed here.
        dataPtr->selfPtr->compileProc = cmdPtr->compileProc;

        ImportRef *refPtr = (ImportRef *)Kel_Alloc(sizeof(ImportRef));
        refPtr->importedCmdPtr = (Command *)importedCmd;
        refPtr->nextPtr = cmdPtr->importRefPtr;
        cmdPtr->importRefPtr = refPtr;
        KelCleanupCommand(cmdPtr);
    }
    return KEL_OK;
}

int Kel_ForgetImport(Kel_Interp *interp, Kel_Namespace *namespacePtr, const char *pattern)
{
    Namespace *nsPtr = (namespacePtr != NULL) ? (Namespace *)namespacePtr
                                              : (Namespace *)Kel_GetCurrentNamespace(interp);
    Namespace *importNsPtr, *dummyPtr;
    const char *simplePattern;
    KelGetNamespaceForQualName(interp, pattern, nsPtr, KEL_LEAVE_ERR_MSG, &importNsPtr,
                               &dummyPtr, &dummyPtr, &simplePattern);
    if (importNsPtr == NULL) {
        Kel_AppendResult(interp, "unknown namespace in namespace forget pattern \"", pattern,
                         "\"", (char *)NULL);
        return KEL_ERROR;
    }

    /* Deleting commands may delete others: each name is looked up again in its turn. */
    for (const std::string &name : MatchingCommandNames(importNsPtr, simplePattern)) {
        if (FindInTable(importNsPtr, name.c_str()) == NULL) {
            continue;
        }
        // The names come from the source namespace, but the deletion falls on the command of the
        // same name in nsPtr, and just when that is an import: a command defined there directly is
        // left alone. A pattern that matches nothing still succeeds.
        Command *cmdPtr = FindInTable(nsPtr, name.c_str());
        if (cmdPtr != NULL && cmdPtr->deleteProc == DeleteImportedCmd) {
            Kel_DeleteCommandFromToken(interp, (Kel_Command)cmdPtr);
        }
    }
    return KEL_OK;
}

// Follows imports of imports to the end: if c imports b and b imports a, the answer for c is a. A
// command that is not an import gives NULL, not itself, so callers must test for that. The walk
// relies on the chain having no cycle.
Kel_Command KelGetOriginalCommand(Kel_Command command)
{
    Command *cmdPtr = (Command *)command;
    if (cmdPtr->deleteProc != DeleteImportedCmd) {
        return NULL;
    }
    while (cmdPtr->deleteProc == DeleteImportedCmd) {
        cmdPtr = ((ImportedCmdRecord *)cmdPtr->objClientData)->realCmdPtr;
    }
    return (Kel_Command)cmdPtr;
}

/* ---------------------------------------------------------------- imported commands */

static int InvokeImportedCmd(ClientData clientData, Kel_Interp *interp, int objc,
                             Kel_Obj *const objv[])
{
    // The words are passed on unchanged, so the real command sees the name used by the caller in
    // objv[0]. An import of an import takes one such step per link.
    Command *realCmdPtr = ((ImportedCmdRecord *)clientData)->realCmdPtr;
    return realCmdPtr->objProc(realCmdPtr->objClientData, interp, objc, objv);
}

static void DeleteImportedCmd(ClientData clientData)
{
    ImportedCmdRecord *dataPtr = (ImportedCmdRecord *)clientData;
    Command *realCmdPtr = dataPtr->realCmdPtr;
    Command *selfPtr = dataPtr->selfPtr;

    // linkPtr is the address of the link that leads to the current node, first the head field and
    // then a nextPtr, so unlinking the first node needs no case of its own.
    for (ImportRef **linkPtr = &realCmdPtr->importRefPtr; *linkPtr != NULL;
         linkPtr = &(*linkPtr)->nextPtr) {
        ImportRef *refPtr = *linkPtr;
        if (refPtr->importedCmdPtr == selfPtr) {
            *linkPtr = refPtr->nextPtr;
            Kel_Free((char *)refPtr);
            Kel_Free((char *)dataPtr);
            return;
        }
    }
    // Kel_Import links a reference for an import before it can be deleted, so a missing one means
    // that the two sides no longer agree.
    Kel_Panic("DeleteImportedCmd: did not find cmd in real cmd's list of import references");
}
