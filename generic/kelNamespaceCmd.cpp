/* The namespace command: its sub-commands over the namespace tree, export and import,
 * evaluation inside a namespace, and the pure operations on qualified names. */
#include "kelInt.h"

#include <cstdio>
#include <cstring>

/* The namespace a name value names, or a message "unknown namespace" ending with where. */
static Namespace *NamespaceOrError(Kel_Interp *interp, Kel_Obj *nameObj, const char *where)
{
    Kel_Namespace *namespacePtr;
    // Success is judged by the pointer alone, and the message is built here, so that it can end
    // with the name of the sub-command that asked.
    GetNamespaceFromNameObj(interp, nameObj, &namespacePtr);
    if (namespacePtr == NULL) {
        Kel_AppendResult(interp, "unknown namespace \"", Kel_GetString(nameObj), "\" ", where,
                         (char *)NULL);
    }
    return (Namespace *)namespacePtr;
}

static Namespace *CurrentNs(Kel_Interp *interp)
{
    return (Namespace *)Kel_GetCurrentNamespace(interp);
}

// Matches the pattern against full names, not simple ones. In ::a the pattern b* becomes
// "::a::b*", while "::a::b*" is used unchanged from anywhere.
static int NamespaceChildrenCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    Namespace *nsPtr;
    if (objc == 2) {
        nsPtr = CurrentNs(interp);
    } else if (objc == 3 || objc == 4) {
        nsPtr = NamespaceOrError(interp, objv[2], "in namespace children command");
        if (nsPtr == NULL) {
            return KEL_ERROR;
        }
    } else {
        Kel_WrongNumArgs(interp, 2, objv, "?name? ?pattern?");
        return KEL_ERROR;
    }

    /* A relative pattern is taken relative to the namespace's own full name. */
    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    const char *pattern = NULL;
    if (objc == 4) {
        pattern = Kel_GetString(objv[3]);
        if (strncmp(pattern, "::", 2) != 0) {
            Kel_DStringAppend(&buffer, nsPtr->fullName, -1);
            // The full name of the global namespace is "::" already; a second separator would give
            // "::::b*", which matches no child.
            if (nsPtr != iPtr->globalNsPtr) {
                Kel_DStringAppend(&buffer, "::", 2);
            }
            Kel_DStringAppend(&buffer, pattern, -1);
            // Taken after the last append, because appending may move the buffer's storage. The
            // pattern may point into the buffer from here on, so the buffer is freed only after
            // the loop.
            pattern = Kel_DStringValue(&buffer);
        }
    }

    Kel_Obj *listPtr = Kel_NewObj();
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&nsPtr->childTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Namespace *childPtr = (Namespace *)Kel_GetHashValue(hPtr);
        if (pattern == NULL || Kel_StringMatch(childPtr->fullName, pattern)) {
            Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(childPtr->fullName, -1));
        }
    }
    Kel_SetObjResult(interp, listPtr);
    Kel_DStringFree(&buffer);
    return KEL_OK;
}

// Wraps a script so that it can be run later from elsewhere and still be evaluated in the
// namespace that is current now.
static int NamespaceCodeCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "arg");
        return KEL_ERROR;
    }

    /* A script already wrapped by this command is left as it is. */
    int length;
    const char *arg = Kel_GetStringFromObj(objv[2], &length);
    // The two words and one space make 9 + 1 + 7 = 17 characters, so anything longer has room for
    // a namespace and a script behind them.
    if (length > 17 && strncmp(arg, "namespace", 9) == 0) {
        const char *p = arg + 9;
        while (*p == ' ') {
            p++;
        }
        if (strncmp(p, "inscope", 7) == 0) {
            Kel_SetObjResult(interp, objv[2]);
            return KEL_OK;
        }
    }

    // Building a list keeps the script as one element whatever spaces or braces it contains, so it
    // comes back as a single argument when the result is evaluated.
    Kel_Obj *listPtr = Kel_NewObj();
    Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj("namespace", -1));
    Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj("inscope", -1));
    Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(CurrentNs(interp)->fullName, -1));
    Kel_ListObjAppendElement(NULL, listPtr, objv[2]);
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

static int NamespaceCurrentCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, NULL);
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, Kel_NewStringObj(CurrentNs(interp)->fullName, -1));
    return KEL_OK;
}

