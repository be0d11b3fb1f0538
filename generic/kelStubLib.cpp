// The table binding that every library reaching the interpreter through its function tables
// carries: it checks the interpreter's table, requires package "Kel" and fills the cells.
#include "kelInt.h"

extern "C" {

const KelStubs *kelStubsPtr = NULL;
const struct KelIntStubs *kelIntStubsPtr = NULL;
const struct KelPlatStubs *kelPlatStubsPtr = NULL;
const struct KelIntPlatStubs *kelIntPlatStubsPtr = NULL;

} // extern "C"

namespace {

const char kNoStubSupport[] = "This interpreter does not support stubs-enabled extensions.";

/* The interpreter's public table when it has one with the right magic word; otherwise NULL
 * with the reason stored directly in the string result, since no table can be called. */
const KelStubs *HasStubSupport(Kel_Interp *interp) {
    const KelStubs *stubs = static_cast<const KelStubs *>(((Interp *)interp)->stubTable);
    if (stubs != NULL && stubs->magic == KEL_STUB_MAGIC) {
        return stubs;
    }
    interp->result = const_cast<char *>(kNoStubSupport);
    interp->freeProc = KEL_STATIC;
    return NULL;
}

} // namespace

extern "C" const char *Kel_InitStubs(Kel_Interp *interp, const char *version, int exact) {
    if (kelStubsPtr == NULL) {
        kelStubsPtr = HasStubSupport(interp);
        if (kelStubsPtr == NULL) {
            return NULL;
        }
    }
    const char *actualVersion =
        kelStubsPtr->kel_PkgRequireEx(interp, "Kel", version, exact, NULL);
    if (actualVersion == NULL) {
        kelStubsPtr = NULL;
        return NULL;
    }
    const KelStubHooks *hooks = kelStubsPtr->hooks;
    kelPlatStubsPtr = hooks ? hooks->kelPlatStubs : NULL;
    kelIntStubsPtr = hooks ? hooks->kelIntStubs : NULL;
    kelIntPlatStubsPtr = hooks ? hooks->kelIntPlatStubs : NULL;
    return actualVersion;
}
