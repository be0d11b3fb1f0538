/* Renaming commands (an empty new name deletes) and deleting them by name; the record moves
 * between tables and its epoch tells cached names that it changed. */
#include "kelInt.h"

// Deletes or renames a command that is looked up by name, and reports failure when there is none.
// A rename files the same record under a second table entry, checks for an alias loop, and drops
// the first entry only after that check passes, so a failed check can still put the record back.
// The change counters are raised last, once the move is final.
int Kel_DeleteCommand(Kel_Interp *interp, const char *cmdName)
{
    Kel_Command cmd = Kel_FindCommand(interp, cmdName, NULL, 0);
    if (cmd == NULL) {
        return -1;
    }
    return Kel_DeleteCommandFromToken(interp, cmd);
}

int KelRenameCommand(Kel_Interp *interp, const char *oldName, const char *newName)
{
    Interp *iPtr = (Interp *)interp;
    bool deleting = (newName == NULL || *newName == '\0');

    Command *cmdPtr = (Command *)Kel_FindCommand(interp, oldName, NULL, 0);
    if (cmdPtr == NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "can't ", deleting ? "delete" : "rename",
                               " \"", oldName, "\": command doesn't exist", (char *)NULL);
        return KEL_ERROR;
    }
    if (deleting) {
        Kel_DeleteCommandFromToken(interp, (Kel_Command)cmdPtr);
        return KEL_OK;
    }

    Namespace *newNsPtr, *dummy1, *dummy2;
    const char *newTail;
    KelGetNamespaceForQualName(interp, newName, NULL, CREATE_NS_IF_UNKNOWN, &newNsPtr, &dummy1,
                               &dummy2, &newTail);
    if (newNsPtr == NULL || newTail == NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "can't rename to \"", newName,
                               "\": bad command name", (char *)NULL);
        return KEL_ERROR;
    }
    if (Kel_FindHashEntry(&newNsPtr->cmdTable, newTail) != NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "can't rename to \"", newName,
                               "\": command already exists", (char *)NULL);
        return KEL_ERROR;
    }

    // Both are saved before being overwritten below, because the failure path of the loop check
    // restores them.
    Kel_HashEntry *oldHPtr = cmdPtr->hPtr;
    Namespace *oldNsPtr = cmdPtr->nsPtr;
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&newNsPtr->cmdTable, newTail, &isNew);
    Kel_SetHashValue(hPtr, cmdPtr);
    cmdPtr->hPtr = hPtr;
    cmdPtr->nsPtr = newNsPtr;
    KelResetShadowedCmdRefs(interp, cmdPtr);

    /* An alias under its new name must not lead back to itself. */
    if (KelPreventAliasLoop(interp, interp, (Kel_Command)cmdPtr) != KEL_OK) {
        // Removing the new entry first leaves the command filed under its old name, which was kept
        // until now for this case.
        Kel_DeleteHashEntry(hPtr);
        cmdPtr->hPtr = oldHPtr;
        cmdPtr->nsPtr = oldNsPtr;
        return KEL_ERROR;
    }

    if (oldHPtr != NULL) {
        Kel_DeleteHashEntry(oldHPtr);
    }
    cmdPtr->cmdEpoch++;
    KelCmdNamesChanged();
    if (cmdPtr->compileProc != NULL) {
        // Compiled blocks record the compileEpoch they were built under, so raising it marks those
        // that may hold this command's inline code under the old name.
        iPtr->compileEpoch++;
    }
    return KEL_OK;
}
