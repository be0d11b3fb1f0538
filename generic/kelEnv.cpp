/* The library's UTF-8 view of single process environment variables, read under the
 * environment mutex. */
#include "kelInt.h"

#include <cstdlib>

extern char **environ;

Kel_Mutex kelEnvMutex;

char *KelGetEnv(const char *name, Kel_DString *valuePtr) {
    char *result = NULL;
    Kel_MutexLock(&kelEnvMutex);
    int length;
    int index = KelpFindVariable(name, &length);
    if (index != -1) {
        Kel_DString entry;
        char *text = KelpExternalToUtfDString(environ[index], -1, &entry);
        if (text[length] == '=') {
            Kel_DStringInit(valuePtr);
            result = Kel_DStringAppend(valuePtr, text + length + 1, -1);
        }
        Kel_DStringFree(&entry);
    }
    Kel_MutexUnlock(&kelEnvMutex);
    return result;
}
