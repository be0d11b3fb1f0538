// The address of the platform word, for code that reaches the interpreter library through its
// tables and so cannot take the exported word's address itself.
#include "kelOS2Int.h"

extern "C" int *KelOS2GetPlatform(void) { return &kelPlatform; }
