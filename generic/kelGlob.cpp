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
    // strchr also finds the NUL that ends its string, so the end of the text is excluded first.
    if (*p == '\0' || strchr(separators, *p) == NULL) {
        return false;
    }
    // In "a\[b" the backslash is an escape and the text is one component; in "a\b" it separates a
    // and b. A backslash at the very end separates as well.
    return !(*p == '\\' && p[1] != '\0' && strchr(escapable, p[1]) != NULL);
}

/* Moves *stringPtr to the first character of match at brace level zero (backslashes escape,
 * braces nest); 0 when the text ends first. */
int SkipToChar(const char **stringPtr, const char *match) {
    // The match test precedes the brace count, so the "}" that closes the caller's group is found
    // at level zero, while commas and braces of inner groups are passed over: from "b,{c,d}}" with
    // "}" the result is the last brace.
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

// Takes one component from tail per turn of the loop. headPtr holds the path resolved so far and
// grows as plain components are appended; a brace group calls the function again for each
// alternative, and a wildcard component ends it with a call to the platform's matcher. A plain
// name that exists is added to the interpreter's result list, and a missing one is no error, so
// callers must look at the list. The head is left changed on return.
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
            // "c:/x" arrives here as head "c" and tail ":/x": count is 2, so the head becomes
            // "c:/". For "c:x" count is 1 and it stays "c:", which is relative to the drive's
            // current directory.
            Kel_DStringAppend(headPtr, ":", 1);
            if (count > 1) {
                Kel_DStringAppend(headPtr, "/", 1);
            }
        } else if (*tail != '\0') {
            // One separator is written between components however many the tail had, so "a//b"
            // gives "a/b". At the start of a path, two or more become "//".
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
                // SkipToChar must start behind the open brace, or it would count that brace as a
                // nested level.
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
            // "a{b,c}d" is walked as "abd" and then "acd": the text before the brace, the
            // alternative, and all that follows the closing brace. Inner groups stay in the new
            // tail and are expanded by the recursive call.
            for (;;) {
                const char *end = element;
                // The return value can be ignored: the closing brace was found above, so the
                // search ends at a comma or at that brace.
                SkipToChar(&end, ",}");
                Kel_DString newTail;
                Kel_DStringInit(&newTail);
                Kel_DStringAppend(&newTail, tail, (int)(openBrace - tail));
                Kel_DStringAppend(&newTail, element, (int)(end - element));
                Kel_DStringAppend(&newTail, closeBrace + 1, -1);
                // The previous alternative may have appended its own components to the head; they
                // are cut off here so that each one starts from the same directory.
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
            // A backslash left in a component escapes the next character, so such a component also
            // goes to the matcher instead of being appended with the backslash in it.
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
        // The head is still empty for an empty pattern, which tests the current directory, and for
        // a pattern of slashes or backslashes alone, which tests the root.
        if (Kel_DStringLength(headPtr) == 0) {
            Kel_DStringAppend(headPtr, (*name == '/' || *name == '\\') ? "\\" : ".", 1);
        }
        // The platform call gets backslashes, while the names put in the result use "/". Both
        // changes are made in place and keep the length, so the head's length still fits the text.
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

// Fills the head from a tilde or from unquotedPrefix and passes the pattern on to KelDoGlob.
// unquotedPrefix goes into the head without a scan for wildcards or braces, so it is taken
// literally. A tilde is expanded in the prefix if there is one, otherwise in the pattern.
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
        // For "~user/x" the name is "user" and tail is left at "/x"; for "~/x" the name is empty.
        Kel_DStringAppend(&user, start + 1, (int)(tail - start - 1));
        Kel_DStringFree(&head);
        char *expanded = KelDoTildeSubst(interp, Kel_DStringValue(&user), &head);
        Kel_DStringFree(&user);
        if (expanded == NULL) {
            Kel_DStringFree(&head);
            // A tilde that cannot be expanded counts as no match under this flag: the message is
            // cleared and the call succeeds.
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

namespace {

/* Appends text with each character that a pattern backslash escapes preceded by one, so that
 * the text is taken literally. */
void AppendLiteral(Kel_DString *dsPtr, const char *text, int length) {
    for (int i = 0; i < length; i++) {
        // "a[1]" becomes "a\[1\]"; without the backslashes the brackets would be matched as a
        // character set.
        if (strchr(escapable, text[i]) != NULL) {
            Kel_DStringAppend(dsPtr, "\\", 1);
        }
        Kel_DStringAppend(dsPtr, text + i, 1);
    }
}

// Accepts NULL and releases only the references that ParseTypes took, so it serves a record at any
// stage of the parse.
void FreeTypes(GlobTypeData *types) {
    if (types == NULL) {
        return;
    }
    if (types->macType != NULL) {
        Kel_DecrRefCount(types->macType);
    }
    if (types->macCreator != NULL) {
        Kel_DecrRefCount(types->macCreator);
    }
    Kel_Free((char *)types);
}

/* Reads the -types list into a new record; NULL with a message on a bad element. */
GlobTypeData *ParseTypes(Kel_Interp *interp, Kel_Obj *typePtr) {
    int count;
    Kel_Obj **elements;
    if (Kel_ListObjGetElements(interp, typePtr, &count, &elements) != KEL_OK) {
        return NULL;
    }
    GlobTypeData *types = (GlobTypeData *)Kel_Alloc(sizeof(GlobTypeData));
    types->type = 0;
    types->perm = 0;
    types->macType = NULL;
    types->macCreator = NULL;
    for (int i = 0; i < count; i++) {
        Kel_Obj *look = elements[i];
        int length;
        const char *word = Kel_GetStringFromObj(look, &length);
        if (strcmp(word, "readonly") == 0) {
            types->perm |= KEL_GLOB_PERM_RONLY;
            continue;
        }
        if (strcmp(word, "hidden") == 0) {
            types->perm |= KEL_GLOB_PERM_HIDDEN;
            continue;
        }
        if (length == 1) {
            static const char letters[] = "bcdpflsrwx";
            static const int bits[] = {KEL_GLOB_TYPE_BLOCK, KEL_GLOB_TYPE_CHAR, KEL_GLOB_TYPE_DIR,
                                       KEL_GLOB_TYPE_PIPE,  KEL_GLOB_TYPE_FILE, KEL_GLOB_TYPE_LINK,
                                       KEL_GLOB_TYPE_SOCK,  KEL_GLOB_PERM_R,    KEL_GLOB_PERM_W,
                                       KEL_GLOB_PERM_X};
            const char *at = strchr(letters, word[0]);
            // strchr would match a NUL character with the end of letters, giving an index beyond
            // bits.
            if (at != NULL && word[0] != '\0') {
                int which = (int)(at - letters);
                // The first seven letters are file types and the last three permissions: d is at
                // index 2 and sets KEL_GLOB_TYPE_DIR, r is at 7 and sets KEL_GLOB_PERM_R. Bits
                // from several elements are combined.
                if (which < 7) {
                    types->type |= bits[which];
                } else {
                    types->perm |= bits[which];
                }
                continue;
            }
        } else if (length == 4) {
            // A word of four characters fills macType, the same field as the list form {macintosh
            // type ...}, so one of each also counts as a duplicate.
            if (types->macType != NULL) {
                goto badMacTypesArg;
            }
            types->macType = look;
            Kel_IncrRefCount(look);
            continue;
        } else {
            int itemCount;
            Kel_Obj **items;
            // No interpreter is passed, so a word that is not a list leaves no message of its own
            // and falls through to the bad-argument report.
            if (Kel_ListObjGetElements(NULL, look, &itemCount, &items) == KEL_OK &&
                itemCount == 3 && strcmp(Kel_GetString(items[0]), "macintosh") == 0) {
                const char *kind = Kel_GetString(items[1]);
                Kel_Obj **slot = strcmp(kind, "type") == 0      ? &types->macType
                                 : strcmp(kind, "creator") == 0 ? &types->macCreator
                                                                : NULL;
                if (slot != NULL) {
                    if (*slot != NULL) {
                        goto badMacTypesArg;
                    }
                    *slot = items[2];
                    Kel_IncrRefCount(items[2]);
                    continue;
                }
            }
        }
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "bad argument to \"-types\": ", word, (char *)NULL);
        FreeTypes(types);
        return NULL;
    }
    return types;

badMacTypesArg:
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "only one MacOS type or creator argument to \"-types\" allowed",
                     (char *)NULL);
    FreeTypes(types);
    return NULL;
}

} // namespace

int Kel_GlobObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    (void)clientData;
    // The order of these names, of the enum and of the missing table must agree, as the index
    // found here is used with all of them. The table can end before "--" because that index leaves
    // the loop first.
    static const char *options[] = {"-directory", "-join", "-nocomplain", "-path",
                                    "-types",     "--",    NULL};
    enum { GLOB_DIR, GLOB_JOIN, GLOB_NOCOMPLAIN, GLOB_PATH, GLOB_TYPE, GLOB_LAST };
    enum { PATH_NONE, PATH_DIR, PATH_GENERAL };

    int globFlags = 0;
    int join = 0;
    int dir = PATH_NONE;
    Kel_Obj *pathOrDir = NULL;
    Kel_Obj *typePtr = NULL;
    int i;
    for (i = 1; i < objc; i++) {
        int index;
        // A word that is no option ends the options: with a leading "-" it is an error, otherwise
        // it is the first pattern and the message of the failed lookup is cleared. "--" lets a
        // pattern begin with "-".
        if (Kel_GetIndexFromObj(interp, objv[i], options, "option", 0, &index) != KEL_OK) {
            if (Kel_GetString(objv[i])[0] == '-') {
                return KEL_ERROR;
            }
            Kel_ResetResult(interp);
            break;
        }
        if (index == GLOB_LAST) {
            i++;
            break;
        }
        static const char *const missing[] = {"missing argument to \"-directory\"", NULL, NULL,
                                              "missing argument to \"-path\"",
                                              "missing argument to \"-types\""};
        if (missing[index] != NULL && i == objc - 1) {
            Kel_AppendResult(interp, missing[index], (char *)NULL);
            return KEL_ERROR;
        }
        switch (index) {
        case GLOB_NOCOMPLAIN:
            globFlags |= KEL_GLOBMODE_NO_COMPLAIN;
            break;
        case GLOB_JOIN:
            join = 1;
            break;
        case GLOB_DIR:
        case GLOB_PATH:
            if (dir != PATH_NONE) {
                Kel_AppendResult(interp,
                                 index == GLOB_DIR
                                     ? "\"-directory\" cannot be used with \"-path\""
                                     : "\"-path\" cannot be used with \"-directory\"",
                                 (char *)NULL);
                return KEL_ERROR;
            }
            dir = index == GLOB_DIR ? PATH_DIR : PATH_GENERAL;
            pathOrDir = objv[++i];
            break;
        case GLOB_TYPE: {
            int length;
            typePtr = objv[++i];
            if (Kel_ListObjLength(interp, typePtr, &length) != KEL_OK) {
                return KEL_ERROR;
            }
            break;
        }
        }
    }
    if (objc - i < 1) {
        Kel_WrongNumArgs(interp, 1, objv, "?switches? name ?name ...?");
        return KEL_ERROR;
    }

    /* -path: its last component is a literal prefix, matched in the directory before it. */
    char separators[] = "/\\:";
    // From here on the function has a single exit at the end, where the strings and the type
    // record are released; a failure only sets result.
    Kel_DString prefix, directory;
    Kel_DStringInit(&prefix);
    Kel_DStringInit(&directory);
    bool haveDirectory = false;
    if (pathOrDir != NULL) {
        int length;
        const char *first = Kel_GetStringFromObj(pathOrDir, &length);
        const char *last = first + length;
        // For "src/ma" given to -path the scan stops behind the slash: the prefix is "ma" and the
        // directory "src", and the pattern "*.c" is later matched as "ma*.c" in src. The prefix is
        // escaped because it becomes part of a pattern; the directory is not, because KelGlob
        // takes it literally.
        while (last > first && strchr(separators, last[-1]) == NULL) {
            last--;
        }
        if (dir == PATH_GENERAL && length > 0 && last != first + length) {
            AppendLiteral(&prefix, last, (int)(first + length - last));
            if (last > first) {
                Kel_DStringAppend(&directory, first, (int)(last - 1 - first));
                haveDirectory = true;
            }
        } else {
            /* -directory, or a -path that is empty or ends with a separator */
            globFlags |= KEL_GLOBMODE_DIR;
            Kel_DStringAppend(&directory, first, length);
            haveDirectory = true;
        }
    }
    char *dirText = haveDirectory ? Kel_DStringValue(&directory) : NULL;

    GlobTypeData *types = NULL;
    int result = KEL_OK;
    if (typePtr != NULL) {
        types = ParseTypes(interp, typePtr);
        if (types == NULL) {
            result = KEL_ERROR;
        }
    }

    Kel_DString joined;
    Kel_DStringInit(&joined);
    if (result == KEL_OK) {
        if (join) {
            Kel_DStringAppend(&joined, Kel_DStringValue(&prefix), Kel_DStringLength(&prefix));
            for (int j = i; j < objc; j++) {
                if (j > i) {
                    Kel_DStringAppend(&joined, "/", 1);
                }
                Kel_DStringAppend(&joined, Kel_GetString(objv[j]), -1);
            }
            result = KelGlob(interp, Kel_DStringValue(&joined), dirText, globFlags, types);
        } else {
            for (int j = i; j < objc && result == KEL_OK; j++) {
                Kel_DString pattern;
                Kel_DStringInit(&pattern);
                Kel_DStringAppend(&pattern, Kel_DStringValue(&prefix), Kel_DStringLength(&prefix));
                Kel_DStringAppend(&pattern, Kel_GetString(objv[j]), -1);
                result = KelGlob(interp, Kel_DStringValue(&pattern), dirText, globFlags, types);
                Kel_DStringFree(&pattern);
            }
        }
    }

    // KelGlob reports success even when nothing matched, so emptiness is judged here on the whole
    // result: one matching pattern among several is enough.
    if (result == KEL_OK && !(globFlags & KEL_GLOBMODE_NO_COMPLAIN)) {
        int length;
        if (Kel_ListObjLength(interp, Kel_GetObjResult(interp), &length) == KEL_OK &&
            length == 0) {
            Kel_AppendResult(interp, "no files matched glob pattern",
                             (join || objc - i == 1) ? " \"" : "s \"", (char *)NULL);
            if (join) {
                Kel_AppendResult(interp, Kel_DStringValue(&joined), (char *)NULL);
            } else {
                for (int j = i; j < objc; j++) {
                    Kel_AppendResult(interp, j > i ? " " : "", Kel_GetString(objv[j]),
                                     (char *)NULL);
                }
            }
            Kel_AppendResult(interp, "\"", (char *)NULL);
            result = KEL_ERROR;
        }
    }
    Kel_DStringFree(&joined);
    Kel_DStringFree(&prefix);
    Kel_DStringFree(&directory);
    FreeTypes(types);
    return result;
}
