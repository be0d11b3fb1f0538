// Conversion of file names and environment text between the interpreter's UTF-8 and the
// system encoding (UTF-8 itself under the UTF-8 locales of this platform).
#include "kelOS2Int.h"

char *KelpExternalToUtfDString(const char *src, int length, Kel_DString *dsPtr) {
    return Kel_ExternalToUtfDString(nullptr, src, length, dsPtr);
}

char *KelpUtfToExternalDString(const char *src, int length, Kel_DString *dsPtr) {
    return Kel_UtfToExternalDString(nullptr, src, length, dsPtr);
}
