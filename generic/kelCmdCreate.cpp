/* Creating and replacing commands from object or string procedures, keeping the commands that
 * import a replaced command working. */
#include "kelInt.h"

#include <cstring>

namespace {

/* Finds the namespace and simple name a new command goes to; false when there is none. */
bool TargetOfName(Interp *iPtr, const char *cmdName, Namespace **nsPtrPtr, const char **tailPtr)
{
    if (strstr(cmdName, "::") == NULL) {
        *nsPtrPtr = iPtr->globalNsPtr;
        *tailPtr = cmdName;
        return true;
    }
    Namespace *dummy1, *dummy2;
    KelGetNamespaceForQualName((Kel_Interp *)iPtr, cmdName, NULL, CREATE_NS_IF_UNKNOWN, nsPtrPtr,
                               &dummy1, &dummy2, tailPtr);
    return *nsPtrPtr != NULL && *tailPtr != NULL;
}

/* Throws away a command that a delete procedure made under the name being replaced: it is taken
 * out of its table and marked gone, without its delete procedure (which could make it again). */
void DiscardRecreated(Command *cmdPtr)
{
    cmdPtr->hPtr = NULL;
    cmdPtr->deleted = 1;
    cmdPtr->cmdEpoch++;
    KelCmdNamesChanged();
    cmdPtr->objProc = NULL;
    KelCleanupCommand(cmdPtr);
}

/*
 * Makes the table entry for a new command. An existing command of that name is deleted first;
 * the commands that import it are handed back through *oldRefPtrPtr, to be pointed at the new
 * record.
 */
Kel_HashEntry *FreshEntry(Interp *iPtr, Namespace *nsPtr, const char *tail, Kel_HashEntry *hPtr,
                          ImportRef **oldRefPtrPtr)
{
    Command *cmdPtr = (Command *)Kel_GetHashValue(hPtr);
    *oldRefPtrPtr = cmdPtr->importRefPtr;
    cmdPtr->importRefPtr = NULL;
    Kel_DeleteCommandFromToken((Kel_Interp *)iPtr, (Kel_Command)cmdPtr);

    int isNew;
    hPtr = Kel_CreateHashEntry(&nsPtr->cmdTable, tail, &isNew);
    if (!isNew) {
        DiscardRecreated((Command *)Kel_GetHashValue(hPtr));
    }
    return hPtr;
}

/* Fills a new record in its table entry and tells the namespaces that the name exists. */
Command *NewCommand(Namespace *nsPtr, Kel_HashEntry *hPtr, ImportRef *oldRefPtr)
{
    Command *cmdPtr = (Command *)Kel_Alloc(sizeof(Command));
    memset(cmdPtr, 0, sizeof(Command));
    Kel_SetHashValue(hPtr, cmdPtr);
    cmdPtr->hPtr = hPtr;
    cmdPtr->nsPtr = nsPtr;
    cmdPtr->refCount = 1;
    cmdPtr->cmdEpoch = 0;
    cmdPtr->compileProc = NULL;
    cmdPtr->deleted = 0;
    cmdPtr->importRefPtr = oldRefPtr;

    /* Commands that imported the old command now forward to this one. */
    for (ImportRef *refPtr = oldRefPtr; refPtr != NULL; refPtr = refPtr->nextPtr) {
        ImportedCmdRecord *dataPtr = (ImportedCmdRecord *)refPtr->importedCmdPtr->objClientData;
        dataPtr->realCmdPtr = cmdPtr;
    }
    return cmdPtr;
}

} // namespace

Kel_Command Kel_CreateObjCommand(Kel_Interp *interp, const char *cmdName, Kel_ObjCmdProc *proc,
                                 ClientData clientData, Kel_CmdDeleteProc *deleteProc)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->flags & DELETED) {
        return NULL;
    }
    Namespace *nsPtr;
    const char *tail;
    if (!TargetOfName(iPtr, cmdName, &nsPtr, &tail)) {
        return NULL;
    }

    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&nsPtr->cmdTable, tail, &isNew);
    ImportRef *oldRefPtr = NULL;
    if (!isNew) {
        Command *cmdPtr = (Command *)Kel_GetHashValue(hPtr);
        if (cmdPtr->objProc == KelInvokeStringCommand) {
            /* A string command gains an object procedure and keeps its string one. */
            cmdPtr->objProc = proc;
            cmdPtr->objClientData = clientData;
            cmdPtr->deleteProc = deleteProc;
            cmdPtr->deleteData = clientData;
            return (Kel_Command)cmdPtr;
        }
        hPtr = FreshEntry(iPtr, nsPtr, tail, hPtr, &oldRefPtr);
    }

    Command *cmdPtr = NewCommand(nsPtr, hPtr, oldRefPtr);
    cmdPtr->objProc = proc;
    cmdPtr->objClientData = clientData;
    cmdPtr->proc = KelInvokeObjectCommand;
    cmdPtr->clientData = (ClientData)cmdPtr;
    cmdPtr->deleteProc = deleteProc;
    cmdPtr->deleteData = clientData;

    KelResetShadowedCmdRefs(interp, cmdPtr);
    return (Kel_Command)cmdPtr;
}

Kel_Command Kel_CreateCommand(Kel_Interp *interp, const char *cmdName, Kel_CmdProc *proc,
                              ClientData clientData, Kel_CmdDeleteProc *deleteProc)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->flags & DELETED) {
        return NULL;
    }
    Namespace *nsPtr;
    const char *tail;
    if (!TargetOfName(iPtr, cmdName, &nsPtr, &tail)) {
        return NULL;
    }

    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&nsPtr->cmdTable, tail, &isNew);
    ImportRef *oldRefPtr = NULL;
    if (!isNew) {
        hPtr = FreshEntry(iPtr, nsPtr, tail, hPtr, &oldRefPtr);
    }

    Command *cmdPtr = NewCommand(nsPtr, hPtr, oldRefPtr);
    cmdPtr->objProc = KelInvokeStringCommand;
    cmdPtr->objClientData = (ClientData)cmdPtr;
    cmdPtr->proc = proc;
    cmdPtr->clientData = clientData;
    cmdPtr->deleteProc = deleteProc;
    cmdPtr->deleteData = clientData;

    KelResetShadowedCmdRefs(interp, cmdPtr);
    return (Kel_Command)cmdPtr;
}
