/* Aliases: commands whose calls run a command with prefix words in a target interpreter;
 * creating, invoking, describing and deleting them, and keeping them from forming loops. */
#include "kelSlave.h"

#include <cstdint>
#include <cstdio>
#include <unordered_set>

// Creates commands that forward their calls to another command, possibly in another interpreter.
// KelAliasCreate builds an Alias record, makes it the client data of a new command, checks the
// chain of targets and then enters the alias in the slave's and the target's tables. AliasObjCmd
// reads that record to build and run the real call, while describing, deleting and querying find
// it by name through KelFindAlias. The command owns the record: deleting the command runs
// AliasDeleteProc, which removes both table entries and frees it.
static int AliasObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
static void AliasDeleteProc(ClientData clientData);

/* Keys of the target tables: each attempt takes the next number, process-wide. */
static Kel_Mutex aliasCounterMutex;
// Read and advanced only under aliasCounterMutex. The number itself, cast to a pointer, serves as
// the key.
static uintptr_t aliasCounter = 0;

extern "C" {

// Follows the chain from cmd by looking up each alias's first prefix word in its target's global
// namespace. With a to b, b to c and c to a, checking a reaches a again and fails. The command
// must already exist under its name, or the lookup could not come back to it.
int KelPreventAliasLoop(Kel_Interp *interp, Kel_Interp *, Kel_Command cmd)
{
    Command *cmdPtr = (Command *)cmd;
    if (cmdPtr->objProc != AliasObjCmd) {
        return KEL_OK;
    }
    Alias *aliasPtr = (Alias *)cmdPtr->objClientData;
    Alias *nextAliasPtr = aliasPtr;
    /* Aliases exposed after hiding can close a cycle that does not pass through cmd; such a
     * chain never ends either, so it counts as a loop instead of being followed forever. */
    std::unordered_set<Alias *> seen;
    for (;;) {
        Kel_Obj *cmdNamePtr;
        Kel_ListObjIndex(NULL, nextAliasPtr->prefixPtr, 0, &cmdNamePtr);
        Kel_Interp *targetInterp = nextAliasPtr->targetInterp;
        Command *aliasCmdPtr =
            (Command *)Kel_FindCommand(targetInterp, Kel_GetString(cmdNamePtr),
                                       Kel_GetGlobalNamespace(targetInterp), 0);
        // A missing target ends the chain without error, so an alias may be made before the
        // command it points to.
        if (aliasCmdPtr == NULL) {
            return KEL_OK;
        }
        // The second test catches cycles beside cmd: for a to b, b to c, c to b, the records a, b
        // and c are inserted once, and meeting b again stops the walk.
        if (aliasCmdPtr == cmdPtr || !seen.insert(nextAliasPtr).second) {
            Kel_AppendStringsToObj(Kel_GetObjResult(interp), "cannot define or rename alias \"",
                                   Kel_GetString(aliasPtr->namePtr), "\": would create a loop",
                                   (char *)NULL);
            return KEL_ERROR;
        }
        // An ordinary command ends the chain. An alias command without client data has been
        // detached from its record, as KelAliasCreate does when it backs out, and leads nowhere.
        if (aliasCmdPtr->objProc != AliasObjCmd || aliasCmdPtr->objClientData == NULL) {
            return KEL_OK;
        }
        nextAliasPtr = (Alias *)aliasCmdPtr->objClientData;
    }
}

int KelAliasCreate(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Interp *masterInterp,
                   Kel_Obj *namePtr, Kel_Obj *targetNamePtr, int objc, Kel_Obj *const objv[])
{
    Alias *aliasPtr = (Alias *)Kel_Alloc(sizeof(Alias));
    aliasPtr->namePtr = namePtr;
    Kel_IncrRefCount(namePtr);
    aliasPtr->targetInterp = masterInterp;
    aliasPtr->prefixPtr = Kel_NewListObj(1, &targetNamePtr);
    // Inserts the extra words after the target name and removes none: target puts with the word
    // -nonewline gives the prefix {puts -nonewline}.
    Kel_ListObjReplace(NULL, aliasPtr->prefixPtr, 1, 0, objc, objv);
    Kel_IncrRefCount(aliasPtr->prefixPtr);
    // Both stay NULL until the tables are filled, which tells AliasDeleteProc that there is no
    // entry to remove.
    aliasPtr->aliasEntryPtr = NULL;
    aliasPtr->targetEntryPtr = NULL;

    const char *name = Kel_GetString(namePtr);
    aliasPtr->slaveCmd =
        Kel_CreateObjCommand(slaveInterp, name, AliasObjCmd, (ClientData)aliasPtr, AliasDeleteProc);
    // No command took the record over, so it is released by hand.
    if (aliasPtr->slaveCmd == NULL) {
        Kel_DecrRefCount(aliasPtr->namePtr);
        Kel_DecrRefCount(aliasPtr->prefixPtr);
        Kel_Free((char *)aliasPtr);
        Kel_AppendResult(interp, "can't create alias \"", name, "\"", (char *)NULL);
        return KEL_ERROR;
    }

    // Possible only now, because the check finds aliases through their commands.
    if (KelPreventAliasLoop(interp, slaveInterp, aliasPtr->slaveCmd) != KEL_OK) {
        Kel_DecrRefCount(aliasPtr->namePtr);
        Kel_DecrRefCount(aliasPtr->prefixPtr);
        Command *cmdPtr = (Command *)aliasPtr->slaveCmd;
        // The record is freed here by hand, so the command is cut off from it first; otherwise its
        // deletion would run AliasDeleteProc and free the record twice.
        cmdPtr->objClientData = NULL;
        cmdPtr->deleteProc = NULL;
        cmdPtr->deleteData = NULL;
        Kel_DeleteCommandFromToken(slaveInterp, aliasPtr->slaveCmd);
        Kel_Free((char *)aliasPtr);
        return KEL_ERROR;
    }

    /* An entry of that name belongs to an older alias that was renamed: it gives way. */
    Kel_HashTable *aliasTablePtr = &KelGetInterpInfo(slaveInterp)->slave.aliasTable;
    int isNew;
    Kel_HashEntry *hPtr;
    for (;;) {
        hPtr = Kel_CreateHashEntry(aliasTablePtr, name, &isNew);
        if (isNew) {
            break;
        }
        Alias *oldAliasPtr = (Alias *)Kel_GetHashValue(hPtr);
        // Deleting the old command runs AliasDeleteProc, which removes the entry, so the next pass
        // can create it anew.
        Kel_DeleteCommandFromToken(slaveInterp, oldAliasPtr->slaveCmd);
    }
    aliasPtr->aliasEntryPtr = hPtr;
    Kel_SetHashValue(hPtr, aliasPtr);

    // Entered in the target interpreter's table, it records which command in which interpreter
    // leads there. AliasDeleteProc frees it.
    Target *targetPtr = (Target *)Kel_Alloc(sizeof(Target));
    targetPtr->slaveCmd = aliasPtr->slaveCmd;
    targetPtr->slaveInterp = slaveInterp;
    Kel_HashTable *targetTablePtr = &KelGetInterpInfo(masterInterp)->master.targetTable;
    Kel_MutexLock(&aliasCounterMutex);
    // A key already in use, possible once the counter has wrapped, is skipped: if 5 is taken, 6 is
    // tried. The lock covers both the read and the increment.
    do {
        hPtr = Kel_CreateHashEntry(targetTablePtr, (const char *)aliasCounter, &isNew);
        aliasCounter++;
    } while (!isNew);
    Kel_MutexUnlock(&aliasCounterMutex);
    Kel_SetHashValue(hPtr, targetPtr);
    aliasPtr->targetEntryPtr = hPtr;

    Kel_SetObjResult(interp, namePtr);
    return KEL_OK;
}

// Searches by the name given at creation, which a later rename of the command does not change
// here. The record returned still belongs to its command.
Alias *KelFindAlias(Kel_Interp *slaveInterp, const char *name)
{
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&KelGetInterpInfo(slaveInterp)->slave.aliasTable, name);
    return (hPtr != NULL) ? (Alias *)Kel_GetHashValue(hPtr) : NULL;
}

