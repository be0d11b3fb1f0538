/* The calling thread's last PM error: set by failing calls with error severity, returned and
 * cleared by WinGetLastError. */
#include "pmLastError.h"

namespace {

thread_local ERRORID lastError = 0;

} // namespace

namespace host {

void SetLastPmError(USHORT error) { lastError = MAKEERRORID(SEVERITY_ERROR, error); }

} // namespace host

extern "C" ERRORID WinGetLastError(HAB) {
    ERRORID error = lastError;
    lastError = 0;
    return error;
}
