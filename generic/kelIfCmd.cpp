/* The if command: conditions with optional "then", "elseif" clauses and an optional else
 * body; the whole command is checked even after a condition chose a body. */
#include "kelInt.h"

#include <cstring>

/* The word, exactly, at a position. */
static bool WordIs(Kel_Obj *objPtr, const char *word)
{
    return strcmp(Kel_GetString(objPtr), word) == 0;
}

int Kel_IfObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    int i = 1;
    int thenScriptIndex = 0; /* the chosen body, 0 while none is chosen */

    for (;;) {
        /* objv[i] is a condition; the body follows, after an optional "then". */
        if (i >= objc) {
            Kel_AppendResult(interp, "wrong # args: no expression after \"",
                             Kel_GetString(objv[i - 1]), "\" argument", (char *)NULL);
            return KEL_ERROR;
        }
        if (thenScriptIndex == 0) {
            int value;
            int result = Kel_ExprBooleanObj(interp, objv[i], &value);
            if (result != KEL_OK) {
                return result;
            }
            if (value) {
                thenScriptIndex = -1; /* chosen below, once its position is known */
            }
        }
        i++;
        if (i >= objc) {
        missingScript:
            Kel_AppendResult(interp, "wrong # args: no script following \"",
                             Kel_GetString(objv[i - 1]), "\" argument", (char *)NULL);
            return KEL_ERROR;
        }
        if (WordIs(objv[i], "then")) {
            i++;
            if (i >= objc) {
                goto missingScript;
            }
        }
        if (thenScriptIndex == -1) {
            thenScriptIndex = i;
        }

        i++;
        if (i >= objc) {
            if (thenScriptIndex > 0) {
                return Kel_EvalObjEx(interp, objv[thenScriptIndex], 0);
            }
            return KEL_OK;
        }
        if (!WordIs(objv[i], "elseif")) {
            break;
        }
        i++;
    }

    if (WordIs(objv[i], "else")) {
        i++;
        if (i >= objc) {
            Kel_AppendResult(interp, "wrong # args: no script following \"else\" argument",
                             (char *)NULL);
            return KEL_ERROR;
        }
    }
    if (i < objc - 1) {
        Kel_AppendResult(interp, "wrong # args: extra words after \"else\" clause in \"if\" command",
                         (char *)NULL);
        return KEL_ERROR;
    }
    if (thenScriptIndex > 0) {
        return Kel_EvalObjEx(interp, objv[thenScriptIndex], 0);
    }
    return Kel_EvalObjEx(interp, objv[i], 0);
}
