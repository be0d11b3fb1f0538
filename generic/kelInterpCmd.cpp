/* The interp command: creating, deleting and driving slave interpreters named by paths,
 * their aliases, hidden commands, safety and channels. */
#include "kelSlave.h"

#include <cstdio>

/* The interpreter named by the optional path word objv[2] (the caller without one), or NULL
 * with the error in interp. */
static Kel_Interp *OptionalPathInterp(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    // The count includes "interp" and the subcommand. "interp slaves" has 2 words and means the
    // caller, "interp slaves a" has 3 and looks up "a", and 4 or more is a usage error.
    if (objc > 3) {
        Kel_WrongNumArgs(interp, 2, objv, "?path?");
        return NULL;
    }
    if (objc == 2) {
        return interp;
    }
    return KelGetSlaveFromObj(interp, objv[2]);
}

static int IsEmpty(Kel_Obj *objPtr)
{
    return Kel_GetString(objPtr)[0] == '\0';
}

// Tells its forms apart by word count and by empty words. Four words describe an alias; five with
// an empty last word delete it. Six with an empty target command also delete it, while six or more
// with a target command create it. Anything else, such as seven words with an empty target
// command, is a usage error.
static int InterpAlias(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    bool describe = (objc == 4);
    bool deleteNoMaster = (objc == 5 && IsEmpty(objv[4]));
    bool withMaster = (objc == 6 && IsEmpty(objv[5])) || (objc >= 6 && !IsEmpty(objv[5]));
    if (!describe && !deleteNoMaster && !withMaster) {
        Kel_WrongNumArgs(interp, 2, objv, "slavePath slaveCmd ?masterPath masterCmd? ?args ..?");
        return KEL_ERROR;
    }
    Kel_Interp *slaveInterp = KelGetSlaveFromObj(interp, objv[2]);
    if (slaveInterp == NULL) {
        return KEL_ERROR;
    }
    if (describe) {
        return KelAliasDescribe(interp, slaveInterp, objv[3]);
    }
    if (deleteNoMaster) {
        return KelAliasDelete(interp, slaveInterp, objv[3]);
    }
    // The master path is resolved even when the alias is only to be deleted, so a bad path fails
    // before anything changes.
    Kel_Interp *masterInterp = KelGetSlaveFromObj(interp, objv[4]);
    if (masterInterp == NULL) {
        return KEL_ERROR;
    }
    if (IsEmpty(objv[5])) {
        return KelAliasDelete(interp, slaveInterp, objv[3]);
    }
    // Words after the target command become leading arguments of the alias. In "interp alias a foo
    // {} bar x y" there are 8 words, so 2 are passed on, starting at "x".
    return KelAliasCreate(interp, slaveInterp, masterInterp, objv[3], objv[5], objc - 6, objv + 6);
}

// Options may stand before or after the path, since the loop looks at every word. The result is
// the path of the new slave, whether given or generated.
static int InterpCreate(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    static const char *options[] = {"-safe", "--", NULL};
    enum { OPT_SAFE, OPT_LAST };
    int safe = 0;
    bool optionsDone = false;
    Kel_Obj *pathPtr = NULL;
    for (int i = 2; i < objc; i++) {
        // Until "--" is seen, a word starting with a dash must be a known option. After it such a
        // word is taken as the path, so "interp create -- -x" names a slave "-x".
        if (!optionsDone && Kel_GetString(objv[i])[0] == '-') {
            int index;
            if (Kel_GetIndexFromObj(interp, objv[i], options, "option", 0, &index) != KEL_OK) {
                return KEL_ERROR;
            }
            if (index == OPT_SAFE) {
                safe = 1;
            } else {
                optionsDone = true;
            }
            continue;
        }
        if (pathPtr != NULL) {
            Kel_WrongNumArgs(interp, 2, objv, "?-safe? ?--? ?path?");
            return KEL_ERROR;
        }
        pathPtr = objv[i];
    }
    if (pathPtr == NULL) {
        char name[32];
        // Tries interp0, interp1 and so on until a name is not a command in the caller, since a
        // slave is represented by a command. With interp0 and interp1 taken, the result is
        // interp2. The longest name, with ten digits, fits easily in the buffer.
        for (int i = 0;; i++) {
            snprintf(name, sizeof(name), "interp%d", i);
            Kel_CommandInfo info;
            if (!Kel_GetCommandInfo(interp, name, &info)) {
                break;
            }
        }
        pathPtr = Kel_NewStringObj(name, -1);
    }
    // This reference keeps the path alive through the creation and until it is the result. Giving
    // it up afterwards also frees a generated name when the creation failed.
    Kel_IncrRefCount(pathPtr);
    Kel_Interp *slaveInterp = KelCreateSlaveFromObj(interp, pathPtr, safe);
    if (slaveInterp != NULL) {
        Kel_SetObjResult(interp, pathPtr);
    }
    Kel_DecrRefCount(pathPtr);
    return (slaveInterp != NULL) ? KEL_OK : KEL_ERROR;
}

