/* The walk of place, pack and grid that unmaps every slave of an unmapped master, safe against
 * <Unmap> scripts that destroy or move slaves or destroy the master. */
#ifndef QO_GEOM_WALK_H
#define QO_GEOM_WALK_H

#include "qoInt.h"

/* Master records have window and slavePtr; slave records window, masterPtr and nextPtr; both
 * are freed through Kel_EventuallyFree. */
template <class Master> void QoUnmapSlaves(Master *masterPtr) {
    Kel_Preserve((ClientData)masterPtr);
    auto *slavePtr = masterPtr->slavePtr;
    while (slavePtr != NULL && masterPtr->window != NULL) {
        Kel_Preserve((ClientData)slavePtr);
        Qo_UnmapWindow(slavePtr->window);
        /* A slave that left the list has a stale successor: start again from the head, where
         * the slaves already unmapped pass at once. */
        auto *nextPtr =
            slavePtr->masterPtr == masterPtr ? slavePtr->nextPtr : masterPtr->slavePtr;
        Kel_Release((ClientData)slavePtr);
        slavePtr = nextPtr;
    }
    Kel_Release((ClientData)masterPtr);
}

#endif /* QO_GEOM_WALK_H */
