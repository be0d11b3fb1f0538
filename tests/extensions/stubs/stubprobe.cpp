/* Test extension that exposes its own table binding: the tests call Kel_InitStubs in it with
 * chosen interpreter records and versions, and read or clear its four cells. */
#include "kel.h"
#include "kelInt.h"
#include "kelOS2Int.h"

extern "C" const char *Stubprobe_Bind(Kel_Interp *interp, const char *version, int exact) {
    return Kel_InitStubs(interp, version, exact);
}

/* The four cells, in the order public, internal, platform, internal platform. */
extern "C" void Stubprobe_Cells(const void *cells[4]) {
    cells[0] = kelStubsPtr;
    cells[1] = kelIntStubsPtr;
    cells[2] = kelPlatStubsPtr;
    cells[3] = kelIntPlatStubsPtr;
}

/* Makes the cells empty again, as in a library that has never been bound. */
extern "C" void Stubprobe_Reset(void) {
    kelStubsPtr = NULL;
    kelIntStubsPtr = NULL;
    kelPlatStubsPtr = NULL;
    kelIntPlatStubsPtr = NULL;
}

/* Loaded with load, it asks for a newer interpreter than there is and must be refused. */
extern "C" int Stubprobe_Init(Kel_Interp *interp) {
    return Kel_InitStubs(interp, "9.0", 0) != NULL ? KEL_OK : KEL_ERROR;
}
