/* Hidden commands: moving a global command into the interpreter's table of hidden commands
 * under a token, where only invocation with the hidden flag finds it, and back. */
#include "kelInt.h"

#include <cstring>

// Moves a command between the global namespace's table and the hidden table by changing which hash
// entry owns it; the Command record itself stays, so its procedures and client data survive. Both
// directions finish their checks and create the destination entry before they remove the old one,
// so a refused move leaves the command where it was. A name already taken at the destination is
// refused, not replaced.
int Kel_HideCommand(Kel_Interp *interp, const char *cmdName, const char *hiddenCmdToken)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->flags & DELETED) {
        return KEL_ERROR;
    }
    if (strstr(hiddenCmdToken, "::") != NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp),
                               "cannot use namespace qualifiers as hidden command",
                               "token (rename)", (char *)NULL);
        return KEL_ERROR;
    }
    // The lookup is asked to leave its own message, so the failure branch adds none.
    Command *cmdPtr =
        (Command *)Kel_FindCommand(interp, cmdName, NULL, KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG);
    if (cmdPtr == NULL) {
        return KEL_ERROR;
    }
    // A qualified name can still lead to a command of another namespace, which is turned away
    // here.
    if (cmdPtr->nsPtr != iPtr->globalNsPtr) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "can only hide global namespace commands",
                               " (use rename then hide)", (char *)NULL);
        return KEL_ERROR;
    }

    // The table is made on the first hide, so other code must expect it to be NULL.
    if (iPtr->hiddenCmdTablePtr == NULL) {
        iPtr->hiddenCmdTablePtr = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
        Kel_InitHashTable(iPtr->hiddenCmdTablePtr, KEL_STRING_KEYS);
    }
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(iPtr->hiddenCmdTablePtr, hiddenCmdToken, &isNew);
    if (!isNew) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "hidden command named \"",
                               hiddenCmdToken, "\" already exists", (char *)NULL);
        return KEL_ERROR;
    }

    if (cmdPtr->hPtr != NULL) {
        Kel_DeleteHashEntry(cmdPtr->hPtr);
    }
    // Cached command names compare this epoch, so the change makes Kel_GetCommandFromObj look the
    // name up again instead of returning the hidden command.
    cmdPtr->cmdEpoch++;
    KelCmdNamesChanged();
    cmdPtr->hPtr = hPtr;
    Kel_SetHashValue(hPtr, cmdPtr);
    if (cmdPtr->compileProc != NULL) {
        iPtr->compileEpoch++;
    }
    return KEL_OK;
}

// Returns a hidden command to the global table under cmdName, which may differ from both its token
// and its earlier name.
int Kel_ExposeCommand(Kel_Interp *interp, const char *hiddenCmdToken, const char *cmdName)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->flags & DELETED) {
        return KEL_ERROR;
    }
    if (strstr(cmdName, "::") != NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "can not expose to a namespace ",
                               "(use expose to toplevel, then rename)", (char *)NULL);
        return KEL_ERROR;
    }
    Kel_HashEntry *hPtr = NULL;
    if (iPtr->hiddenCmdTablePtr != NULL) {
        hPtr = Kel_FindHashEntry(iPtr->hiddenCmdTablePtr, hiddenCmdToken);
    }
    if (hPtr == NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "unknown hidden command \"",
                               hiddenCmdToken, "\"", (char *)NULL);
        return KEL_ERROR;
    }
    Command *cmdPtr = (Command *)Kel_GetHashValue(hPtr);
    // Hiding leaves nsPtr alone, so a command hidden by Kel_HideCommand still carries the global
    // namespace.
    if (cmdPtr->nsPtr != iPtr->globalNsPtr) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp),
                               "trying to expose a non global command name space command",
                               (char *)NULL);
        return KEL_ERROR;
    }

    int isNew;
    Kel_HashEntry *newHPtr = Kel_CreateHashEntry(&iPtr->globalNsPtr->cmdTable, cmdName, &isNew);
    if (!isNew) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "exposed command \"", cmdName,
                               "\" already exists", (char *)NULL);
        return KEL_ERROR;
    }

    // The new entry already exists, so the hidden one can go; hPtr is invalid from here on.
    Kel_DeleteHashEntry(hPtr);
    // Deletion and name queries go through this field, so it has to follow the move.
    cmdPtr->hPtr = newHPtr;
    Kel_SetHashValue(newHPtr, cmdPtr);
    if (cmdPtr->compileProc != NULL) {
        iPtr->compileEpoch++;
    }
    return KEL_OK;
}
