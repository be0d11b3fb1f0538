/* The table binding that code using the toolkit through its function tables carries: the
 * table cells and Qo_InitStubs, which fills them from package "Qo". */
#include "qoInt.h"

extern "C" {

const QoStubs *qoStubsPtr = NULL;
const struct QoPlatStubs *qoPlatStubsPtr = NULL;
const struct QoIntStubs *qoIntStubsPtr = NULL;
const struct QoIntPlatStubs *qoIntPlatStubsPtr = NULL;
const struct QoIntXlibStubs *qoIntXlibStubsPtr = NULL;

const char *Qo_InitStubs(Kel_Interp *interp, const char *version, int exact) {
    ClientData pkgData = NULL;
    const char *actualVersion = Kel_PkgRequireEx(interp, "Qo", version, exact, &pkgData);
    if (actualVersion == NULL) {
        return NULL;
    }
    const QoStubs *stubs = (const QoStubs *)pkgData;
    if (stubs == NULL) {
        Kel_SetResult(interp, (char *)"This implementation of Qo does not support stubs",
                      KEL_STATIC);
        return NULL;
    }
    qoStubsPtr = stubs;
    if (stubs->hooks != NULL) {
        qoPlatStubsPtr = stubs->hooks->qoPlatStubs;
        qoIntStubsPtr = stubs->hooks->qoIntStubs;
        qoIntPlatStubsPtr = stubs->hooks->qoIntPlatStubs;
        qoIntXlibStubsPtr = stubs->hooks->qoIntXlibStubs;
    } else {
        qoPlatStubsPtr = NULL;
        qoIntStubsPtr = NULL;
        qoIntPlatStubsPtr = NULL;
        qoIntXlibStubsPtr = NULL;
    }
    return actualVersion;
}

} // extern "C"
