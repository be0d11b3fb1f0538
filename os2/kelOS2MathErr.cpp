// The runtime's math-error hook: while a math function of an expression runs, a range or domain
// error is reported through errno for the expression code to turn into its message.
#include "kelOS2Int.h"

#include <cerrno>

extern "C" int _matherr(struct exception *) {
    if (KelMathInProgress()) {
        errno = ERANGE;
        return 1;
    }
    return 0;
}
