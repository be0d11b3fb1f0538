/* The calling thread's last PM error, which failing PM and profile calls set and
 * WinGetLastError returns and clears. */
#ifndef PM_LAST_ERROR_H
#define PM_LAST_ERROR_H

#include "os2prf.h"

namespace host {

/* Records an error number with error severity for the calling thread. */
void SetLastPmError(USHORT error);

} // namespace host

#endif /* PM_LAST_ERROR_H */
