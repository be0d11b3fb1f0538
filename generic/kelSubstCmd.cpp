/* The subst command: performs backslash, variable and command substitution on a string
 * without parsing it into commands, each kind of substitution able to be switched off. */
#include "kelInt.h"

// Copies the last argument into a dynamic string in one left-to-right pass, with old marking the
// start of plain text not yet copied and p the scan position. Each enabled substitution first
// flushes the text from old to p, appends its replacement and moves both past the source text, so
// inserted values are not scanned again. The gathered text becomes the result at the very end; an
// error frees it and returns.
int Kel_SubstObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    static const char *substOptions[] = {"-nobackslashes", "-nocommands", "-novariables",
                                         NULL};
    enum { SUBST_NOBACKSLASHES, SUBST_NOCOMMANDS, SUBST_NOVARS };

    Interp *iPtr = (Interp *)interp;
    bool doVars = true, doCmds = true, doBackslashes = true;

    int i;
    // The loop stops short of the last word, which is therefore the string even when it begins
    // with a dash.
    for (i = 1; i < objc - 1; i++) {
        if (Kel_GetString(objv[i])[0] != '-') {
            break;
        }
        int optionIndex;
        if (Kel_GetIndexFromObj(interp, objv[i], substOptions, "switch", 0, &optionIndex) !=
            KEL_OK) {
            return KEL_ERROR;
        }
        switch (optionIndex) {
        case SUBST_NOBACKSLASHES:
            doBackslashes = false;
            break;
        case SUBST_NOCOMMANDS:
            doCmds = false;
            break;
        case SUBST_NOVARS:
            doVars = false;
            break;
        default:
            Kel_Panic("Kel_SubstObjCmd: bad option index to SubstOptions");
        }
    }
    // With no arguments i is 1 and objc - 1 is 0; with a stray word before the last, i stops
    // early. Both are usage errors.
    if (i != objc - 1) {
        Kel_WrongNumArgs(interp, 1, objv,
                         "?-nobackslashes? ?-nocommands? ?-novariables? string");
        return KEL_ERROR;
    }

    int length;
    const char *string = Kel_GetStringFromObj(objv[i], &length);
    const char *end = string + length;
    Kel_DString result;
    Kel_DStringInit(&result);
    const char *old = string;
    const char *p = string;
    while (p < end) {
        if (*p == '\\' && doBackslashes) {
            Kel_DStringAppend(&result, old, (int)(p - old));
            char buf[KEL_UTF_MAX];
            int count;
            // count is the number of source bytes used and numBytes the number written to buf; a
            // backslash followed by n uses two and writes one.
            int numBytes = KelUtfBackslashCounted(p, end, &count, buf);
            Kel_DStringAppend(&result, buf, numBytes);
            p += count;
            old = p;
        } else if (*p == '$' && doVars) {
            Kel_DStringAppend(&result, old, (int)(p - old));
            const char *value = Kel_ParseVar(interp, p, &p);
            if (value == NULL) {
                Kel_DStringFree(&result);
                return KEL_ERROR;
            }
            Kel_DStringAppend(&result, value, -1);
            old = p;
        } else if (*p == '[' && doCmds) {
            Kel_DStringAppend(&result, old, (int)(p - old));
            // The text passed on runs to the end of the string, so the evaluation must be told to
            // end at the closing bracket.
            iPtr->evalFlags = KEL_BRACKET_TERM;
            int code = Kel_Eval(interp, p + 1);
            // Codes other than KEL_ERROR do not stop the substitution; whatever result the command
            // left is inserted.
            if (code == KEL_ERROR) {
                Kel_DStringFree(&result);
                return code;
            }
            /* termOffset is the closing bracket's offset in the evaluated text. */
            p += 1 + iPtr->termOffset;
            // For "[ab]c" termOffset is 2, so p lands on the bracket at 3 and steps to 4. A script
            // that ran to the end has no bracket to step over.
            if (p < end) {
                p++;
            }
            old = p;
            Kel_DStringAppend(&result, Kel_GetStringResult(interp), -1);
            Kel_ResetResult(interp);
        } else {
            p++;
        }
    }
    Kel_DStringAppend(&result, old, (int)(p - old));
    Kel_DStringResult(interp, &result);
    return KEL_OK;
}
