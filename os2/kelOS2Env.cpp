// Environment lookup of the OS/2 layer: the entry whose name equals a given name without
// regard to case.
#include "kelOS2Int.h"

#include <cstring>

extern char **environ;

namespace {

/* True when the system encoding reads every ASCII byte as that same character. */
bool SystemEncodingKeepsAscii() {
    const char *encoding = Kel_GetEncodingName(nullptr);
    return strcmp(encoding, "utf-8") == 0 || strcmp(encoding, "identity") == 0;
}

/* Compares an entry's name with the upper-cased wanted name when the name is ASCII: 1 when it
 * matches (*lengthPtr = its length), 0 when not or when the entry has no "=", -1 when the
 * name holds other bytes and needs the conversion. */
int CompareAsciiName(const char *entry, const char *wanted, int *lengthPtr) {
    int i = 0;
    for (;; i++) {
        unsigned char c = (unsigned char)entry[i];
        if (c == '=' || c == '\0') {
            break;
        }
        if (c >= 0x80) {
            return -1;
        }
    }
    if (entry[i] == '\0') {
        return 0;
    }
    for (int j = 0; j < i; j++) {
        char c = entry[j];
        if (c >= 'a' && c <= 'z') {
            c = (char)(c - 'a' + 'A');
        }
        if (c != wanted[j]) {
            return 0;
        }
    }
    if (wanted[i] != '\0') {
        return 0;
    }
    *lengthPtr = i;
    return 1;
}

} // namespace

int KelpFindVariable(const char *name, int *lengthPtr) {
    Kel_DString wanted;
    Kel_DStringInit(&wanted);
    Kel_DStringAppend(&wanted, name, -1);
    Kel_UtfToUpper(Kel_DStringValue(&wanted));
    /* An ASCII name reads the same after the conversion, so it is compared in place. */
    bool inPlace = SystemEncodingKeepsAscii();
    int index = 0;
    int result = -1;
    for (; environ != NULL && environ[index] != NULL; index++) {
        if (inPlace) {
            int match = CompareAsciiName(environ[index], Kel_DStringValue(&wanted), lengthPtr);
            if (match == 1) {
                result = index;
                break;
            }
            if (match == 0) {
                continue;
            }
        }
        Kel_DString entry;
        char *text = KelpExternalToUtfDString(environ[index], -1, &entry);
        char *equals = strchr(text, '=');
        if (equals != NULL) {
            *equals = '\0';
            Kel_UtfToUpper(text);
            if (strcmp(text, Kel_DStringValue(&wanted)) == 0) {
                result = index;
                *lengthPtr = (int)(equals - text);
            }
        }
        Kel_DStringFree(&entry);
        if (result != -1) {
            break;
        }
    }
    Kel_DStringFree(&wanted);
    if (result == -1) {
        *lengthPtr = index;
    }
    return result;
}
