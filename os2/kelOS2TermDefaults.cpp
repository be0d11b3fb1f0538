/* The PM console window while its window code is absent: the class cannot be registered and
 * no window can be made. The window code's own definitions take their place. */
#include "kelOS2Int.h"
#include "kelOS2.h"

extern "C" {

__attribute__((weak)) unsigned long RegisterTerminalClass(unsigned long) { return 0; }

__attribute__((weak)) LHANDLE CreateTerminal(LHANDLE, Kel_Interp *) { return 0; }

} // extern "C"
