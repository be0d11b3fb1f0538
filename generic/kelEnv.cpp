/* The process environment as the global array env: the array built from the environment, reads
 * answered from it, writes and unsets passed on to it, and the cache of the blocks we gave it. */
#include "kelInt.h"

#include <cstdlib>
#include <cstring>

extern char **environ;

Kel_Mutex kelEnvMutex;

namespace {

/* The NAME=value blocks handed to the environment that it still uses, in use slots first;
 * guarded by kelEnvMutex. The blocks come from the runtime's allocator, so that they outlive
 * the library's own memory when the environment keeps them after finalisation. */
char **environCache;
int cacheSize;

constexpr int kCacheGrowth = 5;
constexpr int kEnvTraceFlags =
    KEL_GLOBAL_ONLY | KEL_TRACE_READS | KEL_TRACE_WRITES | KEL_TRACE_UNSETS | KEL_TRACE_ARRAY;

/* Records newStr in place of oldStr; without a new block the slot is closed up instead. */
void ReplaceString(const char *oldStr, char *newStr) {
    int i;
    for (i = 0; i < cacheSize; i++) {
        if (environCache[i] == oldStr || environCache[i] == nullptr) {
            break;
        }
    }
    if (i < cacheSize) {
        if (environCache[i] != nullptr) {
            free(environCache[i]);
        }
        if (newStr != nullptr) {
            environCache[i] = newStr;
        } else {
            for (; i < cacheSize - 1; i++) {
                environCache[i] = environCache[i + 1];
            }
            environCache[cacheSize - 1] = nullptr;
        }
        return;
    }
    auto **newCache = static_cast<char **>(calloc(static_cast<size_t>(cacheSize + kCacheGrowth), sizeof(char *)));
    if (newCache == nullptr) {
        Kel_Panic("unable to alloc %d bytes", static_cast<int>((cacheSize + kCacheGrowth) * sizeof(char *)));
        return;
    }
    if (environCache != nullptr) {
        memcpy(newCache, environCache, static_cast<size_t>(cacheSize) * sizeof(char *));
        free(environCache);
    }
    environCache = newCache;
    environCache[cacheSize] = newStr;
    cacheSize += kCacheGrowth;
}

bool IsCached(const char *string) {
    for (int i = 0; i < cacheSize && environCache[i] != nullptr; i++) {
        if (environCache[i] == string) {
            return true;
        }
    }
    return false;
}

/* NAME=value of the first nameLength bytes of name, in the system encoding, in a block of
 * the runtime's allocator that is just large enough. */
char *NewEnvBlock(const char *name, int nameLength, const char *value) {
    Kel_DString utf;
    Kel_DStringInit(&utf);
    Kel_DStringAppend(&utf, name, nameLength);
    Kel_DStringAppend(&utf, "=", 1);
    Kel_DStringAppend(&utf, value, -1);
    Kel_DString external;
    const char *text = KelpUtfToExternalDString(Kel_DStringValue(&utf), Kel_DStringLength(&utf), &external);
    size_t length = static_cast<size_t>(Kel_DStringLength(&external));
    char *block = static_cast<char *>(malloc(length + 1));
    if (block == nullptr) {
        Kel_Panic("unable to alloc %d bytes", static_cast<int>(length + 1));
    } else {
        memcpy(block, text, length + 1);
    }
    Kel_DStringFree(&external);
    Kel_DStringFree(&utf);
    return block;
}

/* After the block went to the runtime: records it when the environment holds it, else frees
 * it; an old block of ours that the environment dropped is forgotten. */
void SettleBlock(int index, const char *oldValue, char *block) {
    if (index != -1 && environ[index] == block) {
        ReplaceString(oldValue, block);
        return;
    }
    free(block);
    if (oldValue != nullptr && IsCached(oldValue)) {
        bool stillUsed = false;
        for (int i = 0; environ != nullptr && environ[i] != nullptr; i++) {
            stillUsed = stillUsed || environ[i] == oldValue;
        }
        if (!stillUsed) {
            ReplaceString(oldValue, nullptr);
        }
    }
}

const char *EnvArrayTraceProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                              const char *name2, int flags) {
    (void)clientData;
    if (flags & KEL_TRACE_ARRAY) {
        KelSetupEnv(interp);
        return nullptr;
    }
    if (name2 == nullptr) {
        return nullptr;
    }
    if (flags & KEL_TRACE_WRITES) {
        const char *value = Kel_GetVar2(interp, "env", name2, KEL_GLOBAL_ONLY);
        if (value != nullptr) {
            KelSetEnv(name2, value);
        }
    }
    if (flags & KEL_TRACE_READS) {
        Kel_DString valueString;
        const char *value = KelGetEnv(name2, &valueString);
        if (value == nullptr) {
            return "no such variable";
        }
        Kel_SetVar2(interp, name1, name2, value, 0);
        Kel_DStringFree(&valueString);
    }
    if (flags & KEL_TRACE_UNSETS) {
        KelUnsetEnv(name2);
    }
    return nullptr;
}

} // namespace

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

