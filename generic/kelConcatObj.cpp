// Concatenation of values: pure lists merge into one list, anything else is joined as text
// with the outer white space of each value trimmed and single spaces between them.
#include "kelInt.h"

#include <string.h>

namespace {

/* The runtime's space class for bytes below 127; bytes 127 and above never count. */
inline bool IsSpaceByte(char c) {
    unsigned char b = (unsigned char)c;
    return b == ' ' || (b >= '\t' && b <= '\r');
}

} // namespace

extern "C" {

Kel_Obj *Kel_ConcatObj(int objc, Kel_Obj *const objv[]) {
    if (objc <= 0) {
        return Kel_NewObj();
    }

    int i;
    for (i = 0; i < objc; i++) {
        if (objv[i]->typePtr != &kelListType || objv[i]->bytes != nullptr) {
            break;
        }
    }
    if (i == objc) {
        /* Every value is a list without text: keep the elements exactly as they are. */
        Kel_Obj *listPtr = Kel_NewListObj(0, nullptr);
        for (i = 0; i < objc; i++) {
            Kel_ListObjAppendList(nullptr, listPtr, objv[i]);
        }
        return listPtr;
    }

    long totalSize = 0;
    for (i = 0; i < objc; i++) {
        int length;
        Kel_GetStringFromObj(objv[i], &length);
        totalSize += (long)length + 1;
    }
    char *buffer = Kel_Alloc((unsigned int)(totalSize + 1));
    char *p = buffer;
    for (i = 0; i < objc; i++) {
        int length;
        const char *element = Kel_GetStringFromObj(objv[i], &length);
        while (length > 0 && IsSpaceByte(*element)) {
            element++;
            length--;
        }
        /* Trailing white space goes, except a white-space byte that a backslash escapes. */
        while (length > 0 && IsSpaceByte(element[length - 1]) &&
               (length < 2 || element[length - 2] != '\\')) {
            length--;
        }
        if (length == 0) {
            continue;
        }
        memcpy(p, element, (size_t)length);
        p += length;
        *p++ = ' ';
    }
    if (p != buffer) {
        p--;
    }
    Kel_Obj *objPtr = Kel_NewStringObj(buffer, (int)(p - buffer));
    Kel_Free(buffer);
    return objPtr;
}

} // extern "C"