static int NamespaceDeleteCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    /* Every name must be a namespace before any is deleted. */
    for (int i = 2; i < objc; i++) {
        const char *name = Kel_GetString(objv[i]);
        // Flags of 0 keep the lookup from leaving its own message, so the one below stands alone.
        // With no names at all both loops are skipped and the command succeeds.
        if (Kel_FindNamespace(interp, name, NULL, 0) == NULL) {
            Kel_AppendResult(interp, "unknown namespace \"", name,
                             "\" in namespace delete command", (char *)NULL);
            return KEL_ERROR;
        }
    }
    /* An earlier deletion may already have taken a later namespace with it. */
    for (int i = 2; i < objc; i++) {
        Kel_Namespace *namespacePtr = Kel_FindNamespace(interp, Kel_GetString(objv[i]), NULL, 0);
        if (namespacePtr != NULL) {
            Kel_DeleteNamespace(namespacePtr);
        }
    }
    return KEL_OK;
}

/* Evaluates words in a namespace's frame: one word as a script, several joined into one
 * script first (directly, without compiling). Adds the trailer on an error. */
static int EvalInNamespace(Kel_Interp *interp, Namespace *nsPtr, Kel_Obj *scriptPtr,
                           int direct, const char *what)
{
    Kel_CallFrame frame;
    // The frame lives on this function's stack, so every way out from here must pass the pop at
    // the end; do not add an early return in between.
    Kel_PushCallFrame(interp, &frame, (Kel_Namespace *)nsPtr, 0);
    // The reference keeps the script alive even if evaluating it drops the other holders. For a
    // script made just for this call, such as a fresh Kel_ConcatObj result, the release below also
    // frees it, so callers need not.
    Kel_IncrRefCount(scriptPtr);
    int result = Kel_EvalObjEx(interp, scriptPtr, direct ? KEL_EVAL_DIRECT : 0);
    Kel_DecrRefCount(scriptPtr);
    // Other codes, such as those of return or break, are passed on unchanged and get no trailer.
    // The precision in the format limits the name to 200 characters.
    if (result == KEL_ERROR) {
        char msg[256 + 200];
        snprintf(msg, sizeof(msg), "\n    (in namespace %s \"%.200s\" script line %d)", what,
                 nsPtr->fullName, interp->errorLine);
        Kel_AddErrorInfo(interp, msg);
    }
    // The pop comes last because it may free the namespace: if the script deleted it, the deletion
    // waited for this frame. nsPtr->fullName must therefore be read before this line.
    Kel_PopCallFrame(interp);
    return result;
}

// Creates the namespace if it does not exist, with any missing parents. It stays in place even if
// the script then fails.
static int NamespaceEvalCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc < 4) {
        Kel_WrongNumArgs(interp, 2, objv, "name arg ?arg...?");
        return KEL_ERROR;
    }
    Kel_Namespace *namespacePtr;
    GetNamespaceFromNameObj(interp, objv[2], &namespacePtr);
    if (namespacePtr == NULL) {
        namespacePtr = Kel_CreateNamespace(interp, Kel_GetString(objv[2]), NULL, NULL);
        if (namespacePtr == NULL) {
            return KEL_ERROR;
        }
    }
    if (objc == 4) {
        // A single word is passed as the object itself and without the direct flag, so it is not
        // tied to the one-off evaluation that the joined words get below.
        return EvalInNamespace(interp, (Namespace *)namespacePtr, objv[3], 0, "eval");
    }
    return EvalInNamespace(interp, (Namespace *)namespacePtr, Kel_ConcatObj(objc - 3, objv + 3),
                           1, "eval");
}

// Patterns are added one at a time in the order given. If one fails, those before it remain
// exported.
static int NamespaceExportCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    int firstArg = 2;
    int resetListFirst = 0;
    if (firstArg < objc && strcmp(Kel_GetString(objv[firstArg]), "-clear") == 0) {
        resetListFirst = 1;
        firstArg++;
    }

    /* No patterns: "-clear" alone changes nothing, else the list is the result. */
    if (firstArg == objc) {
        if (resetListFirst) {
            return KEL_OK;
        }
        Kel_Obj *listPtr = Kel_NewObj();
        // The reference held here covers both outcomes: after a failure the release frees the
        // list, after a success it drops only this function's hold on it.
        Kel_IncrRefCount(listPtr);
        int result = Kel_AppendExportList(interp, NULL, listPtr);
        if (result == KEL_OK) {
            Kel_SetObjResult(interp, listPtr);
        }
        Kel_DecrRefCount(listPtr);
        return result;
    }

    for (int i = firstArg; i < objc; i++) {
        // The reset goes with the first pattern only. For "-clear a* b*" the list is cleared and
        // gets a*, then b* is added; resetting again would lose a*.
        int result = Kel_Export(interp, NULL, Kel_GetString(objv[i]),
                                (i == firstArg) ? resetListFirst : 0);
        if (result != KEL_OK) {
            return result;
        }
    }
    return KEL_OK;
}