void KelSetupEnv(Kel_Interp *interp) {
    Kel_UntraceVar2(interp, "env", NULL, kEnvTraceFlags, EnvArrayTraceProc, NULL);
    Kel_UnsetVar2(interp, "env", NULL, KEL_GLOBAL_ONLY);

    if (environ == nullptr || environ[0] == nullptr) {
        Kel_Obj *varNamePtr = Kel_NewStringObj("::env", -1);
        Kel_IncrRefCount(varNamePtr);
        KelArraySet(interp, varNamePtr, NULL);
        Kel_DecrRefCount(varNamePtr);
    } else {
        Kel_MutexLock(&kelEnvMutex);
        for (int i = 0; environ[i] != nullptr; i++) {
            Kel_DString entry;
            char *text = KelpExternalToUtfDString(environ[i], -1, &entry);
            char *equals = strchr(text, '=');
            if (equals != nullptr) {
                *equals = '\0';
                Kel_SetVar2(interp, "env", text, equals + 1, KEL_GLOBAL_ONLY);
            }
            Kel_DStringFree(&entry);
        }
        Kel_MutexUnlock(&kelEnvMutex);
    }

    Kel_TraceVar2(interp, "env", NULL, kEnvTraceFlags, EnvArrayTraceProc, NULL);
}

void KelSetEnv(const char *name, const char *value) {
    Kel_MutexLock(&kelEnvMutex);
    int nameLength;
    int index = KelpFindVariable(name, &nameLength);
    const char *oldValue = nullptr;
    if (index != -1) {
        Kel_DString entry;
        const char *text = KelpExternalToUtfDString(environ[index], -1, &entry);
        bool same = strcmp(value, text + nameLength + 1) == 0;
        Kel_DStringFree(&entry);
        if (same) {
            Kel_MutexUnlock(&kelEnvMutex);
            return;
        }
        oldValue = environ[index];
    }
    /* The new entry carries the name as given. */
    char *block = NewEnvBlock(name, static_cast<int>(strlen(name)), value);
    if (block != nullptr) {
        KelpPutEnv(block);
        index = KelpFindVariable(name, &nameLength);
        SettleBlock(index, oldValue, block);
    }
    Kel_MutexUnlock(&kelEnvMutex);
}

void KelUnsetEnv(const char *name) {
    Kel_MutexLock(&kelEnvMutex);
    int nameLength;
    int index = KelpFindVariable(name, &nameLength);
    if (index == -1) {
        Kel_MutexUnlock(&kelEnvMutex);
        return;
    }
    const char *oldValue = environ[index];
    char *block = NewEnvBlock(name, static_cast<int>(strlen(name)), "");
    if (block != nullptr) {
        KelpPutEnv(block);
        SettleBlock(index, oldValue, block);
    }
    Kel_MutexUnlock(&kelEnvMutex);
}

int Kel_PutEnv(const char *string) {
    if (string == NULL) {
        return 0;
    }
    Kel_DString utf;
    char *name = KelpExternalToUtfDString(string, -1, &utf);
    char *value = strchr(name, '=');
    if (value != NULL && value != name) {
        *value = '\0';
        KelSetEnv(name, value + 1);
    }
    Kel_DStringFree(&utf);
    return 0;
}

void KelFinalizeEnvironment(void) {
    Kel_MutexLock(&kelEnvMutex);
    if (environCache != nullptr) {
        free(environCache);
        environCache = nullptr;
        cacheSize = 0;
    }
    Kel_MutexUnlock(&kelEnvMutex);
}
