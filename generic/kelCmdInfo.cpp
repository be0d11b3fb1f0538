/* Command information: reading and replacing a command's procedures and client data, and its
 * simple and full names. */
#include "kelInt.h"

// Copies a command's procedures and client data out to a Kel_CommandInfo, writes them back, and
// derives names from the command's table entry. The flag objProcIsNative is worked out by
// comparing with the string bridge, so it is 0 for a command that has only a string procedure.
// Both info calls return 1, or 0 if the name is not found.
int Kel_GetCommandInfo(Kel_Interp *interp, const char *cmdName, Kel_CommandInfo *infoPtr)
{
    Command *cmdPtr = (Command *)Kel_FindCommand(interp, cmdName, NULL, 0);
    if (cmdPtr == NULL) {
        return 0;
    }
    infoPtr->objProcIsNative = (cmdPtr->objProc != KelInvokeStringCommand);
    infoPtr->objProc = cmdPtr->objProc;
    infoPtr->objClientData = cmdPtr->objClientData;
    infoPtr->proc = cmdPtr->proc;
    infoPtr->clientData = cmdPtr->clientData;
    infoPtr->deleteProc = cmdPtr->deleteProc;
    infoPtr->deleteData = cmdPtr->deleteData;
    infoPtr->nsPtr = (Kel_Namespace *)cmdPtr->nsPtr;
    return 1;
}

int Kel_SetCommandInfo(Kel_Interp *interp, const char *cmdName, const Kel_CommandInfo *infoPtr)
{
    Command *cmdPtr = (Command *)Kel_FindCommand(interp, cmdName, NULL, 0);
    if (cmdPtr == NULL) {
        return 0;
    }
    if (infoPtr->proc == NULL && infoPtr->objProc != NULL) {
        /* Without a string procedure the string side bridges to the object one, so that no
         * caller of the string procedure calls through NULL. */
        cmdPtr->proc = KelInvokeObjectCommand;
        // The bridge casts its client data to a Command to find the object procedure, so it must
        // get the record itself.
        cmdPtr->clientData = (ClientData)cmdPtr;
    } else {
        cmdPtr->proc = infoPtr->proc;
        cmdPtr->clientData = infoPtr->clientData;
    }
    // The mirror case: object calls are bridged to the string procedure, and a later
    // Kel_GetCommandInfo reports objProcIsNative as 0.
    if (infoPtr->objProc == NULL) {
        cmdPtr->objProc = KelInvokeStringCommand;
        cmdPtr->objClientData = (ClientData)cmdPtr;
    } else {
        cmdPtr->objProc = infoPtr->objProc;
        cmdPtr->objClientData = infoPtr->objClientData;
    }
    cmdPtr->deleteProc = infoPtr->deleteProc;
    cmdPtr->deleteData = infoPtr->deleteData;
    return 1;
}

// The name is the key of the current table entry, so a hidden command yields its token. The
// pointer belongs to that entry and must not be kept past a rename, hide or delete.
const char *Kel_GetCommandName(Kel_Interp *interp, Kel_Command command)
{
    (void)interp;
    Command *cmdPtr = (Command *)command;
    if (cmdPtr == NULL || cmdPtr->hPtr == NULL) {
        return "";
    }
    return Kel_GetHashKey(cmdPtr->hPtr->tablePtr, cmdPtr->hPtr);
}

void Kel_GetCommandFullName(Kel_Interp *interp, Kel_Command command, Kel_Obj *objPtr)
{
    Interp *iPtr = (Interp *)interp;
    Command *cmdPtr = (Command *)command;
    if (cmdPtr == NULL) {
        return;
    }
    if (cmdPtr->nsPtr != NULL) {
        Kel_AppendToObj(objPtr, cmdPtr->nsPtr->fullName, -1);
        // The global namespace's own name needs no separator after it; namespace "::a" with
        // command "b" gives "::a::b".
        if (cmdPtr->nsPtr != iPtr->globalNsPtr) {
            Kel_AppendToObj(objPtr, "::", 2);
        }
    }
    if (cmdPtr->hPtr != NULL) {
        Kel_AppendToObj(objPtr, Kel_GetHashKey(cmdPtr->hPtr->tablePtr, cmdPtr->hPtr), -1);
    }
}
