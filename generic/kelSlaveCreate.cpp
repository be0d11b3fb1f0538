/* The slave machinery of an interpreter: its set-up at creation, creating slaves with their
 * commands in the master, and the teardown that ties slaves and aliases to their interpreters. */
#include "kelSlave.h"

// Sets up the slave records of each interpreter, creates slaves, and takes them down again. A
// slave is tied to its master by a table entry and a command, and deleting either the command or
// the slave must remove both. The two delete procedures can trigger each other, so each clears the
// field that would send the other back: KelSlaveCmdDeleteProc clears interpCmd, and
// InterpInfoDeleteProc clears slaveInterp.
static void InterpInfoDeleteProc(ClientData clientData, Kel_Interp *interp);

extern "C" {

int KelInterpInit(Kel_Interp *interp)
{
    InterpInfo *infoPtr = (InterpInfo *)Kel_Alloc(sizeof(InterpInfo));
    Kel_InitHashTable(&infoPtr->master.slaveTable, KEL_STRING_KEYS);
    Kel_InitHashTable(&infoPtr->master.targetTable, KEL_ONE_WORD_KEYS);
    infoPtr->slave.masterInterp = NULL;
    infoPtr->slave.slaveEntryPtr = NULL;
    infoPtr->slave.slaveInterp = interp;
    infoPtr->slave.interpCmd = NULL;
    Kel_InitHashTable(&infoPtr->slave.aliasTable, KEL_STRING_KEYS);
    ((Interp *)interp)->interpInfo = (ClientData)infoPtr;

    Kel_CreateObjCommand(interp, "interp", Kel_InterpObjCmd, NULL, NULL);
    Kel_CallWhenDeleted(interp, InterpInfoDeleteProc, NULL);
    return KEL_OK;
}

Kel_Interp *KelCreateSlaveFromObj(Kel_Interp *interp, Kel_Obj *pathPtr, int safe)
{
    int objc;
    Kel_Obj **objv;
    if (Kel_ListObjGetElements(interp, pathPtr, &objc, &objv) != KEL_OK) {
        return NULL;
    }
    Kel_Interp *masterInterp = interp;
    const char *name = Kel_GetString(pathPtr);
    // For the path "a b c" the master is looked up under "a b" and the new slave is named "c". The
    // temporary list needs a reference for the lookup and is freed right after it.
    if (objc >= 2) {
        Kel_Obj *masterPathPtr = Kel_NewListObj(objc - 1, objv);
        Kel_IncrRefCount(masterPathPtr);
        masterInterp = KelGetSlaveFromObj(interp, masterPathPtr);
        Kel_DecrRefCount(masterPathPtr);
        if (masterInterp == NULL) {
            return NULL;
        }
        name = Kel_GetString(objv[objc - 1]);
    }
    // A safe master can make only safe slaves, whatever the caller asked for.
    if (!safe) {
        safe = Kel_IsSafe(masterInterp);
    }

    InterpInfo *masterInfoPtr = KelGetInterpInfo(masterInterp);
    int isNew;
    // Creating the entry both tests and reserves the name, so a duplicate is refused before any
    // interpreter exists.
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&masterInfoPtr->master.slaveTable, name, &isNew);
    if (!isNew) {
        Kel_AppendResult(interp, "interpreter named \"", name, "\" already exists, cannot create",
                         (char *)NULL);
        return NULL;
    }

    Kel_Interp *slaveInterp = Kel_CreateInterp();
    Slave *slavePtr = &KelGetInterpInfo(slaveInterp)->slave;
    slavePtr->masterInterp = masterInterp;
    slavePtr->slaveEntryPtr = hPtr;
    slavePtr->slaveInterp = slaveInterp;
    slavePtr->interpCmd = Kel_CreateObjCommand(masterInterp, name, KelSlaveObjCmd,
                                               (ClientData)slaveInterp, KelSlaveCmdDeleteProc);
    Kel_SetHashValue(hPtr, slavePtr);
    if (slavePtr->interpCmd == NULL) {
        /* A name that makes no command (such as "::") leaves no slave behind. */
        Kel_DeleteHashEntry(hPtr);
        // Cleared because the entry is gone. With interpCmd also NULL, the teardown of this
        // interpreter has no command to delete.
        slavePtr->slaveEntryPtr = NULL;
        Kel_DeleteInterp(slaveInterp);
        Kel_AppendResult(interp, "can't create command for interpreter \"", name, "\"",
                         (char *)NULL);
        return NULL;
    }

    Kel_SetVar(slaveInterp, "kel_interactive", "0", KEL_GLOBAL_ONLY);
    ((Interp *)slaveInterp)->maxNestingDepth = ((Interp *)masterInterp)->maxNestingDepth;

    if (safe) {
        Kel_MakeSafe(slaveInterp);
    } else if (Kel_Init(slaveInterp) == KEL_ERROR) {
        // The error must be copied out first, because deleting the command on the next line also
        // deletes the slave that holds it.
        KelTransferResult(slaveInterp, KEL_ERROR, interp);
        Kel_DeleteCommandFromToken(masterInterp, slavePtr->interpCmd);
        return NULL;
    }
    return slaveInterp;
}

