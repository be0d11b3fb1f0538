/* The loops steered by a condition: for (start, test, next and body) and while (test and
 * body), with break, continue and the errorInfo trailers of their scripts. */
#include "kelInt.h"

#include <cstdio>

/* Adds an errorInfo trailer that may hold the interpreter's error line. */
static void AddLoopTrailer(Kel_Interp *interp, const char *format)
{
    // The format must hold exactly one %d. The longer one, for "while", gives 25 characters plus
    // at most 11 for the number, which fits with the terminator.
    char msg[64];
    snprintf(msg, sizeof(msg), format, interp->errorLine);
    Kel_AddObjErrorInfo(interp, msg, -1);
}

// The words come as start, test, next, body, but the body runs before next in each round.
int Kel_ForObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 5) {
        Kel_WrongNumArgs(interp, 1, objv, "start test next command");
        return KEL_ERROR;
    }

    // The start command runs outside the loop, so a break or continue in it is not absorbed but
    // returned to the caller.
    int result = Kel_EvalObjEx(interp, objv[1], 0);
    if (result != KEL_OK) {
        if (result == KEL_ERROR) {
            Kel_AddErrorInfo(interp, "\n    (\"for\" initial command)");
        }
        return result;
    }
    for (;;) {
        // Clears what the start, body or next script left as result before the test is evaluated.
        Kel_ResetResult(interp);
        int value;
        result = Kel_ExprBooleanObj(interp, objv[2], &value);
        if (result != KEL_OK) {
            return result;
        }
        if (!value) {
            break;
        }
        result = Kel_EvalObjEx(interp, objv[4], 0);
        // KEL_CONTINUE goes on to the next command, so the loop still advances.
        if (result != KEL_OK && result != KEL_CONTINUE) {
            if (result == KEL_BREAK) {
                break;
            }
            if (result == KEL_ERROR) {
                AddLoopTrailer(interp, "\n    (\"for\" body line %d)");
            }
            return result;
        }
        result = Kel_EvalObjEx(interp, objv[3], 0);
        // A break here ends the loop normally, whereas a continue is returned to the caller like
        // other codes.
        if (result == KEL_BREAK) {
            break;
        }
        if (result != KEL_OK) {
            if (result == KEL_ERROR) {
                Kel_AddErrorInfo(interp, "\n    (\"for\" loop-end command)");
            }
            return result;
        }
    }
    // A false test and a break both arrive here, and neither leaves a script's result behind.
    Kel_ResetResult(interp);
    return KEL_OK;
}

int Kel_WhileObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "test command");
        return KEL_ERROR;
    }

    for (;;) {
        int value;
        int result = Kel_ExprBooleanObj(interp, objv[1], &value);
        if (result != KEL_OK) {
            return result;
        }
        if (!value) {
            break;
        }
        result = Kel_EvalObjEx(interp, objv[2], 0);
        // After a normal end or a continue the test follows directly. Codes other than break leave
        // the loop unchanged, and an error also gains the trailer.
        if (result != KEL_OK && result != KEL_CONTINUE) {
            if (result == KEL_BREAK) {
                break;
            }
            if (result == KEL_ERROR) {
                AddLoopTrailer(interp, "\n    (\"while\" body line %d)");
            }
            return result;
        }
    }
    Kel_ResetResult(interp);
    return KEL_OK;
}
