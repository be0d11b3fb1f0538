// Conversion of file names and environment text between the interpreter's UTF-8 and the
// system encoding.
#include "kelOS2Int.h"

char *KelpExternalToUtfDString(const char *src, int length, Kel_DString *dsPtr) {
    return Kel_ExternalToUtfDString(NULL, src, length, dsPtr);
}

char *KelpUtfToExternalDString(const char *src, int length, Kel_DString *dsPtr) {
    return Kel_UtfToExternalDString(NULL, src, length, dsPtr);
}