// Paths are handled from left to right and the first failure ends the work, so slaves named before
// it stay deleted. With no paths the command succeeds and does nothing.
static int InterpDelete(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    for (int i = 2; i < objc; i++) {
        Slave *slavePtr = KelResolveSlavePath(interp, objv[i]);
        if (slavePtr == NULL) {
            return KEL_ERROR;
        }
        // The caller is still running this command, so it may not be the one removed.
        if (slavePtr->slaveInterp == interp) {
            Kel_AppendResult(interp, "cannot delete the current interpreter", (char *)NULL);
            return KEL_ERROR;
        }
        // A slave is removed through the command that represents it in its master, not by a direct
        // call to Kel_DeleteInterp.
        Kel_DeleteCommandFromToken(slavePtr->masterInterp, slavePtr->interpCmd);
    }
    return KEL_OK;
}

static int InterpExists(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc > 3) {
        Kel_WrongNumArgs(interp, 2, objv, "?path?");
        return KEL_ERROR;
    }
    int exists = 1;
    if (objc == 3 && KelGetSlaveFromObj(interp, objv[2]) == NULL) {
        // A failed lookup is a normal answer here, so its error message is cleared before 0
        // becomes the result.
        Kel_ResetResult(interp);
        exists = 0;
    }
    Kel_SetObjResult(interp, Kel_NewIntObj(exists));
    return KEL_OK;
}

