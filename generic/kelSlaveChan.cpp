/* Sharing and moving channels between interpreters of one tree: the channel is registered
 * in the destination and, for a move, unregistered from the source. */
#include "kelSlave.h"

#include <string>

/* Whether the channel (a bottom layer, as channel lookup returns it) is registered in the
 * interpreter under the given name. */
static bool IsRegisteredIn(Kel_Interp *interp, const std::string &name, Kel_Channel chan)
{
    Kel_HashTable *tablePtr = (Kel_HashTable *)Kel_GetAssocData(interp, "kelIO", NULL);
    if (tablePtr == NULL) {
        return false;
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(tablePtr, name.c_str());
    return hPtr != NULL && (Kel_Channel)Kel_GetHashValue(hPtr) == chan;
}

/* The source's result text becomes the caller's, without error information. */
static void MoveResultText(Kel_Interp *sourceInterp, Kel_Interp *interp)
{
    if (sourceInterp != interp) {
        Kel_SetObjResult(interp, Kel_GetObjResult(sourceInterp));
        Kel_ResetResult(sourceInterp);
    }
}

extern "C" int KelSlaveShareChannel(Kel_Interp *interp, Kel_Interp *srcInterp,
                                    Kel_Obj *chanNamePtr, Kel_Interp *destInterp, int transfer)
{
    Kel_Channel chan = Kel_GetChannel(srcInterp, Kel_GetString(chanNamePtr), NULL);
    if (chan == NULL) {
        MoveResultText(srcInterp, interp);
        return KEL_ERROR;
    }
    if (!transfer) {
        Kel_RegisterChannel(destInterp, chan);
        return KEL_OK;
    }
    /* Moving a channel to where it already is leaves it there (unregistering would close it). */
    if (srcInterp == destInterp) {
        return KEL_OK;
    }
    std::string name = Kel_GetChannelName(chan);
    bool wasRegistered = IsRegisteredIn(destInterp, name, chan);
    Kel_RegisterChannel(destInterp, chan);
    if (Kel_UnregisterChannel(srcInterp, chan) != KEL_OK) {
        /* A failed move takes back the destination's new registration. */
        if (!wasRegistered && IsRegisteredIn(destInterp, name, chan)) {
            Kel_UnregisterChannel(destInterp, chan);
        }
        MoveResultText(srcInterp, interp);
        return KEL_ERROR;
    }
    return KEL_OK;
}