Kel_Interp *Kel_CreateSlave(Kel_Interp *interp, const char *slavePath, int isSafe)
{
    Kel_Obj *pathPtr = Kel_NewStringObj(slavePath, -1);
    Kel_IncrRefCount(pathPtr);
    Kel_Interp *slaveInterp = KelCreateSlaveFromObj(interp, pathPtr, isSafe);
    Kel_DecrRefCount(pathPtr);
    return slaveInterp;
}

/* The slave's command in its master is gone: the slave goes with it, unless the slave's own
 * deletion is what removed the command. */
void KelSlaveCmdDeleteProc(ClientData clientData)
{
    Kel_Interp *slaveInterp = (Kel_Interp *)clientData;
    Slave *slavePtr = &KelGetInterpInfo(slaveInterp)->slave;
    // Removing the entry here is what empties the master's slaveTable, which InterpInfoDeleteProc
    // requires.
    if (slavePtr->slaveEntryPtr != NULL) {
        Kel_DeleteHashEntry(slavePtr->slaveEntryPtr);
        slavePtr->slaveEntryPtr = NULL;
    }
    // Must come before Kel_DeleteInterp, or the slave's teardown would try to delete this command
    // again.
    slavePtr->interpCmd = NULL;
    if (slavePtr->slaveInterp != NULL) {
        Kel_DeleteInterp(slavePtr->slaveInterp);
    }
}

} // extern "C"

static void InterpInfoDeleteProc(ClientData, Kel_Interp *interp)
{
    InterpInfo *infoPtr = KelGetInterpInfo(interp);

    // The slaves' commands, and with them the slaves, must be gone before their master's records
    // are freed.
    if (infoPtr->master.slaveTable.numEntries > 0) {
        Kel_Panic("InterpInfoDeleteProc: still exist commands");
    }
    Kel_DeleteHashTable(&infoPtr->master.slaveTable);

    /* Deleting an alias command removes its entry here. */
    Kel_HashSearch search;
    // Each round starts again from the first entry, because the deletion changes the table and a
    // continued search could not be relied on.
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&infoPtr->master.targetTable, &search);
         hPtr != NULL; hPtr = Kel_FirstHashEntry(&infoPtr->master.targetTable, &search)) {
        Target *targetPtr = (Target *)Kel_GetHashValue(hPtr);
        Kel_DeleteCommandFromToken(targetPtr->slaveInterp, targetPtr->slaveCmd);
    }
    Kel_DeleteHashTable(&infoPtr->master.targetTable);

    Slave *slavePtr = &infoPtr->slave;
    if (slavePtr->interpCmd != NULL) {
        // Tells KelSlaveCmdDeleteProc that the slave is already being deleted, so that it removes
        // only the table entry.
        slavePtr->slaveInterp = NULL;
        Kel_DeleteCommandFromToken(slavePtr->masterInterp, slavePtr->interpCmd);
    }

    // Alias commands of this interpreter must already be deleted, since their entries live in the
    // table freed next.
    if (slavePtr->aliasTable.numEntries > 0) {
        Kel_Panic("InterpInfoDeleteProc: still exist aliases");
    }
    Kel_DeleteHashTable(&slavePtr->aliasTable);
    ((Interp *)interp)->interpInfo = NULL;
    Kel_Free((char *)infoPtr);
}