int KelAliasDescribe(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Obj *namePtr)
{
    Alias *aliasPtr = KelFindAlias(slaveInterp, Kel_GetString(namePtr));
    // An unknown name leaves the result as it was and still returns ok, unlike KelAliasDelete.
    if (aliasPtr != NULL) {
        Kel_SetObjResult(interp, aliasPtr->prefixPtr);
    }
    return KEL_OK;
}

int KelAliasDelete(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Obj *namePtr)
{
    Alias *aliasPtr = KelFindAlias(slaveInterp, Kel_GetString(namePtr));
    if (aliasPtr == NULL) {
        Kel_AppendResult(interp, "alias \"", Kel_GetString(namePtr), "\" not found",
                         (char *)NULL);
        return KEL_ERROR;
    }
    // The token reaches the command even after a rename. The record is freed along with it, so
    // aliasPtr must not be used afterwards.
    Kel_DeleteCommandFromToken(slaveInterp, aliasPtr->slaveCmd);
    return KEL_OK;
}

int KelAliasList(Kel_Interp *interp, Kel_Interp *slaveInterp)
{
    Kel_HashTable *tablePtr = &KelGetInterpInfo(slaveInterp)->slave.aliasTable;
    Kel_Obj *resultPtr = Kel_NewObj();
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(tablePtr, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Alias *aliasPtr = (Alias *)Kel_GetHashValue(hPtr);
        // Lists the names given at creation, in the table's order; without aliases the result is
        // empty.
        Kel_ListObjAppendElement(NULL, resultPtr, aliasPtr->namePtr);
    }
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

int Kel_CreateAliasObj(Kel_Interp *slaveInterp, const char *slaveCmd, Kel_Interp *targetInterp,
                       const char *targetCmd, int objc, Kel_Obj *const objv[])
{
    Kel_Obj *namePtr = Kel_NewStringObj(slaveCmd, -1);
    Kel_Obj *targetNamePtr = Kel_NewStringObj(targetCmd, -1);
    // Own references keep both objects alive when KelAliasCreate fails and drops the ones it took.
    Kel_IncrRefCount(namePtr);
    Kel_IncrRefCount(targetNamePtr);
    int result =
        KelAliasCreate(slaveInterp, slaveInterp, targetInterp, namePtr, targetNamePtr, objc, objv);
    Kel_DecrRefCount(namePtr);
    Kel_DecrRefCount(targetNamePtr);
    return result;
}

int Kel_CreateAlias(Kel_Interp *slaveInterp, const char *slaveCmd, Kel_Interp *targetInterp,
                    const char *targetCmd, int argc, const char *const *argv)
{
    // One slot more than needed, so the size is not zero when argc is 0.
    Kel_Obj **objv = (Kel_Obj **)Kel_Alloc((unsigned)(sizeof(Kel_Obj *) * (argc + 1)));
    for (int i = 0; i < argc; i++) {
        objv[i] = Kel_NewStringObj(argv[i], -1);
        Kel_IncrRefCount(objv[i]);
    }
    int result = Kel_CreateAliasObj(slaveInterp, slaveCmd, targetInterp, targetCmd, argc, objv);
    for (int i = 0; i < argc; i++) {
        Kel_DecrRefCount(objv[i]);
    }
    Kel_Free((char *)objv);
    return result;
}

/* The alias's target, target command and prefix words; NULL out pointers are skipped. */
static Alias *GetAlias(Kel_Interp *interp, const char *aliasName, Kel_Interp **targetInterpPtr,
                       const char **targetCmdPtr, int *countPtr, Kel_Obj ***wordsPtr)
{
    Alias *aliasPtr = KelFindAlias(interp, aliasName);
    if (aliasPtr == NULL) {
        Kel_AppendResult(interp, "alias \"", aliasName, "\" not found", (char *)NULL);
        return NULL;
    }
    int objc;
    Kel_Obj **objv;
    // The elements are borrowed from the prefix list. It holds at least the target command, so
    // objv[0] exists; {puts -nonewline} yields the command puts and a count of 1.
    Kel_ListObjGetElements(NULL, aliasPtr->prefixPtr, &objc, &objv);
    if (targetInterpPtr != NULL) {
        *targetInterpPtr = aliasPtr->targetInterp;
    }
    if (targetCmdPtr != NULL) {
        *targetCmdPtr = Kel_GetString(objv[0]);
    }
    *countPtr = objc - 1;
    *wordsPtr = objv + 1;
    return aliasPtr;
}

int Kel_GetAlias(Kel_Interp *interp, const char *aliasName, Kel_Interp **targetInterpPtr,
                 const char **targetCmdPtr, int *argcPtr, const char ***argvPtr)
{
    int count;
    Kel_Obj **words;
    if (GetAlias(interp, aliasName, targetInterpPtr, targetCmdPtr, &count, &words) == NULL) {
        return KEL_ERROR;
    }
    if (argcPtr != NULL) {
        *argcPtr = count;
    }
    if (argvPtr != NULL) {
        // The extra slot is for the closing NULL. The caller has to free the array, but not the
        // strings, which belong to the alias's words.
        const char **argv = (const char **)Kel_Alloc((unsigned)(sizeof(char *) * (count + 1)));
        for (int i = 0; i < count; i++) {
            argv[i] = Kel_GetString(words[i]);
        }
        argv[count] = NULL;
        *argvPtr = argv;
    }
    return KEL_OK;
}

int Kel_GetAliasObj(Kel_Interp *interp, const char *aliasName, Kel_Interp **targetInterpPtr,
                    const char **targetCmdPtr, int *objcPtr, Kel_Obj ***objvPtr)
{
    int count;
    Kel_Obj **words;
    if (GetAlias(interp, aliasName, targetInterpPtr, targetCmdPtr, &count, &words) == NULL) {
        return KEL_ERROR;
    }
    if (objcPtr != NULL) {
        *objcPtr = count;
    }
    // Unlike Kel_GetAlias this hands out the list's own array: the caller must not free it or use
    // it after the alias is gone.
    if (objvPtr != NULL) {
        *objvPtr = words;
    }
    return KEL_OK;
}

} // extern "C"