static int NamespaceForgetCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    // Stops at the first pattern that fails, leaving the earlier ones carried out. No patterns at
    // all is a success that does nothing.
    for (int i = 2; i < objc; i++) {
        int result = Kel_ForgetImport(interp, NULL, Kel_GetString(objv[i]));
        if (result != KEL_OK) {
            return result;
        }
    }
    return KEL_OK;
}

static int NamespaceImportCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    int firstArg = 2;
    int allowOverwrite = 0;
    // The switch is recognized only as the first argument; anywhere later the word would be taken
    // as a pattern. Unlike -clear for export, it holds for all patterns of the call.
    if (firstArg < objc && strcmp(Kel_GetString(objv[firstArg]), "-force") == 0) {
        allowOverwrite = 1;
        firstArg++;
    }
    for (int i = firstArg; i < objc; i++) {
        int result = Kel_Import(interp, NULL, Kel_GetString(objv[i]), allowOverwrite);
        if (result != KEL_OK) {
            return result;
        }
    }
    return KEL_OK;
}

// Runs scripts wrapped by NamespaceCodeCmd. Unlike eval it does not create the namespace: one that
// has been deleted since the wrapping gives an error.
static int NamespaceInscopeCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc < 4) {
        Kel_WrongNumArgs(interp, 2, objv, "name arg ?arg...?");
        return KEL_ERROR;
    }
    Namespace *nsPtr = NamespaceOrError(interp, objv[2], "in inscope namespace command");
    if (nsPtr == NULL) {
        return KEL_ERROR;
    }
    if (objc == 4) {
        return EvalInNamespace(interp, nsPtr, objv[3], 0, "inscope");
    }

    /* The extra words become arguments of the script's command, one word each. */
    Kel_Obj *listPtr = Kel_NewListObj(objc - 4, objv + 4);
    Kel_IncrRefCount(listPtr);
    Kel_Obj *concatObjv[2] = {objv[3], listPtr};
    Kel_Obj *cmdObjPtr = Kel_ConcatObj(2, concatObjv);
    int result = EvalInNamespace(interp, nsPtr, cmdObjPtr, 1, "inscope");
    // Only the list is released here. The joined script is released in EvalInNamespace, which took
    // the one reference to it.
    Kel_DecrRefCount(listPtr);
    return result;
}

static int NamespaceOriginCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "name");
        return KEL_ERROR;
    }
    Kel_Command command = Kel_GetCommandFromObj(interp, objv[2]);
    if (command == NULL) {
        Kel_AppendResult(interp, "invalid command name \"", Kel_GetString(objv[2]), "\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    // NULL means that the command has no original behind it, so it is its own origin and its own
    // full name is reported.
    Kel_Command origCommand = KelGetOriginalCommand(command);
    Kel_Obj *resultPtr = Kel_NewObj();
    Kel_GetCommandFullName(interp, (origCommand != NULL) ? origCommand : command, resultPtr);
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

static int NamespaceParentCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Namespace *nsPtr;
    if (objc == 2) {
        nsPtr = CurrentNs(interp);
    } else if (objc == 3) {
        nsPtr = NamespaceOrError(interp, objv[2], "in namespace parent command");
        if (nsPtr == NULL) {
            return KEL_ERROR;
        }
    } else {
        Kel_WrongNumArgs(interp, 2, objv, "?name?");
        return KEL_ERROR;
    }
    // The global namespace has no parent, nor has one detached by a pending deletion. The result
    // is then left as it was and the command still succeeds.
    if (nsPtr->parentPtr != NULL) {
        Kel_SetObjResult(interp, Kel_NewStringObj(nsPtr->parentPtr->fullName, -1));
    }
    return KEL_OK;
}

// Works on the text alone, so the namespaces named need not exist.
static int NamespaceQualifiersCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "string");
        return KEL_ERROR;
    }
    int length;
    const char *name = Kel_GetStringFromObj(objv[2], &length);

    /* Find the last run of two or more colons; the text before it is the answer. */
    int end = -1;
    // Stopping at 1 keeps name[i - 1] inside the string and skips the loop for strings shorter
    // than two characters. For "::a::b" the match is at i = 4, end becomes 2 and the answer is
    // "::a".
    for (int i = length - 1; i >= 1; i--) {
        if (name[i] == ':' && name[i - 1] == ':') {
            end = i - 2;
            // Skips the rest of a longer run: "a:::b" matches at i = 3, end goes from 1 to 0 and
            // the answer is "a". For "::a" end drops to -1, nothing precedes the colons and no
            // result is set.
            while (end >= 0 && name[end] == ':') {
                end--;
            }
            break;
        }
    }
    if (end >= 0) {
        Kel_SetObjResult(interp, Kel_NewStringObj(name, end + 1));
    }
    return KEL_OK;
}

