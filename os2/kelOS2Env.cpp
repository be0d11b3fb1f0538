// Environment lookup of the OS/2 layer: the entry whose name equals a given name without
// regard to case.
#include "kelOS2Int.h"

#include <cstring>

extern char **environ;

int KelpFindVariable(const char *name, int *lengthPtr) {
    Kel_DString wanted;
    Kel_DStringInit(&wanted);
    Kel_DStringAppend(&wanted, name, -1);
    Kel_UtfToUpper(Kel_DStringValue(&wanted));
    int index = 0;
    int result = -1;
    for (; environ != NULL && environ[index] != NULL; index++) {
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
