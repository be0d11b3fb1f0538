/* The info command: reports on procedures, commands, variables, call levels, the library and
 * the host, one small procedure per sub-command. */
#include "kelInt.h"

#include <cstring>

namespace {

// Answers questions about the interpreter's state through a table of handlers with one common
// signature. Kel_InfoObjCmd turns the sub-command word into an index and calls the handler with
// the whole objv, so a handler's own arguments start at objv[2] and objc is at least 2. A handler
// checks its argument count and then leaves the answer or an error message in the interpreter's
// result. Those that filter by pattern share Matches, and the listings of commands, procedures and
// variables share ChooseNamespace to decide where to look.
typedef int(InfoProc)(Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

// A NULL pattern means that none was given and lets any name through.
bool Matches(const char *name, const char *pattern)
{
    return pattern == NULL || Kel_StringMatch(name, pattern);
}

/* The procedure of that name, or NULL with the isn't-a-procedure message in the result. */
Proc *FindProcOrFail(Kel_Interp *interp, Kel_Obj *nameObj)
{
    const char *name = Kel_GetString(nameObj);
    Proc *procPtr = KelFindProc((Interp *)interp, name);
    if (procPtr == NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "\"", name, "\" isn't a procedure",
                               (char *)NULL);
    }
    return procPtr;
}

/* The namespace and simple pattern that the optional pattern word selects; specific is set
 * when the pattern named a namespace of its own. nsPtr is NULL when that namespace does not
 * exist. */
void ChooseNamespace(Kel_Interp *interp, int objc, Kel_Obj *const objv[], Namespace **nsPtrPtr,
                     const char **simplePatternPtr, bool *specificPtr)
{
    *specificPtr = false;
    // Callers reject more than 3 words beforehand. With no pattern word the current namespace is
    // chosen, and the NULL pattern then matches every name in it.
    if (objc == 2) {
        *nsPtrPtr = (Namespace *)Kel_GetCurrentNamespace(interp);
        *simplePatternPtr = NULL;
        return;
    }
    const char *pattern = Kel_GetString(objv[2]);
    Namespace *dummy1, *dummy2;
    KelGetNamespaceForQualName(interp, pattern, NULL, 0, nsPtrPtr, &dummy1, &dummy2,
                               simplePatternPtr);
    // The simple pattern is the part after the qualifiers, so the two texts differ when there were
    // some: "a::b*" gives "b*" and is specific, while "b*" gives itself and is not.
    if (*nsPtrPtr != NULL && *simplePatternPtr != NULL) {
        *specificPtr = (strcmp(*simplePatternPtr, pattern) != 0);
    }
}

/* Appends the local variables of the current procedure frame that match: the compiled
 * locals in order, then the frame's table; links of the table only when asked for. */
void AppendLocals(Kel_Interp *interp, Kel_Obj *listPtr, const char *pattern, bool includeLinks)
{
    // The frame must not be NULL here; InfoLocalsCmd and InfoVarsCmd both test for that before
    // they call.
    CallFrame *framePtr = ((Interp *)interp)->varFramePtr;
    Proc *procPtr = framePtr->procPtr;
    CompiledLocal *localPtr = (procPtr != NULL) ? procPtr->firstLocalPtr : NULL;
    Var *varPtr = framePtr->compiledLocals;
    // The frame's variables and the procedure's descriptions of them run in step, so localPtr has
    // to move on even when a variable is not listed. The temporary flag is read from the
    // description, the name and the undefined flag from the variable.
    for (int i = 0; i < framePtr->numCompiledLocals; i++, varPtr++) {
        bool temporary = (localPtr != NULL) && (localPtr->flags & VAR_TEMPORARY);
        if (!temporary && varPtr->name != NULL && !(varPtr->flags & VAR_UNDEFINED) &&
            Matches(varPtr->name, pattern)) {
            Kel_ListObjAppendElement(interp, listPtr, Kel_NewStringObj(varPtr->name, -1));
        }
        if (localPtr != NULL) {
            localPtr = localPtr->nextPtr;
        }
    }

    Kel_HashTable *tablePtr = framePtr->varTablePtr;
    if (tablePtr == NULL) {
        return;
    }
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(tablePtr, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Var *tableVarPtr = (Var *)Kel_GetHashValue(hPtr);
        // An entry can be in the table without having a value, so being present is not enough to
        // be listed.
        if (tableVarPtr->flags & VAR_UNDEFINED) {
            continue;
        }
        if (!includeLinks && (tableVarPtr->flags & VAR_LINK)) {
            continue;
        }
        const char *name = (const char *)Kel_GetHashKey(tablePtr, hPtr);
        if (Matches(name, pattern)) {
            Kel_ListObjAppendElement(interp, listPtr, Kel_NewStringObj(name, -1));
        }
    }
}

/* 1 when a namespace variable is listed by info vars: defined, or declared by variable. */
bool IsListedNsVar(Var *varPtr)
{
    return !(varPtr->flags & VAR_UNDEFINED) || (varPtr->flags & VAR_NAMESPACE_VAR);
}

int InfoArgsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "procname");
        return KEL_ERROR;
    }
    Proc *procPtr = FindProcOrFail(interp, objv[2]);
    if (procPtr == NULL) {
        return KEL_ERROR;
    }
    Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
    for (CompiledLocal *localPtr = procPtr->firstLocalPtr; localPtr != NULL;
         localPtr = localPtr->nextPtr) {
        // The same list also holds locals that are not arguments, so the flag picks out the ones
        // to report, in list order.
        if (localPtr->flags & VAR_ARGUMENT) {
            Kel_ListObjAppendElement(interp, listPtr, Kel_NewStringObj(localPtr->name, -1));
        }
    }
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

int InfoBodyCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "procname");
        return KEL_ERROR;
    }
    Proc *procPtr = FindProcOrFail(interp, objv[2]);
    if (procPtr == NULL) {
        return KEL_ERROR;
    }
    /* A copy: the body's own value carries the compiled form, which scripts must not get. */
    int length;
    const char *body = Kel_GetStringFromObj(procPtr->bodyPtr, &length);
    Kel_SetObjResult(interp, Kel_NewStringObj(body, length));
    return KEL_OK;
}

int InfoCmdCountCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, NULL);
        return KEL_ERROR;
    }
    Kel_SetIntObj(Kel_GetObjResult(interp), ((Interp *)interp)->cmdCount);
    return KEL_OK;
}

/* True when the command is a procedure, or imports one. */
bool IsProcedure(Command *cmdPtr)
{
    Command *realCmdPtr = (Command *)KelGetOriginalCommand((Kel_Command)cmdPtr);
    // KelGetOriginalCommand gives NULL for a command that is not an import, so the second test
    // concerns imports alone, and it looks at the far end of a chain of them.
    return KelIsProc(cmdPtr) != NULL || (realCmdPtr != NULL && KelIsProc(realCmdPtr) != NULL);
}

/* "info commands" and "info procs": the commands of the chosen namespace that match the
 * pattern (only procedures when procsOnly), by full name when the pattern named a namespace.
 * Commands lists the global namespace's commands as well, unless a namespace was named. */
int ListCommands(Kel_Interp *interp, int objc, Kel_Obj *const objv[], bool procsOnly)
{
    if (objc > 3) {
        Kel_WrongNumArgs(interp, 2, objv, "?pattern?");
        return KEL_ERROR;
    }
    Namespace *nsPtr;
    const char *pattern;
    bool specific;
    ChooseNamespace(interp, objc, objv, &nsPtr, &pattern, &specific);

    Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
    // Naming a namespace that does not exist is not an error: the list stays empty and the command
    // succeeds.
    if (nsPtr != NULL) {
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&nsPtr->cmdTable, &search); hPtr != NULL;
             hPtr = Kel_NextHashEntry(&search)) {
            const char *name = (const char *)Kel_GetHashKey(&nsPtr->cmdTable, hPtr);
            Command *cmdPtr = (Command *)Kel_GetHashValue(hPtr);
            if (!Matches(name, pattern) || (procsOnly && !IsProcedure(cmdPtr))) {
                continue;
            }
            Kel_Obj *elemPtr;
            // A qualified pattern gets full names back, since simple ones would not say which
            // namespace they belong to. Otherwise the name is given as it stands in the table.
            if (specific) {
                elemPtr = Kel_NewObj();
                Kel_GetCommandFullName(interp, (Kel_Command)cmdPtr, elemPtr);
            } else {
                elemPtr = Kel_NewStringObj(name, -1);
            }
            Kel_ListObjAppendElement(interp, listPtr, elemPtr);
        }

        Namespace *globalNsPtr = (Namespace *)Kel_GetGlobalNamespace(interp);
        if (!procsOnly && nsPtr != globalNsPtr && !specific) {
            for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&globalNsPtr->cmdTable, &search);
                 hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
                const char *name = (const char *)Kel_GetHashKey(&globalNsPtr->cmdTable, hPtr);
                // A global command is left out when the namespace has one of the same name, so
                // that the name is not listed twice: if both tables hold "x", the result has one
                // "x", the namespace's.
                if (Matches(name, pattern) && Kel_FindHashEntry(&nsPtr->cmdTable, name) == NULL) {
                    Kel_ListObjAppendElement(interp, listPtr, Kel_NewStringObj(name, -1));
                }
            }
        }
    }
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

int InfoCommandsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    return ListCommands(interp, objc, objv, false);
}

int InfoCompleteCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "command");
        return KEL_ERROR;
    }
    Kel_SetIntObj(Kel_GetObjResult(interp), KelObjCommandComplete(objv[2]) ? 1 : 0);
    return KEL_OK;
}

int InfoDefaultCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 5) {
        Kel_WrongNumArgs(interp, 2, objv, "procname arg varname");
        return KEL_ERROR;
    }
    Proc *procPtr = FindProcOrFail(interp, objv[2]);
    if (procPtr == NULL) {
        return KEL_ERROR;
    }
    const char *argName = Kel_GetString(objv[3]);
    for (CompiledLocal *localPtr = procPtr->firstLocalPtr; localPtr != NULL;
         localPtr = localPtr->nextPtr) {
        // Both tests must pass: a plain local of the given name is not an argument, and asking for
        // it ends in the error after the loop.
        if (!(localPtr->flags & VAR_ARGUMENT) || strcmp(argName, localPtr->name) != 0) {
            continue;
        }
        bool hasDefault = (localPtr->defValuePtr != NULL);
        // An argument without a default stores an empty value and gives 0. The result, not the
        // variable, therefore tells it apart from an argument whose default is the empty string,
        // which gives 1.
        Kel_Obj *valuePtr = hasDefault ? localPtr->defValuePtr : Kel_NewObj();
        // A value just made by Kel_NewObj has no other holder. With this reference, the release
        // after the store frees it if the variable did not take it, and a default value keeps the
        // procedure's own reference.
        Kel_IncrRefCount(valuePtr);
        Kel_Obj *storedPtr = Kel_ObjSetVar2(interp, objv[4], NULL, valuePtr, 0);
        Kel_DecrRefCount(valuePtr);
        if (storedPtr == NULL) {
            // Anything the failed store left in the result is dropped, so the message below stands
            // alone.
            Kel_ResetResult(interp);
            Kel_AppendStringsToObj(Kel_GetObjResult(interp),
                                   "couldn't store default value in variable \"",
                                   Kel_GetString(objv[4]), "\"", (char *)NULL);
            return KEL_ERROR;
        }
        Kel_SetIntObj(Kel_GetObjResult(interp), hasDefault ? 1 : 0);
        return KEL_OK;
    }
    Kel_AppendStringsToObj(Kel_GetObjResult(interp), "procedure \"", Kel_GetString(objv[2]),
                           "\" doesn't have an argument \"", argName, "\"", (char *)NULL);
    return KEL_ERROR;
}

int InfoExistsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "varName");
        return KEL_ERROR;
    }
    Var *varPtr = KelVarTraceExists(interp, Kel_GetString(objv[2]));
    // A variable can be found and still have no value, so its flag is tested as well as the
    // pointer.
    bool exists = (varPtr != NULL) && !(varPtr->flags & VAR_UNDEFINED);
    Kel_SetIntObj(Kel_GetObjResult(interp), exists ? 1 : 0);
    return KEL_OK;
}

int InfoGlobalsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    const char *pattern = NULL;
    if (objc == 3) {
        pattern = Kel_GetString(objv[2]);
    } else if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, "?pattern?");
        return KEL_ERROR;
    }
    // The global table is read whatever frame or namespace is current, and the pattern is matched
    // as it stands against the simple names there.
    Namespace *globalNsPtr = (Namespace *)Kel_GetGlobalNamespace(interp);
    Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&globalNsPtr->varTable, &search);
         hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
        Var *varPtr = (Var *)Kel_GetHashValue(hPtr);
        if (varPtr->flags & VAR_UNDEFINED) {
            continue;
        }
        const char *name = (const char *)Kel_GetHashKey(&globalNsPtr->varTable, hPtr);
        if (Matches(name, pattern)) {
            Kel_ListObjAppendElement(interp, listPtr, Kel_NewStringObj(name, -1));
        }
    }
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

int InfoHostnameCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, NULL);
        return KEL_ERROR;
    }
    const char *name = Kel_GetHostName();
    // An empty name counts as a failure in the same way as NULL.
    if (name == NULL || *name == '\0') {
        Kel_SetStringObj(Kel_GetObjResult(interp), "unable to determine name of host", -1);
        return KEL_ERROR;
    }
    Kel_SetStringObj(Kel_GetObjResult(interp), name, -1);
    return KEL_OK;
}

int InfoLevelCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    if (objc == 2) {
        // With no variable frame the level is reported as 0; otherwise the frame carries its own
        // number.
        int level = (iPtr->varFramePtr == NULL) ? 0 : iPtr->varFramePtr->level;
        Kel_SetIntObj(Kel_GetObjResult(interp), level);
        return KEL_OK;
    }
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "?number?");
        return KEL_ERROR;
    }
    int level;
    if (Kel_GetIntFromObj(interp, objv[2], &level) != KEL_OK) {
        return KEL_ERROR;
    }
    CallFrame *framePtr = NULL;
    if (level > 0 || iPtr->varFramePtr != NULL) {
        // A positive number is an absolute level, while zero or a negative one counts back from
        // the current frame: at level 3, 0 becomes 3 and -1 becomes 2. Without a current frame
        // there is nothing to count from, and the outer test leaves framePtr NULL.
        if (level <= 0) {
            level += iPtr->varFramePtr->level;
        }
        // The search goes from the current frame outwards along callerVarPtr. A number that no
        // frame on this chain carries leaves framePtr NULL and ends in the bad level message.
        for (framePtr = iPtr->varFramePtr; framePtr != NULL; framePtr = framePtr->callerVarPtr) {
            if (framePtr->level == level) {
                break;
            }
        }
    }
    if (framePtr == NULL) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "bad level \"", Kel_GetString(objv[2]),
                               "\"", (char *)NULL);
        return KEL_ERROR;
    }
    // The answer is the list of words stored in the frame that was found.
    Kel_SetObjResult(interp, Kel_NewListObj(framePtr->objc, framePtr->objv));
    return KEL_OK;
}

int InfoLibraryCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, NULL);
        return KEL_ERROR;
    }
    // The variable is read without KEL_LEAVE_ERR_MSG because a message of this command's own
    // follows. InfoGlobalValue passes that flag instead and returns the message it gets.
    const char *libDirName = Kel_GetVar(interp, "kel_library", KEL_GLOBAL_ONLY);
    if (libDirName == NULL) {
        Kel_SetStringObj(Kel_GetObjResult(interp), "no library has been specified for Kel", -1);
        return KEL_ERROR;
    }
    Kel_SetStringObj(Kel_GetObjResult(interp), libDirName, -1);
    return KEL_OK;
}

int InfoLoadedCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2 && objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "?interp?");
        return KEL_ERROR;
    }
    // NULL tells the callee that no interpreter was named.
    return KelGetLoadedPackages(interp, objc == 3 ? Kel_GetString(objv[2]) : NULL);
}

int InfoLocalsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    const char *pattern = NULL;
    if (objc == 3) {
        pattern = Kel_GetString(objv[2]);
    } else if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, "?pattern?");
        return KEL_ERROR;
    }
    CallFrame *framePtr = ((Interp *)interp)->varFramePtr;
    // Outside a procedure there are no locals to report: the command succeeds and leaves the
    // result as it was.
    if (framePtr == NULL || !framePtr->isProcCallFrame) {
        return KEL_OK;
    }
    Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
    AppendLocals(interp, listPtr, pattern, false);
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

int InfoNameOfExecutableCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, NULL);
        return KEL_ERROR;
    }
    const char *name = Kel_GetNameOfExecutable();
    // An unknown name is not an error here, unlike in InfoHostnameCmd; the result is just not set.
    if (name != NULL) {
        Kel_SetStringObj(Kel_GetObjResult(interp), name, -1);
    }
    return KEL_OK;
}

/* patchlevel and kelversion: the value of a global variable. */
int InfoGlobalValue(Kel_Interp *interp, int objc, Kel_Obj *const objv[], const char *varName)
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, NULL);
        return KEL_ERROR;
    }
    const char *value = Kel_GetVar(interp, varName, KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG);
    if (value == NULL) {
        return KEL_ERROR;
    }
    Kel_SetStringObj(Kel_GetObjResult(interp), value, -1);
    return KEL_OK;
}

int InfoPatchLevelCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    return InfoGlobalValue(interp, objc, objv, "kel_patchLevel");
}

int InfoProcsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    return ListCommands(interp, objc, objv, true);
}

int InfoScriptCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, NULL);
        return KEL_ERROR;
    }
    Interp *iPtr = (Interp *)interp;
    // When no script file is recorded, the command still succeeds without setting the result.
    if (iPtr->scriptFile != NULL) {
        Kel_SetStringObj(Kel_GetObjResult(interp), iPtr->scriptFile, -1);
    }
    return KEL_OK;
}

int InfoSharedlibCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, NULL);
        return KEL_ERROR;
    }
    // The answer is a constant, the extension of Windows libraries; nothing is asked of the
    // system.
    Kel_SetStringObj(Kel_GetObjResult(interp), ".dll", -1);
    return KEL_OK;
}

int InfoKelVersionCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    return InfoGlobalValue(interp, objc, objv, "kel_version");
}

int InfoVarsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc > 3) {
        Kel_WrongNumArgs(interp, 2, objv, "?pattern?");
        return KEL_ERROR;
    }
    Namespace *nsPtr;
    const char *pattern;
    bool specific;
    ChooseNamespace(interp, objc, objv, &nsPtr, &pattern, &specific);
    // ListCommands sets an empty list in this case; here the result is not touched, and the
    // command succeeds all the same.
    if (nsPtr == NULL) {
        return KEL_OK;
    }

    Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
    CallFrame *framePtr = ((Interp *)interp)->varFramePtr;
    // The namespace tables are used outside a procedure, or inside one when the pattern named a
    // namespace. Otherwise the procedure's own frame is listed, with the links in its table
    // included, which InfoLocalsCmd leaves out.
    if (framePtr == NULL || !framePtr->isProcCallFrame || specific) {
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&nsPtr->varTable, &search); hPtr != NULL;
             hPtr = Kel_NextHashEntry(&search)) {
            Var *varPtr = (Var *)Kel_GetHashValue(hPtr);
            const char *name = (const char *)Kel_GetHashKey(&nsPtr->varTable, hPtr);
            if (!IsListedNsVar(varPtr) || !Matches(name, pattern)) {
                continue;
            }
            Kel_Obj *elemPtr;
            if (specific) {
                elemPtr = Kel_NewObj();
                Kel_GetVariableFullName(interp, (Kel_Var)varPtr, elemPtr);
            } else {
                elemPtr = Kel_NewStringObj(name, -1);
            }
            Kel_ListObjAppendElement(interp, listPtr, elemPtr);
        }

        Namespace *globalNsPtr = (Namespace *)Kel_GetGlobalNamespace(interp);
        if (nsPtr != globalNsPtr && !specific) {
            for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&globalNsPtr->varTable, &search);
                 hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
                Var *varPtr = (Var *)Kel_GetHashValue(hPtr);
                const char *name = (const char *)Kel_GetHashKey(&globalNsPtr->varTable, hPtr);
                // As with commands, a global variable is skipped when the namespace's table holds
                // the same name, so a name does not come up twice.
                if (IsListedNsVar(varPtr) && Matches(name, pattern) &&
                    Kel_FindHashEntry(&nsPtr->varTable, name) == NULL) {
                    Kel_ListObjAppendElement(interp, listPtr, Kel_NewStringObj(name, -1));
                }
            }
        }
    } else {
        AppendLocals(interp, listPtr, pattern, true);
    }
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

} // namespace

int Kel_InfoObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    // The order must match procs entry for entry, since the index found here selects the handler
    // there; a new sub-command goes at the same place in both. The table is static because a
    // matched value keeps its address for later lookups, and the closing NULL ends the search.
    static const char *subCmds[] = {
        "args",     "body",      "cmdcount",         "commands",   "complete",
        "default",  "exists",    "globals",          "hostname",   "level",
        "library",  "loaded",    "locals",           "nameofexecutable", "patchlevel",
        "procs",    "script",    "sharedlibextension", "kelversion", "vars",
        NULL};
    static InfoProc *const procs[] = {
        InfoArgsCmd,     InfoBodyCmd,   InfoCmdCountCmd,  InfoCommandsCmd,
        InfoCompleteCmd, InfoDefaultCmd, InfoExistsCmd,   InfoGlobalsCmd,
        InfoHostnameCmd, InfoLevelCmd,  InfoLibraryCmd,   InfoLoadedCmd,
        InfoLocalsCmd,   InfoNameOfExecutableCmd, InfoPatchLevelCmd, InfoProcsCmd,
        InfoScriptCmd,   InfoSharedlibCmd, InfoKelVersionCmd, InfoVarsCmd};

    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int index;
    // With flags of 0 a unique prefix is enough: "info comm" finds commands, while "info com" also
    // fits complete and is refused as ambiguous. On failure the message with the list of options
    // is already in the result.
    if (Kel_GetIndexFromObj(interp, objv[1], subCmds, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    return procs[index](interp, objc, objv);
}
