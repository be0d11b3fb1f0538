/* The command each slave has in its master, named like the slave: the interp sub-commands
 * that concern one slave, without its path. */
#include "kelSlave.h"

// Carries out one sub-command on a single slave, called from its master. The slave comes from the
// client data that KelCreateSlaveFromObj gave the command, and the word in objv[1] selects an
// operation from kelSlave.h. That operation gets the calling interpreter, where results and errors
// go, and the slave it acts on. Little is decided here beyond word counts and the form of an alias
// request.
extern "C" int KelSlaveObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                              Kel_Obj *const objv[])
{
    static const char *options[] = {"alias",  "aliases", "eval",         "expose",      "hide",
                                    "hidden", "issafe",  "invokehidden", "marktrusted", NULL};
    // The order must match the options table, since the index found there is used directly as the
    // case label.
    enum {
        OPT_ALIAS,
        OPT_ALIASES,
        OPT_EVAL,
        OPT_EXPOSE,
        OPT_HIDE,
        OPT_HIDDEN,
        OPT_ISSAFE,
        OPT_INVOKEHIDDEN,
        OPT_MARKTRUSTED
    };

    Kel_Interp *slaveInterp = (Kel_Interp *)clientData;
    if (slaveInterp == NULL) {
        Kel_Panic("SlaveObjCmd: interpreter has been deleted");
        return KEL_ERROR;
    }
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "cmd ?arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }

    switch (index) {
    case OPT_ALIAS: {
        // An empty target name asks for deletion, so further words make no sense after it: "alias
        // a {}" deletes, "alias a {} x" is a usage error, and "alias a" alone describes.
        bool emptyTarget = (objc >= 4 && Kel_GetString(objv[3])[0] == '\0');
        if (objc < 3 || (emptyTarget && objc > 4)) {
            Kel_WrongNumArgs(interp, 2, objv, "aliasName ?targetName? ?args..?");
            return KEL_ERROR;
        }
        if (objc == 3) {
            return KelAliasDescribe(interp, slaveInterp, objv[2]);
        }
        if (emptyTarget) {
            return KelAliasDelete(interp, slaveInterp, objv[2]);
        }
        // The caller is passed as the target interpreter, so the alias runs its target command in
        // the master. The words after the target name become the leading arguments.
        return KelAliasCreate(interp, slaveInterp, interp, objv[2], objv[3], objc - 4, objv + 4);
    }
    case OPT_ALIASES:
        return KelAliasList(interp, slaveInterp);
    case OPT_EVAL:
        if (objc < 3) {
            Kel_WrongNumArgs(interp, 2, objv, "arg ?arg ...?");
            return KEL_ERROR;
        }
        return KelSlaveEval(interp, slaveInterp, objc - 2, objv + 2);
    case OPT_EXPOSE:
    case OPT_HIDE:
        if (objc < 3 || objc > 4) {
            Kel_WrongNumArgs(interp, 2, objv,
                             (index == OPT_EXPOSE) ? "hiddenCmdName ?cmdName?"
                                                   : "cmdName ?hiddenCmdName?");
            return KEL_ERROR;
        }
        // NULL for the second name makes the first one serve for both the visible and the hidden
        // command.
        return ((index == OPT_EXPOSE) ? KelSlaveExpose : KelSlaveHide)(
            interp, slaveInterp, objv[2], (objc == 4) ? objv[3] : NULL);
    case OPT_HIDDEN:
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 2, objv, NULL);
            return KEL_ERROR;
        }
        return KelSlaveHidden(interp, slaveInterp);
    case OPT_ISSAFE:
        Kel_SetObjResult(interp, Kel_NewIntObj(Kel_IsSafe(slaveInterp)));
        return KEL_OK;
    case OPT_INVOKEHIDDEN:
        // All words are passed on, with 2 as the index of the first one to parse, because the
        // options are read there.
        return KelSlaveInvokeHidden(interp, slaveInterp, objc, objv, 2,
                                    "?-global? ?--? cmd ?arg ..?");
    case OPT_MARKTRUSTED:
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 2, objv, NULL);
            return KEL_ERROR;
        }
        return KelSlaveMarkTrusted(interp, slaveInterp);
    }
    return KEL_OK;
}
