/* Commands that tests register in an interpreter to drive evaluation: echoing and listing
 * words, returning any completion code, raising errors, nesting evaluations, reaching
 * variables, procedure-like frames and commands in namespaces. They belong to the tests, not
 * to the library. */
#ifndef KEL_TEST_COMMANDS_H
#define KEL_TEST_COMMANDS_H

#include "kelInt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kel_test {

/* test_echo ?word ...?: the words joined by single blanks. */
inline int EchoCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Kel_Obj *resultPtr = Kel_NewObj();
    for (int i = 1; i < objc; i++) {
        if (i > 1) {
            Kel_AppendToObj(resultPtr, " ", 1);
        }
        Kel_AppendObjToObj(resultPtr, objv[i]);
    }
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

/* test_list ?word ...?: the words as a proper list. */
inline int ListCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Kel_SetObjResult(interp, Kel_NewListObj(objc - 1, objv + 1));
    return KEL_OK;
}

/* test_code code ?result?: completes with any code, leaving the result. */
inline int CodeCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    int code;
    if (objc < 2 || objc > 3) {
        Kel_WrongNumArgs(interp, 1, objv, "code ?result?");
        return KEL_ERROR;
    }
    if (Kel_GetIntFromObj(interp, objv[1], &code) != KEL_OK) {
        return KEL_ERROR;
    }
    if (objc == 3) {
        Kel_SetObjResult(interp, objv[2]);
    }
    return code;
}

/* test_error message ?errorCode?: fails with the message (and the error code). */
inline int ErrorCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc < 2 || objc > 3) {
        Kel_WrongNumArgs(interp, 1, objv, "message ?errorCode?");
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, objv[1]);
    if (objc == 3) {
        Kel_SetObjErrorCode(interp, objv[2]);
    }
    return KEL_ERROR;
}

/* test_eval script: evaluates the script value one level deeper. */
inline int EvalCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "script");
        return KEL_ERROR;
    }
    return Kel_EvalObjEx(interp, objv[1], 0);
}

/* test_evaltext script: evaluates the script text one level deeper. */
inline int EvalTextCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "script");
        return KEL_ERROR;
    }
    int length;
    const char *script = Kel_GetStringFromObj(objv[1], &length);
    return Kel_EvalEx(interp, script, length, 0);
}

/* test_set name ?value?: reads or writes a variable. */
inline int SetCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Kel_Obj *valuePtr;
    if (objc == 2) {
        valuePtr = Kel_ObjGetVar2(interp, objv[1], NULL, KEL_LEAVE_ERR_MSG);
    } else if (objc == 3) {
        valuePtr = Kel_ObjSetVar2(interp, objv[1], NULL, objv[2], KEL_LEAVE_ERR_MSG);
    } else {
        Kel_WrongNumArgs(interp, 1, objv, "varName ?newValue?");
        return KEL_ERROR;
    }
    if (valuePtr == NULL) {
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, valuePtr);
    return KEL_OK;
}

/* test_strcmd ?word ...?: a string command; its result is the word count and the words. */
inline int StrCmd(ClientData, Kel_Interp *interp, int argc, const char *argv[])
{
    char count[20];
    snprintf(count, sizeof(count), "%d", argc);
    Kel_AppendResult(interp, count, (char *)NULL);
    for (int i = 1; i < argc; i++) {
        Kel_AppendResult(interp, "|", argv[i], (char *)NULL);
    }
    return KEL_OK;
}

/* test_level: the nesting depth at which the command runs. */
inline int LevelCmd(ClientData, Kel_Interp *interp, int, Kel_Obj *const[])
{
    Kel_SetObjResult(interp, Kel_NewIntObj(((Interp *)interp)->numLevels));
    return KEL_OK;
}

/* test_proc script: runs the script in a procedure-like frame of the current namespace, so
 * that its variables are locals, as a procedure body's are. */
inline int ProcFrameCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "script");
        return KEL_ERROR;
    }
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, NULL, 1);
    int code = Kel_EvalObjEx(interp, objv[1], 0);
    Kel_PopCallFrame(interp);
    return code;
}

/* test_catch script: the completion code and result of the script, as a two-element list. */
inline int CatchCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "script");
        return KEL_ERROR;
    }
    int code = Kel_EvalObjEx(interp, objv[1], 0);
    Kel_Obj *pair[2] = {Kel_NewIntObj(code), Kel_GetObjResult(interp)};
    Kel_SetObjResult(interp, Kel_NewListObj(2, pair));
    return KEL_OK;
}

/* test_sorted list: the elements in byte order, for results that come in hash-table order. */
inline int SortedCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "list");
        return KEL_ERROR;
    }
    int count;
    Kel_Obj **elems;
    if (Kel_ListObjGetElements(interp, objv[1], &count, &elems) != KEL_OK) {
        return KEL_ERROR;
    }
    std::vector<Kel_Obj *> sorted(elems, elems + count);
    std::sort(sorted.begin(), sorted.end(), [](Kel_Obj *a, Kel_Obj *b) {
        return strcmp(Kel_GetString(a), Kel_GetString(b)) < 0;
    });
    Kel_SetObjResult(interp, Kel_NewListObj(count, sorted.data()));
    return KEL_OK;
}

/* The command that test_makecmd creates: appends its name and words to the global list
 * "calls" and returns them; made with the word "error" it fails with them instead. */
inline int MadeCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    const char *name = (const char *)clientData;
    bool fails = (name[0] == '!');
    if (fails) {
        name++;
    }
    Kel_Obj *callPtr = Kel_NewStringObj(name, -1);
    for (int i = 1; i < objc; i++) {
        Kel_AppendToObj(callPtr, " ", 1);
        Kel_AppendObjToObj(callPtr, objv[i]);
    }
    Kel_IncrRefCount(callPtr);
    Kel_SetVar2Ex(interp, "calls", NULL, callPtr,
                  KEL_GLOBAL_ONLY | KEL_APPEND_VALUE | KEL_LIST_ELEMENT);
    Kel_SetObjResult(interp, callPtr);
    Kel_DecrRefCount(callPtr);
    return fails ? KEL_ERROR : KEL_OK;
}

inline void FreeMadeName(ClientData clientData) { free(clientData); }

/* test_makecmd name ?error?: creates a command under the (qualified) name. */
inline int MakeCmdCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 2 && objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "name ?error?");
        return KEL_ERROR;
    }
    std::string name = (objc == 3) ? "!" : "";
    name += Kel_GetString(objv[1]);
    char *data = strdup(name.c_str());
    if (Kel_CreateObjCommand(interp, Kel_GetString(objv[1]), MadeCmd, data, FreeMadeName) ==
        NULL) {
        free(data);
    }
    return KEL_OK;
}

inline void RegisterCommands(Kel_Interp *interp)
{
    Kel_CreateObjCommand(interp, "test_echo", EchoCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_list", ListCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_code", CodeCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_error", ErrorCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_eval", EvalCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_evaltext", EvalTextCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_set", SetCmd, NULL, NULL);
    Kel_CreateCommand(interp, "test_strcmd", StrCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_level", LevelCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_proc", ProcFrameCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_catch", CatchCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_sorted", SortedCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "test_makecmd", MakeCmdCmd, NULL, NULL);
}

} // namespace kel_test

#endif /* KEL_TEST_COMMANDS_H */
