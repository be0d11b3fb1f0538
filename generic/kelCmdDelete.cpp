/* Deleting commands: the delete procedure, the commands that import the deleted one, and
 * the command record that lives on while cached references hold it. */
#include "kelInt.h"

int Kel_DeleteCommandFromToken(Kel_Interp *interp, Kel_Command command)
{
    Interp *iPtr = (Interp *)interp;
    Command *cmdPtr = (Command *)command;

    /* Its delete procedure is running: only take it out of its table. */
    if (cmdPtr->deleted) {
        if (cmdPtr->hPtr != NULL) {
            Kel_DeleteHashEntry(cmdPtr->hPtr);
            cmdPtr->hPtr = NULL;
        }
        return 0;
    }

    if (cmdPtr->compileProc != NULL) {
        iPtr->compileEpoch++;
    }
    cmdPtr->deleted = 1;
    if (cmdPtr->deleteProc != NULL) {
        cmdPtr->deleteProc(cmdPtr->deleteData);
    }
    cmdPtr->cmdEpoch++;
    KelCmdNamesChanged();

    /* Commands that import this one go with it. */
    ImportRef *nextRefPtr;
    for (ImportRef *refPtr = cmdPtr->importRefPtr; refPtr != NULL; refPtr = nextRefPtr) {
        nextRefPtr = refPtr->nextPtr;
        Kel_DeleteCommandFromToken(interp, (Kel_Command)refPtr->importedCmdPtr);
    }

    if (cmdPtr->hPtr != NULL) {
        Kel_DeleteHashEntry(cmdPtr->hPtr);
        cmdPtr->hPtr = NULL;
    }
    /* Holders of a reference can tell that the command is gone. */
    cmdPtr->objProc = NULL;
    KelCleanupCommand(cmdPtr);
    return 0;
}

void KelCleanupCommand(Command *cmdPtr)
{
    cmdPtr->refCount--;
    if (cmdPtr->refCount <= 0) {
        Kel_Free((char *)cmdPtr);
    }
}