/* Runs the prefix with the call's arguments in the target, counted as one nesting level
 * there; codes other than ok and error do not leave a target that runs nothing else. */
static int AliasObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Alias *aliasPtr = (Alias *)clientData;
    Kel_Interp *targetInterp = aliasPtr->targetInterp;
    Interp *tPtr = (Interp *)targetInterp;

    // The invoked command may delete the target; this keeps its structure valid until the result
    // has been moved.
    Kel_Preserve((ClientData)targetInterp);
    tPtr->numLevels++;
    Kel_ResetResult(targetInterp);
    Kel_AllowExceptions(targetInterp);

    int result;
    // Stops endless recursion that the loop check cannot see, such as an alias whose target
    // procedure calls the alias again.
    if (tPtr->numLevels > tPtr->maxNestingDepth) {
        Kel_AppendResult(targetInterp,
                         "too many nested calls to AliasObjCmd (infinite loop using alias?)",
                         (char *)NULL);
        result = KEL_ERROR;
    } else {
        // The call works on a copy, so the stored prefix stays unchanged and the words survive if
        // the command deletes this very alias. For the same reason aliasPtr is not used after the
        // invocation.
        Kel_Obj *cmdPtr = Kel_DuplicateObj(aliasPtr->prefixPtr);
        Kel_IncrRefCount(cmdPtr);
        int prefixc;
        Kel_Obj **prefixv;
        Kel_ListObjGetElements(NULL, cmdPtr, &prefixc, &prefixv);
        // Appends the arguments without the alias's own name: prefix {puts -nonewline} called as
        // "p hi" becomes {puts -nonewline hi}.
        Kel_ListObjReplace(NULL, cmdPtr, prefixc, 0, objc - 1, objv + 1);
        int cmdc;
        Kel_Obj **cmdv;
        // Fetched again, because the insertion may have moved the element array.
        Kel_ListObjGetElements(NULL, cmdPtr, &cmdc, &cmdv);
        result = KelObjInvoke(targetInterp, cmdc, cmdv, KEL_INVOKE_NO_TRACEBACK);
        Kel_DecrRefCount(cmdPtr);

        // Level 1 means the target runs nothing but this call, so no loop or procedure there could
        // handle a break or return. At deeper levels the code passes through unchanged.
        if (tPtr->numLevels == 1) {
            // Resolved first, since the code a return stands for may itself need the conversion
            // below.
            if (result == KEL_RETURN) {
                result = KelUpdateReturnInfo(tPtr);
            }
            if (result != KEL_OK && result != KEL_ERROR) {
                Kel_ResetResult(targetInterp);
                if (result == KEL_BREAK) {
                    Kel_AppendResult(targetInterp, "invoked \"break\" outside of a loop",
                                     (char *)NULL);
                } else if (result == KEL_CONTINUE) {
                    Kel_AppendResult(targetInterp, "invoked \"continue\" outside of a loop",
                                     (char *)NULL);
                } else {
                    char buf[64];
                    snprintf(buf, sizeof(buf), "command returned bad code: %d", result);
                    Kel_AppendResult(targetInterp, buf, (char *)NULL);
                }
                result = KEL_ERROR;
            }
        }
    }

    // Undoes the increment on both paths, the refused call included.
    tPtr->numLevels--;
    KelTransferResult(targetInterp, result, interp);
    Kel_Release((ClientData)targetInterp);
    return result;
}

static void AliasDeleteProc(ClientData clientData)
{
    Alias *aliasPtr = (Alias *)clientData;
    Kel_DecrRefCount(aliasPtr->namePtr);
    Kel_DecrRefCount(aliasPtr->prefixPtr);
    // An entry is missing if the command is deleted before KelAliasCreate has filled the tables.
    if (aliasPtr->aliasEntryPtr != NULL) {
        Kel_DeleteHashEntry(aliasPtr->aliasEntryPtr);
    }
    if (aliasPtr->targetEntryPtr != NULL) {
        // The Target is reachable only through the entry's value, so it is freed before the entry
        // goes.
        Kel_Free((char *)Kel_GetHashValue(aliasPtr->targetEntryPtr));
        Kel_DeleteHashEntry(aliasPtr->targetEntryPtr);
    }
    Kel_Free((char *)aliasPtr);
}
