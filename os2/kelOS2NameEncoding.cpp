// Conversion of file names and environment text between the interpreter's UTF-8 and the
// system encoding; under the UTF-8 locales of this platform the bytes pass unchanged.
#include "kelOS2Int.h"

char *KelpExternalToUtfDString(const char *src, int length, Kel_DString *dsPtr) {
    Kel_DStringInit(dsPtr);
    return Kel_DStringAppend(dsPtr, src, length);
}

char *KelpUtfToExternalDString(const char *src, int length, Kel_DString *dsPtr) {
    Kel_DStringInit(dsPtr);
    return Kel_DStringAppend(dsPtr, src, length);
}
