/* Parsing of list and string indices ("end", "end-N" or an integer) and the hint added
 * to integer errors when the text looks like an octal number with a bad digit. */
#include "kelInt.h"

#include <cstring>

namespace {

bool IsAsciiSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

} // namespace

extern "C" {

int KelGetIntForIndex(Kel_Interp *interp, Kel_Obj *objPtr, int endValue, int *indexPtr) {
    if (objPtr->typePtr == &kelIntType) {
        *indexPtr = static_cast<int>(objPtr->internalRep.longValue);
        return KEL_OK;
    }

    int length;
    const char *bytes = Kel_GetStringFromObj(objPtr, &length);
    if (bytes[0] == 'e' && std::strncmp(bytes, "end", length < 3 ? length : 3) == 0) {
        if (length <= 3) {
            *indexPtr = endValue;
            return KEL_OK;
        }
        if (bytes[3] == '-') {
            /* The offset's own parse message stands when it fails. */
            int offset;
            if (Kel_GetInt(interp, bytes + 3, &offset) != KEL_OK) {
                return KEL_ERROR;
            }
            *indexPtr = static_cast<int>(KelWrap32(static_cast<long>(endValue) + offset));
            return KEL_OK;
        }
    } else if (Kel_GetIntFromObj(nullptr, objPtr, indexPtr) == KEL_OK) {
        return KEL_OK;
    }

    if (interp != nullptr) {
        Kel_AppendResult(interp, "bad index \"", bytes, "\": must be integer or end?-integer?",
                         static_cast<char *>(nullptr));
        KelCheckBadOctal(interp, bytes);
    }
    return KEL_ERROR;
}

int KelCheckBadOctal(Kel_Interp *interp, const char *value) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(value);
    while (IsAsciiSpace(*p)) {
        p++;
    }
    if (*p == '+' || *p == '-') {
        p++;
    }
    if (*p == '0') {
        while (IsAsciiDigit(*p)) {
            p++;
        }
        while (IsAsciiSpace(*p)) {
            p++;
        }
        if (*p == '\0') {
            if (interp != nullptr) {
                Kel_AppendResult(interp, " (looks like invalid octal number)",
                                 static_cast<char *>(nullptr));
            }
            return 1;
        }
    }
    return 0;
}

} // extern "C"