// Both the path and the alias name are looked up from the caller's point of view. On success
// nothing more is stored, so the path that Kel_GetInterpPath leaves in interp is the answer.
static int InterpTarget(Kel_Interp *interp, Kel_Obj *pathPtr, Kel_Obj *aliasNamePtr)
{
    Kel_Interp *slaveInterp = KelGetSlaveFromObj(interp, pathPtr);
    if (slaveInterp == NULL) {
        return KEL_ERROR;
    }
    const char *aliasName = Kel_GetString(aliasNamePtr);
    Alias *aliasPtr = KelFindAlias(slaveInterp, aliasName);
    if (aliasPtr == NULL) {
        Kel_AppendResult(interp, "alias \"", aliasName, "\" in path \"", Kel_GetString(pathPtr),
                         "\" not found", (char *)NULL);
        return KEL_ERROR;
    }
    if (Kel_GetInterpPath(interp, aliasPtr->targetInterp) != KEL_OK) {
        // Whatever the failed path search left behind is dropped, so that the message below stands
        // alone.
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "target interpreter for alias \"", aliasName, "\" in path \"",
                         Kel_GetString(pathPtr), "\" is not my descendant", (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Serves both "share" and "transfer", which differ only in the flag handed on. Both interpreters
// are resolved before the channel is touched, so a bad path has no effect on it.
static int InterpShare(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int transfer)
{
    if (objc != 5) {
        Kel_WrongNumArgs(interp, 2, objv, "srcPath channelId destPath");
        return KEL_ERROR;
    }
    Kel_Interp *srcInterp = KelGetSlaveFromObj(interp, objv[2]);
    if (srcInterp == NULL) {
        return KEL_ERROR;
    }
    Kel_Interp *destInterp = KelGetSlaveFromObj(interp, objv[4]);
    if (destInterp == NULL) {
        return KEL_ERROR;
    }
    return KelSlaveShareChannel(interp, srcInterp, objv[3], destInterp, transfer);
}

extern "C" int Kel_InterpObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    // Kel_GetIndexFromObj returns a position in this array, and the switch reads it as a value of
    // the enum below. The two lists must keep the same order, and the closing NULL ends the
    // search.
    static const char *options[] = {"alias",       "aliases",     "create", "delete",
                                    "eval",        "exists",      "expose", "hide",
                                    "hidden",      "issafe",      "invokehidden",
                                    "marktrusted", "slaves",      "share",  "target",
                                    "transfer",    NULL};
    enum {
        OPT_ALIAS,
        OPT_ALIASES,
        OPT_CREATE,
        OPT_DELETE,
        OPT_EVAL,
        OPT_EXISTS,
        OPT_EXPOSE,
        OPT_HIDE,
        OPT_HIDDEN,
        OPT_ISSAFE,
        OPT_INVOKEHIDDEN,
        OPT_MARKTRUSTED,
        OPT_SLAVES,
        OPT_SHARE,
        OPT_TARGET,
        OPT_TRANSFER
    };

    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "cmd ?arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }

    Kel_Interp *slaveInterp;
    switch (index) {
    case OPT_ALIAS:
        return InterpAlias(interp, objc, objv);
    case OPT_ALIASES:
        slaveInterp = OptionalPathInterp(interp, objc, objv);
        return (slaveInterp == NULL) ? KEL_ERROR : KelAliasList(interp, slaveInterp);
    case OPT_CREATE:
        return InterpCreate(interp, objc, objv);
    case OPT_DELETE:
        return InterpDelete(interp, objc, objv);
    case OPT_EVAL:
        // At least one word must follow the path. For "interp eval a set x 1" the slave gets the 3
        // words starting at "set".
        if (objc < 4) {
            Kel_WrongNumArgs(interp, 2, objv, "path arg ?arg ...?");
            return KEL_ERROR;
        }
        slaveInterp = KelGetSlaveFromObj(interp, objv[2]);
        return (slaveInterp == NULL) ? KEL_ERROR
                                     : KelSlaveEval(interp, slaveInterp, objc - 3, objv + 3);
    case OPT_EXISTS:
        return InterpExists(interp, objc, objv);
    // The two subcommands take words of the same shape and differ in the function called and the
    // usage text. Without a fifth word NULL is passed, which leaves the choice of the second name
    // to that function.
    case OPT_EXPOSE:
    case OPT_HIDE:
        if (objc < 4 || objc > 5) {
            Kel_WrongNumArgs(interp, 2, objv,
                             (index == OPT_EXPOSE) ? "path hiddenCmdName ?cmdName?"
                                                   : "path cmdName ?hiddenCmdName?");
            return KEL_ERROR;
        }
        slaveInterp = KelGetSlaveFromObj(interp, objv[2]);
        if (slaveInterp == NULL) {
            return KEL_ERROR;
        }
        return ((index == OPT_EXPOSE) ? KelSlaveExpose : KelSlaveHide)(
            interp, slaveInterp, objv[3], (objc == 5) ? objv[4] : NULL);
    case OPT_HIDDEN:
        slaveInterp = OptionalPathInterp(interp, objc, objv);
        return (slaveInterp == NULL) ? KEL_ERROR : KelSlaveHidden(interp, slaveInterp);
    case OPT_ISSAFE:
        slaveInterp = OptionalPathInterp(interp, objc, objv);
        if (slaveInterp == NULL) {
            return KEL_ERROR;
        }
        Kel_SetObjResult(interp, Kel_NewIntObj(Kel_IsSafe(slaveInterp)));
        return KEL_OK;
    case OPT_INVOKEHIDDEN:
        if (objc < 4) {
            Kel_WrongNumArgs(interp, 2, objv, "path ?-global? ?--? cmd ?arg ..?");
            return KEL_ERROR;
        }
        slaveInterp = KelGetSlaveFromObj(interp, objv[2]);
        if (slaveInterp == NULL) {
            return KEL_ERROR;
        }
        // The full word list is passed along with 3, the position just after the path, so that the
        // options and the command name are read there and usage errors can still show the whole
        // command.
        return KelSlaveInvokeHidden(interp, slaveInterp, objc, objv, 3,
                                    "path ?-global? ?--? cmd ?arg ..?");
    case OPT_MARKTRUSTED:
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "path");
            return KEL_ERROR;
        }
        slaveInterp = KelGetSlaveFromObj(interp, objv[2]);
        return (slaveInterp == NULL) ? KEL_ERROR : KelSlaveMarkTrusted(interp, slaveInterp);
    case OPT_SLAVES:
        slaveInterp = OptionalPathInterp(interp, objc, objv);
        if (slaveInterp == NULL) {
            return KEL_ERROR;
        }
        // The names come from the slave table of the chosen interpreter, so only its direct slaves
        // are listed.
        Kel_SetObjResult(interp, KelTableKeyList(&KelGetInterpInfo(slaveInterp)->master.slaveTable));
        return KEL_OK;
    case OPT_SHARE:
    case OPT_TRANSFER:
        return InterpShare(interp, objc, objv, index == OPT_TRANSFER);
    case OPT_TARGET:
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "path alias");
            return KEL_ERROR;
        }
        return InterpTarget(interp, objv[2], objv[3]);
    }
    return KEL_OK;
}