static int NamespaceTailCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "string");
        return KEL_ERROR;
    }
    int length;
    const char *name = Kel_GetStringFromObj(objv[2], &length);
    // Without a separator the whole string is the tail, so "a:b" comes back unchanged. For
    // "::a::b" start becomes 5 and the result is "b"; for "a::" it equals the length and the
    // result is empty.
    int start = 0;
    for (int i = length - 1; i > 0; i--) {
        if (name[i] == ':' && name[i - 1] == ':') {
            start = i + 1;
            break;
        }
    }
    Kel_SetObjResult(interp, Kel_NewStringObj(name + start, length - start));
    return KEL_OK;
}

static int NamespaceWhichCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc < 3) {
    // The later checks jump back to this label, so that all wrong forms share one usage message.
    badArgs:
        Kel_WrongNumArgs(interp, 2, objv, "?-command? ?-variable? name");
        return KEL_ERROR;
    }
    int argIndex = 2;
    bool lookupVariable = false;
    const char *arg = Kel_GetString(objv[2]);
    // A name that itself begins with a dash has to follow a switch, as in "-command -foo"; on its
    // own it is taken for an unknown switch.
    if (*arg == '-') {
        if (strncmp(arg, "-command", 8) == 0) {
            lookupVariable = false;
        } else if (strncmp(arg, "-variable", 9) == 0) {
            lookupVariable = true;
        } else {
            goto badArgs;
        }
        argIndex = 3;
    }
    // Also catches a switch without a name: objc is 3 while argIndex has moved on to 3, so 4 words
    // would be needed.
    if (objc != argIndex + 1) {
        goto badArgs;
    }

    // The result starts out empty and stays so if nothing is found. An unknown name is an answer
    // here, not an error.
    Kel_Obj *resultPtr = Kel_NewObj();
    if (!lookupVariable) {
        Kel_Command command = Kel_GetCommandFromObj(interp, objv[argIndex]);
        if (command != NULL) {
            Kel_GetCommandFullName(interp, command, resultPtr);
        }
    } else {
        Kel_Var variable =
            Kel_FindNamespaceVar(interp, Kel_GetString(objv[argIndex]), NULL, 0);
        if (variable != NULL) {
            Kel_GetVariableFullName(interp, variable, resultPtr);
        }
    }
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

int Kel_NamespaceObjCmd(ClientData /*clientData*/, Kel_Interp *interp, int objc,
                        Kel_Obj *const objv[])
{
    // The order must match subCmdProcs entry for entry, because the index found in one table
    // selects from the other. The check below compares only the sizes and does not notice swapped
    // entries. The closing NULL marks the end for the name search and accounts for the - 1.
    static const char *subCmds[] = {"children", "code",    "current", "delete",     "eval",
                                    "export",   "forget",  "import",  "inscope",    "origin",
                                    "parent",   "qualifiers", "tail", "which",      (char *)NULL};
    typedef int(SubCmdProc)(Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
    static SubCmdProc *const subCmdProcs[] = {
        NamespaceChildrenCmd, NamespaceCodeCmd,   NamespaceCurrentCmd,    NamespaceDeleteCmd,
        NamespaceEvalCmd,     NamespaceExportCmd, NamespaceForgetCmd,     NamespaceImportCmd,
        NamespaceInscopeCmd,  NamespaceOriginCmd, NamespaceParentCmd,     NamespaceQualifiersCmd,
        NamespaceTailCmd,     NamespaceWhichCmd};
    static_assert(sizeof(subCmdProcs) / sizeof(subCmdProcs[0]) ==
                      sizeof(subCmds) / sizeof(subCmds[0]) - 1,
                  "one procedure per sub-command");

    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "subcommand ?arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], subCmds, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // The whole argument vector is passed on, so in each sub-command objv[1] is its name, its own
    // arguments start at objv[2], and objc is at least 2.
    return subCmdProcs[index](interp, objc, objv);
}
