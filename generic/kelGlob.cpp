/* The walker behind glob: "~" expansion, brace alternatives, and the pattern taken one path
 * component at a time, components with wildcards going to the platform's directory matcher. */
#include "kelInt.h"

#include <cstring>

namespace {

/* Characters that a backslash escapes in a pattern, those that file names may hold; any other
 * backslash separates, so that "c:\\dir\\*.c" names a directory and a pattern. */
const char escapable[] = "[]{}";

/* Whether the character at p separates components: a character of the separator set, except
 * a backslash that escapes a wildcard or brace character. */
bool SeparatorAt(const char *separators, const char *p) {
    if (*p == '\0' || strchr(separators, *p) == NULL) {
        return false;
    }
    return !(*p == '\\' && p[1] != '\0' && strchr(escapable, p[1]) != NULL);
}

/* Moves *stringPtr to the first character of match at brace level zero (backslashes escape,
 * braces nest); 0 when the text ends first. */
int SkipToChar(const char **stringPtr, const char *match) {
    int level = 0;
    bool quoted = false;
    const char *p;
    for (p = *stringPtr; *p != '\0'; p++) {
        if (quoted) {
            quoted = false;
            continue;
        }
        if (level == 0 && strchr(match, *p) != NULL) {
            *stringPtr = p;
            return 1;
        }
        if (*p == '{') {
            level++;
        } else if (*p == '}') {
            level--;
        } else if (*p == '\\') {
            quoted = true;
        }
    }
    *stringPtr = p;
    return 0;
}

} // namespace

int KelDoGlob(Kel_Interp *interp, char *separators, Kel_DString *headPtr, char *tail,
              GlobTypeData *types) {
    for (;;) {
        int length = Kel_DStringLength(headPtr);
        char lastChar = length > 0 ? Kel_DStringValue(headPtr)[length - 1] : '\0';

        /* Skip the separators that begin the tail, counting them. */
        char *name = tail;
        int count = 0;
        while (SeparatorAt(separators, tail)) {
            tail++;
            count++;
        }

        /* Separators for the head: a drive's colon, or "/" (two for a network name). */
        if (*name == ':') {
            Kel_DStringAppend(headPtr, ":", 1);
            if (count > 1) {
                Kel_DStringAppend(headPtr, "/", 1);
            }
        } else if (*tail != '\0') {
            if (length > 0 && strchr(separators, lastChar) == NULL) {
                Kel_DStringAppend(headPtr, "/", 1);
            } else if (length == 0 && count > 0) {
                Kel_DStringAppend(headPtr, "/", 1);
                if (count > 1) {
                    Kel_DStringAppend(headPtr, "/", 1);
                }
            }
        }
        int baseLength = Kel_DStringLength(headPtr);

        /* The end of the next component, or its first brace. */
        const char *openBrace = NULL;
        const char *closeBrace = NULL;
        const char *p;
        bool quoted = false;
        for (p = tail; *p != '\0'; p++) {
            if (quoted) {
                quoted = false;
            } else if (SeparatorAt(separators, p)) {
                break;
            } else if (*p == '\\') {
                quoted = true;
            } else if (*p == '{') {
                openBrace = p;
                p++;
                if (SkipToChar(&p, "}")) {
                    closeBrace = p;
                    break;
                }
                Kel_SetResult(interp, (char *)"unmatched open-brace in file name", KEL_STATIC);
                return KEL_ERROR;
            } else if (*p == '}') {
                Kel_SetResult(interp, (char *)"unmatched close-brace in file name", KEL_STATIC);
                return KEL_ERROR;
            }
        }

        if (openBrace != NULL) {
            /* Each alternative in turn, in the order written. */
            int result = KEL_OK;
            const char *element = openBrace + 1;
            for (;;) {
                const char *end = element;
                SkipToChar(&end, ",}");
                Kel_DString newTail;
                Kel_DStringInit(&newTail);
                Kel_DStringAppend(&newTail, tail, (int)(openBrace - tail));
                Kel_DStringAppend(&newTail, element, (int)(end - element));
                Kel_DStringAppend(&newTail, closeBrace + 1, -1);
                Kel_DStringSetLength(headPtr, baseLength);
                result = KelDoGlob(interp, separators, headPtr, Kel_DStringValue(&newTail), types);
                Kel_DStringFree(&newTail);
                if (result != KEL_OK || *end == '}') {
                    break;
                }
                element = end + 1;
            }
            return result;
        }

        /* A component with wildcards is matched against the directory's entries. */
        for (const char *q = tail; q < p; q++) {
            if (strchr("*[]?\\", *q) != NULL) {
                return KelpMatchFilesTypes(interp, separators, headPtr, tail, (char *)p, types);
            }
        }

        /* A plain component: append it and go on, or test the whole name at the end. */
        Kel_DStringAppend(headPtr, tail, (int)(p - tail));
        if (*p != '\0') {
            tail = (char *)p;
            continue;
        }
        if (Kel_DStringLength(headPtr) == 0) {
            Kel_DStringAppend(headPtr, (*name == '/' || *name == '\\') ? "\\" : ".", 1);
        }
        char *text = Kel_DStringValue(headPtr);
        for (char *c = text; *c != '\0'; c++) {
            if (*c == '/') {
                *c = '\\';
            }
        }
        int exists = KelpAccess(text, 0) == 0;
        for (char *c = text; *c != '\0'; c++) {
            if (*c == '\\') {
                *c = '/';
            }
        }
        if (exists) {
            Kel_ListObjAppendElement(interp, Kel_GetObjResult(interp),
                                     Kel_NewStringObj(text, Kel_DStringLength(headPtr)));
        }
        return KEL_OK;
    }
}

int KelGlob(Kel_Interp *interp, char *pattern, char *unquotedPrefix, int globFlags,
            GlobTypeData *types) {
    char separators[] = "/\\:";
    Kel_DString head;
    Kel_DStringInit(&head);
    char *start = unquotedPrefix != NULL ? unquotedPrefix : pattern;
    char *tail = start;

    if (*start == '~') {
        /* The user name runs to the first separator. */
        for (tail = start + 1; *tail != '\0' && !SeparatorAt(separators, tail); tail++) {
        }
        Kel_DString user;
        Kel_DStringInit(&user);
        Kel_DStringAppend(&user, start + 1, (int)(tail - start - 1));
        Kel_DStringFree(&head);
        char *expanded = KelDoTildeSubst(interp, Kel_DStringValue(&user), &head);
        Kel_DStringFree(&user);
        if (expanded == NULL) {
            Kel_DStringFree(&head);
            if (globFlags & KEL_GLOBMODE_NO_COMPLAIN) {
                Kel_ResetResult(interp);
                return KEL_OK;
            }
            return KEL_ERROR;
        }
    }

    if (unquotedPrefix != NULL) {
        Kel_DStringAppend(&head, tail, -1);
        int length = Kel_DStringLength(&head);
        if ((globFlags & KEL_GLOBMODE_DIR) && length > 0 &&
            strchr(separators, Kel_DStringValue(&head)[length - 1]) == NULL) {
            Kel_DStringAppend(&head, "/", 1);
        }
        tail = pattern;
    }

    int result = KelDoGlob(interp, separators, &head, tail, types);
    Kel_DStringFree(&head);
    if (result != KEL_OK && (globFlags & KEL_GLOBMODE_NO_COMPLAIN)) {
        Kel_ResetResult(interp);
        return KEL_OK;
    }
    return result;
}
